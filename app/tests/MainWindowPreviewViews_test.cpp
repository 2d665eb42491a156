// The layer-backed output previews in a window on a private X server: what another client of
// the server sees of the window's pixels, and what the previews report.
#include <AppKit/AppKit.h>
#include <CoreImage/CIImage.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <IOSurface/IOSurface.h>
#include <QuartzCore/CALayer.h>
#include <RunEventsUntil.h>

#include <functional>
#include <thread>
#include <vector>

#include "GlobalSurface.h"
#include "MainWindowAVSampleLayerView.h"
#include "MainWindowCIImageLayerView.h"
#include "MainWindowPreviewView.h"
#include "MessageCollector.h"
#include "SolidFrame.h"
#include "WindowsOnXServer.h"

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

constexpr unsigned long kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00, kBlack = 0x000000;

// A +1 BGRA pixel buffer of one colour (0xRRGGBB), opaque.
CVPixelBufferRef solidPixelBuffer(size_t width, size_t height, unsigned long rgb) {
  return moxicam::test::solidFrame(0xFF000000u | uint32_t(rgb), width, height);
}

// An image of one colour (0xRRGGBB), width x height.
CIImage* solidImage(unsigned long rgb, int width, int height) {
  std::vector<uint8_t> rgba;
  for (int i = 0; i < width * height; ++i)
    rgba.insert(rgba.end(), {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255});
  return CIImage::imageWithBitmapData_bytesPerRow_size_format_colorSpace(
      NSData::dataWithBytes_length(rgba.data(), rgba.size()), size_t(width) * 4, CGSizeMake(width, height),
      kCIFormatRGBA8, nullptr);
}

// A new (+1) BGRA surface whose first `firstRows` rows in memory are one colour and the rest
// another (0xRRGGBB).
IOSurfaceRef bandedSurface(int width, int height, int firstRows, unsigned long first, unsigned long rest) {
  IOSurfaceRef surface = moxicam::test::createGlobalSurface(width, height);
  if (!surface) return nullptr;
  IOSurfaceLock(surface, 0, nullptr);
  auto* base = static_cast<uint8_t*>(IOSurfaceGetBaseAddress(surface));
  for (int y = 0; y < height; ++y) {
    const unsigned long rgb = y < firstRows ? first : rest;
    for (int x = 0; x < width; ++x) {
      uint8_t* pixel = base + size_t(y) * IOSurfaceGetBytesPerRow(surface) + size_t(x) * 4;
      pixel[0] = uint8_t(rgb), pixel[1] = uint8_t(rgb >> 8), pixel[2] = uint8_t(rgb >> 16), pixel[3] = 255;
    }
  }
  IOSurfaceUnlock(surface, 0, nullptr);
  return surface;
}

class PreviewViewsOnXServer : public moxicam::test::WindowsOnXServerTest {
 protected:
  PreviewViewsOnXServer() : WindowsOnXServerTest(640, 480) {}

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
  bool runUntil(const std::function<bool()>& done) { return moxicam::test::runEventsUntil(done); }

  // The window's pixels as the server has them, 0xRRGGBB, x from the left and y from the top;
  // none while the window is not on the screen yet.
  std::vector<std::vector<unsigned long>> pixelsOf(NSWindow* window) {
    const NSSize size = window->frame().size;
    std::vector<std::vector<unsigned long>> rows;
    // The server has no pixels of a window until it is mapped.
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(mDisplay, Window(window->windowNumber()), &attributes) ||
        attributes.map_state != IsViewable)
      return rows;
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

TEST_F(PreviewViewsOnXServer, ASurfacePreviewShowsTheSurfaceUpsideDownWithItsAspectKept) {
  auto* view = static_cast<MainWindowPreviewView*>(
      MainWindowPreviewView::alloc()->initWithFrame(NSMakeRect(0, 0, 80, 80))->autorelease());
  NQPixelBufferBackingLayer* backing = view->atomicLayer();
  ASSERT_NE(backing, nullptr);
  EXPECT_TRUE(view->wantsLayer());
  ASSERT_NE(view->layer(), nullptr);
  EXPECT_NE(view->layer(), backing);
  EXPECT_EQ(backing->superlayer(), view->layer());
  EXPECT_TRUE(CGRectEqualToRect(backing->frame(), CGRectMake(0, 0, 80, 80)));
  EXPECT_TRUE(NSEqualSizes(view->atomicBoundsPixels(), NSMakeSize(80, 80)));
  EXPECT_EQ(backing->weakOwner(), nullptr);
  NSWindow* window = show(view);

  // 16:9, its first four rows in memory red: fitted into the square it is 80 x 45 at its
  // middle, those rows the bottom five.
  IOSurfaceRef surface = bandedSurface(64, 36, 4, kRed, kBlue);
  ASSERT_NE(surface, nullptr);
  std::thread frames([&] { view->setPreviewSurface(surface); });
  frames.join();
  ASSERT_TRUE(showsAt(window, 40, 40, kBlue));
  auto rows = pixelsOf(window);
  EXPECT_EQ(rows[60][40], kRed);
  EXPECT_EQ(rows[60][1], kRed);
  EXPECT_EQ(rows[20][78], kBlue);
  EXPECT_EQ(rows[10][40], kBlack);
  EXPECT_EQ(rows[70][40], kBlack);

  // The backing layer follows the view's size.
  view->setFrameSize(NSMakeSize(60, 40));
  EXPECT_TRUE(CGRectEqualToRect(backing->frame(), CGRectMake(0, 0, 60, 40)));
  EXPECT_TRUE(NSEqualSizes(view->atomicBoundsPixels(), NSMakeSize(60, 40)));
  EXPECT_TRUE(backing->needsDisplay());
  CFRelease(surface);
}

TEST_F(PreviewViewsOnXServer, ASurfacePreviewReportsALayerMadeTwiceAndASurfaceThatCannotBeWrapped) {
  MessageCollector console;
  // A view that has a layer before its backing layer is made.
  MainWindowPreviewView* view = MainWindowPreviewView::alloc();
  CALayer* earlier = CALayer::layer();
  view->setLayer(earlier);
  view->initWithFrame(NSMakeRect(0, 0, 32, 18));
  view->autorelease();
  std::string line = console.only();
  EXPECT_NE(line.find("REQUIREMENT - SRC>>self.layer==__null in "), std::string::npos) << line;
  NQPixelBufferBackingLayer* backing = view->atomicLayer();
  ASSERT_NE(backing, nullptr);
  EXPECT_NE(view->layer(), earlier);
  // Made once only.
  view->createBackingLayerOnce();
  EXPECT_EQ(view->atomicLayer(), backing);
  EXPECT_TRUE(console.drain().empty());

  NSWindow* window = show(view);
  IOSurfaceRef surface = bandedSurface(16, 9, 0, kRed, kBlue);
  ASSERT_NE(surface, nullptr);
  view->_setAtomicLayerSurfaceWithPixelBuffer(surface);
  ASSERT_TRUE(showsAt(window, 16, 9, kBlue));
  NSObject* shown = backing->contents();
  EXPECT_TRUE(console.drain().empty());

  // A pixel format that no pixel buffer has.
  IOSurfaceRef odd = moxicam::test::createSurfaceOfFormat(16, 9, 0x61626364 /* 'abcd' */);
  ASSERT_NE(odd, nullptr);
  view->_setAtomicLayerSurfaceWithPixelBuffer(odd);
  line = console.only();
  EXPECT_NE(line.find("SRC>>CVPixelBufferCreateWithIOSurface("), std::string::npos) << line;
  EXPECT_EQ(backing->contents(), shown);
  window->display();
  EXPECT_TRUE(showsAt(window, 16, 9, kBlue));
  CFRelease(odd);
  CFRelease(surface);
}

MainWindowAVSampleLayerView* sampleLayerView(NSRect frame) {
  return static_cast<MainWindowAVSampleLayerView*>(
      MainWindowAVSampleLayerView::alloc()->initWithFrame(frame)->autorelease());
}

TEST_F(PreviewViewsOnXServer, ASampleLayerViewShowsASurfaceTimedBeforeItsTimebaseAtOnce) {
  MessageCollector console;
  MainWindowAVSampleLayerView* view = sampleLayerView(NSMakeRect(0, 0, 64, 48));
  AVSampleBufferDisplayLayer* layer = view->videoLayer();
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(view->layer(), layer);
  EXPECT_TRUE(view->wantsLayer());
  EXPECT_TRUE(layer->videoGravity()->isEqualToString(AVLayerVideoGravityResizeAspect));
  ASSERT_NE(layer->controlTimebase(), nullptr);
  EXPECT_EQ(CMTimebaseGetRate(layer->controlTimebase()), 1.0);
  EXPECT_GE(CMTimeCompare(CMTimebaseGetTime(layer->controlTimebase()), CMTimeMake(5, 1)), 0);
  NSWindow* window = show(view);

  // From a frame thread, as a renderer hands its surfaces over.
  IOSurfaceRef surface = bandedSurface(64, 48, 0, kRed, kBlue);
  ASSERT_NE(surface, nullptr);
  std::thread frames([&] { view->setPreviewSurface(surface); });
  frames.join();
  ASSERT_TRUE(showsAt(window, 32, 24, kBlue));
  NSObject* shown = layer->contents();
  EXPECT_NE(shown, nullptr);

  // A frame timed an hour past the timebase waits.
  CVPixelBufferRef later = solidPixelBuffer(64, 48, kGreen);
  view->_displayPixelBuffer_atTime(later, CMTimeMake(3600, 1));
  window->display();
  EXPECT_EQ(layer->contents(), shown);
  EXPECT_TRUE(console.drain().empty());
  CVPixelBufferRelease(later);
  CFRelease(surface);
}

TEST_F(PreviewViewsOnXServer, ASampleLayerViewDescribesABufferOfAnotherSizeBeforeEnqueuingIt) {
  MessageCollector console;
  MainWindowAVSampleLayerView* view = sampleLayerView(NSMakeRect(0, 0, 64, 48));
  NSWindow* window = show(view);
  EXPECT_EQ(view->videoInfo(), nullptr);

  CVPixelBufferRef wide = solidPixelBuffer(1280, 720, kRed);
  view->_displayPixelBuffer_atTime(wide, CMTimeMake(1, 1000000000));
  CMVideoFormatDescriptionRef first = view->videoInfo();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(CMVideoFormatDescriptionGetDimensions(first).width, 1280);
  EXPECT_EQ(CMVideoFormatDescriptionGetDimensions(first).height, 720);
  // 16:9 in 4:3: black above and below.
  ASSERT_TRUE(showsAt(window, 32, 24, kRed));
  EXPECT_EQ(pixelsOf(window)[2][32], kBlack);

  // The same size again keeps the description.
  view->_displayPixelBuffer_atTime(wide, CMTimeMake(2, 1000000000));
  EXPECT_EQ(view->videoInfo(), first);

  CVPixelBufferRef square = solidPixelBuffer(640, 480, kBlue);
  view->_displayPixelBuffer_atTime(square, CMTimeMake(3, 1000000000));
  CMVideoFormatDescriptionRef second = view->videoInfo();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(CMVideoFormatDescriptionGetDimensions(second).width, 640);
  EXPECT_EQ(CMVideoFormatDescriptionGetDimensions(second).height, 480);
  EXPECT_TRUE(CMVideoFormatDescriptionMatchesImageBuffer(second, square));
  // A sample is made only with a description of its buffer: shown, it was enqueued with the
  // new one. 4:3 fills the view.
  ASSERT_TRUE(showsAt(window, 32, 2, kBlue));
  EXPECT_TRUE(console.drain().empty());
  CVPixelBufferRelease(square);
  CVPixelBufferRelease(wide);
}

TEST_F(PreviewViewsOnXServer, ASampleLayerViewReportsALayerNotReadyForMoreDataAndDropsTheFrame) {
  MessageCollector console;
  MainWindowAVSampleLayerView* view = sampleLayerView(NSMakeRect(0, 0, 32, 24));
  CVPixelBufferRef frame = solidPixelBuffer(32, 24, kRed);
  // Frames an hour and more ahead wait in the layer until it holds as many as it takes.
  std::vector<std::string> lines;
  int sent = 0;
  while (lines.empty() && sent < 50) {
    view->_displayPixelBuffer_atTime(frame, CMTimeMake(3600 + sent, 1));
    ++sent;
    lines = console.drain();
  }
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("REQUIREMENT - SRC>>self.videoLayer.readyForMoreMediaData in "), std::string::npos)
      << lines[0];
  EXPECT_GT(sent, 1);
  EXPECT_FALSE(view->videoLayer()->isReadyForMoreMediaData());
  CVPixelBufferRelease(frame);
}

}  // namespace
