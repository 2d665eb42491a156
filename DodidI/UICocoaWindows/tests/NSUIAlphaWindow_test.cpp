/*
 * Checks, over a table of the four classes, that each comes out borderless, buffered, clear, not
 * opaque, at level 0 and with alpha 1. Each must have its own shadow setting and draw nothing,
 * even though the caller asks for a titled, closable, resizable, retained window. A second test
 * drags a shadowed panel from each corner and its centre, sending the whole gesture through the
 * application's queue, and expects it to move by exactly the drag.
 */
#include "NSUIAlphaWindow.h"

#include <AppKit/AppKit.h>
#include <CoreGraphics/CGBitmapContext.h>
#include <Foundation/NSDate.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

const char* g_CoreMachDebug_LogPrefix = "NSUIAlphaWindowTest";
const char* g_CoreMachDebug_LogFileName = "NSUIAlphaWindowTest.log";

namespace {

// Runs during static initialisation, before any test, to clear DISPLAY and set the event wait
// limit to 5.
const bool kHeadless = [] {
  unsetenv("DISPLAY");
  setenv("MOXICAM_EVENT_WAIT_LIMIT", "5", 1);
  return true;
}();

// Asks for titled, closable, resizable, retained and deferred, all of which the classes are
// expected to ignore. The result is autoreleased into the test's pool.
template <class Window>
Window* make(NSRect frame) {
  return static_cast<Window*>(Window::alloc()
                                  ->initWithContentRect_styleMask_backing_defer(
                                      frame,
                                      NSTitledWindowMask | NSClosableWindowMask | NSResizableWindowMask,
                                      NSBackingStoreRetained, true)
                                  ->autorelease());
}

// One row per class: its name, its factory, and whether a shadow and the panel class are expected.
struct Kind {
  const char* name;
  NSWindow* (*make)(NSRect);
  bool shadow;
  bool panel;
};

class AlphaWindowKinds : public testing::TestWithParam<Kind> {};

TEST_P(AlphaWindowKinds, ComeOutBorderlessClearAndNotOpaqueWhateverIsAsked) {
  objc::AutoreleasePool pool;
  NSWindow* window = GetParam().make(NSMakeRect(10, 20, 64, 48));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->styleMask(), NSBorderlessWindowMask);
  EXPECT_EQ(window->backingType(), NSBackingStoreBuffered);
  EXPECT_FALSE(window->isOpaque());
  EXPECT_EQ(window->backgroundColor()->alphaComponent(), 0.0);
  EXPECT_EQ(window->level(), 0);
  EXPECT_EQ(window->alphaValue(), 1.0);
  EXPECT_EQ(window->hasShadow(), GetParam().shadow);
  EXPECT_EQ(window->isKindOfClass(NSPanel::class_()), GetParam().panel);
  // The frame equals the requested content rect, since a borderless window adds no decoration.
  EXPECT_TRUE(NSEqualRects(window->frame(), NSMakeRect(10, 20, 64, 48)));
  // Nothing drawn: every pixel transparent.
  window->display();
  // Reads the backing bitmap after display.
  auto* pixels = static_cast<const uint32_t*>(CGBitmapContextGetData(window->graphicsContext()->CGContext()));
  EXPECT_EQ(pixels[0], 0u);
  // For the 64 x 48 window, 64 × 24 + 32 is row 24, column 32, the middle pixel, counting a
  // 64-pixel stride.
  EXPECT_EQ(pixels[64 * 24 + 32], 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Classes, AlphaWindowKinds,
    testing::Values(Kind{"WindowWithShadow",
                         [](NSRect f) -> NSWindow* { return make<NSAlphaWindowWithShadow>(f); }, true, false},
                    Kind{"WindowWithoutShadow",
                         [](NSRect f) -> NSWindow* { return make<NSAlphaWindowWithoutShadow>(f); }, false,
                         false},
                    Kind{"PanelWithShadow",
                         [](NSRect f) -> NSWindow* { return make<NSAlphaPanelWithShadow>(f); }, true, true},
                    Kind{"PanelWithoutShadow",
                         [](NSRect f) -> NSWindow* { return make<NSAlphaPanelWithoutShadow>(f); }, false,
                         true}),
    [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

NSEvent* mouse(NSEventType type, NSWindow* window, NSPoint where) {
  return NSEvent::
      mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
          type, where, 0, 0, window->windowNumber(), nullptr, 0, 1, 1);
}

TEST(NSUIAlphaPanel, ADragFromAnyPointMovesItAboveTheScreenTopToo) {
  objc::AutoreleasePool pool;
  NSApplication* app = NSApplication::sharedApplication();
  // The start points sit near the bottom-left, top-right, centre and bottom-right of the 100 x 80
  // panel.
  const NSPoint starts[] = {{1, 1}, {99, 79}, {50, 40}, {99, 1}};
  for (const NSPoint& start : starts) {
    auto* panel = make<NSAlphaPanelWithShadow>(NSMakeRect(100, 900, 100, 80));
    panel->orderFront(nullptr);
    // The whole gesture goes through the application, as the window server's events would.
    app->postEvent_atStart(mouse(NSEventTypeLeftMouseDown, panel, start), false);
    app->postEvent_atStart(
        mouse(NSEventTypeLeftMouseDragged, panel, NSMakePoint(start.x + 20, start.y + 100)), false);
    app->postEvent_atStart(mouse(NSEventTypeLeftMouseUp, panel, NSMakePoint(start.x + 20, start.y + 100)),
                           false);
    // Dispatches queued events in order until the queue is empty. Handling the mouse-down may
    // itself consume the drag and release.
    while (NSEvent* event = app->nextEventMatchingMask_untilDate_inMode_dequeue(
               NSAnyEventMask, NSDate::distantPast(), NSDefaultRunLoopMode, true)) {
      app->sendEvent(event);
    }
    // The drag adds (+20, +100), moving the origin from (100, 900) to (120, 1000).
    EXPECT_TRUE(NSEqualRects(panel->frame(), NSMakeRect(120, 1000, 100, 80)))
        << start.x << "," << start.y << ": " << NSStringFromRect(panel->frame())->UTF8String();
    EXPECT_TRUE(panel->acceptsFirstMouse(nullptr));
    // The panel is hidden before the next start point gets a fresh one.
    panel->orderOut(nullptr);
  }
}

}  // namespace
