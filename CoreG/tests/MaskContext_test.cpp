// Mask generators and merge operations.
#include <gtest/gtest.h>

#include <cstring>

#include "namespace_CoreGraphics_MaskContext.h"

// The debug-log prefix and log file name for this test program.
const char* g_CoreMachDebug_LogPrefix = "CoreGMaskContextTest";
const char* g_CoreMachDebug_LogFileName = "CoreGMaskContextTest.log";

namespace {
using CoreGraphics::MaskContext;

// Fills the whole pixel buffer, row padding included, with one value.
void Fill(MaskContext& mask, uint8_t value) {
  std::memset(mask.GetImageDataBytes(), value, mask.GetImageDataSize());
}

// One byte per pixel; indexing by the row stride rather than the width keeps the read correct if
// rows are padded.
uint8_t At(const MaskContext& mask, int x, int y) {
  return mask.GetImageDataBytes()[size_t(y) * mask.GetImageRowBytes() + size_t(x)];
}

// Each row is op, the two source values, their opacities, invert and the expected byte; the
// sources are uniform, so one value fills dest. Worked cases: op 1 adds (100 + 50 = 150) and
// clamps (255 × 0.6 twice is 306, stored as 255); invert maps a result r to 255 − r, so op 9's 55
// becomes 200 and op 11's 205 becomes 50; opacity scales op 0's first source (200 × 0.5 = 100); op
// 42 gives 50, the second source here.
TEST(MaskContext, MergeOperationsTable) {
  struct Case {
    int op;
    uint8_t a, b;
    float opacity1, opacity2;
    bool invert;
    uint8_t expected;
  } cases[] = {
      {0, 200, 50, 1, 1, false, 200},         {1, 255, 255, 0.6f, 0.6f, false, 255},
      {1, 255, 255, 0.6f, 0.6f, true, 0},     {1, 100, 50, 1, 1, false, 150},
      {2, 200, 50, 1, 1, false, 0},           {3, 200, 50, 1, 1, false, 150},
      {4, 200, 100, 1, 1, false, 45},         {5, 200, 100, 1, 1, false, 45},
      {4, 100, 100, 1, 1, false, 0},          {6, 200, 100, 1, 1, false, 255},
      {6, 50, 100, 1, 1, false, 205},         {7, 50, 100, 1, 1, false, 255},
      {7, 100, 50, 1, 1, false, 205},         {8, 200, 50, 1, 1, false, 200},
      {9, 200, 50, 1, 1, false, 55},          {9, 200, 50, 1, 1, true, 200},
      {10, 200, 50, 1, 1, false, 50},         {11, 200, 50, 1, 1, false, 205},
      {11, 200, 50, 1, 1, true, 50},          {42, 20, 50, 1, 1, false, 50},
      {0, 200, 200, 0.5f, 0.25f, false, 100},
  };
  MaskContext dest, mask1, mask2;
  // The masks are made once and reused, so each case must overwrite every dest byte; (0, 0) and
  // (3, 2) are the first and last pixels of a 4 × 3 mask.
  for (MaskContext* m : {&dest, &mask1, &mask2}) ASSERT_TRUE(m->Construct(4, 3));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "op " << c.op << " a " << int(c.a) << " b " << int(c.b));
    Fill(mask1, c.a);
    Fill(mask2, c.b);
    ASSERT_TRUE(dest.MergeOp(mask1, c.opacity1, mask2, c.opacity2, c.op, c.invert));
    EXPECT_EQ(At(dest, 0, 0), c.expected);
    EXPECT_EQ(At(dest, 3, 2), c.expected);
  }
}

// 4 × 3 and 3 × 4 hold the same 12 pixels, yet both orders are refused and dest keeps its 9s, so
// the sizes are compared by width and height, not by byte count.
TEST(MaskContext, MergeNeedsOneSize) {
  MaskContext dest, same, other;
  ASSERT_TRUE(dest.Construct(4, 3));
  ASSERT_TRUE(same.Construct(4, 3));
  ASSERT_TRUE(other.Construct(3, 4));
  Fill(dest, 9);
  EXPECT_FALSE(dest.MergeOp(same, other, 1));
  EXPECT_FALSE(dest.MergeOp(other, same, 1));
  EXPECT_EQ(At(dest, 1, 1), 9) << "unchanged";
}

// A mask whose pixel memory could not be made: it keeps its size but has no pixels.
class NoMemoryMask : public MaskContext {
 public:
  // Handing back no memory makes Construct report failure, as the test below asserts.
  unsigned char* CreateImageData(unsigned long) const override { return nullptr; }
};

TEST(MaskContext, MergeRefusesSourcesWithoutPixels) {
  MaskContext dest, good;
  NoMemoryMask failed;
  ASSERT_TRUE(dest.Construct(4, 3));
  ASSERT_TRUE(good.Construct(4, 3));
  ASSERT_FALSE(failed.Construct(4, 3));
  Fill(dest, 9);
  Fill(good, 200);
  // A source without pixels is refused in either position, and dest is left as it was.
  EXPECT_FALSE(dest.MergeOp(failed, good, 0));
  EXPECT_FALSE(dest.MergeOp(good, failed, 0));
  EXPECT_EQ(At(dest, 2, 1), 9) << "unchanged";
}

TEST(MaskContext, UniformFillsAndResizing) {
  MaskContext mask;
  EXPECT_FALSE(mask.MakeOpaque()) << "not constructed";
  ASSERT_TRUE(mask.Construct(5, 5));
  EXPECT_TRUE(mask.MakeOpaque(0.5f));
  // 0.5 × 255 = 127.5 is stored as 127.
  EXPECT_EQ(At(mask, 2, 2), 127);
  EXPECT_TRUE(mask.MakeOpaque(7.0f)) << "opacity is clamped";
  EXPECT_EQ(At(mask, 2, 2), 255);
  EXPECT_TRUE(mask.MakeTransparent());
  EXPECT_EQ(At(mask, 4, 4), 0);
  Fill(mask, 33);
  // Asking for the current size returns false and keeps the pixels; a new size returns true and
  // takes the new width and height.
  EXPECT_FALSE(mask.SetMaskDimensions(CGSizeMake(5, 5)));
  EXPECT_EQ(At(mask, 1, 1), 33) << "the same size keeps the pixels";
  EXPECT_TRUE(mask.SetMaskDimensions(CGSizeMake(7, 3)));
  EXPECT_EQ(mask.GetImageWidth(), 7);
  EXPECT_EQ(mask.GetImageHeight(), 3);
}

TEST(MaskContext, RadialMaskGrowsFromTheCentre) {
  MaskContext mask;
  ASSERT_TRUE(mask.Construct(100, 100));
  // With false the centre is 0 and the edge midpoints and corners are 255, with values in between
  // at (75, 50); true swaps the ends, so the centre becomes 255.
  ASSERT_TRUE(mask.MakeRadialMask(false, 0, 1, 1));
  EXPECT_EQ(At(mask, 50, 50), 0);
  EXPECT_EQ(At(mask, 0, 50), 255);
  EXPECT_EQ(At(mask, 50, 0), 255);
  EXPECT_EQ(At(mask, 5, 5), 255);
  EXPECT_GT(At(mask, 75, 50), 0);
  EXPECT_LT(At(mask, 75, 50), 255);
  ASSERT_TRUE(mask.MakeRadialMask(true, 0, 1, 1));
  EXPECT_EQ(At(mask, 50, 50), 255);
}

TEST(MaskContext, ShapesPunchHolesInAnOpaqueMask) {
  MaskContext mask;
  ASSERT_TRUE(mask.Construct(60, 40));
  CoreGraphics::MaskParameters params = {0, 0, 0, 0.5f, 0.5f, 1};
  // Every kind listed keeps both corners at 255, so none of these shapes reaches the mask's edges
  // with these parameters.
  for (int kind : {3, 4, 6, 7, 8, 9, 10, 12, 14, 11, 13}) {
    SCOPED_TRACE(kind);
    mask.MakeMaskShape(kind, params);
    EXPECT_EQ(At(mask, 0, 0), 255) << "the corner stays opaque";
    EXPECT_EQ(At(mask, 59, 39), 255);
  }
  // Ellipse, square and rectangle cover the centre.
  for (int kind : {3, 4, 6, 8}) {
    mask.MakeMaskShape(kind, params);
    EXPECT_EQ(At(mask, 30, 20), 0) << kind;
  }
  mask.MakeMaskShape(99, params);
  EXPECT_EQ(At(mask, 30, 20), 0) << "unknown kinds make the mask transparent";
  EXPECT_EQ(At(mask, 0, 0), 0);
}

TEST(MaskContext, MissingPDFShapeLeavesTheMaskOpaque) {
  MaskContext mask;
  ASSERT_TRUE(mask.Construct(20, 20));
  // The fifth parameter is tried at 0, just below 1 and at 1; kind 15 leaves the centre at 255 for
  // each.
  for (float choice : {0.0f, 0.99f, 1.0f}) {
    mask.MakeMaskShape(15, {0, 0, 0, 0.5f, choice, 1});
    EXPECT_EQ(At(mask, 10, 10), 255);
  }
}

TEST(MaskContext, ScreensFillAsTheirKindSays) {
  MaskContext mask;
  // Not a divisor of 256: the noise lattice (256 cells across) then falls between pixels.
  ASSERT_TRUE(mask.Construct(100, 100));
  CoreGraphics::MaskParameters params = {0, 0, 0, 0.5f, 0.5f, 1};
  struct Case {
    int kind;
    int expected;  // -1: varied
  } cases[] = {{5, 255}, {19, 255}, {12, 255}, {16, 0}, {20, 0}, {0, 0}, {23, 0}, {3, -1}, {4, -1}, {21, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Refilling with 99 before each kind means a kind that wrote nothing would fail the
    // fixed-value checks.
    Fill(mask, 99);
    // Noise blocks of one pixel, so that a small mask shows more than one block.
    CoreGraphics::MaskParameters used = params;
    if (c.kind == 21) used[3] = 0;
    mask.MakeMaskScreen(c.kind, used);
    if (c.expected >= 0) {
      EXPECT_EQ(At(mask, 7, 9), c.expected);
      continue;
    }
    bool varied = false;
    // Each pixel is compared with (0, 0); the outer loop stops once any difference is found.
    for (int y = 0; y < 100 && !varied; ++y)
      for (int x = 0; x < 100; ++x) varied |= At(mask, x, y) != At(mask, 0, 0);
    EXPECT_TRUE(varied);
  }
  Fill(mask, 99);
  mask.MakeMaskScreen(22, params);
  EXPECT_EQ(At(mask, 3, 3), 99) << "kind 22 leaves the mask alone";
}

TEST(MaskContext, BandProfileHasSoftEdgedStripes) {
  const auto& band = MaskContext::BandProfile();
  // The checked entries mark the ends of each stretch: zero at 0 and 111, a rise from 15 at 112 to
  // 255 at 127, full at 128 and 239, and a fall from 240 at 240 to 0 at 255.
  EXPECT_EQ(band[0], 0);
  EXPECT_EQ(band[111], 0);
  EXPECT_EQ(band[112], 15);
  EXPECT_EQ(band[127], 255);
  EXPECT_EQ(band[128], 255);
  EXPECT_EQ(band[239], 255);
  EXPECT_EQ(band[240], 240);
  EXPECT_EQ(band[255], 0);
}

TEST(MaskContext, ImageMaskStencilsPaintWhereTheMaskIsZero) {
  MaskContext mask;
  ASSERT_TRUE(mask.Construct(2, 1));
  mask.GetImageDataBytes()[0] = 0;
  mask.GetImageDataBytes()[1] = 255;
  CGImageRef image = mask.ConstructCGImage(nullptr);
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(CGImageIsMask(image));
  CGImageRef gray = mask.ConstructGrayCGImage();
  EXPECT_FALSE(CGImageIsMask(gray));

  CoreGraphics::BitmapContext target;
  ASSERT_TRUE(target.Construct(2, 1, CoreGraphics::kBitmapTypeARGB, 0, nullptr));
  std::memset(target.GetImageDataBytes(), 0, target.GetImageDataSize());
  CGContextSetRGBFillColor(target.GetContext(), 1, 1, 1, 1);
  CGContextDrawImage(target.GetContext(), CGRectMake(0, 0, 2, 1), image);
  // With one row of 4-byte pixels, byte 1 is the red of the first pixel and byte 5 the red of the
  // second: white paint lands only where the mask byte is 0.
  EXPECT_EQ(target.GetImageDataBytes()[1], 255);
  EXPECT_EQ(target.GetImageDataBytes()[5], 0);
  CGImageRelease(gray);
  CGImageRelease(image);
}

}  // namespace
