/*
 * Runs a modal drag for a window or a view, from its mouse-down until the left button goes up. It
 * pulls left-drag and left-up events from the window and reports them to hooks that all share one
 * MouseCaptureRecord. The hooks are self's own if it derives from protocol_MouseCapture, the
 * window move-and-size hooks if self is that window, and do-nothing hooks otherwise. The calls
 * come in a fixed order: Begin, then Move for each event and Idle after each batch of queued
 * events, then Up and End. Locations are screen points for a window and view points for a view.
 */
#include "protocol_MouseCapture.h"

#include <AppKit/NSApplication.h>
#include <AppKit/NSView.h>
#include <AppKit/NSWindow.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSDate.h>

int import_protocol_MouseCapture() { return 1; }

namespace {

// Only left-up and left-dragged events are taken, so keys and other buttons stay queued for after
// the capture.
constexpr unsigned long long kDragOrUpMask = NSLeftMouseUpMask | NSLeftMouseDraggedMask;

// The hooks of self: its own, a window's move and size, or none.
protocol_MouseCapture& hooksOf(NSObject* self, NSWindow* window,
                               std::unique_ptr<protocol_MouseCapture>& made) {
  // The reference lives in self or in `made`, so the caller must keep `made` alive for the whole
  // capture.
  if (auto* own = dynamic_cast<protocol_MouseCapture*>(self)) return *own;
  if (self == window) {
    made = NSWindow_protocol_MouseCapturePrivate(window);
  } else {
    // A view without hooks still consumes the drag until the up, with nothing reported.
    made = std::make_unique<protocol_MouseCapture>();
  }
  return *made;
}

}  // namespace

MouseCaptureRecord protocol_MouseCapture::prepareRecord(NSEvent* event) {
  // The `{}` zeroes every field not set below, including hitRegion, mode and startFrame.
  MouseCaptureRecord record{};
  record.event = event;
  record.shiftCapture = false;
  record.idleAfterEvents = false;
  return record;
}

NSPoint protocol_MouseCapture::mouseCaptureScreenLocation(NSWindow* window, NSEvent* event) {
  return window->convertBaseToScreen(event->locationInWindow());
}

NSPoint protocol_MouseCapture::mouseCaptureWindowLocation(NSView* view, NSEvent* event) {
  // A null view converts from window base coordinates. Example: a view at (10, 10) in its window
  // turns the window point (20, 20) into (10, 10).
  return view->convertPoint_fromView(event->locationInWindow(), nullptr);
}

NSPoint protocol_MouseCapture::mouseCaptureLocation(NSObject* self, const MouseCaptureRecord* record) {
  if (!record->event) return NSZeroPoint;
  if (auto* window = NSDynamicCast<NSWindow>(self)) return mouseCaptureScreenLocation(window, record->event);
  if (auto* view = NSDynamicCast<NSView>(self)) return mouseCaptureWindowLocation(view, record->event);
  return NSZeroPoint;
}

void protocol_MouseCapture::protocol_MouseCaptureEventLoop(NSObject* self, MouseCaptureRecord* record) {
  if (!self || !record) return;
  RefPtr<NSObject> keep(self);
  RefPtr<NSEvent> current(record->event);
  // Both points are written before the window check, so the record is changed even when the
  // function returns without hooks.
  record->location = record->downLocation = mouseCaptureLocation(self, record);
  NSWindow* window = NSDynamicCast<NSWindow>(self);
  if (!window) {
    if (auto* view = NSDynamicCast<NSView>(self)) window = view->window();
  }
  if (!window) return;
  RefPtr<NSWindow> keepWindow(window);
  std::unique_ptr<protocol_MouseCapture> windowHooks;
  protocol_MouseCapture& hooks = hooksOf(self, window, windowHooks);
  // Shift is read only from the mouse-down, so pressing or releasing it later does not change the
  // mode.
  if (current && (current->modifierFlags() & NSShiftKeyMask)) {
    record->shiftCapture = true;
    record->shiftDownLocation = record->shiftLocation = record->location;
  } else {
    record->shiftCapture = false;
  }
  hooks.mouseCaptureBegin(record);
  // The event the record names stays alive until the next one takes its place.
  RefPtr<NSEvent> handled;
  for (;;) {
    objc::AutoreleasePool pool;
    current = RefPtr<NSEvent>(window->nextEventMatchingMask_untilDate_inMode_dequeue(
        kDragOrUpMask, NSDate::distantFuture(), NSEventTrackingRunLoopMode, true));
    // On this path Up and End see a null event and the last location.
    if (!current) {
      // No event came at all: end as at a mouse-up, so that no capture stays half done.
      record->event = nullptr;
      hooks.mouseCaptureUp(record);
      record->shiftCapture = false;
      hooks.mouseCaptureEnd(record);
      return;
    }
    while (current) {
      handled = current;
      record->event = current.get();
      record->idleAfterEvents = false;
      record->location = mouseCaptureLocation(self, record);
      if (!record->shiftCapture) hooks.mouseCaptureMove(record);
      // The up event has already been through Move above, so the last move reports the up's
      // location.
      if (current->type() == NSEventTypeLeftMouseUp) {
        hooks.mouseCaptureUp(record);
        record->shiftCapture = false;
        hooks.mouseCaptureEnd(record);
        record->event = nullptr;
        return;
      }
      // With distantPast this does not wait. It returns null once the queue is empty, which ends
      // the batch.
      current = RefPtr<NSEvent>(window->nextEventMatchingMask_untilDate_inMode_dequeue(
          kDragOrUpMask, NSDate::distantPast(), NSDefaultRunLoopMode, true));
    }
    // Idle follows every batch. In Shift capture it gets the newest point in shiftLocation;
    // otherwise it gets idleAfterEvents set.
    if (record->shiftCapture) {
      record->shiftLocation = record->location;
    } else {
      record->idleAfterEvents = true;
    }
    hooks.mouseCaptureIdle(record);
  }
}
