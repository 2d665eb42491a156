/*
 * Subscribes to the two Darwin notification names that a sender's TXT record gives and turns each
 * matching post into a surface-id report. SetDictionaryDataFromNetService stores the names and ids
 * under mLock. NotificationReceived matches a name, queues its id once and, when no report is
 * running, calls ReportPending, which sends a first-seen id to the receiver's serial queue and
 * reports ids seen before on the delivering thread. StartReceiving chooses the callback;
 * StopReceiving unsubscribes, clears the callbacks and waits for the queue.
 */
#include "NQBonjourSurfaceReceiver.h"

#include <algorithm>
#include <utility>

#include "NQBonjourIOSurfaceProtocol.h"
#include "URequirements.h"

namespace NQBonjour {

namespace {
// Only the address serves as the queue-specific key; the value is never read.
const int sReportQueueKey = 0;
}

SurfaceReceiver::SurfaceReceiver()
    : mReportQueue(dispatch_queue_create("NQBonjour.SurfaceReceiver", DISPATCH_QUEUE_SERIAL)) {
  // Tagging the queue with this lets code ask whether it is running on this receiver's own queue;
  // no destructor is passed because the tag does not own the receiver.
  dispatch_queue_set_specific(mReportQueue, &sReportQueueKey, this, nullptr);
}

SurfaceReceiver::~SurfaceReceiver() {
  StopReceiving();
  // Released only after StopReceiving has waited for any report on the queue.
  dispatch_release(mReportQueue);
}

bool SurfaceReceiver::SetDictionaryDataFromNetService(CFDictionaryRef dictionaryData) {
  // Cleared first, so a refused record leaves FrameWidth and FrameHeight at 0.
  mFrameWidth = 0;
  mFrameHeight = 0;
  if (!REQUIRED_CFTYPEOF(dictionaryData, CFDictionaryGetTypeID())) return false;
  // Keeps a reference to the record while it is read.
  const RefPtr<const __CFDictionary> heldDictionary(dictionaryData);
  bool taken = false;
  const RefPtr<const __CFString> name0 = adopt(
      TXTDictionary::CopyStringValueForKey(dictionaryData, BonjourIOSurfaceProtocol_NotificationName0Key));
  CFStringRef notificationName0 = name0.get();
  // Surface 1 is tried only after surface 0's name is accepted. A name that is null, empty, not a
  // string, or this process's own makes the call return false.
  if (SubscribeToNotificationName(notificationName0)) {
    std::unique_lock<std::mutex> guard(mLock);
    // Written under mLock because NotificationReceived reads the names and ids on the notification
    // thread.
    mNotificationName0 = name0;
    mSurface0 =
        uint32_t(TXTDictionary::IntegerValueForKey(dictionaryData, BonjourIOSurfaceProtocol_SurfaceID0Key));
    guard.unlock();
    // clang-format off
    REQUIREMENT(mSurface0!=0);
    // clang-format on
    const RefPtr<const __CFString> name1 = adopt(
        TXTDictionary::CopyStringValueForKey(dictionaryData, BonjourIOSurfaceProtocol_NotificationName1Key));
    CFStringRef notificationName1 = name1.get();
    if (REQUIREMENT(SubscribeToNotificationName(notificationName1))) {
      guard.lock();
      mNotificationName1 = name1;
      mSurface1 =
          uint32_t(TXTDictionary::IntegerValueForKey(dictionaryData, BonjourIOSurfaceProtocol_SurfaceID1Key));
      guard.unlock();
      // clang-format off
      REQUIREMENT(mSurface1!=0);
      // clang-format on
      mFrameWidth = TXTDictionary::IntegerValueForKey(dictionaryData, BonjourIOSurfaceProtocol_FrameWidthKey);
      mFrameHeight =
          TXTDictionary::IntegerValueForKey(dictionaryData, BonjourIOSurfaceProtocol_FrameHeightKey);
      mFramesPerSecond =
          TXTDictionary::DoubleValueForKey(dictionaryData, BonjourIOSurfaceProtocol_FrameRateKey);
      // Only reports entries that are not text; the record has already been taken.
      TXTDictionary::CFShow(dictionaryData, CFSTR("SetDictionaryDataFromNetService"));
      taken = true;
    }
  }
  return taken;
}

bool SurfaceReceiver::SubscribeToNotificationName(CFStringRef notificationName) {
  if (!REQUIRED_NOT_NULL(notificationName)) return false;
  if (CFGetTypeID(notificationName) != CFStringGetTypeID() || CFStringGetLength(notificationName) == 0 ||
      BonjourIOSurfaceProtocol_IsOurNotification(notificationName))
    return false;
  // The observer is this: the callback uses it to find the receiver, and StopReceiving removes
  // every subscription in one call. With Drop, posts that come while delivery is suspended are
  // discarded.
  CFNotificationCenterAddObserver(CFNotificationCenterGetDarwinNotifyCenter(), this, sCFNotificationCallback,
                                  notificationName, nullptr, CFNotificationSuspensionBehaviorDrop);
  return true;
}

bool SurfaceReceiver::StartReceiving(SurfaceReceivedFunction function, void* context) {
  std::lock_guard<std::mutex> guard(mLock);
  // The block is always cleared. A null function keeps the previous function and context, so the
  // call can return true after a null is passed.
  mReceivedBlock = nullptr;
  if (function) {
    mReceivedFunction = function;
    mContext = context;
  }
  return mReceivedFunction != nullptr;
}

bool SurfaceReceiver::StartReceiving(SurfaceReceivedBlock block) {
  std::lock_guard<std::mutex> guard(mLock);
  mReceivedFunction = nullptr;
  mContext = nullptr;
  const void* inReceivedBlock = block ? &block : nullptr;
  // An empty block fails the requirement and leaves no callback, so the call returns false.
  if (REQUIRED_NOT_NULL(inReceivedBlock)) mReceivedBlock = std::move(block);
  return bool(mReceivedBlock);
}

void SurfaceReceiver::StopReceiving() {
  // Unsubscribing first stops new posts from adding ids while the state is cleared.
  CFNotificationCenterRemoveEveryObserver(CFNotificationCenterGetDarwinNotifyCenter(), this);
  {
    std::lock_guard<std::mutex> guard(mLock);
    mReceivedBlock = nullptr;
    mReceivedFunction = nullptr;
    mContext = nullptr;
    // With nothing pending, a running ReportPending ends at its next check and sets mReporting
    // back to false there.
    mPendingSurfaceIDs.clear();
  }
  // A report may be running on the queue: wait for it, unless it is the caller.
  if (dispatch_get_specific(&sReportQueueKey) != this) dispatch_sync(mReportQueue, [] {});
}

void SurfaceReceiver::sCFNotificationCallback(CFNotificationCenterRef, void* observer,
                                              CFNotificationName name, const void*, CFDictionaryRef) {
  // The observer is the receiver that SubscribeToNotificationName registered.
  auto* surfaceReceiver = static_cast<SurfaceReceiver*>(observer);
  if (!REQUIRED_NOT_NULL(surfaceReceiver)) return;
  surfaceReceiver->NotificationReceived(name);
}

void SurfaceReceiver::NotificationReceived(CFStringRef name) {
  uint32_t surfaceReceivedID = 0;
  {
    std::lock_guard<std::mutex> guard(mLock);
    // Name 0 is matched before name 1, ignoring case. A name that matches neither, or a post that
    // comes before the record is set, leaves the id at 0 and is dropped after the requirement
    // report.
    if (name && mNotificationName0 &&
        CFStringCompare(name, mNotificationName0.get(), kCFCompareCaseInsensitive) == 0)
      surfaceReceivedID = mSurface0;
    else if (name && mNotificationName1 &&
             CFStringCompare(name, mNotificationName1.get(), kCFCompareCaseInsensitive) == 0)
      surfaceReceivedID = mSurface1;
  }
  // clang-format off
  if (!REQUIREMENT(surfaceReceivedID!=0)) return;
  // clang-format on
  {
    std::lock_guard<std::mutex> guard(mLock);
    // For example, posts of name 0, name 0 and name 1 while a report runs leave [id0, id1]
    // pending, not three entries.
    if (std::find(mPendingSurfaceIDs.begin(), mPendingSurfaceIDs.end(), surfaceReceivedID) ==
        mPendingSurfaceIDs.end())
      mPendingSurfaceIDs.push_back(surfaceReceivedID);
    // The report that runs takes the waiting ids before it ends.
    if (mReporting) return;
    // Set under the same lock that saw it false, so only one caller goes on to ReportPending.
    mReporting = true;
  }
  ReportPending();
}

bool SurfaceReceiver::WasReported(uint32_t surfaceID) const {
  return std::find(mReportedSurfaceIDs.begin(), mReportedSurfaceIDs.end(), surfaceID) !=
         mReportedSurfaceIDs.end();
}

void SurfaceReceiver::ReportPending() {
  // Read once: the loop stays on whichever thread started it.
  const bool onReportQueue = dispatch_get_specific(&sReportQueueKey) == this;
  for (;;) {
    SurfaceReceivedBlock block;
    SurfaceReceivedFunction function;
    void* context;
    uint32_t surfaceReceivedID;
    {
      std::lock_guard<std::mutex> guard(mLock);
      if (mPendingSurfaceIDs.empty()) {
        mReporting = false;
        return;
      }
      surfaceReceivedID = mPendingSurfaceIDs.front();
      // The first report of an id runs on the queue.
      if (!onReportQueue && !WasReported(surfaceReceivedID)) {
        // The whole loop moves to the queue, and mReporting stays true, so notifications that come
        // meanwhile only add ids. For example, id A seen for the first time is reported on the
        // queue, and a later A is reported directly on the delivering thread.
        dispatch_async(mReportQueue, [this] { ReportPending(); });
        return;
      }
      // The id is taken off the list and marked as reported before its callback runs.
      mPendingSurfaceIDs.erase(mPendingSurfaceIDs.begin());
      if (!WasReported(surfaceReceivedID)) mReportedSurfaceIDs.push_back(surfaceReceivedID);
      block = mReceivedBlock;
      function = mReceivedFunction;
      context = mContext;
    }
    // Callbacks run outside mLock, so a callback may call StopReceiving or StartReceiving, which
    // take that non-recursive lock.
    if (block) block(surfaceReceivedID);
    if (function) function(surfaceReceivedID, context);
  }
}

}  // namespace NQBonjour
