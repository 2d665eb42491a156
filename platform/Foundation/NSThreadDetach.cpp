/*
 * Starts detached threads that run a block inside their own autorelease pool. The selector form
 * checks and retains its target and argument, then runs through the block form.
 */
#include <Foundation/NSException.h>
#include <Foundation/NSThread.h>

#include <thread>

void NSThread::detachNewThreadWithBlock(std::function<void()> block) {
  std::thread([block = std::move(block)] {
    objc::AutoreleasePool pool;
    try {
      block();
    } catch (const NSException::Raised& raised) {
      NSLog(NSSTR("*** Thread ended by an uncaught exception: %@"), raised.exception()->description());
    }
  }).detach();
}

void NSThread::detachNewThreadSelector_toTarget_withObject(SEL selector, NSObject* target,
                                                           NSObject* argument) {
  // The check runs here so that the error is raised on the calling thread, not on the new one.
  if (!target || !target->respondsToSelector(selector)) {
    NSException::raise_format(
        NSInvalidArgumentException,
        NSSTR("+[NSThread detachNewThreadSelector:toTarget:withObject:]: the target does not "
              "respond to %s"),
        sel_getName(selector));
  }
  // Both are retained so they stay alive until the new thread has made the call.
  RefPtr<NSObject> retainedTarget{target};
  RefPtr<NSObject> retainedArgument{argument};
  detachNewThreadWithBlock([retainedTarget, retainedArgument, selector] {
    retainedTarget->performSelector_withObject(selector, retainedArgument.get());
  });
}
