#pragma once
// Runs the application's event loop, sending on each event it takes, until a condition holds:
// for tests whose windows answer what an X server tells them.
#include <AppKit/AppKit.h>
#include <Foundation/NSDate.h>

namespace moxicam::test {

// Answers whether `done` held before 10 s passed.
template <class Predicate>
bool runEventsUntil(Predicate done) {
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

}  // namespace moxicam::test
