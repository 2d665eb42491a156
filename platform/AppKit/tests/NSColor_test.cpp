/*
 * Checks how NSColor converts between calibrated RGB and hue, saturation and brightness, the RGB
 * values of the named colours, pattern colours that convert to no component space and paint
 * nothing, and keyed archiving round trips. Each test opens an autorelease pool first, so the
 * autoreleased colours it makes are released when the test ends. The HSB test runs once per row of
 * a parameter table. The other tests each loop over a small fixed table.
 */
#include <AppKit/AppKit.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSData.h>
#include <Foundation/NSKeyedArchiver.h>
#include <Foundation/NSKeyedUnarchiver.h>
#include <gtest/gtest.h>

#include "Headless.h"
#include "OffscreenDrawing.h"

namespace {

// One row of the HSB table holds red, green and blue in 0..1 and the hue, saturation and
// brightness expected for them. Hue is a fraction of the circle, so yellow is 1.0/6 and blue is
// 2.0/3.
struct HSBCase {
  CGFloat r, g, b;
  CGFloat h, s, v;
};

class HueSaturationBrightness : public ::testing::TestWithParam<HSBCase> {};

// Converts both ways: the RGB colour is read as HSB, then the expected HSB is made back into RGB.
// The tolerance is 1e-9 because hues like 1.0/6 are not exact in binary. Alpha 0.5 must pass
// through untouched, so it is compared exactly.
TEST_P(HueSaturationBrightness, ReadsAndMakesTheSameColour) {
  objc::AutoreleasePool pool;
  const HSBCase& c = GetParam();
  NSColor* rgb = NSColor::colorWithCalibratedRed_green_blue_alpha(c.r, c.g, c.b, 0.5);
  CGFloat h, s, v, a;
  rgb->getHue_saturation_brightness_alpha(&h, &s, &v, &a);
  EXPECT_NEAR(h, c.h, 1e-9);
  EXPECT_NEAR(s, c.s, 1e-9);
  EXPECT_NEAR(v, c.v, 1e-9);
  EXPECT_EQ(a, 0.5);
  NSColor* back = NSColor::colorWithCalibratedHue_saturation_brightness_alpha(c.h, c.s, c.v, 0.5);
  EXPECT_NEAR(back->redComponent(), c.r, 1e-9);
  EXPECT_NEAR(back->greenComponent(), c.g, 1e-9);
  EXPECT_NEAR(back->blueComponent(), c.b, 1e-9);
  EXPECT_STREQ(back->colorSpaceName()->UTF8String(), "NSCalibratedRGBColorSpace");
}

// For 0.2, 0.4, 0.8, brightness is the largest component, 0.8, and saturation is (0.8-0.2)/0.8 =
// 0.75. Blue is largest, so hue is (4 + (0.2-0.4)/0.6)/6 = 11/18 ≈ 0.6111. The grey and black rows
// expect hue 0 and saturation 0, since with no spread the hue has no value of its own.
INSTANTIATE_TEST_SUITE_P(Colours, HueSaturationBrightness,
                         ::testing::Values(HSBCase{1, 0, 0, 0, 1, 1}, HSBCase{1, 1, 0, 1.0 / 6, 1, 1},
                                           HSBCase{0, 1, 0, 1.0 / 3, 1, 1}, HSBCase{0, 0, 1, 2.0 / 3, 1, 1},
                                           HSBCase{1, 0, 1, 5.0 / 6, 1, 1}, HSBCase{0.5, 0.5, 0.5, 0, 0, 0.5},
                                           HSBCase{0, 0, 0, 0, 0, 0}, HSBCase{0.5, 0.25, 0.25, 0, 0.5, 0.5},
                                           HSBCase{0.2, 0.4, 0.8, 0.6111111111111112, 0.75, 0.8}));

// Converting to calibrated RGB first lets one r, g, b, a table check every named colour, whatever
// space it was made in. The grey shades expect thirds: 1.0/3 for dark grey and 2.0/3 for light
// grey.
TEST(NSColor, NamedColoursHaveTheirPlatformValues) {
  objc::AutoreleasePool pool;
  struct Named {
    NSColor* color;
    CGFloat r, g, b, a;
  } table[] = {
      {NSColor::blackColor(), 0, 0, 0, 1},      {NSColor::darkGrayColor(), 1.0 / 3, 1.0 / 3, 1.0 / 3, 1},
      {NSColor::grayColor(), 0.5, 0.5, 0.5, 1}, {NSColor::lightGrayColor(), 2.0 / 3, 2.0 / 3, 2.0 / 3, 1},
      {NSColor::whiteColor(), 1, 1, 1, 1},      {NSColor::clearColor(), 0, 0, 0, 0},
      {NSColor::yellowColor(), 1, 1, 0, 1},     {NSColor::magentaColor(), 1, 0, 1, 1},
      {NSColor::blueColor(), 0, 0, 1, 1},       {NSColor::shadowColor(), 0, 0, 0, 1}};
  for (const Named& n : table) {
    NSColor* rgb = n.color->colorUsingColorSpaceName(NSCalibratedRGBColorSpace);
    ASSERT_NE(rgb, nullptr);
    // The class name is streamed only on failure, to identify the failing row, since the loop has
    // no index.
    EXPECT_NEAR(rgb->redComponent(), n.r, 1e-9) << rgb->className();
    EXPECT_NEAR(rgb->greenComponent(), n.g, 1e-9);
    EXPECT_NEAR(rgb->blueComponent(), n.b, 1e-9);
    EXPECT_NEAR(rgb->alphaComponent(), n.a, 1e-9);
  }
  // The control tint is one fixed colour here.
  EXPECT_EQ(NSColor::currentControlTint(), NSBlueControlTint);
  // The current tint and the default tint must give equal colours, so callers may pass either.
  EXPECT_TRUE(NSColor::colorForControlTint(NSColor::currentControlTint())
                  ->isEqual(NSColor::colorForControlTint(NSDefaultControlTint)));
}

// A pattern has no components, so converting it to RGB or white gives null and it reports zero
// components. Setting it after red must replace red as the fill. Because the 2x2 tile was never
// drawn into, the filled pixel comes out with alpha 0.
TEST(NSColor, APatternConvertsToNoSpaceAndPaintsNothing) {
  objc::AutoreleasePool pool;
  RefPtr<NSImage> tile = adopt(NSImage::alloc()->initWithSize(NSMakeSize(2, 2)));
  NSColor* pattern = NSColor::colorWithPatternImage(tile.get());
  ASSERT_NE(pattern, nullptr);
  EXPECT_EQ(pattern->patternImage(), tile.get());
  EXPECT_STREQ(pattern->colorSpaceName()->UTF8String(), "NSPatternColorSpace");
  EXPECT_EQ(pattern->colorUsingColorSpaceName(NSCalibratedRGBColorSpace), nullptr);
  EXPECT_EQ(pattern->colorUsingColorSpaceName(NSCalibratedWhiteColorSpace), nullptr);
  EXPECT_EQ(pattern->numberOfComponents(), 0);
  RefPtr<NSBitmapImageRep> drawn = moxicam::test::drawOffscreen(4, 4, [&] {
    NSColor::redColor()->set();
    pattern->set();
    NSBezierPath::fillRect(NSMakeRect(0, 0, 4, 4));
  });
  EXPECT_EQ(moxicam::test::pixelAt(drawn.get(), 1, 1).a, 0) << "not the colour set before it";
}

// Settings keep colours: a colour of a component space comes back from an archive as it was,
// and a pattern, which has no components, comes back clear.
TEST(NSColor, ArchivesAsItsSpaceAndComponents) {
  objc::AutoreleasePool pool;
  RefPtr<NSImage> tile = adopt(NSImage::alloc()->initWithSize(NSMakeSize(2, 2)));
  // There is one colour of each kind: calibrated RGB, device white and pattern. The tile lives for
  // the whole loop, and the pattern's patternImage is that same pointer.
  NSColor* const colours[] = {NSColor::colorWithCalibratedRed_green_blue_alpha(0.0, 1.0, 0.25, 0.5),
                              NSColor::colorWithDeviceWhite_alpha(0.75, 1.0),
                              NSColor::colorWithPatternImage(tile.get())};
  for (NSColor* colour : colours) {
    // Labels any failure in this pass of the loop with the colour's space name.
    SCOPED_TRACE(colour->colorSpaceName()->UTF8String());
    NSError* error = nullptr;
    // Archives without requiring secure coding. The unarchive call below lists the classes it may
    // create, NSString alongside NSColor, and the result is cast to NSColor, giving null if it is
    // anything else.
    NSData* data =
        NSKeyedArchiver::archivedDataWithRootObject_requiringSecureCoding_error(colour, false, &error);
    ASSERT_NE(data, nullptr);
    auto* back = NSDynamicCast<NSColor>(NSKeyedUnarchiver::unarchivedObjectOfClasses_fromData_error(
        {NSColor::class_(), NSString::class_()}, data, &error));
    ASSERT_NE(back, nullptr);
    // A pattern is not compared for equality; it need only come back with alpha 0.
    if (colour->patternImage()) {
      EXPECT_EQ(back->alphaComponent(), 0.0);
    } else {
      EXPECT_TRUE(back->isEqual(colour));
    }
  }
}

}  // namespace
