/*
 * Checks that a locked IOSurface view reports the surface's format, size, row bytes, base address
 * and handle, and that it holds one extra retain only while it lives. It also checks that a read
 * lock leaves the surface's seed unchanged. A second test checks how Memory sizes its frame from a
 * Format and a minimum size, and how ImageBuffer presents a '2vuy' frame to vImage.
 */
#include <SurfaceOfFormat.h>
#include <gtest/gtest.h>
#include <objc/RefPtr.h>

#include "UVideoFrameBuffer.h"

const char* g_CoreMachDebug_LogPrefix = "UVideoFrameBufferIOSurfaceTest";
const char* g_CoreMachDebug_LogFileName = "UVideoFrameBufferIOSurfaceTest.log";

namespace {

RefPtr<__IOSurface> surfaceOf(int width, int height, uint32_t pixelFormat) {
  return adopt(moxicam::test::createSurfaceOfFormat(width, height, pixelFormat));
}

TEST(LockedIOSurface, ReadsTheSurfacesFormatAndHoldsItLockedForReading) {
  struct Case {
    uint32_t surfaceFormat;
    UVideoFrameBuffer::tag_pixel_format_t format;
    int width;
  };
  // A format of 0 is expected to read as BGRA. The '2VUY' surface is 64 pixels wide, yet the
  // locked view is expected to report a width of 128.
  for (const Case& c : {Case{FOUR_CHAR_CODE("BGRA"), UVideoFrameBuffer::kPixelFormatBGRA, 64},
                        Case{0, UVideoFrameBuffer::kPixelFormatBGRA, 64},
                        Case{FOUR_CHAR_CODE("2VUY"), UVideoFrameBuffer::kPixelFormat2vuy, 128}}) {
    RefPtr<__IOSurface> surface = surfaceOf(64, 16, c.surfaceFormat);
    ASSERT_TRUE(surface);
    const uint32_t seed = IOSurfaceGetSeed(surface.get());
    {
      UVideoFrameBuffer::LockedIOSurface locked;
      ASSERT_TRUE(locked.Construct(surface.get()));
      EXPECT_EQ(locked.mPixelFormat, c.format);
      EXPECT_EQ(locked.mPixelWidth, c.width);
      EXPECT_EQ(locked.mPixelHeight, 16);
      EXPECT_EQ(locked.mPixelRowBytes, int(IOSurfaceGetBytesPerRow(surface.get())));
      EXPECT_EQ(locked.mFrameBufferData, IOSurfaceGetBaseAddress(surface.get()));
      EXPECT_EQ(locked.GetBufferHandle(), surface.get());
      // While the view lives it holds its own retain, so the count is 2: one for the test and one
      // for the view.
      EXPECT_EQ(CFGetRetainCount(surface.get()), 2);
    }
    // Its end let the surface go; a read lock leaves the seed alone.
    EXPECT_EQ(CFGetRetainCount(surface.get()), 1);
    EXPECT_EQ(IOSurfaceGetSeed(surface.get()), seed);
  }
  UVideoFrameBuffer::LockedIOSurface none;
  // A null surface must fail both ways of building the view.
  EXPECT_FALSE(none.Construct(static_cast<IOSurfaceRef>(nullptr)));
  EXPECT_FALSE(none.SetBufferHandleLocked(nullptr));
}

TEST(Memory, FramesAndWorkAreas) {
  const UVideoFrameBuffer::Format raw(1280, 720, FOUR_CHAR_CODE("raw "), 0);
  // For 'raw ', 1280 pixels × 4 bytes = 5120 row bytes; kPixelFormatNone gives 0.
  EXPECT_EQ(raw.mPixelRowBytes, 5120);
  EXPECT_EQ(UVideoFrameBuffer::Format(1280, 720, UVideoFrameBuffer::kPixelFormatNone, 0).mPixelRowBytes, 0);
  UVideoFrameBuffer::Memory memory;
  // A minimum of 100 is below the frame's own 5120 × 720 = 3686400 bytes, so the frame size wins.
  ASSERT_TRUE(memory.ConstructWithFormatAndMinimumDataSize(raw, 100));
  EXPECT_EQ(memory.mFrameBufferDataSizeBytes, 5120u * 720);
  // A minimum one byte above the frame size wins instead: 3686401 bytes.
  ASSERT_TRUE(memory.ConstructWithFormatAndMinimumDataSize(raw, 5120u * 720 + 1));
  EXPECT_EQ(memory.mFrameBufferDataSizeBytes, 5120u * 720 + 1);
  // A default Format fails, and the buffer built before is gone afterward.
  EXPECT_FALSE(memory.ConstructWithFormatAndMinimumDataSize(UVideoFrameBuffer::Format(), 64));
  EXPECT_EQ(memory.mFrameBufferData, nullptr);
  // A '2vuy' frame is half as wide to vImage: a pair of pixels in four bytes.
  UVideoFrameBuffer::Memory twoVuy;
  ASSERT_TRUE(twoVuy.Construct(UVideoFrameBuffer::Format(640, 4, UVideoFrameBuffer::kPixelFormat2vuy, 0)));
  const UVideoFrameBuffer::ImageBuffer view(twoVuy);
  EXPECT_EQ(view.width, 320u);
  EXPECT_EQ(view.height, 4u);
  // 640 pixels × 2 bytes = 1280 row bytes, while the width is 320 pixel pairs.
  EXPECT_EQ(view.rowBytes, 1280u);
}

}  // namespace
