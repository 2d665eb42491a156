// Windows on a real X server: what another client of the server sees of them, and pointer
// input injected through the server (XTest) as a user's would be.
#include <AppKit/AppKit.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreGraphics/CGBitmapContext.h>
#include <CoreGraphics/CGWindowImage.h>
#include <Foundation/NSDate.h>
#include <RunEventsUntil.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "WindowsOnXServer.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

// Moves its window by the pointer's movement on screen while a drag lasts.
class DragMovesWindowView : public NSView {
  OBJC_CLASS_DECL(DragMovesWindowView, NSView)
 public:
  void mouseDown(NSEvent* event) override {
    mLast = window()->convertBaseToScreen(event->locationInWindow());
    ++downs;
  }
  void mouseDragged(NSEvent* event) override {
    NSPoint now = window()->convertBaseToScreen(event->locationInWindow());
    NSRect frame = window()->frame();
    window()->setFrameOrigin(NSMakePoint(frame.origin.x + now.x - mLast.x, frame.origin.y + now.y - mLast.y));
    mLast = now;
  }
  void mouseUp(NSEvent*) override { ++ups; }
  bool acceptsFirstMouse(NSEvent*) override { return true; }
  int downs = 0, ups = 0;

 private:
  NSPoint mLast{};
};

// Clear everywhere but a red square at its middle.
class SquareView : public NSView {
  OBJC_CLASS_DECL(SquareView, NSView)
 public:
  void drawRect(NSRect) override {
    CGContextRef context = NSGraphicsContext::currentContext()->CGContext();
    CGContextSetRGBFillColor(context, 1, 0, 0, 1);
    CGContextFillRect(context, CGRectMake(10, 10, 20, 20));
  }
};

// A window's delegate that answers the window manager's maximizing and the user's resizing.
class FrameDelegate : public NSObject, public NSWindowDelegate {
  OBJC_CLASS_DECL(FrameDelegate, NSObject)
 public:
  bool windowShouldZoom_toFrame(NSWindow*, NSRect) override {
    ++zoomAsks;
    return allowZoom;
  }
  NSSize windowWillResize_toSize(NSWindow*, NSSize size) override {
    asked.push_back(size);
    return answer ? *answer : size;
  }
  bool allowZoom = false;
  int zoomAsks = 0;
  std::vector<NSSize> asked;
  std::optional<NSSize> answer;
};

}  // namespace

OBJC_CLASS_DEFINE(DragMovesWindowView)
OBJC_CLASS_DEFINE(SquareView)
OBJC_CLASS_DEFINE(FrameDelegate)

namespace {

// One server for the program; the screen is 1280 x 1024, so Cocoa y = 1024 - X y.
class NSWindowOnXServer : public moxicam::test::WindowsOnXServerTest {
 protected:
  NSWindowOnXServer() : WindowsOnXServerTest(1280, 1024) {}

  void SetUp() override {
    WindowsOnXServerTest::SetUp();
    if (IsSkipped()) return;
    int event, error, major, minor;
    ASSERT_TRUE(XTestQueryExtension(mDisplay, &event, &error, &major, &minor));
  }

  NSWindow* makeWindow(NSRect frame, NSWindowStyleMask style) {
    return static_cast<NSWindow*>(
        NSWindow::alloc()
            ->initWithContentRect_styleMask_backing_defer(frame, style, NSBackingStoreBuffered, false)
            ->autorelease());
  }

  // Runs the application's event loop until the condition holds or 10 s pass.
  template <class Predicate>
  bool runUntil(Predicate done) {
    return moxicam::test::runEventsUntil(done);
  }

  XWindowAttributes attributesOf(NSWindow* window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(mDisplay, Window(window->windowNumber()), &attributes);
    return attributes;
  }

  // The window's top-left corner on the root window, as the server places it.
  std::pair<int, int> placeOf(NSWindow* window) {
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(mDisplay, Window(window->windowNumber()), DefaultRootWindow(mDisplay), 0, 0, &x, &y,
                          &child);
    return {x, y};
  }

  bool isMapped(NSWindow* window) { return attributesOf(window).map_state == IsViewable; }

  // Handles everything the server sent this process until now: a new window makes a round
  // trip on the process's connection, and an event look-up handles what came before it.
  void settle() {
    XSync(mDisplay, False);
    makeWindow(NSMakeRect(0, 0, 10, 10), NSBorderlessWindowMask);
    NSApplication* app = NSApplication::sharedApplication();
    while (NSEvent* event = app->nextEventMatchingMask_untilDate_inMode_dequeue(
               NSAnyEventMask, NSDate::dateWithTimeIntervalSinceNow(0), NSDefaultRunLoopMode, true))
      app->sendEvent(event);
  }

  NSWindow* shownWindow(NSRect frame, NSWindowStyleMask style) {
    NSWindow* window = makeWindow(frame, style);
    window->orderFront(nullptr);
    EXPECT_TRUE(runUntil([&] { return isMapped(window); }));
    return window;
  }

  // Whether the server has the top-level window yet: the window's own connection may not have
  // sent its making, and asking the server of a window it does not have ends the process.
  bool onServer(Window window) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(mDisplay, DefaultRootWindow(mDisplay), &root, &parent, &children, &count)) return false;
    const bool found = std::find(children, children + count, window) != children + count;
    if (children) XFree(children);
    return found;
  }

  // The functions of the window's _MOTIF_WM_HINTS; -1 when it has none, -2 while the server
  // does not have the window.
  long motifFunctions(NSWindow* window) {
    if (!onServer(Window(window->windowNumber()))) return -2;
    const Atom motif = XInternAtom(mDisplay, "_MOTIF_WM_HINTS", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long functions = -1;
    if (XGetWindowProperty(mDisplay, Window(window->windowNumber()), motif, 0, 5, False, motif, &type,
                           &format, &count, &after, &data) == Success &&
        data) {
      const auto* hints = reinterpret_cast<const long*>(data);
      if (format == 32 && count == 5 && (hints[0] & 1)) functions = hints[1];
      XFree(data);
    }
    return functions;
  }

  // The server sees what the window's connection sent when it gets there.
  bool functionsBecome(NSWindow* window, long functions) {
    long seen = -2;
    const bool became = runUntil([&] { return (seen = motifFunctions(window)) == functions; });
    if (!became) ADD_FAILURE() << "functions " << seen << ", not " << functions;
    return became;
  }

  // What a window manager does to maximize a window: it says so in the window's state and
  // makes the window as large as the screen.
  void maximizeAsAWindowManager(NSWindow* window) {
    const Window id = Window(window->windowNumber());
    Atom state[2] = {XInternAtom(mDisplay, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                     XInternAtom(mDisplay, "_NET_WM_STATE_MAXIMIZED_HORZ", False)};
    XChangeProperty(mDisplay, id, XInternAtom(mDisplay, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(state), 2);
    XMoveResizeWindow(mDisplay, id, 0, 0, 1280, 1024);
    XFlush(mDisplay);
  }

  // A press at a point of the screen (X coordinates), moves by (dx, dy) in six steps, release.
  void dragOnScreen(int x, int y, int dx, int dy) {
    XTestFakeMotionEvent(mDisplay, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(mDisplay, 1, True, CurrentTime);
    for (int step = 1; step <= 6; ++step)
      XTestFakeMotionEvent(mDisplay, -1, x + dx * step / 6, y + dy * step / 6, CurrentTime);
    XTestFakeButtonEvent(mDisplay, 1, False, CurrentTime);
    XFlush(mDisplay);
  }
};

TEST_F(NSWindowOnXServer, AWindowAppearsWithItsTitleAndPlaceAndHidesAndShows) {
  objc::AutoreleasePool pool;
  NSWindow* window = makeWindow(NSMakeRect(100, 200, 300, 150), NSTitledWindowMask);
  window->setTitle(NSSTR("Moxicam Preview"));
  EXPECT_FALSE(isMapped(window));
  window->makeKeyAndOrderFront(nullptr);
  ASSERT_TRUE(runUntil([&] { return isMapped(window); }));
  char* name = nullptr;
  ASSERT_TRUE(XFetchName(mDisplay, Window(window->windowNumber()), &name));
  EXPECT_STREQ(name, "Moxicam Preview");
  XFree(name);
  XWindowAttributes attributes = attributesOf(window);
  EXPECT_EQ(attributes.width, 300);
  EXPECT_EQ(attributes.height, 150);
  // Bottom at Cocoa y = 200 is X y = 1024 - 200 - 150.
  EXPECT_EQ(placeOf(window), std::make_pair(100, 674));
  window->orderOut(nullptr);
  EXPECT_TRUE(runUntil([&] { return !isMapped(window); }));
  window->orderFront(nullptr);
  EXPECT_TRUE(runUntil([&] { return isMapped(window); }));
  window->setFrameOrigin(NSMakePoint(10, 20));
  EXPECT_TRUE(runUntil([&] { return placeOf(window) == std::make_pair(10, 854); }));
}

TEST_F(NSWindowOnXServer, BorderlessWindowsAreOverrideRedirect) {
  objc::AutoreleasePool pool;
  NSWindow* borderless = makeWindow(NSMakeRect(0, 0, 50, 50), NSBorderlessWindowMask);
  NSWindow* titled = makeWindow(NSMakeRect(0, 0, 50, 50), NSTitledWindowMask);
  EXPECT_TRUE(attributesOf(borderless).override_redirect);
  EXPECT_FALSE(attributesOf(titled).override_redirect);
}

TEST_F(NSWindowOnXServer, ADragWithInjectedPointerEventsMovesTheWindow) {
  objc::AutoreleasePool pool;
  NSWindow* window = makeWindow(NSMakeRect(200, 300, 120, 80), NSBorderlessWindowMask);
  auto* view = static_cast<DragMovesWindowView*>(
      DragMovesWindowView::alloc()->initWithFrame(NSMakeRect(0, 0, 120, 80))->autorelease());
  window->setContentView(view);
  window->orderFront(nullptr);
  ASSERT_TRUE(runUntil([&] { return isMapped(window); }));
  // Press inside (X 250, 1024 - 300 - 40), move by (+60, +30) in X steps, release.
  const int x0 = 250, y0 = 1024 - 340;
  XTestFakeMotionEvent(mDisplay, -1, x0, y0, CurrentTime);
  XTestFakeButtonEvent(mDisplay, 1, True, CurrentTime);
  for (int step = 1; step <= 6; ++step)
    XTestFakeMotionEvent(mDisplay, -1, x0 + 10 * step, y0 + 5 * step, CurrentTime);
  XTestFakeButtonEvent(mDisplay, 1, False, CurrentTime);
  XFlush(mDisplay);
  ASSERT_TRUE(runUntil([&] { return view->ups == 1; }));
  EXPECT_EQ(view->downs, 1);
  // X down is Cocoa down: the window went right 60 and down 30.
  EXPECT_TRUE(NSEqualPoints(window->frame().origin, NSMakePoint(260, 270)))
      << NSStringFromRect(window->frame())->UTF8String();
  EXPECT_TRUE(runUntil([&] { return placeOf(window) == std::make_pair(260, 1024 - 270 - 80); }));
}

TEST_F(NSWindowOnXServer, ANonOpaqueWindowKeepsItsTransparentPixels) {
  objc::AutoreleasePool pool;
  NSWindow* window = makeWindow(NSMakeRect(400, 400, 40, 40), NSBorderlessWindowMask);
  window->setOpaque(false);
  window->setBackgroundColor(NSColor::clearColor());
  window->setContentView(
      static_cast<NSView*>(SquareView::alloc()->initWithFrame(NSMakeRect(0, 0, 40, 40))->autorelease()));
  window->orderFront(nullptr);
  ASSERT_TRUE(runUntil([&] { return isMapped(window); }));
  EXPECT_EQ(attributesOf(window).depth, 32);
  XImage* image = nullptr;
  ASSERT_TRUE(runUntil([&] {
    if (image) XDestroyImage(image);
    image = XGetImage(mDisplay, Window(window->windowNumber()), 0, 0, 40, 40, AllPlanes, ZPixmap);
    return image && XGetPixel(image, 20, 20) == 0xFFFF0000ul;
  }));
  EXPECT_EQ(XGetPixel(image, 2, 2), 0ul);
  EXPECT_EQ(XGetPixel(image, 37, 37), 0ul);
  XDestroyImage(image);
  // In memory as well.
  CGContextRef context = window->graphicsContext()->CGContext();
  auto* pixels = static_cast<const uint32_t*>(CGBitmapContextGetData(context));
  EXPECT_EQ(pixels[0], 0u);
  EXPECT_EQ(pixels[20 * (CGBitmapContextGetBytesPerRow(context) / 4) + 20], 0xFFFF0000u);
}

// Another process reads a window that was never shown from the pixels the server keeps for it,
// the last drawn, and sees the sharing state its owner set.
TEST_F(NSWindowOnXServer, AWindowNeverShownKeepsItsLastPixelsAndSharingStateOnTheServer) {
  objc::AutoreleasePool pool;
  NSWindow* window = makeWindow(NSMakeRect(0, 0, 40, 40), NSBorderlessWindowMask);
  window->setBackgroundColor(NSColor::blueColor());
  window->setSharingType(NSWindowSharingReadWrite);
  EXPECT_EQ(window->sharingType(), NSWindowSharingReadWrite);
  window->display();
  window->setContentView(
      static_cast<NSView*>(SquareView::alloc()->initWithFrame(NSMakeRect(0, 0, 40, 40))->autorelease()));
  window->display();
  EXPECT_FALSE(isMapped(window));
  const void* ids[] = {reinterpret_cast<const void*>(uintptr_t(window->windowNumber()))};
  auto list = adopt(CFArrayCreate(nullptr, ids, 1, nullptr));
  auto image = adopt(CGWindowListCreateImageFromArray(CGRectNull, list.get(), kCGWindowImageDefault));
  ASSERT_TRUE(image);
  ASSERT_EQ(CGImageGetWidth(image.get()), 40u);
  ASSERT_EQ(CGImageGetHeight(image.get()), 40u);
  auto data = adopt(CGDataProviderCopyData(CGImageGetDataProvider(image.get())));
  const auto* pixels = reinterpret_cast<const uint32_t*>(CFDataGetBytePtr(data.get()));
  const size_t row = CGImageGetBytesPerRow(image.get()) / 4;
  EXPECT_EQ(pixels[20 * row + 20], 0xFFFF0000u);
  EXPECT_EQ(pixels[2 * row + 2], 0xFF0000FFu);

  auto windows = adopt(CGWindowListCopyWindowInfo(kCGWindowListOptionAll, kCGNullWindowID));
  CFIndex found = 0;
  for (CFIndex i = 0; i < CFArrayGetCount(windows.get()); ++i) {
    auto entry = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(windows.get(), i));
    int64_t number = 0, sharing = -1;
    CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(entry, kCGWindowNumber)),
                     kCFNumberSInt64Type, &number);
    if (number != window->windowNumber()) continue;
    ++found;
    CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(entry, kCGWindowSharingState)),
                     kCFNumberSInt64Type, &sharing);
    EXPECT_EQ(sharing, int64_t(kCGWindowSharingReadWrite));
    EXPECT_EQ(CFDictionaryGetValue(entry, kCGWindowIsOnscreen), static_cast<const void*>(kCFBooleanFalse));
  }
  EXPECT_EQ(found, 1);
}

// An open menu takes the pointer: a click outside the application's windows closes it, and the
// other program's window under the click gets nothing.
TEST_F(NSWindowOnXServer, AClickInAnotherProgramClosesAnOpenMenu) {
  objc::AutoreleasePool pool;
  RefPtr<NSMenu> mainMenu = adopt(NSMenu::alloc()->initWithTitle(NSSTR("Main Menu")));
  RefPtr<NSMenu> file = adopt(NSMenu::alloc()->initWithTitle(NSSTR("File")));
  file->addItemWithTitle_action_keyEquivalent(NSSTR("Close"), sel_registerName("performClose:"), NSSTR("w"));
  mainMenu->addItemWithTitle_action_keyEquivalent(NSSTR("File"), nullptr, NSSTR(""))->setSubmenu(file.get());
  NSApplication* app = NSApplication::sharedApplication();
  // The menu bar goes to the first window shown: none of the earlier tests' stays shown.
  for (NSObject* object : *app->windows()) static_cast<NSWindow*>(object)->orderOut(nullptr);
  app->setMainMenu(mainMenu.get());
  NSWindow* window = makeWindow(NSMakeRect(100, 500, 300, 150), NSTitledWindowMask);
  window->makeKeyAndOrderFront(nullptr);
  ASSERT_TRUE(runUntil([&] { return isMapped(window); }));
  const Window other = moxicam::test::openSolidWindow(mDisplay, 900, 100, 100, 100, 0x00FF00);
  XSelectInput(mDisplay, other, ButtonPressMask);

  // A click on the title at the left of the menu bar, the window's top strip.
  const auto [left, top] = placeOf(window);
  XTestFakeMotionEvent(mDisplay, -1, left + 20, top + 11, CurrentTime);
  XTestFakeButtonEvent(mDisplay, 1, True, CurrentTime);
  XTestFakeButtonEvent(mDisplay, 1, False, CurrentTime);
  XFlush(mDisplay);
  RefPtr<NSWindow> menu;
  ASSERT_TRUE(runUntil([&] {
    for (NSObject* object : *app->windows()) {
      auto* shown = static_cast<NSWindow*>(object);
      if (shown->level() == NSPopUpMenuWindowLevel && shown->isVisible()) menu = RefPtr<NSWindow>(shown);
    }
    return menu && isMapped(menu.get());
  }));

  XTestFakeMotionEvent(mDisplay, -1, 950, 150, CurrentTime);
  XTestFakeButtonEvent(mDisplay, 1, True, CurrentTime);
  XTestFakeButtonEvent(mDisplay, 1, False, CurrentTime);
  XFlush(mDisplay);
  EXPECT_TRUE(runUntil([&] { return !menu->isVisible() && !isMapped(menu.get()); }));
  // The press reached the application, so the server has delivered it wherever it went.
  XSync(mDisplay, False);
  XEvent event;
  EXPECT_FALSE(XCheckWindowEvent(mDisplay, other, ButtonPressMask, &event))
      << "the other window got the click";
  app->setMainMenu(nullptr);
  window->orderOut(nullptr);
}

// The title bar's zoom button says whether the window manager offers to maximize the window;
// the other functions follow the style.
TEST_F(NSWindowOnXServer, TheWindowManagerOffersMaximizingOnlyWhileTheZoomButtonIsEnabled) {
  objc::AutoreleasePool pool;
  constexpr long kResize = 2, kMove = 4, kMinimize = 8, kMaximize = 16, kClose = 32;
  NSWindow* window =
      makeWindow(NSMakeRect(100, 200, 300, 150), NSTitledWindowMask | NSClosableWindowMask |
                                                     NSMiniaturizableWindowMask | NSResizableWindowMask);
  EXPECT_TRUE(functionsBecome(window, kResize | kMove | kMinimize | kMaximize | kClose));
  NSButton* zoom = window->standardWindowButton(NSWindowZoomButton);
  ASSERT_NE(zoom, nullptr);
  EXPECT_EQ(window->standardWindowButton(NSWindowZoomButton), zoom);
  zoom->setEnabled(false);
  EXPECT_TRUE(functionsBecome(window, kResize | kMove | kMinimize | kClose));
  zoom->setEnabled(true);
  EXPECT_TRUE(functionsBecome(window, kResize | kMove | kMinimize | kMaximize | kClose));

  NSWindow* plain = makeWindow(NSMakeRect(0, 0, 50, 50), NSTitledWindowMask);
  EXPECT_TRUE(functionsBecome(plain, kMove));
  NSWindow* borderless = makeWindow(NSMakeRect(0, 0, 50, 50), NSBorderlessWindowMask);
  EXPECT_EQ(borderless->standardWindowButton(NSWindowZoomButton), nullptr);
  // The others' hints have reached the server, and a borderless window has none.
  ASSERT_TRUE(runUntil([&] { return onServer(Window(borderless->windowNumber())); }));
  EXPECT_EQ(motifFunctions(borderless), -1);
}

// A window manager that maximizes the window asks its delegate first: refused, the window goes
// back to its frame; allowed, it takes the screen.
TEST_F(NSWindowOnXServer, AMaximizedWindowAsksItsDelegateAndKeepsItsFrameWhenRefused) {
  for (const bool allow : {false, true}) {
    SCOPED_TRACE(allow ? "allowed" : "refused");
    objc::AutoreleasePool pool;
    RefPtr<FrameDelegate> delegate = adopt(static_cast<FrameDelegate*>(FrameDelegate::alloc()->init()));
    delegate->allowZoom = allow;
    const NSRect frame = NSMakeRect(100, 200, 300, 150);
    NSWindow* window = shownWindow(frame, NSTitledWindowMask | NSResizableWindowMask);
    window->setDelegate(delegate.get());
    const auto place = placeOf(window);
    maximizeAsAWindowManager(window);
    ASSERT_TRUE(runUntil([&] { return delegate->zoomAsks == 1; }));
    if (allow) {
      EXPECT_TRUE(runUntil([&] { return NSEqualSizes(window->frame().size, NSMakeSize(1280, 1024)); }))
          << NSStringFromRect(window->frame())->UTF8String();
    } else {
      EXPECT_TRUE(runUntil([&] {
        const XWindowAttributes attributes = attributesOf(window);
        return attributes.width == 300 && attributes.height == 150 && placeOf(window) == place;
      }));
      settle();
    }
    EXPECT_EQ(delegate->zoomAsks, 1);
    EXPECT_TRUE(delegate->asked.empty()) << "a maximized window is no user's resize";
    if (!allow) {
      EXPECT_TRUE(NSEqualRects(window->frame(), frame)) << NSStringFromRect(window->frame())->UTF8String();
    }
    window->orderOut(nullptr);
  }
}

// A user's resize asks the delegate, whose answer the window takes; its top edge stays. An
// aspect ratio is in the window manager's hints and is kept by a resize.
TEST_F(NSWindowOnXServer, AUserResizeTakesTheDelegatesSizeAndKeepsTheAspectRatio) {
  objc::AutoreleasePool pool;
  RefPtr<FrameDelegate> delegate = adopt(static_cast<FrameDelegate*>(FrameDelegate::alloc()->init()));
  NSWindow* window = shownWindow(NSMakeRect(100, 200, 640, 360), NSTitledWindowMask | NSResizableWindowMask);
  window->setDelegate(delegate.get());
  const Window id = Window(window->windowNumber());
  const auto place = placeOf(window);

  delegate->answer = NSMakeSize(400, 200);
  XResizeWindow(mDisplay, id, 500, 300);
  XFlush(mDisplay);
  ASSERT_TRUE(runUntil([&] { return !delegate->asked.empty(); }));
  EXPECT_TRUE(NSEqualSizes(delegate->asked[0], NSMakeSize(500, 300)));
  EXPECT_TRUE(NSEqualSizes(window->frame().size, NSMakeSize(400, 200)));
  EXPECT_TRUE(runUntil([&] {
    const XWindowAttributes attributes = attributesOf(window);
    return attributes.width == 400 && attributes.height == 200;
  }));
  EXPECT_EQ(placeOf(window), place);
  EXPECT_EQ(NSMaxY(window->frame()), 200 + 360);

  delegate->answer.reset();
  delegate->asked.clear();
  window->setAspectRatio(NSMakeSize(640, 360));
  XSizeHints hints{};
  long supplied = 0;
  const auto hasAspect = [&] {
    return XGetWMNormalHints(mDisplay, id, &hints, &supplied) && (hints.flags & PAspect);
  };
  ASSERT_TRUE(runUntil(hasAspect));
  EXPECT_EQ(hints.min_aspect.x, 16);
  EXPECT_EQ(hints.min_aspect.y, 9);
  EXPECT_EQ(hints.max_aspect.x, 16);
  EXPECT_EQ(hints.max_aspect.y, 9);
  XResizeWindow(mDisplay, id, 800, 300);
  XFlush(mDisplay);
  ASSERT_TRUE(runUntil([&] { return !delegate->asked.empty(); }));
  EXPECT_TRUE(NSEqualSizes(window->frame().size, NSMakeSize(800, 450)))
      << NSStringFromRect(window->frame())->UTF8String();
  EXPECT_TRUE(runUntil([&] { return attributesOf(window).height == 450; }));
  // A size moved by the window's own frame is nobody's resize.
  window->setFrame_display(NSMakeRect(100, 100, 320, 180), true);
  ASSERT_TRUE(runUntil([&] { return attributesOf(window).width == 320; }));
  settle();
  EXPECT_EQ(delegate->asked.size(), 1u);

  window->setAspectRatio(NSZeroSize);
  EXPECT_TRUE(runUntil([&] { return !hasAspect(); }));
}

// A window movable by its background moves with a drag that starts on its background, not with
// one that starts on a control, which takes the click; a window that is not movable stays.
TEST_F(NSWindowOnXServer, ADragOnTheBackgroundMovesAMovableWindowAndOneOnAControlDoesNot) {
  struct Case {
    bool movable;
    bool onButton;
    bool moves;
  };
  for (const Case& c : {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}}) {
    SCOPED_TRACE(std::string(c.movable ? "movable" : "fixed") +
                 (c.onButton ? ", on the button" : ", on the background"));
    objc::AutoreleasePool pool;
    const NSRect frame = NSMakeRect(200, 300, 200, 100);
    NSWindow* window = makeWindow(frame, NSTitledWindowMask);
    window->setMovableByWindowBackground(c.movable);
    auto* button =
        static_cast<NSButton*>(NSButton::alloc()->initWithFrame(NSMakeRect(10, 10, 80, 30))->autorelease());
    button->setButtonType(NSSwitchButton);
    window->contentView()->addSubview(button);
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(runUntil([&] { return isMapped(window); }));
    // Not a structured binding: the lambda below takes them, which clang 14 refuses of one.
    const std::pair<int, int> place = placeOf(window);
    const int left = place.first, top = place.second;
    // The button's middle is at (50, 25) from the bottom-left, the background's at (150, 50).
    const int x = left + (c.onButton ? 50 : 150), y = top + 100 - (c.onButton ? 25 : 50);
    dragOnScreen(x, y, 12, 6);
    const NSRect moved = NSOffsetRect(frame, 12, -6);
    if (c.moves) {
      EXPECT_TRUE(runUntil([&] { return NSEqualRects(window->frame(), moved); }))
          << NSStringFromRect(window->frame())->UTF8String();
      EXPECT_TRUE(runUntil([&] { return placeOf(window) == std::make_pair(left + 12, top + 6); }));
    } else {
      settle();
      EXPECT_TRUE(NSEqualRects(window->frame(), frame)) << NSStringFromRect(window->frame())->UTF8String();
    }
    EXPECT_EQ(button->state(), c.onButton ? NSOnState : NSOffState);
    window->orderOut(nullptr);
  }
}

}  // namespace
