#pragma once
// A click of the left mouse button at a point of a window's base coordinates, sent through the
// application as the window system's events would be, for tests of controls and menus.
#include <AppKit/AppKit.h>

namespace appkit_test {

inline NSEvent* mouseEvent(NSEventType type, NSWindow* window, NSPoint point) {
  return NSEvent::
      mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
          type, point, 0, 0, window->windowNumber(), nullptr, 0, 1, 1);
}

inline void click(NSWindow* window, NSPoint point) {
  NSApplication* app = NSApplication::sharedApplication();
  app->sendEvent(mouseEvent(NSEventTypeLeftMouseDown, window, point));
  app->sendEvent(mouseEvent(NSEventTypeLeftMouseUp, window, point));
}

}  // namespace appkit_test
