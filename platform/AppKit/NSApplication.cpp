/*
 * Runs the shared application: one object made on first use, an event queue under a mutex that any
 * thread may post to, and the main loop that takes events from that queue. nextEventMatchingMask
 * pumps X, takes the first matching queued event, redraws windows, and otherwise runs the current
 * run loop until the deadline; postEvent queues an event and signals gPostedEventSource so that
 * run returns. sendEvent hands each event to local monitors, menu tracking, the main menu's key
 * equivalents, then to its window or the key window. Windows are held weakly in mWindows and
 * strongly in mOrderedIn while shown; the first eligible shown window carries the menu bar.
 */
#include <AppKit/NSApplication.h>
#include <AppKit/NSMenu.h>
#include <AppKit/NSPanel.h>
#include <AppKit/NSWindow.h>
#include <CoreFoundation/CFRunLoop.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSNib.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSRunLoop.h>
#include <Foundation/NSThread.h>
#include <objc/MethodTable.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "backend/EventMonitors.h"
#include "backend/MenuBarView.h"
#include "backend/MenuTracking.h"
#include "backend/XConnection.h"

// sharedApplication makes both of these common modes of the main loop, so sources and blocks added
// for the common modes also run in them.
NSString* const NSEventTrackingRunLoopMode = NSSTR("NSEventTrackingRunLoopMode");
NSString* const NSModalPanelRunLoopMode = NSSTR("NSModalPanelRunLoopMode");

// Set by sharedApplication once the run loop source exists.
NSApplication* NSApp = nullptr;

OBJC_CLASS_DEFINE(NSApplication)
OBJC_METHODS(NSApplication, OBJC_METHOD("terminate:", &NSApplication::terminate),
             OBJC_METHOD("stop:", &NSApplication::stop))
// The main nib connects its delegate and menu to the application, its owner.
NS_PROPERTIES(NSApplication, NS_PROPERTY("delegate", &NSApplication::delegate, &NSApplication::setDelegate),
              NS_PROPERTY("mainMenu", &NSApplication::mainMenu, &NSApplication::setMainMenu))

namespace {

// Signalled by postEvent, so that a run loop waiting in nextEventMatchingMask wakes up.
CFRunLoopSourceRef gPostedEventSource = nullptr;

// The source is only signalled, to make a waiting CFRunLoopRunInMode return after handling it;
// perform has nothing to do.
void noPerform(void*) {}

// The longest wait for an event, when the environment sets one; negative for none.
double eventWaitLimit() {
  // Read once per process: "2.5" gives 2.5, "5s" gives 5 because strtod stops at the s, and an
  // empty, unparsable or negative value gives -1.
  static const double limit = [] {
    const char* text = std::getenv("MOXICAM_EVENT_WAIT_LIMIT");
    if (!text || !*text) return -1.0;
    char* end = nullptr;
    double value = std::strtod(text, &end);
    return (end != text && value >= 0) ? value : -1.0;
  }();
  return limit;
}

}  // namespace

NSApplication* NSApplication::sharedApplication() {
  // The function-local static makes the object, the modes and the source once, even with callers
  // on several threads; the source goes into the common modes, so a post wakes the main loop in
  // the default, event tracking and modal panel modes alike.
  static NSApplication* const shared = [] {
    NSApplication* app = static_cast<NSApplication*>(NSApplication::alloc()->init());
    app->makeImmortal();
    CFRunLoopRef main = CFRunLoopGetMain();
    CFRunLoopAddCommonMode(main, NSEventTrackingRunLoopMode->cfString());
    CFRunLoopAddCommonMode(main, NSModalPanelRunLoopMode->cfString());
    CFRunLoopSourceContext context{};
    context.perform = noPerform;
    gPostedEventSource = CFRunLoopSourceCreate(nullptr, 0, &context);
    CFRunLoopAddSource(main, gPostedEventSource, kCFRunLoopCommonModes);
    NSApp = app;
    return app;
  }();
  return shared;
}

void NSApplication::finishLaunching() {
  // Lets run call this after an explicit call without posting the launch notifications again.
  if (NSApplicationLifecycle::hasFinishedLaunching()) return;
  NSApplicationLifecycle::finishLaunching(this);
}

void NSApplication::run() {
  finishLaunching();
  mRunning = true;
  mStopRequested = false;
  while (!mStopRequested) {
    // takeEvent hands events out autoreleased, so each turn's pool releases the event once it has
    // been sent.
    objc::AutoreleasePool pool;
    // A null answer only means the wait ended; the loop checks for a stop request and waits again.
    if (NSEvent* event = nextEventMatchingMask_untilDate_inMode_dequeue(
            NSAnyEventMask, NSDate::distantFuture(), NSDefaultRunLoopMode, true)) {
      sendEvent(event);
    }
  }
  mRunning = false;
}

void NSApplication::stop(NSObject*) {
  mStopRequested = true;
  // The loop looks at the request once the event it waits for arrives.
  postEvent_atStart(
      NSEvent::otherEventWithType_location_modifierFlags_timestamp_windowNumber_context_subtype_data1_data2(
          NSEventTypeApplicationDefined, NSZeroPoint, 0, 0, 0, nullptr, 0, 0, 0),
      false);
}

void NSApplication::setDelegate(NSObject* delegate) {
  NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
  static const struct {
    NSString* name;
    const char* selector;
  } kDelegateNotifications[] = {
      {NSApplicationWillFinishLaunchingNotification, "applicationWillFinishLaunching:"},
      {NSApplicationDidFinishLaunchingNotification, "applicationDidFinishLaunching:"},
      {NSApplicationWillTerminateNotification, "applicationWillTerminate:"},
  };
  // Observers of the previous delegate go first, so setting the same delegate twice registers it
  // once; passing this as the object limits them to this application's notifications.
  if (RefPtr<NSObject> previous = mDelegate.get()) {
    for (const auto& entry : kDelegateNotifications)
      center->removeObserver_name_object(previous.get(), entry.name, this);
  }
  mDelegate = delegate;
  if (!delegate) return;
  for (const auto& entry : kDelegateNotifications) {
    SEL selector = sel_registerName(entry.selector);
    // Only methods the delegate's class has are registered, so no notification calls a missing
    // method.
    if (class_respondsToSelector(delegate->classObject(), selector))
      center->addObserver_selector_name_object(delegate, selector, entry.name, this);
  }
}

void NSApplication::terminate(NSObject* sender) {
  // A delegate not derived from NSApplicationDelegate is not asked; NSTerminateCancel and
  // NSTerminateLater both leave the process running.
  if (auto* delegate = dynamic_cast<NSApplicationDelegate*>(mDelegate.get().get())) {
    if (delegate->applicationShouldTerminate(sender) != NSTerminateNow) return;
  }
  NSApplicationLifecycle::terminate(this);
  std::exit(0);
}

// Finds the first queued event, in queue order, whose type is in mask; without dequeue it stays
// queued and mCurrentEvent is unchanged. leak then autorelease passes the queue's reference to the
// pool, so the event outlives its erase until the pool drains.
NSEvent* NSApplication::takeEvent(unsigned long long mask, bool dequeue) {
  std::lock_guard<std::mutex> guard(mQueueLock);
  for (auto it = mQueue.begin(); it != mQueue.end(); ++it) {
    if (!(mask & NSEventMaskFromType((*it)->type()))) continue;
    RefPtr<NSEvent> event = *it;
    if (dequeue) {
      mQueue.erase(it);
      mCurrentEvent = event;
    }
    return static_cast<NSEvent*>(event.leak()->autorelease());
  }
  return nullptr;
}

NSEvent* NSApplication::nextEventMatchingMask_untilDate_inMode_dequeue(unsigned long long mask,
                                                                       NSDate* expiration, NSString* mode,
                                                                       bool dequeue) {
  const double start = NSDate::timeIntervalSinceReferenceDateNow();
  // A null date gives deadline == start, so one pass looks at the queue and returns without
  // waiting. With a limit of 5 s, distantFuture is cut to start + 5, while a date 2 s away stays
  // and limited remains false.
  double deadline = expiration ? expiration->timeIntervalSinceReferenceDate() : start;
  const double limit = eventWaitLimit();
  const bool limited = limit >= 0 && deadline > start + limit;
  if (limited) deadline = start + limit;
  CFStringRef runMode = mode ? mode->cfString() : kCFRunLoopDefaultMode;
  CFRunLoopRef loop = CFRunLoopGetCurrent();
  // Added for the mode in use, because a mode outside the common modes would not see the source
  // and a post would not end the wait.
  if (loop == CFRunLoopGetMain()) CFRunLoopAddSource(loop, gPostedEventSource, runMode);
  for (;;) {
    // X input is pumped and windows redrawn only on the main thread.
    if (NSThread::isMainThread()) AppKitBackend::XConnection::pumpAll();
    if (NSEvent* event = takeEvent(mask, dequeue)) return event;
    if (NSThread::isMainThread()) displayWindowsIfNeeded();
    const double left = deadline - NSDate::timeIntervalSinceReferenceDateNow();
    if (left <= 0) break;
    // Each run lasts at most a second, so the queue and X are checked again at least once a second
    // even with no signal. kCFRunLoopRunFinished means the mode has no sources or timers and
    // returns at once, so the 1 ms pause keeps the loop from spinning.
    if (CFRunLoopRunInMode(runMode, std::min(left, 1.0), true) == kCFRunLoopRunFinished) {
      // Nothing to wait on in this thread's loop: look again shortly.
      timespec pause{0, 1000000};
      nanosleep(&pause, nullptr);
    }
  }
  // Reported only when the limit, not the caller's date, ended the wait.
  if (limited) {
    std::fprintf(
        stderr, "NSApplication: no event came within %g s (MOXICAM_EVENT_WAIT_LIMIT); going on without one\n",
        limit);
  }
  return nullptr;
}

void NSApplication::postEvent_atStart(NSEvent* event, bool atStart) {
  if (!event) return;
  {
    std::lock_guard<std::mutex> guard(mQueueLock);
    // stop posts at the start, so its event is taken before anything already queued.
    if (atStart) {
      mQueue.push_front(RefPtr<NSEvent>(event));
    } else {
      mQueue.push_back(RefPtr<NSEvent>(event));
    }
  }
  // The lock is released first. The signal makes the run return after handling the source, and the
  // wake-up rouses a main loop asleep in its wait.
  CFRunLoopSourceSignal(gPostedEventSource);
  CFRunLoopWakeUp(CFRunLoopGetMain());
}

// Removes the matching events queued ahead of lastEvent, which itself stays; a null lastEvent, or
// one that is not queued, clears matches from the whole queue.
void NSApplication::discardEventsMatchingMask_beforeEvent(unsigned long long mask, NSEvent* lastEvent) {
  std::lock_guard<std::mutex> guard(mQueueLock);
  for (auto it = mQueue.begin(); it != mQueue.end();) {
    if (lastEvent && it->get() == lastEvent) break;
    if (mask & NSEventMaskFromType((*it)->type())) {
      it = mQueue.erase(it);
    } else {
      ++it;
    }
  }
}

void NSApplication::sendEvent(NSEvent* event) {
  if (!event) return;
  // Monitors may replace the event, or swallow it by answering null.
  RefPtr<NSEvent> current = AppKitBackend::runLocalEventMonitors(event);
  if (!current) return;
  // While a menu is tracked, it takes the events it wants before any window sees them.
  if (AppKitBackend::MenuTracking::consumes(current.get())) return;
  const NSEventType type = current->type();
  if (type == NSEventTypeKeyDown) {
    // Key equivalents get a key down before its window or the key window does.
    if (RefPtr<NSMenu> menu = mMainMenu; menu && menu->performKeyEquivalent(current.get())) return;
  }
  if (RefPtr<NSWindow> window = RefPtr<NSWindow>(current->window())) {
    window->sendEvent(current.get());
    return;
  }
  // Of the events with no window, only keyboard events go to the key window; the others are
  // dropped.
  if (type == NSEventTypeKeyDown || type == NSEventTypeKeyUp || type == NSEventTypeFlagsChanged) {
    if (RefPtr<NSWindow> key = mKeyWindow.get()) key->sendEvent(current.get());
  }
}

NSObject* NSApplication::targetForAction_to_from(SEL action, NSObject* target, NSObject*) {
  if (!action) return nullptr;
  // A given target is used only if it answers; the chain is not tried instead.
  if (target) return target->respondsToSelector(action) ? target : nullptr;
  // The chain runs from the key window's first responder through its next responders, then the key
  // window, its delegate, the application and the application's delegate. RefPtrs keep each
  // candidate alive while respondsToSelector runs.
  std::vector<RefPtr<NSObject>> chain;
  if (RefPtr<NSWindow> key = mKeyWindow.get()) {
    for (NSResponder* responder = key->firstResponder(); responder; responder = responder->nextResponder()) {
      chain.push_back(RefPtr<NSObject>(responder));
    }
    chain.push_back(RefPtr<NSObject>(key.get()));
    if (NSObject* delegate = key->delegate()) chain.push_back(RefPtr<NSObject>(delegate));
  }
  chain.push_back(RefPtr<NSObject>(this));
  if (NSObject* delegate = mDelegate.get().get()) chain.push_back(RefPtr<NSObject>(delegate));
  for (const RefPtr<NSObject>& candidate : chain) {
    if (candidate->respondsToSelector(action)) return candidate.get();
  }
  return nullptr;
}

bool NSApplication::sendAction_to_from(SEL action, NSObject* target, NSObject* sender) {
  // Held so the receiver stays alive through its own action.
  RefPtr<NSObject> receiver(targetForAction_to_from(action, target, sender));
  if (!receiver) return false;
  receiver->performSelector_withObject(action, sender);
  return true;
}

NSArray* NSApplication::windows() const {
  NSMutableArray* windows = NSMutableArray::array();
  // Dead weak entries are skipped, not removed.
  for (const WeakPtr<NSWindow>& window : mWindows) {
    if (RefPtr<NSWindow> alive = window.get()) windows->addObject(alive.get());
  }
  return windows;
}

NSWindow* NSApplication::windowWithWindowNumber(NSInteger windowNumber) const {
  // The newest first: a window on a server that went away may have had the same number.
  for (auto it = mWindows.rbegin(); it != mWindows.rend(); ++it) {
    if (RefPtr<NSWindow> alive = it->get(); alive && alive->windowNumber() == windowNumber)
      return alive.get();
  }
  return nullptr;
}

NSWindow* NSApplication::keyWindow() const { return mKeyWindow.get().get(); }

NSMenu* NSApplication::mainMenu() const { return mMainMenu.get(); }

void NSApplication::setMainMenu(NSMenu* menu) {
  mMainMenu = RefPtr<NSMenu>(menu);
  // With a bar already shown, the new menu replaces its contents; a null menu removes the bar, so
  // a later menu can be offered again.
  if (RefPtr<NSWindow> carrier = mMenuBarWindow.get()) {
    if (menu) {
      static_cast<AppKitBackend::MenuBarView*>(carrier->menuBarView())->setMenu(menu);
    } else {
      carrier->setMenuBarView(nullptr);
      mMenuBarWindow = nullptr;
    }
    return;
  }
  // A copy is walked, so a change to mOrderedIn during an offer cannot disturb the loop;
  // offerMenuBar takes the first window that qualifies.
  const std::vector<RefPtr<NSWindow>> shown = mOrderedIn;
  for (const RefPtr<NSWindow>& window : shown) offerMenuBar(window.get());
}

void NSApplication::offerMenuBar(NSWindow* window) {
  // Only one bar exists at a time, and only a window that can become main and is not a panel
  // receives it.
  if (!mMainMenu || mMenuBarWindow || !window->canBecomeMainWindow() ||
      window->isKindOfClass(NSPanel::class_()))
    return;
  mMenuBarWindow = window;
  window->setMenuBarView(AppKitBackend::MenuBarView::make(mMainMenu.get()).get());
}

void NSApplication::addWindow(NSWindow* window) {
  // Dead entries are pruned on each add, so the list does not keep growing with windows that are
  // gone.
  std::erase_if(mWindows, [](const WeakPtr<NSWindow>& entry) { return !entry; });
  mWindows.emplace_back(window);
}

void NSApplication::removeWindow(NSWindow* window) {
  // Also prunes dead entries; the key window is cleared when it is the one removed.
  std::erase_if(mWindows,
                [window](const WeakPtr<NSWindow>& entry) { return !entry || entry.refersTo(window); });
  if (mKeyWindow.refersTo(window)) mKeyWindow = nullptr;
}

void NSApplication::setKeyWindow(NSWindow* window) { mKeyWindow = window; }

void NSApplication::keepOrderedIn(NSWindow* window, bool orderedIn) {
  auto found = std::find_if(mOrderedIn.begin(), mOrderedIn.end(),
                            [window](const RefPtr<NSWindow>& entry) { return entry.get() == window; });
  // No window is added twice; offering on every order-in does no harm, because offerMenuBar
  // returns while a bar exists.
  if (orderedIn && found == mOrderedIn.end()) mOrderedIn.emplace_back(window);
  if (orderedIn) offerMenuBar(window);
  if (!orderedIn && found != mOrderedIn.end()) {
    // The window may go with its last reference: let it go after the list is consistent.
    RefPtr<NSWindow> leaving = std::move(*found);
    mOrderedIn.erase(found);
  }
}

void NSApplication::scheduleDisplay() {
  // Calls made before the block runs schedule one display. The flag is cleared when display
  // starts, so a request made while drawing schedules another pass.
  if (mDisplayScheduled) return;
  mDisplayScheduled = true;
  CFRunLoopPerformBlock(CFRunLoopGetMain(), kCFRunLoopCommonModes, [this] { displayWindowsIfNeeded(); });
  CFRunLoopWakeUp(CFRunLoopGetMain());
}

void NSApplication::displayWindowsIfNeeded() {
  mDisplayScheduled = false;
  // Strong references are taken first, so windows added, removed or released while drawing do not
  // change the list being walked.
  std::vector<RefPtr<NSWindow>> alive;
  for (const WeakPtr<NSWindow>& window : mWindows) {
    if (RefPtr<NSWindow> strong = window.get()) alive.push_back(strong);
  }
  for (const RefPtr<NSWindow>& window : alive) window->displayIfNeeded();
}

int NSApplicationMain(int, const char**) {
  NSApplication* app = NSApplication::sharedApplication();
  // Without an NSMainNibFile string, the application runs with no nib.
  if (auto* nibName = NSDynamicCast<NSString>(
          NSBundle::mainBundle()->objectForInfoDictionaryKey(NSSTR("NSMainNibFile")))) {
    RefPtr<NSNib> nib = adopt(NSNib::alloc()->initWithNibNamed_bundle(nibName, nullptr));
    NSArray* topLevelObjects = nullptr;
    // A nib that fails to load ends the call with 1 before the loop runs.
    if (!nib || !nib->instantiateWithOwner_topLevelObjects(app, &topLevelObjects)) {
      std::fprintf(stderr, "NSApplicationMain: cannot load the main nib \"%s\"\n", nibName->UTF8String());
      return 1;
    }
    // The main nib's objects live as long as the process and are never torn down: at exit the
    // frameworks they hold surfaces, sockets and GL objects of may already be gone.
    if (topLevelObjects) topLevelObjects->retain();
  }
  // run returns only after stop; terminate ends the process from within it.
  app->run();
  return 0;
}
