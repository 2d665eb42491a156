/*
 * Fans the ticks of the inherited display link out to a master view delegate and a list of slave
 * delegates, master first. On each tick, on the link's thread, every view whose drawable lock can
 * be taken is asked whether to render, then renders and flushes. Views that report main-thread
 * work cause one block per tick, sent through a private serial queue that targets the main queue
 * and holding the controller only weakly. Only the master starts or stops the link, its window
 * chooses the display, and its global frame changes re-point the link and flag every view for a
 * render context update. The proxy forwards to a controller set through key-value coding and
 * answers no or null without one.
 */
#include "NSUIDisplayLinkViewController.h"

#include <AppKit/NSView.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSNotificationCenter.h>

#include <algorithm>

OBJC_CLASS_DEFINE(NSUIDisplayLinkViewController)
OBJC_CLASS_DEFINE(NSUIDisplayLinkViewControllerProxy)

NS_PROPERTIES(NSUIDisplayLinkViewControllerProxy,
              NS_PROPERTY("displayLinkViewController",
                          &NSUIDisplayLinkViewControllerProxy::displayLinkViewController,
                          &NSUIDisplayLinkViewControllerProxy::setDisplayLinkViewController))

namespace {

// Null when the object does not take part in the view delegate protocol, and every caller skips it
// then.
NSUIDisplayLinkViewDelegate* viewDelegateOf(NSObject* view) {
  return dynamic_cast<NSUIDisplayLinkViewDelegate*>(view);
}

// The drawable lock held for a scope once taken; given back also when an exception passes.
class LockedDrawable {
 public:
  LockedDrawable(NSUIDisplayLinkViewDelegate* view, NSObject* link)
      : mView(view), mLink(link), mLocked(view->displayLinkLockDrawable(link)) {}
  ~LockedDrawable() {
    if (mLocked) mView->displayLinkUnlockDrawable(mLink);
  }
  LockedDrawable(const LockedDrawable&) = delete;
  LockedDrawable& operator=(const LockedDrawable&) = delete;
  bool locked() const { return mLocked; }

 private:
  NSUIDisplayLinkViewDelegate* mView;
  NSObject* mLink;
  bool mLocked;
};

}  // namespace

NSObject* NSUIDisplayLinkViewController::init() {
  NSUIDisplayLink::init();
  setDelegate(nullptr);
  setSlaves({});
  // A null attribute makes the queue serial, so blocks reach the main thread in the order they
  // were sent.
  __mainQueueTarget = dispatch_queue_create("NSUIDisplayLinkViewController_MainThread", nullptr);
  dispatch_set_target_queue(__mainQueueTarget, dispatch_get_main_queue());
  return this;
}

// Hands back a copy, so callers walk the list without holding the mutex while ticks and setSlaves
// run on other threads.
std::vector<RefPtr<NSObject>> NSUIDisplayLinkViewController::slaveDelegates() const {
  std::lock_guard<std::mutex> lock(mSlavesMutex);
  return __slaves;
}

void NSUIDisplayLinkViewController::setSlaves(std::vector<RefPtr<NSObject>> slaves) {
  std::lock_guard<std::mutex> lock(mSlavesMutex);
  // The old list ends up in the parameter, so its references are released only after the lock
  // guard is gone.
  std::swap(__slaves, slaves);
}

std::vector<RefPtr<NSObject>> NSUIDisplayLinkViewController::allDelegates() const {
  std::vector<RefPtr<NSObject>> all = slaveDelegates();
  // The master goes in front: with master M and slaves S and Q the result is M, S, Q.
  if (RefPtr<NSObject> master = delegate()) all.insert(all.begin(), master);
  return all;
}

bool NSUIDisplayLinkViewController::isMasterDisplayLinkViewDelegate(NSObject* view) {
  // Compared against the stored identity rather than the delegate reference, so a master is still
  // recognised after delegate() has gone null, as stopDisplayLinkDelegate needs.
  return view && mMasterIdentity.load() == view;
}

void NSUIDisplayLinkViewController::setMasterDisplayLinkViewDelegate(NSObject* view) {
  __delegate = view;
  mMasterIdentity = view;
}

void NSUIDisplayLinkViewController::addSlaveDisplayLinkViewDelegate(NSObject* view) {
  // Null and the master are ignored and a view already listed is not added again, so adding S
  // twice and M as a slave leaves the list M, S.
  if (!view || isMasterDisplayLinkViewDelegate(view)) return;
  std::lock_guard<std::mutex> lock(mSlavesMutex);
  if (std::find(__slaves.begin(), __slaves.end(), RefPtr<NSObject>(view)) == __slaves.end())
    __slaves.push_back(RefPtr<NSObject>(view));
}

void NSUIDisplayLinkViewController::observeMaster(bool observe) {
  NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
  // Any earlier observer is removed first, so at most one is registered at a time, and a call with
  // false only removes.
  if (mMasterObserver) {
    center->removeObserver(mMasterObserver.get());
    mMasterObserver = nullptr;
  }
  RefPtr<NSObject> master = delegate();
  if (!observe || !master) return;
  // The block holds the controller weakly, so the registration does not keep it alive.
  WeakPtr<NSUIDisplayLinkViewController> weakSelf(this);
  mMasterObserver = RefPtr<NSObject>(center->addObserverForName_object_queue_usingBlock(
      NSViewGlobalFrameDidChangeNotification, master.get(), nullptr,
      [weakSelf](NSNotification* notification) {
        if (RefPtr<NSUIDisplayLinkViewController> self = weakSelf.get())
          self->viewDidChangeDisplays(reinterpret_cast<NSObject*>(notification));
      }));
}

bool NSUIDisplayLinkViewController::startDisplayLinkDelegate(NSObject* view) {
  // Any other view, slaves included, gets false and leaves the link alone.
  if (!isMasterDisplayLinkViewDelegate(view)) return false;
  if (NSUIDisplayLinkViewDelegate* master = viewDelegateOf(view))
    setDisplayLinkDisplayToWindowDisplay(master->displayLinkViewWindow());
  // Observation starts before the link does, so global frame changes of the master are followed
  // while the link runs.
  observeMaster(true);
  return startDisplayLink();
}

bool NSUIDisplayLinkViewController::startDisplayLinkDelegate_context_pixelFormat(
    NSObject* view, CGLContextObj context, CGLPixelFormatObj pixelFormat) {
  // Needs an existing link as well as both CGL objects; otherwise returns false with nothing
  // changed.
  if (!displayLink() || !context || !pixelFormat) return false;
  setDisplayLinkDisplayWithCGLContext_pixelFormat(context, pixelFormat);
  return startDisplayLinkDelegate(view);
}

bool NSUIDisplayLinkViewController::stopDisplayLinkDelegate(NSObject* view) {
  if (!isMasterDisplayLinkViewDelegate(view)) return false;
  // A master that is going is forgotten, so that no later object at its address passes for it.
  if (!delegate()) mMasterIdentity = nullptr;
  return stopDisplayLink();
}

bool NSUIDisplayLinkViewController::stopDisplayLinkNotifyDelegates(bool notify) {
  // With notify set, the delegates are told first, while the link still exists.
  if (notify) delegatedDisplayLinkChangedFromAnyThread();
  observeMaster(false);
  return stopDisplayLink();
}

void NSUIDisplayLinkViewController::createDisplayLinkSelf() {
  // Delegates are told only when the base class actually stored a link.
  if (displayLink()) delegatedDisplayLinkChangedFromAnyThread();
}

bool NSUIDisplayLinkViewController::startDisplayLinkSelf() {
  const bool started = NSUIDisplayLink::startDisplayLinkSelf();
  // A failed start tells nobody.
  if (started) delegatedDisplayLinkChangedFromAnyThread();
  return started;
}

void NSUIDisplayLinkViewController::viewDidChangeDisplays(NSObject*) {
  RefPtr<NSObject> master = delegate();
  // The master's window re-points the link first; then every view, master included, marks its
  // render context for an update.
  if (NSUIDisplayLinkViewDelegate* view = viewDelegateOf(master.get()))
    setDisplayLinkDisplayToWindowDisplay(view->displayLinkViewWindow());
  for (const RefPtr<NSObject>& each : allDelegates())
    if (NSUIDisplayLinkViewDelegate* view = viewDelegateOf(each.get()))
      view->setDisplayLinkRenderContextUpdateNeeded(true);
}

void NSUIDisplayLinkViewController::delegatedDisplayLinkChangedFromAnyThread() {
  for (const RefPtr<NSObject>& each : allDelegates())
    callDisplayLinkDelegateChangedWithUnlockedDrawable(each.get());
}

void NSUIDisplayLinkViewController::callDisplayLinkDelegateChangedWithUnlockedDrawable(NSObject* object) {
  NSUIDisplayLinkViewDelegate* view = viewDelegateOf(object);
  if (!view) return;
  // A view whose drawable is held elsewhere is not told of this change.
  LockedDrawable drawable(view, this);
  if (drawable.locked()) view->displayLinkChanged(this);
}

CVReturn NSUIDisplayLinkViewController::displayLinkOutputForTime(const CVTimeStamp* outputTime) {
  // Sums each view's pending count after its render, so two views reporting 1 give 2, and one
  // block still serves both.
  NSInteger pending = 0;
  for (const RefPtr<NSObject>& each : allDelegates()) {
    callDisplayLinkDelegate_withOutputForTime(each.get(), outputTime);
    if (NSUIDisplayLinkViewDelegate* view = viewDelegateOf(each.get()))
      pending += view->displayLinkHasMainThreadOperationsPending();
  }
  if (pending >= 1) {
    // The block keeps no controller alive: one that went meanwhile is not reached.
    WeakPtr<NSUIDisplayLinkViewController> weakSelf(this);
    dispatchBlockOnMainThread([weakSelf] {
      if (RefPtr<NSUIDisplayLinkViewController> self = weakSelf.get())
        self->callDisplayLinkDelegatesOnMainThread();
    });
  }
  return kCVReturnSuccess;
}

void NSUIDisplayLinkViewController::callDisplayLinkDelegate_withOutputForTime(NSObject* object,
                                                                              const CVTimeStamp* outputTime) {
  NSUIDisplayLinkViewDelegate* view = viewDelegateOf(object);
  // kCFNull entries are skipped as well.
  if (!view || object == reinterpret_cast<const NSObject*>(kCFNull)) return;
  LockedDrawable drawable(view, this);
  // With the drawable held elsewhere, the view misses this tick and is not unlocked by it.
  if (!drawable.locked()) return;
  // A view that declines still has its drawable unlocked when the guard leaves scope.
  if (view->displayLink_shouldRenderForTime(this, outputTime)) {
    view->displayLink_renderForTime(this, outputTime);
    view->displayLinkFlushDrawable(this);
  }
}

void NSUIDisplayLinkViewController::callDisplayLinkDelegatesOnMainThread() {
  for (const RefPtr<NSObject>& each : allDelegates()) {
    NSUIDisplayLinkViewDelegate* view = viewDelegateOf(each.get());
    // Pending work is asked for again on the main thread, so a view whose work was cleared since
    // the tick is skipped.
    if (view && view->displayLinkHasMainThreadOperationsPending() != 0)
      callDisplayLinkDelegateOnMainThread(each.get());
  }
}

void NSUIDisplayLinkViewController::callDisplayLinkDelegateOnMainThread(NSObject* object) {
  NSUIDisplayLinkViewDelegate* view = viewDelegateOf(object);
  if (!view) return;
  LockedDrawable drawable(view, this);
  if (drawable.locked()) view->displayLinkMainThreadOperation();
}

void NSUIDisplayLinkViewController::dispatchBlockOnMainThread(dispatch_block_t block) {
  // After dealloc the queue is null and the block is dropped.
  if (__mainQueueTarget) dispatch_async(__mainQueueTarget, block);
}

void NSUIDisplayLinkViewController::dealloc() {
  // Stops the link without notifying, before the delegate and slave lists are cleared.
  stopDisplayLinkNotifyDelegates(false);
  setDelegate(nullptr);
  setSlaves({});
  if (__mainQueueTarget) {
    // No wait for the queue: it runs on the main thread, which may itself be waiting for this
    // release (released there, or joining the thread that releases). Blocks still queued hold
    // no controller: they find none and do nothing.
    dispatch_release(__mainQueueTarget);
    __mainQueueTarget = nullptr;
  }
  NSUIDisplayLink::dealloc();
}

NSObject* NSUIDisplayLinkViewControllerProxy::displayLinkObject() {
  // A strong reference is taken first, so the controller stays alive for the call it forwards.
  RefPtr<NSUIDisplayLinkViewController> controller = displayLinkViewController();
  // Null when no controller is set.
  return controller ? controller->displayLinkObject() : nullptr;
}

bool NSUIDisplayLinkViewControllerProxy::isMasterDisplayLinkViewDelegate(NSObject* view) {
  RefPtr<NSUIDisplayLinkViewController> controller = displayLinkViewController();
  return controller && controller->isMasterDisplayLinkViewDelegate(view);
}

void NSUIDisplayLinkViewControllerProxy::setMasterDisplayLinkViewDelegate(NSObject* view) {
  if (RefPtr<NSUIDisplayLinkViewController> controller = displayLinkViewController())
    controller->setMasterDisplayLinkViewDelegate(view);
}

void NSUIDisplayLinkViewControllerProxy::addSlaveDisplayLinkViewDelegate(NSObject* view) {
  if (RefPtr<NSUIDisplayLinkViewController> controller = displayLinkViewController())
    controller->addSlaveDisplayLinkViewDelegate(view);
}

bool NSUIDisplayLinkViewControllerProxy::startDisplayLinkDelegate(NSObject* view) {
  RefPtr<NSUIDisplayLinkViewController> controller = displayLinkViewController();
  return controller && controller->startDisplayLinkDelegate(view);
}

bool NSUIDisplayLinkViewControllerProxy::stopDisplayLinkDelegate(NSObject* view) {
  RefPtr<NSUIDisplayLinkViewController> controller = displayLinkViewController();
  return controller && controller->stopDisplayLinkDelegate(view);
}
