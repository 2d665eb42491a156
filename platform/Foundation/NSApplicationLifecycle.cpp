/*
 * Posts the application's launch and termination notifications through the default notification
 * center. It records in a process-wide atomic flag whether launching has finished.
 */
#include <Foundation/NSApplicationLifecycle.h>
#include <Foundation/NSNotificationCenter.h>

#include <atomic>

NSString* const NSApplicationWillFinishLaunchingNotification =
    NSSTR("NSApplicationWillFinishLaunchingNotification");
NSString* const NSApplicationDidFinishLaunchingNotification =
    NSSTR("NSApplicationDidFinishLaunchingNotification");
NSString* const NSApplicationWillTerminateNotification = NSSTR("NSApplicationWillTerminateNotification");

namespace {
std::atomic<bool> launched{false};
}

void NSApplicationLifecycle::finishLaunching(NSObject* application) {
  // The flag is set before either notification goes out, so observers of the will-finish
  // notification already see hasFinishedLaunching() return true.
  launched = true;
  NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
  center->postNotificationName_object(NSApplicationWillFinishLaunchingNotification, application);
  center->postNotificationName_object(NSApplicationDidFinishLaunchingNotification, application);
}

// Terminating leaves the launched flag set.
void NSApplicationLifecycle::terminate(NSObject* application) {
  NSNotificationCenter::defaultCenter()->postNotificationName_object(NSApplicationWillTerminateNotification,
                                                                     application);
}

bool NSApplicationLifecycle::hasFinishedLaunching() { return launched; }
