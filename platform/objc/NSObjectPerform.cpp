// Performing methods by selector, now or later, here or on the main thread.
#include <CoreFoundation/CFRunLoop.h>
#include <CoreFoundation/CFString.h>
#include <objc/FoundationCategories.h>
#include <objc/MethodTable.h>
#include <objc/NSObject.h>
#include <objc/PostAndWait.h>
#include <objc/RefPtr.h>
#include <sys/syscall.h>
#include <unistd.h>

// Asks about the receiver's dynamic class through classObject(), so methods a subclass lists count
// too.
bool NSObject::respondsToSelector(SEL selector) const {
  return class_respondsToSelector(classObject(), selector);
}

NSObject* NSObject::performSelector(SEL selector) { return performSelector_withObject(selector, nullptr); }

// Looks the selector up on the receiver's class; a missing method raises
// NSInvalidArgumentException, whose reason reads like "-[Switch shout]: unrecognized selector sent
// to instance 0x…".
NSObject* NSObject::performSelector_withObject(SEL selector, NSObject* argument) {
  const objc::Method* method = class_getMethod(classObject(), selector);
  if (!method) {
    CFStringRef reason = CFStringCreateWithFormat(
        nullptr, nullptr, CFSTR("-[%s %s]: unrecognized selector sent to instance %p"), className(),
        sel_getName(selector), static_cast<void*>(this));
    // The reason is autoreleased rather than released, so no release is needed after the raise.
    CFAutorelease(reason);
    objc::raise(CFSTR("NSInvalidArgumentException"), reason);
  }
  return method->invoke(this, argument);
}

// On Linux the main thread's thread id equals the process id, so only the main thread passes.
static bool onMainThread() { return pid_t(syscall(SYS_gettid)) == getpid(); }

void NSObject::performSelectorOnMainThread_withObject_waitUntilDone(SEL selector, NSObject* argument,
                                                                    bool waitUntilDone) {
  // On the main thread, posting and then waiting would block the very loop that must run the
  // block, so the call is made directly.
  if (waitUntilDone && onMainThread()) {
    performSelector_withObject(selector, argument);
    return;
  }
  // Both are retained so that they outlive the caller's references until the block has run on the
  // main thread.
  RefPtr<NSObject> receiver{this};
  RefPtr<NSObject> retainedArgument{argument};
  CFRunLoopRef mainLoop = CFRunLoopGetMain();
  // Waking the loop makes a sleeping main run loop take the block now instead of at its next
  // event.
  auto postToMainThread = [mainLoop](std::function<void()> block) {
    CFRunLoopPerformBlock(mainLoop, kCFRunLoopCommonModes, std::move(block));
    CFRunLoopWakeUp(mainLoop);
  };
  auto perform = [receiver, retainedArgument, selector] {
    receiver->performSelector_withObject(selector, retainedArgument.get());
  };
  // Without waiting the block is posted even on the main thread, so it runs on a later pass of the
  // loop, never inside this call.
  if (!waitUntilDone) {
    postToMainThread(perform);
    return;
  }
  // The caller waits for the main thread; an exception raised there is raised here too.
  objc::postAndWait(postToMainThread, perform);
}

// A negative delay is clamped to zero, so delay -2 fires at the current time; an interval of 0
// makes a one-shot timer.
void NSObject::performSelector_withObject_afterDelay(SEL selector, NSObject* argument, double delay) {
  RefPtr<NSObject> receiver{this};
  RefPtr<NSObject> retainedArgument{argument};
  CFRunLoopTimerRef timer = CFRunLoopTimerCreateWithHandler(
      nullptr, CFAbsoluteTimeGetCurrent() + (delay > 0 ? delay : 0), 0, 0, 0,
      [receiver, retainedArgument, selector](CFRunLoopTimerRef) {
        receiver->performSelector_withObject(selector, retainedArgument.get());
      });
  // The timer goes on the calling thread's run loop in default mode, so it fires only while that
  // thread runs its loop in that mode.
  CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer, kCFRunLoopDefaultMode);
  // The run loop holds its own reference to the added timer; the retained receiver and argument
  // live as long as the handler.
  CFRelease(timer);
}
