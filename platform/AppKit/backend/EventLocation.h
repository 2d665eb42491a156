#pragma once
// Where an event happened on screen. Inner workings of AppKit.
#include <AppKit/NSEvent.h>
#include <AppKit/NSWindow.h>

namespace AppKitBackend {

// In screen coordinates, so that a drag may go on over another window than the one it began
// in; an event of no window is already there.
inline NSPoint screenLocationOf(NSEvent* event) {
  NSWindow* window = event->window();
  return window ? window->convertBaseToScreen(event->locationInWindow()) : event->locationInWindow();
}

}  // namespace AppKitBackend
