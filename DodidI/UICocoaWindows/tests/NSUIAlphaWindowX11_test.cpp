// An alpha panel on a real X server, dragged by pointer input injected through the server.
#include <AppKit/AppKit.h>
#include <Foundation/NSDate.h>
#include <RunEventsUntil.h>

#include <cstdlib>

#include "NSUIAlphaWindow.h"
#include "XTestServer.h"

#include <X11/extensions/XTest.h>

const char* g_CoreMachDebug_LogPrefix = "NSUIAlphaWindowX11Test";
const char* g_CoreMachDebug_LogFileName = "NSUIAlphaWindowX11Test.log";

namespace {

// The fixture asks for a 1280 x 1024 screen. If the base setup is skipped, SetUp returns before
// setting the wait limit.
class AlphaPanelOnXServer : public moxicam::test::XServerTest {
 protected:
  AlphaPanelOnXServer() : XServerTest(1280, 1024) {}

  void SetUp() override {
    XServerTest::SetUp();
    if (IsSkipped()) return;
    setenv("MOXICAM_EVENT_WAIT_LIMIT", "5", 1);
  }

  template <class Predicate>
  bool runUntil(Predicate done) {
    // The result is true only if the predicate held before the event loop gave up, which is why
    // callers assert on it.
    return moxicam::test::runEventsUntil(done);
  }

  // Maps the window's (0, 0) to root coordinates. This gives its top-left corner in X's top-down
  // space; the child window is ignored.
  std::pair<int, int> placeOf(Window window) {
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(mDisplay, window, DefaultRootWindow(mDisplay), 0, 0, &x, &y, &child);
    return {x, y};
  }

  bool isViewable(Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(mDisplay, window, &attributes);
    return attributes.map_state == IsViewable;
  }
};

TEST_F(AlphaPanelOnXServer, ShowsWithItsTitleAndPlaceMovesWhenDraggedAndHides) {
  objc::AutoreleasePool pool;
  auto* panel = static_cast<NSAlphaPanelWithShadow*>(
      NSAlphaPanelWithShadow::alloc()
          ->initWithContentRect_styleMask_backing_defer(NSMakeRect(300, 500, 160, 100), NSTitledWindowMask,
                                                        NSBackingStoreBuffered, true)
          ->autorelease());
  panel->setTitle(NSSTR("Channel Controls"));
  // The panel's window number is used directly as its X window id.
  const Window xid = Window(panel->windowNumber());
  panel->orderFront(nullptr);
  ASSERT_TRUE(runUntil([&] { return isViewable(xid); }));
  char* name = nullptr;
  ASSERT_TRUE(XFetchName(mDisplay, xid, &name));
  EXPECT_STREQ(name, "Channel Controls");
  XFree(name);
  XWindowAttributes attributes{};
  XGetWindowAttributes(mDisplay, xid, &attributes);
  // The panel is expected to be override-redirect with a 32-bit depth.
  EXPECT_TRUE(attributes.override_redirect);
  EXPECT_EQ(attributes.depth, 32);
  // Cocoa's y runs bottom-up, so the top edge is at 500 + 100 = 600, which gives X y = 1024 − 600
  // = 424.
  EXPECT_EQ(placeOf(xid), std::make_pair(300, 1024 - 500 - 100));

  // Drag from the panel's bottom-left corner (a corner moves an alpha panel too) up and right.
  const int x0 = 302, y0 = 1024 - 500 - 2;
  // The press starts two pixels inside the bottom-left corner: x = 300 + 2, and y = 1024 − 502.
  // Four steps of 10 right and 25 up add (+40, +100).
  XTestFakeMotionEvent(mDisplay, -1, x0, y0, CurrentTime);
  XTestFakeButtonEvent(mDisplay, 1, True, CurrentTime);
  for (int step = 1; step <= 4; ++step)
    XTestFakeMotionEvent(mDisplay, -1, x0 + 10 * step, y0 - 25 * step, CurrentTime);
  XTestFakeButtonEvent(mDisplay, 1, False, CurrentTime);
  XFlush(mDisplay);
  // The origin (300, 500) plus (40, 100) gives (340, 600). X then places the top at 1024 − 600 −
  // 100 = 324.
  ASSERT_TRUE(runUntil([&] { return NSEqualPoints(panel->frame().origin, NSMakePoint(340, 600)); }))
      << NSStringFromRect(panel->frame())->UTF8String();
  EXPECT_TRUE(runUntil([&] { return placeOf(xid) == std::make_pair(340, 1024 - 600 - 100); }));

  // Hiding, showing and hiding again checks that the X window is unmapped and mapped each time.
  panel->orderOut(nullptr);
  EXPECT_TRUE(runUntil([&] { return !isViewable(xid); }));
  panel->orderFront(nullptr);
  EXPECT_TRUE(runUntil([&] { return isViewable(xid); }));
  panel->orderOut(nullptr);
}

}  // namespace
