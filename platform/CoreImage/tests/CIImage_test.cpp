/*
 * Checks CIImage by drawing it through a CIContext into small bitmap targets and comparing pixels
 * with 32-bit ARGB constants. The tests stretch a picture's extent over a rectangle, move, mirror
 * and crop it, and read a surface again at each draw. They also cover a colour image's unbounded
 * extent and the creators and calls that must give nothing.
 */
#include <BitmapTarget.h>
#include <CoreGraphics/CGBitmapContext.h>
#include <CoreImage/CoreImage.h>
#include <Foundation/NSData.h>
#include <IOSurface/IOSurface.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GlobalSurface.h"

namespace {

using Target = moxicam::test::BitmapTarget;

constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00, kNone = 0;

// A 2 x 1 picture: red on the left, blue on the right.
CIImage* redBluePicture() {
  // The bytes are in R, G, B, A order to match kCIFormatRGBA8: one red pixel, then one blue pixel,
  // 8 bytes per row.
  const uint8_t rgba[] = {255, 0, 0, 255, 0, 0, 255, 255};
  return CIImage::imageWithBitmapData_bytesPerRow_size_format_colorSpace(
      NSData::dataWithBytes_length(rgba, sizeof rgba), 8, CGSizeMake(2, 1), kCIFormatRGBA8, nullptr);
}

TEST(CIImage, IsStretchedFromItsExtentOverTheRectangle) {
  objc::AutoreleasePool pool;
  CIImage* image = redBluePicture();
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(CGRectEqualToRect(image->extent(), CGRectMake(0, 0, 2, 1)));
  Target target(20, 10);
  CIContext* context = CIContext::contextWithCGContext_options(target.context(), nullptr);
  // The 2 x 1 extent is scaled by 10 onto 20 x 10, so x 0 to 9 is red and x 10 to 19 is blue on
  // every row.
  context->drawImage_inRect_fromRect(image, CGRectMake(0, 0, 20, 10), image->extent());
  EXPECT_EQ(target.at(2, 5), kRed);
  EXPECT_EQ(target.at(17, 0), kBlue);
  EXPECT_EQ(target.at(17, 9), kBlue);
}

TEST(CIImage, TransformsAndCropsMoveAndNarrowTheExtent) {
  objc::AutoreleasePool pool;
  CIImage* image = redBluePicture();
  CIImage* moved = image->imageByApplyingTransform(CGAffineTransformMakeTranslation(3, 1));
  EXPECT_TRUE(CGRectEqualToRect(moved->extent(), CGRectMake(3, 1, 2, 1)));
  // The vertical flip of the preview path: a mirror about the image's own height.
  CIImage* mirrored = image->imageByApplyingTransform(CGAffineTransformMake(-1, 0, 0, 1, 2, 0));
  Target flipped(2, 1);
  CIContext::contextWithCGContext_options(flipped.context(), nullptr)
      ->drawImage_inRect_fromRect(mirrored, CGRectMake(0, 0, 2, 1), mirrored->extent());
  EXPECT_EQ(flipped.at(0, 0), kBlue);
  EXPECT_EQ(flipped.at(1, 0), kRed);

  CIImage* cropped = image->imageByCroppingToRect(CGRectMake(1, 0, 5, 5));
  EXPECT_TRUE(CGRectEqualToRect(cropped->extent(), CGRectMake(1, 0, 1, 1)));
  Target target(4, 2);
  CIContext::contextWithCGContext_options(target.context(), nullptr)
      ->drawImage_inRect_fromRect(cropped, CGRectMake(0, 0, 4, 2), CGRectMake(0, 0, 2, 1));
  EXPECT_EQ(target.at(0, 0), kNone) << "cropped away";
  EXPECT_EQ(target.at(3, 1), kBlue);
}

TEST(CIImage, ASurfaceIsReadWhenTheImageIsDrawn) {
  objc::AutoreleasePool pool;
  IOSurfaceRef surface = moxicam::test::createGlobalSurface(2, 2);
  ASSERT_NE(surface, nullptr);
  auto fill = [&](uint32_t argb) {
    IOSurfaceLock(surface, 0, nullptr);
    for (size_t y = 0; y < 2; ++y) {
      auto* row =
          static_cast<uint8_t*>(IOSurfaceGetBaseAddress(surface)) + y * IOSurfaceGetBytesPerRow(surface);
      for (size_t x = 0; x < 2; ++x) std::memcpy(row + x * 4, &argb, 4);  // B, G, R, A in memory
    }
    IOSurfaceUnlock(surface, 0, nullptr);
  };
  fill(kGreen);
  CIImage* image = CIImage::imageWithIOSurface(surface);
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(CGRectEqualToRect(image->extent(), CGRectMake(0, 0, 2, 2)));
  Target first(2, 2);
  CIContext::contextWithCGContext_options(first.context(), nullptr)
      ->drawImage_inRect_fromRect(image, CGRectMake(0, 0, 2, 2), image->extent());
  EXPECT_EQ(first.at(1, 1), kGreen);
  // The image was created from the green contents, yet the next draw shows red, because the
  // surface is read at draw time.
  fill(kRed);
  Target second(2, 2);
  CIContext::contextWithCGContext_options(second.context(), nullptr)
      ->drawImage_inRect_fromRect(image, CGRectMake(0, 0, 2, 2), image->extent());
  EXPECT_EQ(second.at(0, 0), kRed);
  CFRelease(surface);
}

TEST(CIImage, AnImageWithoutBoundsIsNotStretchedButCanBeCropped) {
  objc::AutoreleasePool pool;
  CIImage* colour = CIImage::imageWithColor(CIColor::colorWithRed_green_blue_alpha(0, 0, 1, 1));
  ASSERT_NE(colour, nullptr);
  EXPECT_TRUE(CGRectIsInfinite(colour->extent()));
  Target target(4, 4);
  CIContext* context = CIContext::contextWithCGContext_options(target.context(), nullptr);
  // An infinite fromRect is refused, so the target stays empty.
  context->drawImage_inRect_fromRect(colour, CGRectMake(0, 0, 4, 4), colour->extent());
  EXPECT_EQ(target.at(2, 2), kNone);
  CIImage* tile = colour->imageByCroppingToRect(CGRectMake(0, 0, 1, 1));
  EXPECT_TRUE(CGRectEqualToRect(tile->extent(), CGRectMake(0, 0, 1, 1)));
  // The crop gives the colour a 1 x 1 extent, which is stretched over all 4 x 4 pixels.
  context->drawImage_inRect_fromRect(tile, CGRectMake(0, 0, 4, 4), tile->extent());
  EXPECT_EQ(target.at(2, 2), kBlue);
  CGImageRef picture = context->createCGImage_fromRect(colour, CGRectMake(0, 0, 3, 2));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(CGImageGetWidth(picture), 3u);
  CGImageRelease(picture);
  // An infinite rectangle gives no picture, while the finite 3 x 2 rectangle above does.
  EXPECT_EQ(context->createCGImage_fromRect(colour, colour->extent()), nullptr);
}

TEST(CIImage, SourcesThatCannotBeReadMakeNoImage) {
  objc::AutoreleasePool pool;
  const uint8_t four[4] = {};
  NSData* short_ = NSData::dataWithBytes_length(four, sizeof four);
  EXPECT_EQ(CIImage::imageWithBitmapData_bytesPerRow_size_format_colorSpace(short_, 8, CGSizeMake(2, 1),
                                                                            kCIFormatRGBA8, nullptr),
            nullptr)
      << "fewer bytes than the rows need";
  // An unknown format is refused even though the 4 bytes would cover one pixel.
  EXPECT_EQ(CIImage::imageWithBitmapData_bytesPerRow_size_format_colorSpace(short_, 4, CGSizeMake(1, 1),
                                                                            FOUR_CHAR_CODE("YUV2"), nullptr),
            nullptr);
  EXPECT_EQ(CIImage::imageWithBitmapData_bytesPerRow_size_format_colorSpace(nullptr, 4, CGSizeMake(1, 1),
                                                                            kCIFormatRGBA8, nullptr),
            nullptr);
  EXPECT_EQ(CIImage::imageWithCGImage(nullptr), nullptr);
  EXPECT_EQ(CIImage::imageWithIOSurface(nullptr), nullptr);
  EXPECT_EQ(CIImage::imageWithColor(nullptr), nullptr);
  Target target(1, 1);
  CIContext::contextWithCGContext_options(target.context(), nullptr)
      ->drawImage_inRect_fromRect(nullptr, CGRectMake(0, 0, 1, 1), CGRectMake(0, 0, 1, 1));
  EXPECT_EQ(CIContext::contextWithCGContext_options(nullptr, nullptr), nullptr);
}

}  // namespace
