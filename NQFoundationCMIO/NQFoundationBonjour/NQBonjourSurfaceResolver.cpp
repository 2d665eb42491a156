/*
 * Browses for the surface service on the calling thread's run loop and hands each announced
 * service, with its TXT record, to an owner's block or function. The browser callback copies each
 * service onto a serial queue, and only that queue touches mAnnouncements. There each add is
 * resolved synchronously, and a record that lacks the sender or surface keys is resolved again
 * after a growing delay until it is whole. An attempt number per name lets a newer add of the same
 * name override older retries, and mAlive lets a delayed retry see that the resolver is gone. A
 * removal cancels a matching resolve in progress and hands over a null record.
 */
#include "NQBonjourSurfaceResolver.h"

#include <algorithm>
#include <cstdio>

#include "NQBonjourIOSurfaceProtocol.h"
#include "URequirements.h"

namespace NQBonjour {

namespace {

// Each resolve blocks the serial queue for up to this long, so other services wait behind it.
constexpr CFTimeInterval kResolveTimeout = 10.0;
// A record not ready is read again after 25 ms, then twice as long each time, up to 2 s.
constexpr double kFirstRetryDelay = 0.025;
// The delays run 0.025, 0.05, 0.1, 0.2, 0.4, 0.8 and 1.6 s, then 2.0 s for every later try.
constexpr double kLongestRetryDelay = 2.0;

// The name is the key of mAnnouncements; a service with no name gives "".
std::string nameOf(CFNetServiceRef service) {
  CFStringRef name = CFNetServiceGetName(service);
  if (!name) return {};
  char buffer[1024] = {};
  CFStringGetCString(name, buffer, sizeof buffer, kCFStringEncodingUTF8);
  return buffer;
}

// Whether the record names its sender and both surfaces with their notifications: what a
// reader needs before it can decide about the service.
bool IsWholeRecord(CFDictionaryRef record) {
  if (!record || CFGetTypeID(record) != CFDictionaryGetTypeID()) return false;
  // Frame size and rate are not required, so a record without them is still whole. An empty value
  // counts as missing.
  for (CFStringRef key :
       {BonjourIOSurfaceProtocol_MachineIDKey, BonjourIOSurfaceProtocol_NotificationName0Key,
        BonjourIOSurfaceProtocol_NotificationName1Key, BonjourIOSurfaceProtocol_SurfaceID0Key,
        BonjourIOSurfaceProtocol_SurfaceID1Key}) {
    CFTypeRef value = CFDictionaryGetValue(record, key);
    if (!value || CFGetTypeID(value) != CFDataGetTypeID() ||
        CFDataGetLength(static_cast<CFDataRef>(value)) == 0)
      return false;
  }
  return true;
}

}  // namespace

SurfaceResolver::SurfaceResolver()
    : mQueue(dispatch_queue_create("CFNetworkService dispatch_queue", DISPATCH_QUEUE_SERIAL)) {}

SurfaceResolver::~SurfaceResolver() {
  // Stops first so that nothing new is queued or handed over.
  StopBrowsing();
  // A retry that holds it is running on the queue, and the empty block below waits for it.
  mAlive.reset();
  dispatch_sync(mQueue, [] {});
  dispatch_release(mQueue);
}

bool SurfaceResolver::StartBrowsing(SurfaceDiscoveredFunction function, void* context) {
  if (!REQUIREMENT(StartBrowsingService())) return false;
  // The callback is set after the search starts. StartBrowsingService clears the old callbacks
  // first, so an owner of an earlier search is not called for this one.
  std::lock_guard<std::recursive_mutex> guard(mCallbackLock);
  mDiscoveredFunction = function;
  mContext = context;
  return true;
}

bool SurfaceResolver::StartBrowsing(SurfaceDiscoveredBlock block) {
  if (!REQUIREMENT(StartBrowsingService())) return false;
  std::lock_guard<std::recursive_mutex> guard(mCallbackLock);
  mDiscoveredBlock = std::move(block);
  return true;
}

bool SurfaceResolver::StartBrowsingService() {
  {
    std::lock_guard<std::recursive_mutex> guard(mCallbackLock);
    mDiscoveredBlock = nullptr;
    mDiscoveredFunction = nullptr;
    mContext = nullptr;
  }
  // The info pointer is this, with no retain or release, so the browser must be invalidated while
  // the resolver still exists; StopBrowsing does that.
  CFNetServiceClientContext clientContext{0, this, nullptr, nullptr, nullptr};
  RefPtr<__CFNetServiceBrowser> browser =
      adopt(CFNetServiceBrowserCreate(nullptr, sCFNetServiceBrowserCallback, &clientContext));
  CFNetServiceBrowserRef newBrowserService = browser.get();
  if (!REQUIRED_CFTYPEOF(newBrowserService, CFNetServiceBrowserGetTypeID())) return false;
  // Invalidating the previous browser stops its callbacks before the new one replaces it.
  if (mBrowser) CFNetServiceBrowserInvalidate(mBrowser.get());
  mBrowser = std::move(browser);
  // Services are reported only while the calling thread's run loop runs.
  CFNetServiceBrowserScheduleWithRunLoop(mBrowser.get(), CFRunLoopGetCurrent(), kCFRunLoopCommonModes);
  CFStreamError streamError{0, 0};
  if (CFNetServiceBrowserSearchForServices(mBrowser.get(), BonjourIOSurfaceProtocol_NetServiceDomain,
                                           BonjourIOSurfaceProtocol_NetServiceType, &streamError)) {
    mBrowsing = true;
  } else {
    REQUIRED_CFSTREAMERROR(streamError);
    fprintf(stderr, "%s CFStreamError(%d,%d)\n", "bool NQBonjour::SurfaceResolver::StartBrowsingService()",
            int(streamError.domain), int(streamError.error));
  }
  return bool(mBrowser);
}

void SurfaceResolver::StopBrowsing() {
  // Cleared first, so queued adds and pending retries, which check it, stop.
  mBrowsing = false;
  if (mBrowser) {
    // Invalidating takes the browser off the run loop it was scheduled on, whichever thread
    // stops it, and waits for a browser callback in progress.
    CFNetServiceBrowserInvalidate(mBrowser.get());
    mBrowser = nullptr;
  }
  // Frees the queue when a resolve is waiting out its timeout.
  CancelResolving(nullptr);
  // A search started again hands over every service it finds, as the first one did.
  dispatch_async(mQueue, [this] { mAnnouncements.clear(); });
  std::lock_guard<std::recursive_mutex> guard(mCallbackLock);
  // Taken under mCallbackLock, so this waits for a hand-over in progress on the queue.
  mDiscoveredFunction = nullptr;
  mContext = nullptr;
  mDiscoveredBlock = nullptr;
}

void SurfaceResolver::CancelResolving(CFStringRef name) {
  // mResolving is set on the queue and read here on the browser's thread, hence the lock.
  std::lock_guard<std::mutex> guard(mResolvingLock);
  if (!mResolving) return;
  // A null name cancels whatever is resolving; otherwise only an exact, case-sensitive name match
  // is cancelled.
  if (name && CFStringCompare(name, CFNetServiceGetName(mResolving), 0) != kCFCompareEqualTo) return;
  // The blocking resolve then returns early without a whole record, so a retry is scheduled; the
  // removal queued after it erases the entry, and that retry drops its result.
  CFNetServiceCancel(mResolving);
}

void SurfaceResolver::sCFNetServiceBrowserCallback(CFNetServiceBrowserRef, CFOptionFlags flags,
                                                   CFTypeRef domainOrService, CFStreamError* error,
                                                   void* info) {
  auto* resolver = static_cast<SurfaceResolver*>(info);
  if (!REQUIRED_NOT_NULL(resolver)) return;
  // A null error pointer counts as no error.
  const CFStreamError streamError = error ? *error : CFStreamError{0, 0};
  if (!REQUIRED_CFSTREAMERROR(streamError)) return;
  // Results that are domains and not services are skipped.
  if (!REQUIRED_CFTYPEOF(domainOrService, CFNetServiceGetTypeID())) return;
  auto service = static_cast<CFNetServiceRef>(const_cast<void*>(domainOrService));
  // A service that went away while being resolved would hold the queue for the whole time
  // allowed.
  if (flags & kCFNetServiceFlagRemove) resolver->CancelResolving(CFNetServiceGetName(service));
  resolver->AddOrRemoveNetServiceCopy(flags, service);
}

void SurfaceResolver::AddOrRemoveNetServiceCopy(CFOptionFlags flags, CFNetServiceRef service) {
  if (!mBrowsing) return;
  // The copy belongs to the queued block; the browser's own object is not kept.
  RefPtr<__CFNetService> copy = adopt(CFNetServiceCreateCopy(nullptr, service));
  if (!copy) return;
  dispatch_async(mQueue, [this, flags, copy = std::move(copy)] {
    // mBrowsing is checked again on the queue because StopBrowsing may run in between.
    if (mBrowsing) AddOrRemoveNetServiceAsync(flags, copy.get());
  });
}

void SurfaceResolver::AddOrRemoveNetServiceAsync(CFOptionFlags flags, CFNetServiceRef service) {
  if (!REQUIRED_CFTYPEOF(service, CFNetServiceGetTypeID())) return;
  const std::string name = nameOf(service);
  if (flags & kCFNetServiceFlagRemove) {
    // Erasing the entry makes any retry still waiting for this name drop its result.
    mAnnouncements.erase(name);
    HandOver(flags, service, nullptr);
    return;
  }
  // For example, two adds of one name as attempts 3 and 4 leave the entry at 4, so a retry of
  // attempt 3 drops its result. operator[] keeps handedOver for an existing name, so an unchanged
  // record is not handed over again.
  const uint64_t attempt = ++mAttempts;
  mAnnouncements[name].attempt = attempt;
  ResolveWhenReady(flags, service, attempt, kFirstRetryDelay);
}

void SurfaceResolver::ResolveWhenReady(CFOptionFlags flags, CFNetServiceRef service, uint64_t attempt,
                                       double delay) {
  // Held for the length of the blocking resolve.
  const RefPtr<__CFNetService> heldService(service);
  {
    std::lock_guard<std::mutex> guard(mResolvingLock);
    // Published so that CancelResolving can stop this resolve from the browser's thread.
    mResolving = service;
  }
  const RefPtr<const __CFDictionary> record =
      adopt(CopyTXTDictionaryAfterResolvingNetServiceWithTimeout(flags, service, kResolveTimeout));
  {
    std::lock_guard<std::mutex> guard(mResolvingLock);
    mResolving = nullptr;
  }
  const std::string name = nameOf(service);
  auto found = mAnnouncements.find(name);
  // A stop, a removal, or a newer add of the same name during the resolve drops this result.
  if (!mBrowsing || found == mAnnouncements.end() || found->second.attempt != attempt) return;
  if (IsWholeRecord(record.get())) {
    // The same record again (told again by a browser, or written again unchanged) changes
    // nothing for the owner.
    if (found->second.handedOver && CFEqual(found->second.handedOver.get(), record.get())) return;
    // Stored before the hand-over, to compare with later resolves.
    found->second.handedOver = record;
    HandOver(flags, service, record.get());
    return;
  }
  // Not ready yet: its sender writes the record after registering, or a resolve failed.
  RefPtr<__CFNetService> copy = adopt(CFNetServiceCreateCopy(nullptr, service));
  // The retry resolves its own copy of the service.
  if (!copy) return;
  // A weak reference: once the destructor resets mAlive, a retry that fires finds nothing and does
  // nothing.
  std::weak_ptr<SurfaceResolver*> alive = mAlive;
  const double next = std::min(delay * 2, kLongestRetryDelay);
  // The delay goes from seconds to nanoseconds: 0.025 s becomes 25,000,000 ns.
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(delay * NSEC_PER_SEC)), mQueue,
                 [alive, flags, attempt, next, copy = std::move(copy)] {
                   const std::shared_ptr<SurfaceResolver*> resolver = alive.lock();
                   if (resolver && (*resolver)->mBrowsing)
                     (*resolver)->ResolveWhenReady(flags, copy.get(), attempt, next);
                 });
}

void SurfaceResolver::HandOver(CFOptionFlags flags, CFNetServiceRef service, CFDictionaryRef record) {
  // Recursive so that an owner's callback may call StopBrowsing or StartBrowsing, which take this
  // lock on the same thread. mBrowsing is checked under the lock, so nothing reaches the owner
  // after a stop.
  std::lock_guard<std::recursive_mutex> guard(mCallbackLock);
  if (!mBrowsing) return;
  // A null record means the service was removed.
  if (mDiscoveredBlock) mDiscoveredBlock(flags, service, record);
  if (mDiscoveredFunction) mDiscoveredFunction(flags, service, record, mContext);
}

// The resolve blocks until it is done or times out. The caller owns the returned dictionary, whose
// values are the raw data of each TXT entry.
CFDictionaryRef SurfaceResolver::CopyTXTDictionaryAfterResolvingNetServiceWithTimeout(
    CFOptionFlags, CFNetServiceRef netService, CFTimeInterval resolveTimeout) {
  if (!REQUIRED_CFTYPEOF(netService, CFNetServiceGetTypeID())) return nullptr;
  CFStreamError streamError{0, 0};
  if (!REQUIREMENT(CFNetServiceResolveWithTimeout(netService,resolveTimeout,&streamError))) return nullptr;
  // Even when the resolve reports success, a set stream error gives null.
  if (streamError.domain != 0 || streamError.error != 0) {
    __CFStreamErrorRequiredBody(&streamError, __FUNCTION__, REQUIRED_FILE_NAME, __LINE__,
                                "SRC>>&streamError");
    return nullptr;
  }
  CFDataRef TXTDictionaryData = CFNetServiceGetTXTData(netService);
  if (!REQUIRED_CFTYPEOF(TXTDictionaryData, CFDataGetTypeID())) return nullptr;
  CFDictionaryRef TXTDictionary = CFNetServiceCreateDictionaryWithTXTData(nullptr, TXTDictionaryData);
  REQUIRED_CFTYPEOF(TXTDictionary, CFDictionaryGetTypeID());
  return TXTDictionary;
}

}  // namespace NQBonjour
