/*
 * Free functions that fire a control's target-action by hand, with a given object as the argument.
 * The message is either sent at once on the calling thread or queued to the main thread without
 * waiting. Views that are not NSControl are ignored. A missing target or action is reported and
 * nothing is sent.
 */
#include "NSView_category_NSViewControlTarget.h"

#include <AppKit/NSControl.h>
#include <Foundation/NSBridging.h>

#include "CoreMachDebug.h"

// Always 1.
int import_category_NSViewControlTarget() { return 1; }

namespace category_NSViewControlTarget {

void targetActionWithObject_waitUntilDone(NSView* view, NSObject* object, bool wait) {
  auto* control = NSDynamicCast<NSControl>(view);
  if (!control) return;
  static const char* const kFunction =
      "-[NSView(category_NSViewControlTarget) targetActionWithObject:waitUntilDone:]";
  // The target is held strongly until the message is sent or queued.
  RefPtr<NSObject> target(control->target());
  SEL action = control->action();
  if (!target) {
    _CoreMachDebugVerifyBody(kFunction, __FILE__, __LINE__, "message_target");
    return;
  }
  if (!action) {
    _CoreMachDebugVerifyBody(kFunction, __FILE__, __LINE__, " code : message_action");
    return;
  }
  // True sends synchronously on the current thread. False queues the message on the main thread
  // and returns at once, even when called from the main thread.
  if (wait) {
    target->performSelector_withObject(action, object);
  } else {
    target->performSelectorOnMainThread_withObject_waitUntilDone(action, object, false);
  }
}

void performTargetActionWithObject(NSView* view, NSObject* object) {
  targetActionWithObject_waitUntilDone(view, object, true);
}

void queueTargetActionWithObject(NSView* view, NSObject* object) {
  targetActionWithObject_waitUntilDone(view, object, false);
}

}  // namespace category_NSViewControlTarget
