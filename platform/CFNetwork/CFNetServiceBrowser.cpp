// Browsing for network services over dns_sd.
#include <CFNetwork/CFNetServices.h>
#include <CoreFoundation/CFString.h>
#include <objc/NSObject.h>
#include <objc/runtime.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "backend/ServiceOperation.h"
#include "backend/UTF8Text.h"

using CFNetworkPlatform::ServiceOperation;
using CFNetworkPlatform::utf8;

// A browser keeps its client callback and context, its run-loop schedules and at most one search
// at a time. A scheduled search runs as a ServiceOperation on those run loops. An unscheduled one
// blocks its caller, who waits on syncWake. The destructor is protected, so the object is not
// deleted directly.
struct __CFNetServiceBrowser : NSObject {
  static CFTypeID typeID() {
    // The class is registered once, on the first call, through the thread-safe static
    // initialisation, and every later call returns the same id.
    static const CFTypeID id = _CFRuntimeRegisterClass("CFNetServiceBrowser");
    return id;
  }
  unsigned long cfTypeID() const override { return typeID(); }

  // Held while a callback runs and while the search changes (see CFNetService).
  std::recursive_mutex gate;
  CFNetServiceBrowserClientCallBack client = nullptr;
  CFNetServiceClientContext clientContext{};
  CFNetworkPlatform::Schedules schedules;
  // Set only while a search runs on run loops. Resetting it ends the search and frees its
  // DNSServiceRef.
  std::unique_ptr<ServiceOperation> operation;
  int syncWake = -1;  // raised by StopSearch while an unscheduled search blocks
  // Cleared by Invalidate. After that, replies are dropped, and search and schedule requests are
  // refused.
  bool valid = true;

  // Called by DNSServiceProcessResult for each browse reply. It turns the reply into a
  // CFNetService and the remove/more-coming flags for the client.
  static void browseReply(DNSServiceRef, DNSServiceFlags flags, uint32_t, DNSServiceErrorType errorCode,
                          const char* name, const char* type, const char* domain, void* context) {
    auto* browser = static_cast<__CFNetServiceBrowser*>(context);
    // A browser without a client, or one that was invalidated, silently drops the reply.
    if (!browser->client || !browser->valid) return;
    CFStreamError error{0, 0};
    // A failed reply reaches the client with no service and the generic unknown error.
    if (errorCode != kDNSServiceErr_NoError) {
      error = CFStreamError{kCFStreamErrorDomainNetServices, kCFNetServicesErrorUnknown};
      browser->client(browser, 0, nullptr, &error, browser->clientContext.info);
      return;
    }
    CFStringRef domainString = CFStringCreateWithCString(nullptr, domain, kCFStringEncodingUTF8);
    CFStringRef typeString = CFStringCreateWithCString(nullptr, type, kCFStringEncodingUTF8);
    CFStringRef nameString = CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8);
    // The port is -1 because a browse reply carries none; the client finds it by resolving the
    // service.
    CFNetServiceRef service = CFNetServiceCreate(nullptr, domainString, typeString, nameString, -1);
    CFOptionFlags browserFlags = 0;
    // A reply without the add flag means the service went away. For example, dns_sd flags holding
    // only MoreComing give Remove | MoreComing here.
    if (!(flags & kDNSServiceFlagsAdd)) browserFlags |= kCFNetServiceFlagRemove;
    if (flags & kDNSServiceFlagsMoreComing) browserFlags |= kCFNetServiceFlagMoreComing;
    if (service) browser->client(browser, browserFlags, service, &error, browser->clientContext.info);
    // The service and the strings are released right after the callback, so a client that keeps
    // the service must retain or copy it.
    for (CFTypeRef made :
         {CFTypeRef(service), CFTypeRef(domainString), CFTypeRef(typeString), CFTypeRef(nameString)})
      if (made) CFRelease(made);
  }

  // Run-loop callout for the operation's descriptor. The gate is recursive, so the client may stop
  // or invalidate the browser from inside its own callback on this thread.
  static void readable(CFFileDescriptorRef file, CFOptionFlags, void* info) {
    auto* browser = static_cast<__CFNetServiceBrowser*>(info);
    std::lock_guard<std::recursive_mutex> guard(browser->gate);
    // The callout may belong to an operation that has since been stopped or replaced. Only the
    // current operation's descriptor is processed.
    if (!browser->operation || !browser->operation->watches(file)) return;
    DNSServiceProcessResult(browser->operation->ref());
    // The client may have stopped or restarted the search during the reply, so the check is
    // repeated. A CFFileDescriptor fires once per enable, so without rearm no further replies
    // would be read.
    if (browser->operation && browser->operation->watches(file)) browser->operation->rearm();
  }

  // Ends a run-loop search by destroying its operation. It wakes a blocked synchronous search by
  // writing to its eventfd, which that search's poll then reports as cancelled.
  void stop() {
    operation.reset();
    if (syncWake >= 0) {
      uint64_t one = 1;
      if (write(syncWake, &one, sizeof one) < 0) return;
    }
  }

 protected:
  // Balances the retain made in CFNetServiceBrowserCreate with one release of the client info.
  ~__CFNetServiceBrowser() override {
    operation.reset();
    if (clientContext.release && clientContext.info) clientContext.release(clientContext.info);
  }
};

CFTypeID CFNetServiceBrowserGetTypeID(void) { return __CFNetServiceBrowser::typeID(); }

// The allocator is ignored. Both a callback and a context are required, and the context is copied,
// so the caller's struct need not outlive the call.
CFNetServiceBrowserRef CFNetServiceBrowserCreate(CFAllocatorRef, CFNetServiceBrowserClientCallBack clientCB,
                                                 CFNetServiceClientContext* clientContext) {
  if (!clientCB || !clientContext) return nullptr;
  auto* browser = new __CFNetServiceBrowser();
  browser->client = clientCB;
  browser->clientContext = *clientContext;
  if (clientContext->retain && clientContext->info) clientContext->retain(clientContext->info);
  return browser;
}

// The pair is recorded for later searches and is also added to a running operation. An invalidated
// browser takes no new schedules.
void CFNetServiceBrowserScheduleWithRunLoop(CFNetServiceBrowserRef browser, CFRunLoopRef runLoop,
                                            CFStringRef runLoopMode) {
  if (!browser) return;
  std::lock_guard<std::recursive_mutex> guard(browser->gate);
  if (!browser->valid) return;
  CFNetworkPlatform::addSchedule(browser->schedules, browser->operation.get(), runLoop, runLoopMode);
}

void CFNetServiceBrowserUnscheduleFromRunLoop(CFNetServiceBrowserRef browser, CFRunLoopRef runLoop,
                                              CFStringRef runLoopMode) {
  if (!browser) return;
  std::lock_guard<std::recursive_mutex> guard(browser->gate);
  // Unlike scheduling, this is not refused after invalidation.
  CFNetworkPlatform::removeSchedule(browser->schedules, browser->operation.get(), runLoop, runLoopMode);
}

// With any schedule, this starts the search on those run loops and returns at once. With none, it
// blocks, making replies on this thread, until StopSearch is called from elsewhere, and then
// returns true.
Boolean CFNetServiceBrowserSearchForServices(CFNetServiceBrowserRef browser, CFStringRef domain,
                                             CFStringRef serviceType, CFStreamError* error) {
  if (error) *error = CFStreamError{0, 0};
  auto fail = [error](SInt32 code) {
    if (error) *error = CFStreamError{kCFStreamErrorDomainNetServices, code};
    return false;
  };
  // The domain may be null; only the browser and the type are required.
  if (!browser || !serviceType) return fail(kCFNetServicesErrorBadArgument);
  std::unique_lock<std::recursive_mutex> guard(browser->gate);
  if (!browser->valid) return fail(kCFNetServicesErrorInvalid);
  // A search that is already running on run loops, or already blocked on a thread, makes a second
  // one fail with InProgress.
  if (browser->operation || browser->syncWake >= 0) return fail(kCFNetServicesErrorInProgress);
  std::string type = utf8(serviceType), domainText = utf8(domain);
  DNSServiceRef ref = nullptr;
  // The flags and interface index of 0 browse on all interfaces. A rejected request is reported as
  // a bad argument.
  if (DNSServiceBrowse(&ref, 0, 0, type.c_str(), domainText.c_str(), __CFNetServiceBrowser::browseReply,
                       browser) != kDNSServiceErr_NoError)
    return fail(kCFNetServicesErrorBadArgument);

  if (!browser->schedules.all().empty()) {
    browser->operation =
        ServiceOperation::startOnRunLoops(ref, __CFNetServiceBrowser::readable, browser, browser->schedules);
    return true;
  }

  // Unscheduled: report on this thread until the search is stopped.
  browser->syncWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  int wake = browser->syncWake;
  // The gate is released while blocking, so StopSearch on another thread can take it to write the
  // wake.
  guard.unlock();
  // The predicate never holds, and a timeout of 0 means no limit. The wait ends only on the wake
  // or on a failure, and the result is ignored.
  ServiceOperation::wait(ref, wake, 0, [] { return false; });
  guard.lock();
  // Here no operation owns ref, so it is freed directly. Clearing syncWake afterwards lets a new
  // search start.
  DNSServiceRefDeallocate(ref);
  close(wake);
  browser->syncWake = -1;
  return true;
}

// Always reports no error, even when nothing was running.
void CFNetServiceBrowserStopSearch(CFNetServiceBrowserRef browser, CFStreamError* error) {
  if (error) *error = CFStreamError{0, 0};
  if (!browser) return;
  std::lock_guard<std::recursive_mutex> guard(browser->gate);
  browser->stop();
}

void CFNetServiceBrowserInvalidate(CFNetServiceBrowserRef browser) {
  if (!browser) return;
  std::lock_guard<std::recursive_mutex> guard(browser->gate);
  browser->valid = false;
  browser->stop();
  // Each pass removes the first pair, which releases its run loop and mode. The operation is
  // already gone, so no source has to leave a run loop.
  while (!browser->schedules.all().empty()) {
    auto schedule = browser->schedules.all().front();
    browser->schedules.remove(schedule.runLoop, schedule.mode);
  }
}
