/*
 * Renders glossy views offscreen and checks sampled pixels, and also calls the shading function
 * directly with hand-built inputs. glossIn is the shared path: it makes a sheenmark view of a
 * given size, sets its colour and returns the bitmap from renderView. The tests read that bitmap
 * with pixelAt and compare it with near, within a per-channel tolerance. The last test builds each
 * glossy class both from a generated nib and by direct instantiation, and expects the same
 * starting colour either way.
 */
#include <AppKit/AppKit.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSNib.h>
#include <NibBuilder.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "NSUIBlackGlossyView.h"
#include "NSUIGlossyFill.h"
#include "NSUISheenmarkGlossyView.h"
#include "OffscreenDrawing.h"

// Each test binary names its own log prefix and log file through these globals.
const char* g_CoreMachDebug_LogPrefix = "GlossyViewTest";
const char* g_CoreMachDebug_LogFileName = "GlossyViewTest.log";

namespace {

// Runs during static initialization, so DISPLAY is gone from the environment before main runs and
// before any test creates an AppKit object; the bool exists only to run the lambda.
const bool kHeadless = [] {
  unsetenv("DISPLAY");
  return true;
}();

using moxicam::test::near;
using moxicam::test::Pixel;
using moxicam::test::pixelAt;
using moxicam::test::renderView;

// Width and height default to 10 x 100; the tests sample column 5, the middle, so the side edges
// play no part.
RefPtr<NSBitmapImageRep> glossIn(NSColor* color, int width = 10, int height = 100) {
  RefPtr<NSUISheenmarkGlossyView> view = adopt(static_cast<NSUISheenmarkGlossyView*>(
      NSUISheenmarkGlossyView::alloc()->initWithFrame(NSMakeRect(0, 0, width, height))));
  view->setGlossyColor(color);
  return renderView(view.get());
}

// Mid grey at gloss 0.5: whitened by 0.261 at the top, by 0.087 just above the middle, plain
// just below it, and glowing towards a grey of 0.8 at the bottom.
TEST(NSUIFillGlossyRect, ReflectsAboveTheMiddleAndGlowsBelow) {
  objc::AutoreleasePool pool;
  RefPtr<NSBitmapImageRep> drawn =
      glossIn(NSColor::colorWithCalibratedRed_green_blue_alpha(0.5, 0.5, 0.5, 1));
  // Rows count up from the bottom, so 99 is the top. Mid grey is 0.5 x 255 ≈ 128; whitening by
  // 0.261 gives (0.5 + 0.261 x 0.5) x 255 ≈ 161, within 3 of 160. At the bottom, 203 / 255 ≈
  // 0.796, near 0.8.
  const struct { int y, value; } rows[] = {{99, 160}, {50, 139}, {49, 128}, {0, 203}};
  for (auto row : rows) {
    const Pixel p = pixelAt(drawn.get(), 5, row.y);
    EXPECT_TRUE(near(p, row.value, row.value, row.value, 255, 3)) << "row " << row.y << ": " << p;
  }
}

TEST(NSUIFillGlossyRect, APatternIsGlossedAsMidGrey) {
  objc::AutoreleasePool pool;
  RefPtr<NSImage> tile = adopt(NSImage::alloc()->initWithSize(NSMakeSize(1, 1)));
  // A 1 x 1 pattern image has no single colour. Its pixels must match a 0.5 white fill exactly,
  // with a tolerance of 0, at both ends and at the rows either side of the middle (49, 50).
  RefPtr<NSBitmapImageRep> pattern = glossIn(NSColor::colorWithPatternImage(tile.get()));
  RefPtr<NSBitmapImageRep> grey = glossIn(NSColor::colorWithCalibratedWhite_alpha(0.5, 1));
  for (int y : {0, 30, 49, 50, 99}) {
    const Pixel a = pixelAt(pattern.get(), 5, y), b = pixelAt(grey.get(), 5, y);
    EXPECT_TRUE(near(a, b.r, b.g, b.b, b.a, 0)) << y;
  }
}

TEST(NSUIFillGlossyRect, ColoursGlowTowardsTheirCaustic) {
  objc::AutoreleasePool pool;
  // Blue turns towards yellow's side (green rises); a purple towards magenta (red rises); a
  // grey's glow stays grey.
  RefPtr<NSBitmapImageRep> blue = glossIn(NSColor::blueColor());
  const Pixel blueBottom = pixelAt(blue.get(), 5, 0), blueMiddle = pixelAt(blue.get(), 5, 49);
  // Row 49 is just below the middle, where the colour is drawn plain, so it is the baseline the
  // glow at row 0 is measured from.
  EXPECT_GT(blueBottom.g, blueMiddle.g + 40) << blueBottom << " against " << blueMiddle;
  EXPECT_EQ(blueBottom.r, 0);
  RefPtr<NSBitmapImageRep> purple = glossIn(NSColor::colorWithCalibratedRed_green_blue_alpha(0.5, 0, 1, 1));
  const Pixel purpleBottom = pixelAt(purple.get(), 5, 0), purpleMiddle = pixelAt(purple.get(), 5, 49);
  EXPECT_GT(purpleBottom.r, purpleMiddle.r + 40) << purpleBottom << " against " << purpleMiddle;
  EXPECT_EQ(purpleBottom.g, 0);
  RefPtr<NSBitmapImageRep> grey = glossIn(NSColor::darkGrayColor());
  const Pixel glow = pixelAt(grey.get(), 5, 0);
  EXPECT_EQ(glow.r, glow.g);
  EXPECT_EQ(glow.g, glow.b);
}

TEST(NSUIGlossShadingEvaluate, MeetsTheReflectionAndGlowAtTheirEnds) {
  // Positional aggregate: the first array is the colour and the second the caustic colour, whose
  // red 0.9 is the output at 1 below. The 0.3 and 0.1 are the initial and final whites named in
  // the check messages.
  NSUIGlossShadingInfo info{{0.2, 0.4, 0.6, 1.0}, {0.9, 0.8, 0.1, 1.0}, 1.2, 0, std::exp(-1.2f), 0.3, 0.1};
  // expScale depends on expOffset, so it is set after the initializer rather than inside it.
  info.expScale = 1.0 / (1.0 - info.expOffset);
  CGFloat out[4];
  const CGFloat top = 0;
  NSUIGlossShadingEvaluate(&info, &top, out);
  // At 0 the red is whitened as c x (1 − w) + w with w = 0.3: 0.2 x 0.7 + 0.3 = 0.44.
  EXPECT_NEAR(out[0], 0.2 * 0.7 + 0.3, 1e-6) << "whitened by the initial white";
  const CGFloat justAbove = 0.4999999;
  NSUIGlossShadingEvaluate(&info, &justAbove, out);
  // Just above 0.5 the final white 0.1 applies, here to green: 0.4 x 0.9 + 0.1 = 0.46. The
  // tolerance is wider because the input is not exactly at the break.
  EXPECT_NEAR(out[1], 0.4 * 0.9 + 0.1, 1e-5) << "by the final white";
  const CGFloat middle = 0.5;
  NSUIGlossShadingEvaluate(&info, &middle, out);
  // At exactly 0.5 the blue is the plain colour 0.6, so the switch from reflection to glow falls
  // at the middle.
  EXPECT_NEAR(out[2], 0.6, 1e-6) << "the colour itself just below";
  const CGFloat bottom = 1;
  NSUIGlossShadingEvaluate(&info, &bottom, out);
  // At 1 the output is the caustic's red 0.9, not a mix with the colour, and alpha stays 1.
  EXPECT_NEAR(out[0], 0.9, 1e-6) << "the caustic colour";
  EXPECT_NEAR(out[3], 1.0, 1e-6);
}

// The plain sheenmark view starts dark grey, like NSUIDarkGrayGlossyView. Each row pairs a class
// with the colour that both construction paths must give.
TEST(NSUISheenmarkGlossyView, StartsWithItsClassColourFromCodeAndNibs) {
  objc::AutoreleasePool pool;
  const struct {
    Class cls;
    NSColor* color;
  } classes[] = {{NSUISheenmarkGlossyView::class_(), NSColor::darkGrayColor()},
                 {NSUIBlackGlossyView::class_(), NSColor::blackColor()},
                 {NSUIDarkGrayGlossyView::class_(), NSColor::darkGrayColor()},
                 {NSUIGrayGlossyView::class_(), NSColor::grayColor()},
                 {NSUIBlueGlossyView::class_(), NSColor::blueColor()}};
  for (const auto& c : classes) {
    NibBuilder nib;
    // The nib holds only a frame and no colour, so the colour checked comes from the class itself.
    nib.object(c.cls->name, "view").setString("frame", "{{0, 0}, {10, 10}}");
    const std::string xml = nib.xml();
    RefPtr<NSNib> loaded = adopt(NSNib::alloc()->initWithNibData_bundle(
        NSData::dataWithBytes_length(xml.data(), xml.size()), nullptr));
    NSArray* objects = nullptr;
    ASSERT_TRUE(loaded->instantiateWithOwner_topLevelObjects(nullptr, &objects));
    auto* decoded = static_cast<NSUISheenmarkGlossyView*>(objects->objectAtIndex(0));
    EXPECT_TRUE(decoded->glossyColor()->isEqual(c.color)) << c.cls->name;
    // class_createInstance followed by initWithFrame builds the view without a nib, so this checks
    // the path apart from nib decoding.
    RefPtr<NSUISheenmarkGlossyView> made = adopt(static_cast<NSUISheenmarkGlossyView*>(
        static_cast<NSView*>(class_createInstance(c.cls))->initWithFrame(NSZeroRect)));
    EXPECT_TRUE(made->glossyColor()->isEqual(c.color)) << c.cls->name;
    EXPECT_TRUE(made->isOpaque());
    EXPECT_FALSE(made->acceptsFirstResponder());
  }
}

}  // namespace
