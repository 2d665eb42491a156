/*
 * Runs a drag inside the process. The session retains the pasteboard and holds the source, window
 * and destination weakly. On each mouse event moveTo finds the highest visible window under the
 * point, then the nearest view up the hit-test chain that is a drag destination registered for a
 * type the pasteboard holds. As the pointer crosses views it sends exited, entered or updated, and
 * masks each answer with the source's operations. runWithEvent loops over dragged and mouse-up
 * events, then drops or cancels and reports the result to the source.
 */
#include <AppKit/NSApplication.h>
#include <AppKit/NSDragging.h>
#include <AppKit/NSEvent.h>
#include <AppKit/NSPasteboard.h>
#include <AppKit/NSView.h>
#include <AppKit/NSWindow.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSDate.h>

#include <atomic>

#include "backend/EventLocation.h"

OBJC_CLASS_DEFINE(NSDraggingSession)

namespace {

// dynamic_cast answers null for a view that does not take drops, which is how such views are
// skipped.
NSDraggingDestination* destinationOf(NSView* view) { return dynamic_cast<NSDraggingDestination*>(view); }

}  // namespace

NSDraggingSession::~NSDraggingSession() = default;

NSDraggingSession* NSDraggingSession::initWithPasteboard_source(NSPasteboard* pasteboard, NSObject* source) {
  // One process-wide atomic counter numbers the sessions: the first gets 1 and each later one a
  // larger number, even across threads.
  static std::atomic<NSInteger> sequence{0};
  mPasteboard = RefPtr<NSPasteboard>(pasteboard);
  mSource = source;
  mSequenceNumber = ++sequence;
  return this;
}

NSWindow* NSDraggingSession::draggingDestinationWindow() { return mWindow.get().get(); }

NSPasteboard* NSDraggingSession::draggingPasteboard() { return mPasteboard.get(); }

NSObject* NSDraggingSession::draggingSource() { return mSource.get().get(); }

// A missing source, or one that is not a dragging source, offers every operation. Holding option
// narrows the mask to copy: Copy|Move (17) becomes 1, and a mask without Copy becomes None.
NSDragOperation NSDraggingSession::draggingSourceOperationMask() {
  RefPtr<NSObject> source = mSource.get();
  auto* dragging = dynamic_cast<NSDraggingSource*>(source.get());
  NSDragOperation mask =
      dragging ? dragging->draggingSourceOperationMaskForLocal(true) : NSDragOperationEvery;
  if (mModifierFlags & NSEventModifierFlagOption) mask &= NSDragOperationCopy;
  return mask;
}

void NSDraggingSession::setDraggingLocation_inWindow(NSPoint location, NSWindow* window) {
  mLocation = location;
  mWindow = window;
}

NSView* NSDraggingSession::destinationAt(NSPoint screenPoint, NSWindow** found) {
  NSWindow* best = nullptr;
  // Only visible windows with a content view that contain the screen point are candidates.
  for (NSObject* object : *NSApplication::sharedApplication()->windows()) {
    auto* window = static_cast<NSWindow*>(object);
    if (!window->isVisible() || !window->contentView() || !NSPointInRect(screenPoint, window->frame()))
      continue;
    // The highest level wins, then the window ordered in last.
    if (!best || window->level() >= best->level()) best = window;
  }
  *found = best;
  // *found is set even when no view qualifies, so moveTo still learns the window under the
  // pointer.
  if (!best || !mPasteboard) return nullptr;
  // hitTest takes the point in the window's base coordinates. Walking up through superviews lets a
  // container take drops aimed at a subview under the pointer.
  NSView* view = best->contentView()->hitTest(best->convertScreenToBase(screenPoint));
  for (; view; view = view->superview()) {
    if (destinationOf(view) && mPasteboard->availableTypeFromArray(view->registeredDraggedTypes()))
      return view;
  }
  return nullptr;
}

void NSDraggingSession::moveTo(NSEvent* event) {
  const NSPoint screenPoint = AppKitBackend::screenLocationOf(event);
  mModifierFlags = event->modifierFlags();
  NSWindow* window = nullptr;
  RefPtr<NSView> destination(destinationAt(screenPoint, &window));
  mWindow = window;
  mLocation = window ? window->convertScreenToBase(screenPoint) : screenPoint;
  RefPtr<NSView> previous = mDestination.get();
  // The old destination gets draggingExited only when the pointer leaves it for another view or
  // for none; staying over it gives draggingUpdated below instead of draggingEntered.
  if (previous && previous != destination) destinationOf(previous.get())->draggingExited(this);
  mDestination = destination.get();
  if (!destination) {
    mOperation = NSDragOperationNone;
    return;
  }
  NSDraggingDestination* target = destinationOf(destination.get());
  const NSDragOperation answer =
      previous == destination ? target->draggingUpdated(this) : target->draggingEntered(this);
  // The destination's answer is intersected with the source mask. For example, an answer of Move
  // (16) against an option-held mask of Copy (1) gives None.
  mOperation = answer & draggingSourceOperationMask();
}

NSDragOperation NSDraggingSession::runWithEvent(NSEvent* event) {
  if (!event) return NSDragOperationNone;
  RefPtr<NSDraggingSession> self(this);
  NSApplication* app = NSApplication::sharedApplication();
  NSPoint screenPoint = AppKitBackend::screenLocationOf(event);
  moveTo(event);
  bool released = false;
  // Only left-dragged and left-up events are taken, in tracking mode. A null event ends the loop
  // with released still false, which cancels the drop.
  while (NSEvent* next = app->nextEventMatchingMask_untilDate_inMode_dequeue(
             NSLeftMouseDraggedMask | NSLeftMouseUpMask, NSDate::distantFuture(), NSEventTrackingRunLoopMode,
             true)) {
    // screenPoint keeps the last event's screen location, which is reported to the source at the
    // end.
    screenPoint = AppKitBackend::screenLocationOf(next);
    moveTo(next);
    if (next->type() == NSEventTypeLeftMouseUp) {
      released = true;
      break;
    }
  }
  RefPtr<NSView> destination = mDestination.get();
  NSDragOperation done = NSDragOperationNone;
  if (destination) {
    NSDraggingDestination* target = destinationOf(destination.get());
    // A drop needs the button released over a destination, an operation other than None, and both
    // prepare and perform to succeed. Any failure sends draggingExited instead, and the result
    // stays None.
    if (released && mOperation != NSDragOperationNone && target->prepareForDragOperation(this) &&
        target->performDragOperation(this)) {
      target->concludeDragOperation(this);
      done = mOperation;
    } else {
      target->draggingExited(this);
    }
  }
  // The destination is cleared, so nothing from the finished drag is kept as a destination.
  mDestination = nullptr;
  RefPtr<NSObject> source = mSource.get();
  if (auto* dragging = dynamic_cast<NSDraggingSource*>(source.get())) {
    // The source learns where the drag ended and what was done; no image is passed.
    dragging->draggedImage_endedAt_operation(nullptr, screenPoint, done);
  }
  return done;
}
