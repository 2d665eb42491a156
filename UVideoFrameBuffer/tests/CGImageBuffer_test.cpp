// Frame buffers over CGImages.
#include <gtest/gtest.h>

#include <vector>

#include "UVideoFrameBuffer.h"

const char* g_CoreMachDebug_LogPrefix = "UVideoFrameBufferImageTest";
const char* g_CoreMachDebug_LogFileName = "UVideoFrameBufferImageTest.log";

namespace {
using namespace UVideoFrameBuffer;

// Fills each byte with its offset mod 256 and wraps the vector without a release callback, so the
// vector must outlive the image. Later writes to the vector show through the image. Rows are
// packed: 4 pixels at 32 bits give 16 row bytes.
CGImageRef MakeImage(std::vector<uint8_t>& pixels, size_t w, size_t h, size_t bitsPerPixel,
                     CGBitmapInfo info) {
  size_t rowBytes = w * bitsPerPixel / 8;
  pixels.resize(rowBytes * h);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i);
  CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, pixels.data(), pixels.size(), nullptr);
  CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
  CGImageRef image = CGImageCreate(w, h, 8, bitsPerPixel, rowBytes, rgb, info, provider, nullptr, false,
                                   kCGRenderingIntentDefault);
  CGColorSpaceRelease(rgb);
  // The image holds its own references to the provider and the color space, so releasing them here
  // leaves it valid.
  CGDataProviderRelease(provider);
  return image;
}

TEST(CGImageBuffer, NamesThePixelFormatByMemoryOrder) {
  // The default 32-bit byte order keeps alpha-first as ARGB. Little-endian 32-bit reverses the
  // bytes in memory, so alpha-first reads as BGRA and skip-last reads as ABGR.
  struct Case {
    CGBitmapInfo info;
    tag_pixel_format_t expected;
  } cases[] = {
      {kCGImageAlphaPremultipliedFirst, kPixelFormatARGB},
      {kCGImageAlphaNoneSkipFirst, kPixelFormatARGB},
      {kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little, kPixelFormatBGRA},
      {kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder32Little, kPixelFormatBGRA},
      {kCGImageAlphaPremultipliedLast, kPixelFormatRGBA},
      {kCGImageAlphaNoneSkipLast | kCGBitmapByteOrder32Little, kPixelFormatABGR},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> pixels;
    CGImageRef image = MakeImage(pixels, 4, 2, 32, c.info);
    Format format;
    ASSERT_TRUE(T_CGImageRef::GetBufferFormat(image, format));
    EXPECT_EQ(format.mPixelFormat, c.expected) << Format::stringFromPixelFormat(c.expected);
    EXPECT_EQ(format.mPixelRowBytes, 16);
    CGImageRelease(image);
  }
  // Starting from a valid format shows that a null image resets it to the empty one.
  Format format(1, 1, kPixelFormatBGRA, 0);
  EXPECT_FALSE(T_CGImageRef::GetBufferFormat(nullptr, format));
  EXPECT_FALSE(format.HasValidFormat());
}

TEST(CGImageBuffer, CopiesThePixelsAndReadsRowsFromTheBottom) {
  std::vector<uint8_t> pixels;
  CGImageRef image = MakeImage(pixels, 4, 3, 32, kCGImageAlphaPremultipliedFirst);
  CGImageBuffer buffer;
  ASSERT_TRUE(buffer.Construct(image));
  EXPECT_EQ(buffer.mPixelWidth, 4);
  EXPECT_EQ(buffer.mPixelHeight, 3);
  EXPECT_EQ(buffer.GetBufferHandle(), image);
  // Offset 32 is the first byte of the bottom row (row 2 × 16 bytes), which held 32.
  pixels[32] = 0xEE;  // the image's memory changes after the copy
  auto* bottom = static_cast<const uint8_t*>(buffer.CGGetPixelScanline(0));
  ASSERT_NE(bottom, nullptr);
  EXPECT_EQ(bottom[0], 32) << "a copy: the bottom row as it was";
  // Scanline 2 is the top row, whose byte 1 still holds 1; scanline 3 is past the top.
  EXPECT_EQ(static_cast<const uint8_t*>(buffer.CGGetPixelScanline(2))[1], 1);
  EXPECT_EQ(buffer.CGGetPixelScanline(3), nullptr);

  // Letting go of the image also lets go of the view into its copy.
  EXPECT_FALSE(buffer.SetBufferHandleLocked(nullptr));
  EXPECT_EQ(buffer.GetBufferHandle(), nullptr);
  EXPECT_EQ(buffer.CGGetPixelScanline(0), nullptr);
  CGImageRelease(image);
}

TEST(CGImageBuffer, OtherLayoutsAreReadWithoutAFormatName) {
  std::vector<uint8_t> pixels;
  // 24-bit pixels without alpha match none of the four names, yet the buffer is still built, with
  // format 'none'.
  CGImageRef image = MakeImage(pixels, 4, 2, 24, kCGImageAlphaNone);
  ASSERT_NE(image, nullptr);
  CGImageBuffer buffer;
  EXPECT_TRUE(buffer.Construct(image));
  EXPECT_EQ(buffer.mPixelFormat, kPixelFormatNone);
  CGImageRelease(image);
  CGImageBuffer empty;
  // The cast picks the CGImageRef overload of Construct.
  EXPECT_FALSE(empty.Construct(static_cast<CGImageRef>(nullptr)));
}

}  // namespace
