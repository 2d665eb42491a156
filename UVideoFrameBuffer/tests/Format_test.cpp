// Frame formats, data views and regions.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "UVideoFrameBuffer.h"

const char* g_CoreMachDebug_LogPrefix = "UVideoFrameBufferTest";
const char* g_CoreMachDebug_LogFileName = "UVideoFrameBufferTest.log";

namespace {
using namespace UVideoFrameBuffer;

TEST(Format, DerivesRowBytesFromThePixelFormat) {
  // Packed row bytes are width × BytesPerPixel: 640 × 4 = 2560 for 'BGRA', 640 × 2 = 1280 for
  // '2vuy' and 640 × 1 = 640 for 'DATA'. An unlisted code counts 4, so 1280 × 4 = 5120. Given row
  // bytes, zero width, 'none' and code 0 are left as passed.
  struct Case {
    int width, height;
    tag_pixel_format_t format;
    int rowBytes, expected;
  } cases[] = {
      {640, 480, kPixelFormatBGRA, 0, 2560},
      {640, 480, kPixelFormat2vuy, 0, 1280},
      {640, 480, kPixelFormatData, 0, 640},
      {640, 480, kPixelFormatNone, 0, 0},
      {1280, 720, FOUR_CHAR_CODE("raw "), 0, 5120},
      {640, 480, kPixelFormatBGRA, 3000, 3000},
      {0, 480, kPixelFormatBGRA, 0, 0},
      {640, 480, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Format format(c.width, c.height, c.format, c.rowBytes);
    EXPECT_EQ(format.mPixelRowBytes, c.expected) << Format::stringFromPixelFormat(c.format);
  }
  EXPECT_FALSE(Format().HasValidFormat());
  EXPECT_TRUE(Format(2, 2, kPixelFormatARGB, 0).HasValidFormat());
}

TEST(Format, NamesPixelFormatsAndComparesAspectRatios) {
  // The hex part is the code itself, high byte first.
  EXPECT_STREQ(Format::stringFromPixelFormat(kPixelFormat2vuy), "'2vuy' (32767579)");
  EXPECT_STREQ(Format::stringFromPixelFormat(kPixelFormatBGRA), "'BGRA' (42475241)");
  // 1280x720 and 1920x1080 both round to 1778 thousandths; 640x480 gives 1333.
  EXPECT_TRUE(Format(1280, 720, kPixelFormatBGRA, 0)
                  .HasSameFrameAspectRatio(Format(1920, 1080, kPixelFormatBGRA, 0)));
  EXPECT_FALSE(
      Format(640, 480, kPixelFormatBGRA, 0).HasSameFrameAspectRatio(Format(1280, 720, kPixelFormatBGRA, 0)));
  // A frame without height has no ratio, and comparing with it does not divide by zero.
  EXPECT_FALSE(
      Format(640, 0, kPixelFormatBGRA, 0).HasSameFrameAspectRatio(Format(1280, 720, kPixelFormatBGRA, 0)));
}

// Members are built in declaration order. So format exists before pixels is sized from its derived
// row bytes, and pixels exists before data views it.
struct Frame {
  Frame(int w, int h, tag_pixel_format_t f, int rowBytes)
      : format(w, h, f, rowBytes), pixels(size_t(format.mPixelRowBytes) * size_t(h)) {
    data.ConstructData(format, pixels.data(), pixels.size());
  }
  Format format;
  std::vector<uint8_t> pixels;
  Data data;
};

TEST(Data, ScanlinesCountFromTheBottomAndPointsFromTheTop) {
  Frame frame(4, 10, kPixelFormatBGRA, 0);
  uint8_t* base = frame.pixels.data();
  // A 4x10 'BGRA' frame packs 16 row bytes, and scanline 0 is the bottom row, at 9 × 16.
  EXPECT_EQ(frame.data.CGGetPixelScanline(0), base + 9 * 16);
  EXPECT_EQ(frame.data.CGGetPixelScanline(9), base);
  EXPECT_EQ(frame.data.CGGetPixelScanline(10), nullptr);
  EXPECT_EQ(frame.data.CGGetPixelScanline(-1), nullptr);
  // Point (3, 1) sits at 1 × 16 + 3 × 4 = 28.
  EXPECT_EQ(frame.data.GetPixelAtPoint(3, 1), base + 16 + 12);
  EXPECT_EQ(frame.data.GetPixelAtPoint(4, 0), nullptr);
  EXPECT_EQ(frame.data.GetPixelAtPoint(0, 10), nullptr);
  EXPECT_EQ(frame.data.GetPixelAtPoint(-1, 0), nullptr);

  // Padded rows: the pixel size comes from the format, not from the row bytes.
  Frame padded(4, 2, kPixelFormatBGRA, 64);
  // min(4, 64 / 4 = 16) keeps the step at 4.
  EXPECT_EQ(padded.data.GetPixelAtPoint(3, 1), padded.pixels.data() + 64 + 12);
  Frame yuv(4, 2, kPixelFormat2vuy, 0);
  // '2vuy' steps 2 bytes: 3 × 2 = 6.
  EXPECT_EQ(yuv.data.GetPixelAtPoint(3, 0), yuv.pixels.data() + 6);
  // Layouts without a format name (24-bit, 8-bit gray) step by their packed rows.
  Frame rgb(4, 2, kPixelFormatNone, 12);
  // 'none' counts 4, but 12 row bytes over 4 pixels give 3, the smaller step, so the offset is 12
  // + 3 × 3.
  EXPECT_EQ(rgb.data.GetPixelAtPoint(3, 1), rgb.pixels.data() + 12 + 9);
  Frame gray(4, 2, kPixelFormatNone, 4);
  // min(4, 4 / 4 = 1) gives 4 + 3 × 1.
  EXPECT_EQ(gray.data.GetPixelAtPoint(3, 1), gray.pixels.data() + 4 + 3);
}

TEST(Data, EraseFillsTheThirtyTwoBitValue) {
  Frame frame(3, 2, kPixelFormatBGRA, 0);
  // A 3x2 'BGRA' frame is 24 bytes, so the pattern fills six whole words. It is copied in native
  // byte order, so each word reads back as the same value.
  frame.data.ErasePixelDataWithValue(0x11223344);
  uint32_t word;
  for (size_t i = 0; i < frame.pixels.size(); i += 4) {
    std::memcpy(&word, frame.pixels.data() + i, 4);
    EXPECT_EQ(word, 0x11223344u);
  }
}

TEST(Data, AspectRectangleIsCentred) {
  Frame frame(1280, 720, kPixelFormatBGRA, 0);
  CGRect r = frame.data.GetFrameBufferRectWithAspectRatio(4.0 / 3.0);
  // 720 × 4/3 = 960 wide, centred at (1280 − 960) / 2 = 160.
  EXPECT_TRUE(CGRectEqualToRect(r, CGRectMake(160, 0, 960, 720)));
  EXPECT_TRUE(CGRectEqualToRect(frame.data.GetFrameBufferRectWithAspectRatio(1280.0 / 720.0),
                                CGRectMake(0, 0, 1280, 720)));
}

TEST(Data, RegionViewsStayInsideTheSource) {
  Frame frame(8, 6, kPixelFormatBGRA, 0);
  struct Case {
    CGRect region;
    bool made;
    int width, height;
    int firstX, firstY;
  } cases[] = {
      {CGRectMake(2, 1, 4, 3), true, 4, 3, 2, 1},
      {CGRectMake(6, 4, 5, 5), true, 2, 2, 6, 4},    // cut at the right and bottom
      {CGRectMake(-2, -1, 4, 3), true, 2, 2, 0, 0},  // cut at the left and top
      {CGRectMake(8, 0, 2, 2), false, 0, 0, 0, 0},   // outside
      {CGRectMake(1, 1, 0, 3), false, 0, 0, 0, 0},   // empty
  };
  // Outside: x = 8 on an 8-wide source leaves width min(2, 0) = 0. Empty: width 0 fails before any
  // pixel is looked up.
  for (const Case& c : cases) {
    Data view;
    EXPECT_EQ(view.ConstructWithBufferRegion(frame.data, c.region), c.made);
    if (!c.made) continue;
    EXPECT_EQ(view.mPixelWidth, c.width);
    EXPECT_EQ(view.mPixelHeight, c.height);
    // A view keeps the source's row bytes: 8 × 4 = 32.
    EXPECT_EQ(view.mPixelRowBytes, 32);
    EXPECT_EQ(view.mFrameBufferData, frame.data.GetPixelAtPoint(c.firstX, c.firstY));
    // The view's last byte is still the source's.
    uint8_t* end = static_cast<uint8_t*>(view.mFrameBufferData) + view.mFrameBufferDataSizeBytes;
    EXPECT_LE(end, frame.pixels.data() + frame.pixels.size());
  }
  // A 24-bit source: the view of its right half ends with the source's last pixel.
  Frame rgb(4, 2, kPixelFormatNone, 12);
  Data half;
  ASSERT_TRUE(half.ConstructWithBufferRegion(rgb.data, CGRectMake(2, 0, 2, 2)));
  // Starting at pixel 2 with a 3-byte step gives offset 6, and 1 × 12 + 2 × 3 = 18 bytes reach the
  // 24-byte buffer's end exactly.
  EXPECT_EQ(half.mFrameBufferData, rgb.pixels.data() + 6);
  EXPECT_EQ(half.mFrameBufferDataSizeBytes, 18u);
  Data centred;
  Frame wide(16, 9, kPixelFormatBGRA, 0);
  ASSERT_TRUE(centred.ConstructWithBufferRegionHavingFrameAspectRatio(wide.data, 1.0));
  // A 16x9 frame at ratio 1 keeps height 9, takes width 9 and centres at x = (16 − 9) >> 1 = 3.
  EXPECT_EQ(centred.mPixelWidth, 9);
  EXPECT_EQ(centred.mFrameBufferData, wide.data.GetPixelAtPoint(3, 0));
}

TEST(Memory, OwnsItsPixels) {
  Memory memory;
  // An empty format gives no size and is refused; a 4x3 'BGRA' format allocates 4 × 3 × 4 = 48
  // bytes.
  EXPECT_FALSE(memory.Construct(Format()));
  ASSERT_TRUE(memory.Construct(Format(4, 3, kPixelFormatBGRA, 0)));
  EXPECT_EQ(memory.mFrameBufferDataSizeBytes, 48u);
  memory.ErasePixelDataWithValue(0);
  EXPECT_TRUE(memory.TryLockFrameBuffer());
  memory.UnlockFrameBuffer();
  Base base;
  // Base's Construct fails for a size, a null surface and a format alike.
  EXPECT_FALSE(base.Construct(CGSizeMake(4, 4)));
  EXPECT_FALSE(base.Construct(static_cast<IOSurfaceRef>(nullptr)));
  EXPECT_FALSE(base.Construct(Format(4, 3, kPixelFormatBGRA, 0)));
}

}  // namespace
