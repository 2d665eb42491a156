/*
 * Checks CALayer drawing and bookkeeping by rendering small layer trees into a BitmapTarget and
 * reading single pixels back as ARGB words. The tests cover contents gravity, sublayer placement
 * under frame and transform, masking to bounds, the host-redraw handler and display on bounds
 * change. Probes sit away from colour seams so smoothing cannot change them. A last test compares
 * CACurrentMediaTime with the host clock.
 */
#include <BitmapTarget.h>
#include <CoreGraphics/CGBitmapContext.h>
#include <CoreImage/CoreImage.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <QuartzCore/QuartzCore.h>
#include <gtest/gtest.h>
#include <mach/mach_time.h>

#include <cstring>
#include <vector>

namespace {

using Target = moxicam::test::BitmapTarget;

// Colours as ARGB words with the alpha in the top byte; kNone is a pixel nothing was drawn on.
constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00, kNone = 0;

// Two colours side by side (or one over the other), 8 pixels each way, so that smoothing
// touches only the pixels next to where they meet.
CIImage* halves(uint32_t first, uint32_t second, bool sideBySide) {
  const int width = sideBySide ? 16 : 8, height = sideBySide ? 8 : 16;
  std::vector<uint8_t> rgba;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t argb = (sideBySide ? x < 8 : y < 8) ? first : second;
      // Stores each pixel in RGBA byte order, as kCIFormatRGBA8 reads it, by shifting the red,
      // green, blue and then alpha bytes out of the ARGB word.
      rgba.insert(rgba.end(), {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)});
    }
  }
  return CIImage::imageWithBitmapData_bytesPerRow_size_format_colorSpace(
      NSData::dataWithBytes_length(rgba.data(), rgba.size()), size_t(width) * 4, CGSizeMake(width, height),
      kCIFormatRGBA8, nullptr);
}

// Red on the left, blue on the right.
CIImage* redBlue() { return halves(kRed, kBlue, true); }
// Red on top, blue below.
CIImage* redOverBlue() { return halves(kRed, kBlue, false); }

// Setting the frame on a fresh layer (identity transform) sets bounds to the frame's size and
// position to its centre.
CALayer* layerOf(CGRect frame) {
  CALayer* layer = CALayer::layer();
  layer->setFrame(frame);
  return layer;
}

struct Probe {
  int x, y;
  uint32_t pixel;
};

struct GravityCase {
  const char* name;
  NSString* gravity;
  std::vector<Probe> probes;
};

// Each case draws the 16 x 8 red-and-blue image into a 20 x 20 masking layer. Stretched, red fills
// x < 10 at every height. Fitted, the scale is min(20/16, 20/8) = 1.25, giving 20 x 10 over y 5 to
// 15. Filled, the scale is max(20/16, 20/8) = 2.5, giving 40 x 20 over x -10 to 30, so the seam
// stays at x = 10.
TEST(CALayer, FitsItsContentsToItsBoundsByTheGravity) {
  const GravityCase cases[] = {
      {"stretched", kCAGravityResize, {{2, 1, kRed}, {2, 18, kRed}, {17, 18, kBlue}}},
      // 20 x 10, centred: nothing above and below.
      {"fitted", kCAGravityResizeAspect, {{2, 2, kNone}, {2, 10, kRed}, {17, 10, kBlue}, {17, 17, kNone}}},
      // 40 x 20, centred and cut at the bounds.
      {"filled", kCAGravityResizeAspectFill, {{0, 0, kRed}, {19, 19, kBlue}, {5, 10, kRed}, {15, 10, kBlue}}},
  };
  for (const GravityCase& test : cases) {
    // A pool per case drains each case's autoreleased layer and image before the next case starts.
    objc::AutoreleasePool pool;
    CALayer* layer = layerOf(CGRectMake(0, 0, 20, 20));
    layer->setContents(redBlue());
    layer->setContentsGravity(test.gravity);
    layer->setMasksToBounds(true);
    Target target(20, 20);
    layer->renderInContext(target.context());
    for (const Probe& probe : test.probes)
      EXPECT_EQ(target.at(probe.x, probe.y), probe.pixel)
          << test.name << " at " << probe.x << ", " << probe.y;
  }
}

TEST(CALayer, PlacesSublayersByFrameAndTransformAndCutsThemAtMaskingBounds) {
  objc::AutoreleasePool pool;
  CALayer* root = layerOf(CGRectMake(0, 0, 30, 20));
  CGColorRef green = CGColorCreateGenericRGB(0, 1, 0, 1);
  root->setBackgroundColor(green);
  CGColorRelease(green);
  // Upright on the left; upside down on the right.
  CALayer* upright = layerOf(CGRectMake(0, 0, 10, 20));
  upright->setContents(redOverBlue());
  CALayer* flipped = layerOf(CGRectMake(20, 0, 10, 20));
  flipped->setContents(redOverBlue());
  flipped->setAffineTransform(CGAffineTransformMake(1, 0, 0, -1, 0, 0));
  // A vertical flip about the centre keeps the layer's box, so the frame reads back unchanged.
  EXPECT_TRUE(CGRectEqualToRect(flipped->frame(), CGRectMake(20, 0, 10, 20)));
  root->addSublayer(upright);
  root->addSublayer(flipped);
  // Reaching past the root's right edge: cut when the root masks to its bounds.
  CALayer* wide = layerOf(CGRectMake(25, 0, 20, 2));
  CGColorRef blue = CGColorCreateGenericRGB(0, 0, 1, 1);
  wide->setBackgroundColor(blue);
  CGColorRelease(blue);
  root->addSublayer(wide);
  ASSERT_EQ(root->sublayers()->count(), 3u);
  EXPECT_EQ(upright->superlayer(), root);

  Target loose(50, 20);
  root->renderInContext(loose.context());
  // Target y runs up: the upright layer shows red near the top (y 18) and blue near the bottom.
  // The flipped layer shows the reverse.
  EXPECT_EQ(loose.at(5, 18), kRed);
  EXPECT_EQ(loose.at(5, 1), kBlue);
  EXPECT_EQ(loose.at(25, 18), kBlue);
  EXPECT_EQ(loose.at(25, 5), kRed);
  // The gap between the two halves (x 10 to 20) shows the root's green background.
  EXPECT_EQ(loose.at(15, 10), kGreen);
  // Unmasked, the wide layer's 2-pixel strip is drawn out to x 45. Above its height there is
  // nothing.
  EXPECT_EQ(loose.at(40, 1), kBlue);
  EXPECT_EQ(loose.at(40, 10), kNone);

  root->setMasksToBounds(true);
  Target masked(50, 20);
  root->renderInContext(masked.context());
  EXPECT_EQ(masked.at(28, 1), kBlue);
  EXPECT_EQ(masked.at(40, 1), kNone);

  wide->removeFromSuperlayer();
  EXPECT_EQ(root->sublayers()->count(), 2u);
  EXPECT_EQ(wide->superlayer(), nullptr);
}

// The handler is set on the root only, so each count shows whether a change to the child reached
// the root's host.
TEST(CALayer, TellsItsHostOfChangesAnywhereInTheTreeButNotOfWhatDrawingDisplays) {
  objc::AutoreleasePool pool;
  CALayer* root = layerOf(CGRectMake(0, 0, 10, 10));
  CALayer* child = layerOf(CGRectMake(0, 0, 5, 5));
  root->addSublayer(child);
  int asked = 0;
  root->_setHostNeedsDisplayHandler([&] { ++asked; });
  child->setContents(redBlue());
  EXPECT_EQ(asked, 1);
  child->setNeedsDisplay();
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(child->needsDisplay());

  // A layer that makes its contents when displayed.
  Target target(10, 10);
  root->renderInContext(target.context());
  EXPECT_FALSE(child->needsDisplay());
  // Rendering clears the child's display mark without asking the host to redraw, so the count
  // stays at 2.
  EXPECT_EQ(asked, 2);

  child->removeFromSuperlayer();
  EXPECT_EQ(asked, 3);
  // Once the child is detached, its changes no longer reach the root's host.
  child->setContents(nullptr);
  EXPECT_EQ(asked, 3);
  // The handler captures `asked` by reference. `asked` is destroyed before the pool declared above
  // it, which may still hold the root, so the handler is cleared first.
  root->_setHostNeedsDisplayHandler(nullptr);
}

TEST(CALayer, RedisplaysOnABoundsChangeOnlyWhenAskedToAndOnlyForANewSize) {
  objc::AutoreleasePool pool;
  CALayer* layer = layerOf(CGRectMake(0, 0, 10, 10));
  layer->setFrame(CGRectMake(0, 0, 20, 10));
  EXPECT_FALSE(layer->needsDisplay());
  layer->setNeedsDisplayOnBoundsChange(true);
  // With the flag set, moving the layer without resizing it still leaves it unmarked. Only the new
  // width below marks it.
  layer->setFrame(CGRectMake(5, 5, 20, 10));
  EXPECT_FALSE(layer->needsDisplay());
  layer->setFrame(CGRectMake(5, 5, 30, 10));
  EXPECT_TRUE(layer->needsDisplay());
  layer->displayIfNeeded();
  EXPECT_FALSE(layer->needsDisplay());
}

TEST(CACurrentMediaTime, IsTheHostClockInSeconds) {
  // The test treats mach_absolute_time ticks as nanoseconds, so CACurrentMediaTime must fall
  // between two tick readings divided by 1e9.
  const double before = double(mach_absolute_time()) / 1e9;
  const double now = CACurrentMediaTime();
  const double after = double(mach_absolute_time()) / 1e9;
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

}  // namespace
