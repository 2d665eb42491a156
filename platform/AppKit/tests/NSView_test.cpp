/*
 * Tests for NSView. They cover autoresizing, point conversion through nested and flipped views,
 * hit testing, moving views between superviews, drawing into a window's backing store (by display,
 * by setNeedsDisplay with a pass of the event loop, and by lockFocus), nib decoding, and
 * layer-backed and layer-hosting views. Views and windows are autoreleased into each test's pool,
 * so they live until the test ends. Pixel checks read the window's bitmap context directly.
 */
#include <AppKit/AppKit.h>
#include <CoreGraphics/CGBitmapContext.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSNib.h>
#include <NibBuilder.h>
#include <QuartzCore/CALayer.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Headless.h"

namespace {

// The view is autoreleased, so callers hold no reference and it lives until the enclosing pool
// drains.
NSView* makeView(NSRect frame) {
  return static_cast<NSView*>(NSView::alloc()->initWithFrame(frame)->autorelease());
}

// Registered as a class so the nib test can instantiate it by name.
class FlippedView : public NSView {
  OBJC_CLASS_DECL(FlippedView, NSView)
 public:
  bool isFlipped() const override { return true; }
};

// Fills its bounds with a colour, counting its draws.
class SolidView : public NSView {
  OBJC_CLASS_DECL(SolidView, NSView)
 public:
  // Fills fillRect if it has a positive width, otherwise the whole bounds. Each call counts as one
  // draw.
  void drawRect(NSRect) override {
    ++draws;
    NSColor::colorWithCalibratedRed_green_blue_alpha(red, green, blue, alpha)->setFill();
    CGContextFillRect(NSGraphicsContext::currentContext()->CGContext(),
                      fillRect.size.width > 0 ? fillRect : bounds());
  }
  // The fill colour starts as opaque red.
  CGFloat red = 1, green = 0, blue = 0, alpha = 1;
  NSRect fillRect{};
  int draws = 0;
};

}  // namespace

OBJC_CLASS_DEFINE(FlippedView)
OBJC_CLASS_DEFINE(SolidView)

namespace {

// The pixel at (x, y) of a window's backing store, y up, as 0xAARRGGBB.
uint32_t pixelAt(NSWindow* window, int x, int y) {
  CGContextRef context = window->graphicsContext()->CGContext();
  auto* data = static_cast<const uint8_t*>(CGBitmapContextGetData(context));
  // Bitmap rows start at the top, so y 0 reads the last row. x and y are not range checked.
  const size_t row = CGBitmapContextGetHeight(context) - 1 - size_t(y);
  uint32_t value;
  // Each pixel is 4 bytes. memcpy reads them without needing alignment and gives a native-order
  // 32-bit value.
  std::memcpy(&value, data + row * CGBitmapContextGetBytesPerRow(context) + size_t(x) * 4, 4);
  return value;
}

// A window on a white background.
NSWindow* makeWindow(NSRect frame, NSWindowStyleMask style = NSTitledWindowMask) {
  auto* window = static_cast<NSWindow*>(
      NSWindow::alloc()
          ->initWithContentRect_styleMask_backing_defer(frame, style, NSBackingStoreBuffered, false)
          ->autorelease());
  // With a white background, pixels no view drew read 0xFFFFFFFF.
  window->setBackgroundColor(NSColor::whiteColor());
  return window;
}

// Compares within 1e-9, because shared size changes are fractions such as 60 * 10 / 70.
bool nearlyEqual(NSRect a, NSRect b) {
  return std::abs(a.origin.x - b.origin.x) < 1e-9 && std::abs(a.origin.y - b.origin.y) < 1e-9 &&
         std::abs(a.size.width - b.size.width) < 1e-9 && std::abs(a.size.height - b.size.height) < 1e-9;
}

struct AutoresizeCase {
  const char* name;
  NSAutoresizingMaskOptions mask;
  NSRect expected;  // of a view at (10, 20, 30, 40) in a 100 x 100 superview grown to 160 x 130
};

class AutoresizingTest : public testing::TestWithParam<AutoresizeCase> {};

TEST_P(AutoresizingTest, SharesTheSizeChangeAmongFlexibleParts) {
  objc::AutoreleasePool pool;
  NSView* parent = makeView(NSMakeRect(0, 0, 100, 100));
  NSView* child = makeView(NSMakeRect(10, 20, 30, 40));
  child->setAutoresizingMask(GetParam().mask);
  parent->addSubview(child);
  // The superview grows by 60 across and by 30 up. Each flexible part takes a share of the change
  // in proportion to its current length: with width 30 and right margin 60 both flexible, the
  // width gains 60 * 30 / 90 = 20, giving 50.
  parent->setFrameSize(NSMakeSize(160, 130));
  EXPECT_TRUE(nearlyEqual(child->frame(), GetParam().expected))
      << NSStringFromRect(child->frame())->UTF8String() << " for " << GetParam().name;
}

// Horizontal: margins 10 and 60, width 30; vertical: margins 20 and 40, height 40.
INSTANTIATE_TEST_SUITE_P(
    Masks, AutoresizingTest,
    testing::Values(
        AutoresizeCase{"none", NSViewNotSizable, NSMakeRect(10, 20, 30, 40)},
        AutoresizeCase{"width and height", NSViewWidthSizable | NSViewHeightSizable,
                       NSMakeRect(10, 20, 90, 70)},
        AutoresizeCase{"left margin", NSViewMinXMargin | NSViewMinYMargin, NSMakeRect(70, 50, 30, 40)},
        AutoresizeCase{"right margin only", NSViewMaxXMargin | NSViewMaxYMargin, NSMakeRect(10, 20, 30, 40)},
        AutoresizeCase{"both margins", NSViewMinXMargin | NSViewMaxXMargin,
                       NSMakeRect(10 + 60.0 * 10 / 70, 20, 30, 40)},
        AutoresizeCase{"width and right margin", NSViewWidthSizable | NSViewMaxXMargin,
                       NSMakeRect(10, 20, 50, 40)}),
    [](const testing::TestParamInfo<AutoresizeCase>& info) {
      // Spaces in the case names become underscores so they can be used as test names.
      std::string name = info.param.name;
      for (char& c : name)
        if (c == ' ') c = '_';
      return name;
    });

TEST(NSView, ConvertsPointsThroughNestedAndFlippedViews) {
  objc::AutoreleasePool pool;
  NSWindow* window = makeWindow(NSMakeRect(100, 100, 200, 200));
  NSView* outer = makeView(NSMakeRect(10, 20, 150, 150));
  NSView* flipped =
      static_cast<NSView*>(FlippedView::alloc()->initWithFrame(NSMakeRect(5, 5, 100, 50))->autorelease());
  window->contentView()->addSubview(outer);
  outer->addSubview(flipped);
  // The flipped view's (0, 0) is its top-left corner: base (15, 75).
  NSPoint base = flipped->convertPoint_toView(NSMakePoint(0, 0), nullptr);
  EXPECT_DOUBLE_EQ(base.x, 15);
  EXPECT_DOUBLE_EQ(base.y, 75);
  // A window point 10 below the flipped view's top gives y 10, because its y grows downward.
  NSPoint back = flipped->convertPoint_fromView(NSMakePoint(15, 65), nullptr);
  EXPECT_DOUBLE_EQ(back.x, 0);
  EXPECT_DOUBLE_EQ(back.y, 10);
  // The window's origin (100, 100) shifts outer's window rectangle to (110, 120).
  NSRect onScreen = window->convertRectToScreen(outer->convertRectToBase(outer->bounds()));
  EXPECT_TRUE(NSEqualRects(onScreen, NSMakeRect(110, 120, 150, 150)));
  EXPECT_EQ(flipped->window(), window);
}

TEST(NSView, HitTestFindsTheFrontmostVisibleView) {
  objc::AutoreleasePool pool;
  NSView* root = makeView(NSMakeRect(0, 0, 100, 100));
  NSView* back = makeView(NSMakeRect(0, 0, 60, 60));
  NSView* front = makeView(NSMakeRect(40, 40, 60, 60));
  root->addSubview(back);
  root->addSubview(front);
  // front was added last, so it is checked first where the two overlap.
  EXPECT_EQ(root->hitTest(NSMakePoint(50, 50)), front);
  EXPECT_EQ(root->hitTest(NSMakePoint(10, 10)), back);
  // No subview covers (90, 10), so the root itself is hit.
  EXPECT_EQ(root->hitTest(NSMakePoint(90, 10)), root);
  // x 100 is on root's right edge and counts as outside.
  EXPECT_EQ(root->hitTest(NSMakePoint(100, 50)), nullptr);
  front->setHidden(true);
  // Hidden views are skipped.
  EXPECT_EQ(root->hitTest(NSMakePoint(50, 50)), back);
}

TEST(NSView, AddingAViewElsewhereMovesItAndKeepsItAlive) {
  objc::AutoreleasePool pool;
  NSView* first = makeView(NSMakeRect(0, 0, 10, 10));
  NSView* second = makeView(NSMakeRect(0, 0, 10, 10));
  WeakPtr<NSView> child;
  {
    // made is released at the end of the block, so from then on only first's reference keeps the
    // child alive.
    RefPtr<NSView> made = adopt(NSView::alloc()->initWithFrame(NSMakeRect(0, 0, 5, 5)));
    child = made.get();
    first->addSubview(made.get());
  }
  ASSERT_TRUE(child);
  // Adding the child to second takes it out of first.
  second->addSubview(child.get().get());
  EXPECT_EQ(first->subviewCount(), 0u);
  EXPECT_EQ(second->subviewCount(), 1u);
  EXPECT_EQ(child.get()->superview(), second);
  // The child's superview becomes its next responder.
  EXPECT_EQ(child.get()->nextResponder(), second);
  // A view cannot become its own ancestor's subview.
  child.get()->addSubview(second);
  EXPECT_EQ(second->superview(), nullptr);
  child.get()->removeFromSuperview();
  // Removing it from its superview dropped its last reference, so the weak pointer is empty.
  EXPECT_FALSE(child);
}

TEST(NSView, DrawsIntoTheWindowBackingStoreInItsOwnCoordinates) {
  objc::AutoreleasePool pool;
  NSWindow* window = makeWindow(NSMakeRect(0, 0, 40, 40));
  auto* red =
      static_cast<SolidView*>(SolidView::alloc()->initWithFrame(NSMakeRect(10, 10, 20, 20))->autorelease());
  auto* blue =
      static_cast<SolidView*>(SolidView::alloc()->initWithFrame(NSMakeRect(0, 0, 20, 5))->autorelease());
  blue->red = 0;
  blue->blue = 1;
  window->contentView()->addSubview(red);
  red->addSubview(blue);
  window->display();
  // One display pass draws red once.
  EXPECT_EQ(red->draws, 1);
  EXPECT_EQ(pixelAt(window, 20, 25), 0xFFFF0000u);  // red
  // blue fills (0, 0, 20, 5) in red's coordinates, which is window x 10 to 30, y 10 to 15.
  EXPECT_EQ(pixelAt(window, 12, 12), 0xFF0000FFu);  // blue at the bottom of red
  EXPECT_EQ(pixelAt(window, 5, 5), 0xFFFFFFFFu);    // window background
  // A subview is clipped to its superview's bounds.
  blue->setFrameOrigin(NSMakePoint(15, 0));
  window->display();
  // blue now spans window x 25 to 45, but red ends at x 30, so x 32 shows the background.
  EXPECT_EQ(pixelAt(window, 32, 12), 0xFFFFFFFFu);
}

TEST(NSView, SetNeedsDisplayRedrawsBeforeTheLoopWaits) {
  objc::AutoreleasePool pool;
  NSWindow* window = makeWindow(NSMakeRect(0, 0, 20, 20));
  auto* view =
      static_cast<SolidView*>(SolidView::alloc()->initWithFrame(NSMakeRect(0, 0, 20, 20))->autorelease());
  window->contentView()->addSubview(view);
  window->display();
  const int before = view->draws;
  view->green = 1;
  view->setNeedsDisplay(true);
  EXPECT_TRUE(window->viewsNeedDisplay());
  // A pass of the event loop draws what is marked.
  NSApplication::sharedApplication()->nextEventMatchingMask_untilDate_inMode_dequeue(
      NSAnyEventMask, NSDate::distantPast(), NSDefaultRunLoopMode, true);
  EXPECT_EQ(view->draws, before + 1);
  // Red 1 with green 1 gives yellow.
  EXPECT_EQ(pixelAt(window, 10, 10), 0xFFFFFF00u);
  EXPECT_FALSE(view->needsDisplay());
}

TEST(NSView, LockFocusDrawsOutsideDrawRectInTheViewCoordinates) {
  objc::AutoreleasePool pool;
  NSWindow* window = makeWindow(NSMakeRect(0, 0, 40, 40));
  NSView* view = makeView(NSMakeRect(20, 20, 10, 10));
  window->contentView()->addSubview(view);
  window->display();
  view->lockFocus();
  CGContextRef context = NSGraphicsContext::currentContext()->CGContext();
  CGContextSetRGBFillColor(context, 0, 1, 0, 1);
  // Bigger than the view: clipped to it.
  CGContextFillRect(context, CGRectMake(-20, -20, 100, 100));
  view->unlockFocus();
  // The fill is clipped to the view's window rectangle, x and y 20 to 30, so (25, 25) is green and
  // (15, 15) stays white.
  EXPECT_EQ(pixelAt(window, 25, 25), 0xFF00FF00u);
  EXPECT_EQ(pixelAt(window, 15, 15), 0xFFFFFFFFu);
  // After unlockFocus, no graphics context is current.
  EXPECT_EQ(NSGraphicsContext::currentContext(), nullptr);
}

TEST(NSView, DecodesFromANibWithSubviewsAndAttributes) {
  objc::AutoreleasePool pool;
  NibBuilder nib;
  auto top = nib.object("NSView", "top");
  top.setString("frame", "{{0, 0}, {200, 100}}");
  top.setString("toolTip", "Top");
  // Decoding by this class name depends on FlippedView being registered.
  auto inner = nib.object("FlippedView", "inner");
  inner.setString("frame", "{{10, 10}, {50, 20}}");
  inner.setInteger("autoresizingMask", NSViewWidthSizable);
  inner.setBool("hidden", true);
  inner.setInteger("tag", 7);
  top.setReferences("subviews", {"inner"});
  std::string xml = nib.xml();
  RefPtr<NSNib> loaded = adopt(
      NSNib::alloc()->initWithNibData_bundle(NSData::dataWithBytes_length(xml.data(), xml.size()), nullptr));
  NSArray* objects = nullptr;
  ASSERT_TRUE(loaded->instantiateWithOwner_topLevelObjects(nullptr, &objects));
  auto* view = NSDynamicCast<NSView>(objects->objectAtIndex(0));
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(NSEqualRects(view->frame(), NSMakeRect(0, 0, 200, 100)));
  EXPECT_STREQ(view->toolTip()->UTF8String(), "Top");
  ASSERT_EQ(view->subviewCount(), 1u);
  auto* child = static_cast<NSView*>(view->subviews()->objectAtIndex(0));
  EXPECT_TRUE(child->isFlipped());
  EXPECT_TRUE(child->isHidden());
  EXPECT_EQ(child->tag(), 7);
  view->setFrameSize(NSMakeSize(300, 100));
  // The width-sizable child takes all 100 of the added width: 50 + 100 = 150.
  EXPECT_DOUBLE_EQ(child->frame().size.width, 150);
}

// A layer of one colour over part of its host.
CALayer* solidLayer(CGRect frame, CGFloat red, CGFloat green, CGFloat blue) {
  CALayer* layer = CALayer::layer();
  layer->setFrame(frame);
  CGColorRef color = CGColorCreateGenericRGB(red, green, blue, 1);
  layer->setBackgroundColor(color);
  // Releases the colour reference this function created.
  CGColorRelease(color);
  return layer;
}

TEST(NSView, DrawsItsLayerTreeOverItsDrawingWhenItWantsALayer) {
  objc::AutoreleasePool pool;
  NSWindow* window = makeWindow(NSMakeRect(0, 0, 40, 40));
  auto* view =
      static_cast<SolidView*>(SolidView::alloc()->initWithFrame(NSMakeRect(10, 10, 20, 20))->autorelease());
  window->contentView()->addSubview(view);
  EXPECT_EQ(view->layer(), nullptr);
  view->setWantsLayer(true);
  // Layer-backed: a plain layer that follows the view's bounds.
  CALayer* backing = view->layer();
  ASSERT_NE(backing, nullptr);
  EXPECT_TRUE(CGRectEqualToRect(backing->frame(), CGRectMake(0, 0, 20, 20)));
  backing->addSublayer(solidLayer(CGRectMake(0, 0, 10, 5), 0, 0, 1));
  window->display();
  // The sublayer's (0, 0, 10, 5) in view coordinates is window x 10 to 20, y 10 to 15.
  EXPECT_EQ(pixelAt(window, 12, 12), 0xFF0000FFu);  // the sublayer, at the view's bottom left
  EXPECT_EQ(pixelAt(window, 25, 25), 0xFFFF0000u);  // what drawRect drew
  view->setFrameSize(NSMakeSize(30, 30));
  EXPECT_TRUE(CGRectEqualToRect(backing->bounds(), CGRectMake(0, 0, 30, 30)));

  // A change to a layer of the tree marks the view; drawing it clears the mark.
  window->display();
  EXPECT_FALSE(view->needsDisplay());
  // Moving the 10 x 5 sublayer's centre to (25, 25) places it at view x 20 to 30, y 22.5 to 27.5,
  // which is window (30 to 40, 32.5 to 37.5). That is why (32, 34) turns blue and (12, 12) shows
  // drawRect's red.
  static_cast<CALayer*>(backing->sublayers()->objectAtIndex(0))->setPosition(CGPointMake(25, 25));
  EXPECT_TRUE(view->needsDisplay());
  window->display();
  EXPECT_EQ(pixelAt(window, 12, 12), 0xFFFF0000u);
  EXPECT_EQ(pixelAt(window, 32, 34), 0xFF0000FFu);

  // Layer-hosting: the layer given replaces the backing one and is drawn only while wanted.
  view->setLayer(solidLayer(CGRectMake(0, 0, 1, 1), 0, 1, 0));
  window->display();
  // The hosted green layer now shows at the view's middle instead of the old backing layer and its
  // sublayer.
  EXPECT_EQ(pixelAt(window, 20, 20), 0xFF00FF00u);
  backing->setPosition(CGPointMake(0, 0));
  // The old backing layer has left the view's tree, so changing it no longer marks the view.
  EXPECT_FALSE(view->needsDisplay());
  view->setWantsLayer(false);
  window->display();
  // Without wantsLayer, the hosted layer is not drawn and drawRect's red shows again.
  EXPECT_EQ(pixelAt(window, 20, 20), 0xFFFF0000u);
}

TEST(NSView, DrawsTheLayersOfAFlippedViewTheRightWayUp) {
  objc::AutoreleasePool pool;
  NSWindow* window = makeWindow(NSMakeRect(0, 0, 20, 20));
  auto* view =
      static_cast<FlippedView*>(FlippedView::alloc()->initWithFrame(NSMakeRect(0, 0, 20, 20))->autorelease());
  window->contentView()->addSubview(view);
  view->setWantsLayer(true);
  view->layer()->addSublayer(solidLayer(CGRectMake(0, 0, 20, 5), 0, 0, 1));
  window->display();
  // The sublayer at layer y 0 shows at the window's bottom row band, not its top, so layers of a
  // flipped view keep y growing upward.
  EXPECT_EQ(pixelAt(window, 10, 2), 0xFF0000FFu);
  EXPECT_EQ(pixelAt(window, 10, 17), 0xFFFFFFFFu);
}

}  // namespace
