// The layer-backed output previews in a window on a private X server: what another client of
// the server sees of the window's pixels, and what the previews report.
#include <AppKit/AppKit.h>
#include <CoreImage/CIImage.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <QuartzCore/CALayer.h>

#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "MainWindowCIImageLayerView.h"
#include "MessageCollector.h"
#include "XTestServer.h"

#include <X11/Xutil.h>

const char* g_CoreMachDebug_LogPrefix = "MainWindowPreviewViewsTest";
const char* g_CoreMachDebug_LogFileName = "MainWindowPreviewViewsTest.log";

namespace {

// Counts the times it is displayed (on the main thread).
class CountingLayer : public CALayer {
  OBJC_CLASS_DECL(CountingLayer, CALayer)
 public:
  void display() override {
    ++displays;
    CALayer::display();
  }
  int displays = 0;
};

class CountingLayerView : public MainWindowCIImageLayerView {
  OBJC_CLASS_DECL(CountingLayerView, MainWindowCIImageLayerView)
 public:
  CALayer* makeBackingLayer() override {
    return static_cast<CALayer*>(CountingLayer::alloc()->init()->autorelease());
  }
};

}  // namespace

OBJC_CLASS_DEFINE(CountingLayer)
OBJC_CLASS_DEFINE(CountingLayerView)

namespace {

constexpr unsigned long kRed = 0xFF0000, kBlue = 0x0000FF, kBlack = 0x000000;

// An image of one colour (0xRRGGBB), width x height.
CIImage* solidImage(unsigned long rgb, int width, int height) {
  std::vector<uint8_t> rgba;
  for (int i = 0; i < width * height; ++i)
    rgba.insert(rgba.end(), {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255});
  return CIImage::imageWithBitmapData_bytesPerRow_size_format_colorSpace(
      NSData::dataWithBytes_length(rgba.data(), rgba.size()), size_t(width) * 4, CGSizeMake(width, height),
      kCIFormatRGBA8, nullptr);
}

class PreviewViewsOnXServer : public moxicam::test::XServerTest {
 protected:
  PreviewViewsOnXServer() : XServerTest(640, 480) {}

  void SetUp() override {
    XServerTest::SetUp();
    if (IsSkipped()) return;
    setenv("MOXICAM_EVENT_WAIT_LIMIT", "5", 1);
    mPool.emplace();
  }
  void TearDown() override {
    if (mPool) {
      for (NSObject* object : *NSApplication::sharedApplication()->windows())
        static_cast<NSWindow*>(object)->orderOut(nullptr);
    }
    mPool.reset();
    XServerTest::TearDown();
  }

  // A black, borderless window at the top left of the screen whose content is the view, shown.
  NSWindow* show(NSView* view) {
    const NSSize size = view->frame().size;
    auto* window = static_cast<NSWindow*>(NSWindow::alloc()
                                              ->initWithContentRect_styleMask_backing_defer(
                                                  NSMakeRect(0, 480 - size.height, size.width, size.height),
                                                  NSBorderlessWindowMask, NSBackingStoreBuffered, false)
                                              ->autorelease());
    window->setBackgroundColor(NSColor::blackColor());
    window->setContentView(view);
    window->orderFront(nullptr);
    return window;
  }

  // Runs the application's event loop until the condition holds or 10 s pass.
  bool runUntil(const std::function<bool()>& done) {
    NSApplication* app = NSApplication::sharedApplication();
    NSDate* deadline = NSDate::dateWithTimeIntervalSinceNow(10);
    while (!done()) {
      objc::AutoreleasePool pool;
      if (deadline->timeIntervalSinceNow() <= 0) return done();
      if (NSEvent* event = app->nextEventMatchingMask_untilDate_inMode_dequeue(
              NSAnyEventMask, NSDate::dateWithTimeIntervalSinceNow(0.05), NSDefaultRunLoopMode, true)) {
        app->sendEvent(event);
      }
    }
    return true;
  }

  // The window's pixels as the server has them, 0xRRGGBB, x from the left and y from the top.
  std::vector<std::vector<unsigned long>> pixelsOf(NSWindow* window) {
    const NSSize size = window->frame().size;
    std::vector<std::vector<unsigned long>> rows;
    XImage* image = XGetImage(mDisplay, Window(window->windowNumber()), 0, 0, unsigned(size.width),
                              unsigned(size.height), AllPlanes, ZPixmap);
    if (!image) return rows;
    for (int y = 0; y < int(size.height); ++y) {
      rows.emplace_back();
      for (int x = 0; x < int(size.width); ++x) rows.back().push_back(XGetPixel(image, x, y) & 0xFFFFFF);
    }
    XDestroyImage(image);
    return rows;
  }

  // Runs the loop until the server shows the pixel at x, y (from the top) in the colour.
  bool showsAt(NSWindow* window, int x, int y, unsigned long rgb) {
    return runUntil([&] {
      auto rows = pixelsOf(window);
      return !rows.empty() && rows[size_t(y)][size_t(x)] == rgb;
    });
  }

  std::optional<objc::AutoreleasePool> mPool;
};

TEST_F(PreviewViewsOnXServer, ALayerViewShowsTheLastOfTwoImagesFromAnotherThreadDrawnOnce) {
  CountingLayerView* view = CountingLayerView::alloc();
  view->setWantsLayer(true);
  view->initWithFrame(NSMakeRect(0, 0, 64, 36));
  view->autorelease();
  auto* layer = static_cast<CountingLayer*>(view->layer());
  ASSERT_NE(layer, nullptr);
  EXPECT_TRUE(layer->masksToBounds());
  EXPECT_TRUE(layer->needsDisplayOnBoundsChange());
  NSWindow* window = show(view);
  ASSERT_TRUE(showsAt(window, 32, 18, kBlack));

  const int before = layer->displays;
  RefPtr<CIImage> red(solidImage(kRed, 16, 9)), blue(solidImage(kBlue, 16, 9));
  std::thread frames([&] {
    view->setInputImage(red.get());
    view->setInputImage(blue.get());
  });
  frames.join();
  EXPECT_EQ(layer->contents(), nullptr);
  ASSERT_TRUE(showsAt(window, 32, 18, kBlue));
  EXPECT_EQ(layer->displays, before + 1);
  EXPECT_EQ(layer->contents(), blue.get());
  EXPECT_EQ(view->inputImage(), blue.get());
  // The image covers the view.
  auto rows = pixelsOf(window);
  EXPECT_EQ(rows[0][0], kBlue);
  EXPECT_EQ(rows[35][63], kBlue);

  // On the main thread the contents change at once.
  view->setInputImage(red.get());
  EXPECT_EQ(layer->contents(), red.get());
  EXPECT_TRUE(showsAt(window, 32, 18, kRed));
}

TEST_F(PreviewViewsOnXServer, ALayerViewThatDoesNotWantALayerIsReportedAndShowsNothing) {
  MessageCollector console;
  auto* view = static_cast<MainWindowCIImageLayerView*>(
      MainWindowCIImageLayerView::alloc()->initWithFrame(NSMakeRect(0, 0, 64, 36))->autorelease());
  const std::string line = console.only();
  EXPECT_NE(line.find("REQUIREMENT - SRC>>self.wantsLayer in "), std::string::npos) << line;
  EXPECT_EQ(view->layer(), nullptr);
  NSWindow* window = show(view);
  view->setInputImage(solidImage(kRed, 16, 9));
  EXPECT_NE(view->inputImage(), nullptr);
  EXPECT_TRUE(showsAt(window, 32, 18, kBlack));
}

}  // namespace
