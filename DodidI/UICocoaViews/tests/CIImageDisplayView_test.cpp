/*
 * Tests CIImageDisplayView. With an image it stretches the image over its bounds; with no image,
 * or with an image of infinite extent, it draws nothing. Images set from another thread reach the
 * screen through the main run loop, with the last image winning. A queued redraw outlives the
 * test's own reference to the view. The drawing is read back pixel by pixel through offscreen
 * rendering helpers.
 */
#include "CIImageDisplayView.h"

#include <AppKit/AppKit.h>
#include <CoreImage/CoreImage.h>
#include <Foundation/NSData.h>
#include <dispatch/dispatch.h>
#include <gtest/gtest.h>

#include <thread>

#include "OffscreenDrawing.h"
#include "RunLoopUntil.h"

// The log prefix and file name that the debug-logging code reads from the test program.
const char* g_CoreMachDebug_LogPrefix = "CIImageDisplayViewTest";
const char* g_CoreMachDebug_LogFileName = "CIImageDisplayViewTest.log";

namespace {

// Runs during static initialisation, so DISPLAY is unset before any test starts. The value itself
// is unused.
const bool kHeadless = [] {
  unsetenv("DISPLAY");
  return true;
}();

using moxicam::test::near;
using moxicam::test::Pixel;
using moxicam::test::pixelAt;
using moxicam::test::renderView;

// A 2 x 1 picture: the colour on the left, blue on the right.
CIImage* picture(uint8_t r, uint8_t g, uint8_t b) {
  // Two RGBA pixels of four bytes each, hence 8 bytes per row.
  const uint8_t rgba[] = {r, g, b, 255, 0, 0, 255, 255};
  return CIImage::imageWithBitmapData_bytesPerRow_size_format_colorSpace(
      NSData::dataWithBytes_length(rgba, sizeof rgba), 8, CGSizeMake(2, 1), kCIFormatRGBA8, nullptr);
}

RefPtr<CIImageDisplayView> makeView() {
  // 40 x 20, so each of the picture's two pixels covers a 20 x 20 half.
  return adopt(
      static_cast<CIImageDisplayView*>(CIImageDisplayView::alloc()->initWithFrame(NSMakeRect(0, 0, 40, 20))));
}

TEST(CIImageDisplayView, StretchesItsImageOverTheBoundsAndDrawsNothingWithout) {
  objc::AutoreleasePool pool;
  RefPtr<CIImageDisplayView> view = makeView();
  EXPECT_EQ(view->image(), nullptr);
  RefPtr<NSBitmapImageRep> empty = renderView(view.get());
  EXPECT_EQ(moxicam::test::inkCount(empty.get(), NSMakeRect(0, 0, 40, 20)), 0) << "no image: nothing drawn";
  view->setImage(picture(255, 0, 0));
  EXPECT_EQ(view->inputImage(), view->image());
  RefPtr<NSBitmapImageRep> drawn = renderView(view.get());
  // The two pixels land on the two halves, stretched (and blended between their centres).
  EXPECT_TRUE(near(pixelAt(drawn.get(), 0, 0), 255, 0, 0, 255));
  // x 8 still lies in the left half, which covers 0 to 19.
  EXPECT_TRUE(near(pixelAt(drawn.get(), 8, 19), 255, 0, 0, 255)) << pixelAt(drawn.get(), 8, 19);
  EXPECT_TRUE(near(pixelAt(drawn.get(), 32, 0), 0, 0, 255, 255)) << "the right half, aspect not kept";
  EXPECT_TRUE(near(pixelAt(drawn.get(), 39, 19), 0, 0, 255, 255));
  // An image without bounds cannot be stretched: nothing, and no failure.
  view->setImage(CIImage::imageWithColor(CIColor::colorWithRed_green_blue_alpha(0, 1, 0, 1)));
  RefPtr<NSBitmapImageRep> endless = renderView(view.get());
  EXPECT_EQ(moxicam::test::inkCount(endless.get(), NSMakeRect(0, 0, 40, 20)), 0);
}

TEST(CIImageDisplayView, AnImageFromAnotherThreadIsShownByTheMainLoop) {
  objc::AutoreleasePool pool;
  RefPtr<NSWindow> window = adopt(NSWindow::alloc()->initWithContentRect_styleMask_backing_defer(
      NSMakeRect(0, 0, 40, 20), NSBorderlessWindowMask, NSBackingStoreBuffered, false));
  window->setOpaque(false);
  window->setBackgroundColor(NSColor::clearColor());
  RefPtr<CIImageDisplayView> view = makeView();
  window->setContentView(view.get());
  // Displaying first leaves the window and view clean, so the flags checked below start false.
  window->display();
  // setImage alone asks for nothing.
  view->setImage(picture(0, 255, 0));
  EXPECT_FALSE(view->needsDisplay());
  EXPECT_FALSE(window->viewsNeedDisplay());
  auto shown = [&] {
    view->lockFocus();
    RefPtr<NSBitmapImageRep> drawn =
        adopt(NSBitmapImageRep::alloc()->initWithFocusedViewRect(view->bounds()));
    view->unlockFocus();
    return pixelAt(drawn.get(), 5, 5);
  };
  // An alpha of 0 means nothing has been drawn yet, because the window background is clear.
  EXPECT_EQ(shown().a, 0);
  // A burst from a rendering thread: the last image is the one shown.
  std::thread renderer([&] {
    objc::AutoreleasePool threadPool;
    view->setInputImage(picture(0, 255, 0));
    view->setInputImage(picture(255, 0, 0));
  });
  renderer.join();
  // True only once the main loop has drawn the red picture, the later of the two set on the
  // thread.
  EXPECT_TRUE(moxicam::test::runLoopUntil([&] { return near(shown(), 255, 0, 0, 255); })) << shown();
  // The view is detached before the window is released.
  window->setContentView(nullptr);
}

TEST(CIImageDisplayView, AQueuedRedrawKeepsTheViewAlive) {
  objc::AutoreleasePool pool;
  RefPtr<CIImageDisplayView> view = makeView();
  view->setInputImage(picture(0, 0, 255));
  CIImageDisplayView* raw = view.get();
  // Drops the test's own reference to the view.
  view = nullptr;  // only the queued request holds it now
  bool drained = false;
  // The main queue runs blocks in order. Once this block has run, work queued there earlier has
  // run too.
  dispatch_async(dispatch_get_main_queue(), [&] { drained = true; });
  ASSERT_TRUE(moxicam::test::runLoopUntil([&] { return drained; }));
  (void)raw;
}

}  // namespace
