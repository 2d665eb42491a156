/*
 * Tests NSUINfoGraffik buttons. These buttons render the picture named by their title into an off
 * image and an on image at their own frame size. The suite setup writes two PDF pictures into the
 * bundle's resource folder. Each test builds buttons in code or from a nib, takes the last bitmap
 * representation of image() or alternateImage(), and reads single pixels. It checks the picture,
 * the fill, the circle or rounded square, and the clear margin. Other checks cover the Painter
 * delegate's fill and opacity, when the images are remade, and what a missing picture or an empty
 * size yields.
 */
#include "NSUINfoGraffik.h"

#include <AppKit/AppKit.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSData.h>
#include <Foundation/NSNib.h>
#include <NibBuilder.h>
#include <gtest/gtest.h>

#include <string>

#include "OffscreenDrawing.h"

const char* g_CoreMachDebug_LogPrefix = "NfoGraffikTest";
const char* g_CoreMachDebug_LogFileName = "NfoGraffikTest.log";

namespace {

// The lambda runs once during static initialisation, before any test, and removes DISPLAY from the
// environment. The constant exists only to make it run.
const bool kHeadless = [] {
  unsetenv("DISPLAY");
  return true;
}();

// Colours its buttons: a translucent grey fill and half opacity for the pictures.
class Painter : public NSObject, public NSUIToolButtonDelegate {
  OBJC_CLASS_DECL(Painter, NSObject)
 public:
  // Answers the same fill for every state. Its alpha of 0.25 is still painted opaque: 0.75 of 255
  // gives the grey 191 that the opacity test reads.
  std::optional<NSColor*> toolButton_fillColorForState(NSUIToolButton*, NSInteger) override {
    return NSColor::colorWithCalibratedRed_green_blue_alpha(0.75, 0.75, 0.75, 0.25);
  }
  // With half opacity, the blue dot over the 191 grey comes out as (96, 96, 223). Red and green
  // are 191 × 0.5 ≈ 96, and blue is 255 × 0.5 + 191 × 0.5 = 223.
  std::optional<float> toolButton_imageOpacityForState(NSUIToolButton*, NSInteger) override { return 0.5f; }
};

}  // namespace

OBJC_CLASS_DEFINE(Painter)

namespace {

using moxicam::test::near;
using moxicam::test::PDFShape;
using moxicam::test::pixelAt;
using moxicam::test::writeShapePDF;

// The main bundle's resource path as a std::string. The test PDFs are written here, and the
// buttons are titled with their base names.
std::string resources() { return NSBundle::mainBundle()->resourcePath()->UTF8String(); }

class NfoGraffik : public ::testing::Test {
 protected:
  // Runs once before the suite's tests. The last three arguments are the colour: red for the large
  // square and blue for the dot, as the pixel checks expect. A failed write stops the setup.
  static void SetUpTestSuite() {
    // A large red square that shrinks to its picture rectangle, and a small one that does not
    // grow (PDF pages are only scaled down to fit).
    ASSERT_TRUE(writeShapePDF(resources() + "/NfoGraffikRed.pdf", 200, 200, PDFShape::Rectangle, 1, 0, 0));
    ASSERT_TRUE(writeShapePDF(resources() + "/NfoGraffikDot.pdf", 10, 10, PDFShape::Rectangle, 0, 0, 1));
  }

  template <class Button>
  static RefPtr<Button> make(NSRect frame, const char* title = nullptr) {
    // adopt takes over the reference returned by init, so the RefPtr releases the button when the
    // test ends.
    RefPtr<Button> button = adopt(static_cast<Button*>(Button::alloc()->initWithFrame(frame)));
    // The title is set after init, so a button made with a title renders its pictures straight
    // away.
    if (title) button->setTitle(NSString::stringWithUTF8String(title));
    return button;
  }

  // Returns nullptr when there is no image or its last representation is not a bitmap.
  static NSBitmapImageRep* bitmapOf(NSImage* image) {
    return image ? NSDynamicCast<NSBitmapImageRep>(image->representations()->lastObject()) : nullptr;
  }
};

TEST_F(NfoGraffik, ARoundButtonDrawsACircleInItsMarginWithThePictureInside) {
  objc::AutoreleasePool pool;
  // 32 x 24, kind 3: margin 2, circle of 20 at (6, 2), picture of 18 at (7, 3).
  RefPtr<NSUINfoGraffikRound> button = make<NSUINfoGraffikRound>(NSMakeRect(0, 0, 32, 24), "NfoGraffikRed");
  EXPECT_EQ(button->buttonKind(), 3);
  NSBitmapImageRep* off = bitmapOf(button->image());
  ASSERT_NE(off, nullptr);
  EXPECT_EQ(off->pixelsWide(), 32);
  // (16, 12) is the centre of the 32 × 24 frame, well inside the 18-point picture that starts at
  // (7, 3).
  EXPECT_TRUE(near(pixelAt(off, 16, 12), 255, 0, 0, 255)) << "the picture";
  EXPECT_TRUE(near(pixelAt(off, 7, 3), 255, 0, 0, 255)) << "its corner";
  // (6, 2) is the corner of the circle's bounding square, which the circle itself does not reach.
  EXPECT_EQ(pixelAt(off, 6, 2).a, 0) << "outside the circle";
  // The circle's top row (its edge smoothed), in the off fill.
  EXPECT_TRUE(near(pixelAt(off, 16, 21), 191, 191, 191, 255, 12)) << pixelAt(off, 16, 21);
  // Row 22 lies just above the circle, whose top edge is at 2 + 20 = 22.
  EXPECT_EQ(pixelAt(off, 16, 22).a, 0) << "the margin";
  // Column 3 is left of the circle, which starts at x = 6.
  EXPECT_EQ(pixelAt(off, 3, 12).a, 0);
  // The on picture has the on fill, the control tint.
  NSBitmapImageRep* on = bitmapOf(button->alternateImage());
  ASSERT_NE(on, nullptr);
  NSColor* tint = NSColor::colorForControlTint(NSColor::currentControlTint());
  // The tolerance of 12 allows for the smoothing on the circle's top row.
  EXPECT_TRUE(near(pixelAt(on, 16, 21), int(tint->redComponent() * 255), int(tint->greenComponent() * 255),
                   int(tint->blueComponent() * 255), 255, 12))
      << pixelAt(on, 16, 21);
  EXPECT_EQ(button->focusRingType(), NSFocusRingTypeNone);
}

TEST_F(NfoGraffik, SquareKindsRoundTheirCornersBySize) {
  objc::AutoreleasePool pool;
  RefPtr<NSUINfoGraffik> large = make<NSUINfoGraffik>(NSMakeRect(0, 0, 100, 100), "NfoGraffikDot");
  RefPtr<NSUINfoGraffik> small = make<NSUINfoGraffik>(NSMakeRect(0, 0, 64, 64), "NfoGraffikDot");
  NSBitmapImageRep* l = bitmapOf(large->image());
  NSBitmapImageRep* s = bitmapOf(small->image());
  ASSERT_TRUE(l && s);
  // Both buttons draw the same dot. Only the corner radius differs, so the corner pixels tell the
  // two radii apart.
  EXPECT_EQ(pixelAt(l, 2, 2).a, 0) << "radius 12 above 64";
  EXPECT_GT(pixelAt(s, 3, 3).a, 200) << "radius 8 up to 64";
  EXPECT_LT(pixelAt(l, 3, 3).a, 200);
  // The 10 × 10 page is not scaled up, so the middle of the 100 × 100 button shows the blue dot.
  EXPECT_TRUE(near(pixelAt(l, 50, 50), 0, 0, 255, 255)) << "the small picture, centred";
  // (20, 50) lies outside the dot but inside the rounded square, so it reads the default off fill
  // of grey 191.
  EXPECT_TRUE(near(pixelAt(l, 20, 50), 191, 191, 191, 255)) << "the fill around it";
}

TEST_F(NfoGraffik, TheFillIsOpaqueAndThePictureTakesTheOpacity) {
  objc::AutoreleasePool pool;
  RefPtr<Painter> painter = adopt(static_cast<Painter*>(Painter::alloc()->init()));
  RefPtr<NSUINfoGraffik> button = make<NSUINfoGraffik>(NSMakeRect(0, 0, 100, 100));
  // The delegate is set before the title, so the first rendering already uses its fill and
  // opacity.
  button->setDelegate(painter.get());
  button->setTitle(NSSTR("NfoGraffikDot"));
  NSBitmapImageRep* off = bitmapOf(button->image());
  ASSERT_NE(off, nullptr);
  EXPECT_TRUE(near(pixelAt(off, 20, 50), 191, 191, 191, 255)) << "a fill of alpha 0.25 is painted opaque";
  EXPECT_TRUE(near(pixelAt(off, 50, 50), 96, 96, 223, 255))
      << pixelAt(off, 50, 50) << ": half the blue over it";
}

TEST_F(NfoGraffik, TitlesRenderOnceAndOnlyWhenTheyChange) {
  objc::AutoreleasePool pool;
  RefPtr<NSUINfoGraffik> button = make<NSUINfoGraffik>(NSMakeRect(0, 0, 40, 40));
  // With no title there is nothing to render, so no image is made and no name is kept.
  EXPECT_EQ(button->image(), nullptr) << "no title, no pictures";
  EXPECT_EQ(button->buttonName(), nullptr);
  button->setTitle(NSSTR("NfoGraffikDot"));
  NSImage* first = button->image();
  ASSERT_NE(first, nullptr);
  // Once the pictures are made, the cell's title reads empty.
  EXPECT_STREQ(button->title()->UTF8String(), "") << "the cell shows pictures only";
  button->setTitle(NSSTR("NFOGRAFFIKDOT"));
  // The name is matched without regard to case, so the same picture is not rendered again.
  EXPECT_EQ(button->image(), first) << "the same name in another case";
  button->setTitle(NSSTR("NfoGraffikRed"));
  EXPECT_NE(button->image(), first);
  NSImage* second = button->alternateImage();
  RefPtr<NSImage> named = adopt(NSImage::alloc()->initWithSize(NSMakeSize(1, 1)));
  // An image named like the current picture, in lower case, is ignored by setImage, and the on
  // picture stays as it was.
  named->setName(NSSTR("nfograffikred"));
  button->setImage(named.get());
  EXPECT_EQ(button->alternateImage(), second) << "an image of the same name changes nothing";
  // Clears the name so the image does not stay registered under it for later tests.
  named->setName(nullptr);
}

TEST_F(NfoGraffik, TheFamilyRendersItsKindsFromNibs) {
  objc::AutoreleasePool pool;
  NibBuilder nib;
  const char* classes[] = {"NSUINfoGraffikRoundRect", "NSUINfoGraffikToggle", "NSUINfoGraffikRadio",
                           "NSUINfoGraffikRoundPushOnPushOff"};
  for (const char* cls : classes) {
    // Each object is named by its own class and gets a 40 × 40 frame titled with the dot.
    nib.object(cls, cls).setString("frame", "{{0, 0}, {40, 40}}").setString("title", "NfoGraffikDot");
  }
  const std::string xml = nib.xml();
  RefPtr<NSNib> loaded = adopt(
      NSNib::alloc()->initWithNibData_bundle(NSData::dataWithBytes_length(xml.data(), xml.size()), nullptr));
  NSArray* objects = nullptr;
  ASSERT_TRUE(loaded->instantiateWithOwner_topLevelObjects(nullptr, &objects));
  ASSERT_EQ(objects->count(), 4u);
  // A rounded square covers (4, 4); a circle inside the margin leaves it clear.
  const bool circle[] = {false, false, true, true};
  for (NSUInteger i = 0; i < 4; ++i) {
    auto* button = static_cast<NSUIToolButton*>(objects->objectAtIndex(i));
    NSBitmapImageRep* off = bitmapOf(button->image());
    ASSERT_NE(off, nullptr) << classes[i];
    ASSERT_NE(bitmapOf(button->alternateImage()), nullptr) << classes[i];
    EXPECT_EQ(button->buttonCell()->cellAttribute(NSCellLightsByContents), 1) << classes[i];
    EXPECT_EQ(pixelAt(off, 4, 4).a == 0, circle[i]) << classes[i] << " " << pixelAt(off, 4, 4);
  }
  auto* pushOnPushOff = static_cast<NSUIToolButton*>(objects->objectAtIndex(3));
  EXPECT_EQ(pushOnPushOff->buttonCell()->buttonType(), NSPushOnPushOffButton);
  // The round-rect button, the first object, has kind 2, while the round button tested above has
  // kind 3.
  EXPECT_EQ(static_cast<NSUIToolButton*>(objects->objectAtIndex(0))->buttonKind(), 2);
}

TEST_F(NfoGraffik, AMissingPictureLeavesOnlyTheBackground) {
  objc::AutoreleasePool pool;
  RefPtr<NSUINfoGraffik> button = make<NSUINfoGraffik>(NSMakeRect(0, 0, 30, 30), "NfoGraffikNowhere");
  NSBitmapImageRep* off = bitmapOf(button->image());
  ASSERT_NE(off, nullptr);
  // The PDF does not exist, yet an image is still made, with only the grey fill.
  EXPECT_TRUE(near(pixelAt(off, 15, 15), 191, 191, 191, 255));
  // A button too small for a bitmap still answers pictures, empty ones.
  NSUINfoGraffikImage* empty = NSUINfoGraffikImage::button_imageForSizeState_forSize_forState_forKind(
      button.get(), NSSTR("NfoGraffikRed"), NSMakeSize(0, 0), 0, 3);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->representations()->count(), 0u);
}

}  // namespace
