/*
 * Wraps a thread's CFRunLoop in an NSRunLoop and runs it in the default mode or in a given mode.
 * mainRunLoop and currentRunLoop hand out one object per thread, and the main thread shares a
 * single immortal one. Every run call and every timer call goes to the CFRunLoop kept in mRunLoop.
 */
#include <Foundation/NSDate.h>
#include <Foundation/NSRunLoop.h>
#include <Foundation/NSTimer.h>

#include <algorithm>

NSString* const NSDefaultRunLoopMode = toNSString(kCFRunLoopDefaultMode);
NSString* const NSRunLoopCommonModes = toNSString(kCFRunLoopCommonModes);

OBJC_CLASS_DEFINE_NO_FACTORY(NSRunLoop)

struct RunLoopObjects {
  static NSRunLoop* make(CFRunLoopRef runLoop) {
    auto* loop = new NSRunLoop();
    loop->mRunLoop = runLoop;  // a thread's CFRunLoop lives as long as the thread
    return loop;
  }
};

NSRunLoop* NSRunLoop::mainRunLoop() {
  static NSRunLoop* const loop = [] {
    NSRunLoop* made = RunLoopObjects::make(CFRunLoopGetMain());
    made->makeImmortal();
    return made;
  }();
  return loop;
}

NSRunLoop* NSRunLoop::currentRunLoop() {
  // The main thread gets the shared object rather than a thread_local one, so mainRunLoop() and
  // currentRunLoop() are the same object there.
  if (CFRunLoopGetCurrent() == CFRunLoopGetMain()) return mainRunLoop();
  // adopt takes over the reference that make created, so the object is released when the thread
  // exits.
  thread_local RefPtr<NSRunLoop> loop = adopt(RunLoopObjects::make(CFRunLoopGetCurrent()));
  return loop.get();
}

NSString* NSRunLoop::currentMode() const {
  CFRunLoopMode mode = CFRunLoopCopyCurrentMode(mRunLoop);
  if (!mode) return nullptr;
  CFAutorelease(mode);
  return toNSString(mode);
}

void NSRunLoop::run() {
  // With a huge timeout, each pass ends only when the loop is stopped or has nothing left to run
  // in the default mode, and finished ends run.
  while (CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1.0e10, false) != kCFRunLoopRunFinished) {
  }
}

void NSRunLoop::runUntilDate(NSDate* limitDate) {
  if (!limitDate) return;
  for (;;) {
    // The time left is worked out again on each pass because CFRunLoopRunInMode can return early,
    // for example when the loop is stopped.
    double left = limitDate->timeIntervalSinceNow();
    if (left <= 0) return;
    if (CFRunLoopRunInMode(kCFRunLoopDefaultMode, left, false) == kCFRunLoopRunFinished) return;
  }
}

bool NSRunLoop::runMode_beforeDate(NSString* mode, NSDate* limitDate) {
  // A null or past date gives 0, which runs the loop once without waiting. Passing true makes it
  // return after handling one source.
  double left = limitDate ? std::max(0.0, limitDate->timeIntervalSinceNow()) : 0.0;
  CFRunLoopRunResult result = CFRunLoopRunInMode(mode ? mode->cfString() : kCFRunLoopDefaultMode, left, true);
  return result != kCFRunLoopRunFinished;
}

void NSRunLoop::addTimer_forMode(NSTimer* timer, NSString* mode) {
  if (!timer || !timer->cfTimer()) return;
  CFRunLoopAddTimer(mRunLoop, timer->cfTimer(), mode ? mode->cfString() : kCFRunLoopDefaultMode);
}
