// The picture of a channel without a camera: 'BGRA' buffers over surfaces, of the size asked,
// where what a draw block draws lands in the bytes 'BGRA' names (blue, green, red, alpha,
// premultiplied), and the default picture is opaque black.
#include "NQNoCameraFramePixelBuffer.h"

#include <CoreGraphics/CoreGraphics.h>
#include <CoreVideo/CVPixelBufferIOSurface.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>

// Defined at file scope with external linkage, outside the anonymous namespace, so code elsewhere
// in the program that declares them extern finds them.
const char* g_CoreMachDebug_LogPrefix = "NQNoCameraFramePixelBufferTest";
const char* g_CoreMachDebug_LogFileName = "NQNoCameraFramePixelBufferTest.log";

namespace {

using Bytes = std::array<int, 4>;

// Asks for 32ARGB on purpose; the black-frame test shows the object reports 32BGRA whatever format
// it was given.
RefPtr<NQNoCameraFramePixelBuffer> placeholder(int32_t width, int32_t height) {
  return adopt(static_cast<NQNoCameraFramePixelBuffer*>(
      NQNoCameraFramePixelBuffer::alloc()->initWithVideoDimenions_videoPixelFormat(
          {width, height}, kCVPixelFormatType_32ARGB)));
}

// The four bytes of the pixel at (x, y), counted from the first byte of the buffer.
Bytes bytesAt(CVPixelBufferRef buffer, size_t x, size_t y) {
  // A surface-backed buffer's base address is only valid while it is locked, so the four bytes are
  // copied out at 392 before the unlock at 393.
  CVPixelBufferLockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly);
  // Rows are stepped by bytes per row, which can be more than width times 4 when rows are padded;
  // for x 7, y 3 in the 8 x 4 buffer the offset is 3 times the stride plus 28.
  const auto* pixel = static_cast<const uint8_t*>(CVPixelBufferGetBaseAddress(buffer)) +
                      y * CVPixelBufferGetBytesPerRow(buffer) + x * 4;
  const Bytes bytes{pixel[0], pixel[1], pixel[2], pixel[3]};
  CVPixelBufferUnlockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly);
  return bytes;
}

// Allows one step per byte because a half value, such as 0.5 times 255 = 127.5, can round either
// way.
bool near(const Bytes& seen, const Bytes& wanted) {
  for (size_t i = 0; i < 4; ++i)
    if (std::abs(seen[i] - wanted[i]) > 1) return false;
  return true;
}

TEST(NQNoCameraFramePixelBuffer, ADrawnColourLandsInItsBGRABytes) {
  // The expected bytes are premultiplied: white at alpha 0.5 gives about 128 in each colour byte
  // and in alpha, not 255.
  const struct {
    const char* what;
    CGFloat red, green, blue, alpha;
    Bytes bytes;  // blue, green, red, alpha
  } cases[] = {
      {"red", 1, 0, 0, 1, {0, 0, 255, 255}},
      {"green", 0, 1, 0, 1, {0, 255, 0, 255}},
      {"blue", 0, 0, 1, 1, {255, 0, 0, 255}},
      {"orange", 1, 0.5, 0, 1, {0, 128, 255, 255}},
      {"half-covering white", 1, 1, 1, 0.5, {128, 128, 128, 128}},
  };
  // One object makes every buffer of the loop, so each draw block is given 8 and 4 as width and
  // height.
  RefPtr<NQNoCameraFramePixelBuffer> frames = placeholder(8, 4);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CVPixelBufferRef buffer =
        frames->newVideoPixelBufferWithDrawBlock([&](CGContextRef context, double width, double height) {
          EXPECT_EQ(width, 8.0);
          EXPECT_EQ(height, 4.0);
          // Copy mode makes the fill replace the buffer's starting bytes instead of blending over
          // them, which the half-covering case depends on.
          CGContextSetBlendMode(context, kCGBlendModeCopy);
          CGContextSetRGBFillColor(context, c.red, c.green, c.blue, c.alpha);
          CGContextFillRect(context, CGRectMake(0, 0, width, height));
        });
    ASSERT_NE(buffer, nullptr);
    // Two opposite corners and an inner pixel, so a fill that covers only part of the buffer
    // fails.
    for (const auto& [x, y] : {std::pair<size_t, size_t>{0, 0}, {7, 3}, {3, 1}}) {
      const Bytes seen = bytesAt(buffer, x, y);
      EXPECT_TRUE(near(seen, c.bytes))
          << "at " << x << "," << y << ": " << seen[0] << " " << seen[1] << " " << seen[2] << " " << seen[3];
    }
    // The buffer from the new… call is owned by the caller and is released once per case.
    CVPixelBufferRelease(buffer);
  }
}

TEST(NQNoCameraFramePixelBuffer, TheBlackFrameIsOpaqueBlackBGRAOverASurface) {
  RefPtr<NQNoCameraFramePixelBuffer> frames = placeholder(1280, 720);
  EXPECT_EQ(frames->videoPixelFormat(), kCVPixelFormatType_32BGRA) << "whatever was asked for";
  CVPixelBufferRef black = frames->newBlackVideoPixelBuffer();
  ASSERT_NE(black, nullptr);
  EXPECT_EQ(CVPixelBufferGetPixelFormatType(black), kCVPixelFormatType_32BGRA);
  EXPECT_EQ(CVPixelBufferGetWidth(black), 1280u);
  EXPECT_EQ(CVPixelBufferGetHeight(black), 720u);
  EXPECT_NE(CVPixelBufferGetIOSurface(black), nullptr);
  size_t others = 0;
  // Samples every 7th row and 5th column, 103 rows by 256 columns, about 26,000 pixels rather than
  // all 921,600.
  for (size_t y = 0; y < 720; y += 7)
    for (size_t x = 0; x < 1280; x += 5)
      if (bytesAt(black, x, y) != Bytes{0, 0, 0, 255}) ++others;
  EXPECT_EQ(others, 0u);
  CVPixelBufferRelease(black);
}

}  // namespace
