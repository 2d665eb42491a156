// Network services: registration and resolution over dns_sd.
#include <CFNetwork/CFNetServices.h>
#include <CoreFoundation/CFDate.h>
#include <CoreFoundation/CFString.h>
#include <arpa/inet.h>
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

namespace {

// Writes only when the caller passed somewhere to put the error, so a null error pointer is
// allowed.
void setError(CFStreamError* error, CFIndex domain, SInt32 code) {
  if (error) *error = CFStreamError{domain, code};
}

}  // namespace

struct __CFNetService : NSObject {
  static CFTypeID typeID() {
    // Registered once, on first use, by a function-local static.
    static const CFTypeID id = _CFRuntimeRegisterClass("CFNetService");
    return id;
  }
  unsigned long cfTypeID() const override { return typeID(); }

  CFStringRef domain = nullptr;
  CFStringRef type = nullptr;
  CFStringRef name = nullptr;
  // -1 means no port. Registration rejects any port outside 0 to 65535.
  SInt32 port = -1;
  CFDataRef txt = nullptr;

  // Held while a callback runs and while the operation changes, so that cancelling from
  // another thread waits for a callback in progress.
  std::recursive_mutex gate;
  CFNetServiceClientCallBack client = nullptr;
  CFNetServiceClientContext clientContext{};
  // The run loops and modes that the operation and the resolve timer are placed on.
  CFNetworkPlatform::Schedules schedules;
  // Set while a registration or an asynchronous resolve runs, and its presence makes another
  // register or resolve fail as in progress.
  std::unique_ptr<ServiceOperation> operation;
  // The TXT record is sent to the daemon only while this is true.
  bool registered = false;
  CFRunLoopTimerRef timeout = nullptr;
  int syncWake = -1;  // raised by cancel while a synchronous resolve waits
  // Set only by the first successful resolve reply.
  bool resolved = false;
  // Only an asynchronous resolve ends after its first reply; a registration keeps running.
  bool resolvingOnRunLoops = false;

  // Retains the new data before releasing the old, so passing the data already held does not free
  // it.
  void setTXT(CFDataRef data) {
    if (data) CFRetain(data);
    if (txt) CFRelease(txt);
    txt = data;
  }

  // Invalidating removes the timer from every run loop it was added to; then the reference made at
  // creation is released.
  void stopTimeout() {
    if (!timeout) return;
    CFRunLoopTimerInvalidate(timeout);
    CFRelease(timeout);
    timeout = nullptr;
  }

  // Ends whatever runs, without telling the client. Callers that must report do it after this.
  void stop() {
    stopTimeout();
    operation.reset();
    registered = false;
    resolvingOnRunLoops = false;
  }

  // A domain and code of 0, 0 report success. Callers hold the gate, which is recursive, so the
  // client may call back into the service.
  void tellClient(CFIndex domain, SInt32 code) {
    if (!client) return;
    CFStreamError error{domain, code};
    client(this, &error, clientContext.info);
  }

  // Runs on a run loop when the operation's descriptor is readable. A callback for a descriptor
  // the current operation no longer watches, after a cancel or a restart, is ignored. Processing
  // the result runs the reply callbacks on this thread, and they may stop the service.
  static void readable(CFFileDescriptorRef file, CFOptionFlags, void* info) {
    auto* service = static_cast<__CFNetService*>(info);
    std::lock_guard<std::recursive_mutex> guard(service->gate);
    if (!service->operation || !service->operation->watches(file)) return;
    DNSServiceErrorType status = DNSServiceProcessResult(service->operation->ref());
    if (status != kDNSServiceErr_NoError) {
      service->stop();
      service->tellClient(kCFStreamErrorDomainNetServices, kCFNetServicesErrorUnknown);
      return;
    }
    if (service->resolvingOnRunLoops && service->resolved) {
      service->stop();
      service->tellClient(0, 0);
      return;
    }
    // The reply may have ended the operation, so it is checked again before being rearmed.
    if (service->operation && service->operation->watches(file)) service->operation->rearm();
  }

  // Failed replies and any reply after the first are ignored. The port arrives in network byte
  // order, and the TXT bytes are copied; a length of zero gives empty data.
  static void resolveReply(DNSServiceRef, DNSServiceFlags, uint32_t, DNSServiceErrorType errorCode,
                           const char*, const char*, uint16_t resolvedPort, uint16_t txtLen,
                           const unsigned char* txtRecord, void* context) {
    auto* service = static_cast<__CFNetService*>(context);
    if (errorCode != kDNSServiceErr_NoError || service->resolved) return;
    service->port = ntohs(resolvedPort);
    CFDataRef data = CFDataCreate(nullptr, txtRecord, txtLen);
    service->setTXT(data);
    CFRelease(data);
    service->resolved = true;
  }

  // Any registration error is reported as a collision. On success the registered name replaces the
  // requested one; if it cannot be converted, the old name stays.
  static void registerReply(DNSServiceRef, DNSServiceFlags, DNSServiceErrorType errorCode,
                            const char* registeredName, const char*, const char*, void* context) {
    auto* service = static_cast<__CFNetService*>(context);
    if (errorCode != kDNSServiceErr_NoError) {
      service->stop();
      service->tellClient(kCFStreamErrorDomainNetServices, kCFNetServicesErrorCollision);
      return;
    }
    // A name in use was changed: the service now goes by the registered one.
    CFStringRef actual = CFStringCreateWithCString(nullptr, registeredName, kCFStringEncodingUTF8);
    if (actual) {
      CFRelease(service->name);
      service->name = actual;
    }
  }

  // Starts an asynchronous operation on the scheduled run loops.
  void startOnRunLoops(DNSServiceRef ref) {
    operation = ServiceOperation::startOnRunLoops(ref, readable, this, schedules);
  }

 protected:
  // Stops first, so no callback or timer reaches a half-destroyed service. Then it releases the
  // client's info and the strings and data it owns.
  ~__CFNetService() override {
    stop();
    if (clientContext.release && clientContext.info) clientContext.release(clientContext.info);
    for (CFTypeRef value : {CFTypeRef(domain), CFTypeRef(type), CFTypeRef(name), CFTypeRef(txt)})
      if (value) CFRelease(value);
  }
};

CFTypeID CFNetServiceGetTypeID(void) { return __CFNetService::typeID(); }

// The allocator is ignored and the strings are copied. The port is not checked here but at
// registration. Returns null if any of the three strings is missing.
CFNetServiceRef CFNetServiceCreate(CFAllocatorRef, CFStringRef domain, CFStringRef serviceType,
                                   CFStringRef name, SInt32 port) {
  if (!domain || !serviceType || !name) return nullptr;
  auto* service = new __CFNetService();
  service->domain = CFStringCreateCopy(nullptr, domain);
  service->type = CFStringCreateCopy(nullptr, serviceType);
  service->name = CFStringCreateCopy(nullptr, name);
  service->port = port;
  return service;
}

// Only the identity, port and TXT data are copied; the client, schedules and any running operation
// are not.
CFNetServiceRef CFNetServiceCreateCopy(CFAllocatorRef alloc, CFNetServiceRef service) {
  if (!service || CFGetTypeID(service) != CFNetServiceGetTypeID()) return nullptr;
  std::lock_guard<std::recursive_mutex> guard(service->gate);
  CFNetServiceRef copy =
      CFNetServiceCreate(alloc, service->domain, service->type, service->name, service->port);
  if (copy) copy->setTXT(service->txt);
  return copy;
}

// The getters return the held objects without retaining them and without taking the gate.
CFStringRef CFNetServiceGetDomain(CFNetServiceRef theService) {
  return theService ? theService->domain : nullptr;
}
CFStringRef CFNetServiceGetType(CFNetServiceRef theService) {
  return theService ? theService->type : nullptr;
}
CFStringRef CFNetServiceGetName(CFNetServiceRef theService) {
  return theService ? theService->name : nullptr;
}
SInt32 CFNetServiceGetPortNumber(CFNetServiceRef theService) { return theService ? theService->port : -1; }
CFDataRef CFNetServiceGetTXTData(CFNetServiceRef theService) {
  return theService ? theService->txt : nullptr;
}

// dns_sd takes a 16-bit TXT length, so longer data is refused. While registered, the primary TXT
// record (null record reference) is updated first, and if the daemon refuses, the old data stays.
Boolean CFNetServiceSetTXTData(CFNetServiceRef theService, CFDataRef txtRecord) {
  if (!theService || !txtRecord || CFGetTypeID(txtRecord) != CFDataGetTypeID()) return false;
  std::lock_guard<std::recursive_mutex> guard(theService->gate);
  if (CFDataGetLength(txtRecord) > 0xFFFF) return false;
  if (theService->registered && theService->operation &&
      DNSServiceUpdateRecord(theService->operation->ref(), nullptr, 0, uint16_t(CFDataGetLength(txtRecord)),
                             CFDataGetBytePtr(txtRecord), 0) != kDNSServiceErr_NoError)
    return false;
  theService->setTXT(txtRecord);
  return true;
}

// A null callback clears the client and its context. The old info is released before the new one
// is retained, and the context is copied by value.
Boolean CFNetServiceSetClient(CFNetServiceRef theService, CFNetServiceClientCallBack clientCB,
                              CFNetServiceClientContext* clientContext) {
  if (!theService || (clientCB && !clientContext)) return false;
  std::lock_guard<std::recursive_mutex> guard(theService->gate);
  if (theService->clientContext.release && theService->clientContext.info)
    theService->clientContext.release(theService->clientContext.info);
  theService->client = clientCB;
  theService->clientContext = clientCB ? *clientContext : CFNetServiceClientContext{};
  if (clientCB && clientContext->retain && clientContext->info) clientContext->retain(clientContext->info);
  return true;
}

void CFNetServiceScheduleWithRunLoop(CFNetServiceRef theService, CFRunLoopRef runLoop,
                                     CFStringRef runLoopMode) {
  if (!theService) return;
  std::lock_guard<std::recursive_mutex> guard(theService->gate);
  // Only when the schedule is added is the resolve timer, if any, added to that run loop too.
  if (!CFNetworkPlatform::addSchedule(theService->schedules, theService->operation.get(), runLoop,
                                      runLoopMode))
    return;
  if (theService->timeout) CFRunLoopAddTimer(runLoop, theService->timeout, runLoopMode);
}

void CFNetServiceUnscheduleFromRunLoop(CFNetServiceRef theService, CFRunLoopRef runLoop,
                                       CFStringRef runLoopMode) {
  if (!theService) return;
  std::lock_guard<std::recursive_mutex> guard(theService->gate);
  if (theService->timeout) CFRunLoopRemoveTimer(runLoop, theService->timeout, runLoopMode);
  CFNetworkPlatform::removeSchedule(theService->schedules, theService->operation.get(), runLoop, runLoopMode);
}

Boolean CFNetServiceRegisterWithOptions(CFNetServiceRef theService, CFOptionFlags options,
                                        CFStreamError* error) {
  // The error starts as 0, 0, so success leaves no error behind.
  setError(error, 0, 0);
  if (!theService) {
    setError(error, kCFStreamErrorDomainNetServices, kCFNetServicesErrorBadArgument);
    return false;
  }
  std::lock_guard<std::recursive_mutex> guard(theService->gate);
  // A running operation or a synchronous resolve still waiting makes this call fail as in
  // progress.
  if (theService->operation || theService->syncWake >= 0) {
    setError(error, kCFStreamErrorDomainNetServices, kCFNetServicesErrorInProgress);
    return false;
  }
  // Only the type is required, and the port must fit 16 bits.
  std::string name = utf8(theService->name), type = utf8(theService->type), domain = utf8(theService->domain);
  if (type.empty() || theService->port < 0 || theService->port > 0xFFFF) {
    setError(error, kCFStreamErrorDomainNetServices, kCFNetServicesErrorBadArgument);
    return false;
  }
  CFDataRef txt = theService->txt;
  DNSServiceRef ref = nullptr;
  DNSServiceFlags flags =
      (options & kCFNetServiceFlagNoAutoRename) ? DNSServiceFlags(kDNSServiceFlagsNoAutoRename) : 0;
  DNSServiceErrorType status =
      DNSServiceRegister(&ref, flags, 0, name.c_str(), type.c_str(), domain.c_str(), nullptr,
                         htons(uint16_t(theService->port)), txt ? uint16_t(CFDataGetLength(txt)) : 0,
                         txt ? CFDataGetBytePtr(txt) : nullptr, __CFNetService::registerReply, theService);
  if (status != kDNSServiceErr_NoError) {
    setError(
        error, kCFStreamErrorDomainNetServices,
        status == kDNSServiceErr_NameConflict ? kCFNetServicesErrorCollision : kCFNetServicesErrorUnknown);
    return false;
  }
  theService->registered = true;
  // With a client, replies are handled on the scheduled run loops.
  if (theService->client) {
    theService->startOnRunLoops(ref);
  } else {
    // The registration reply is ready at once: take the registered name now.
    DNSServiceProcessResult(ref);
    CFFileDescriptorContext none{};
    // The operation built without a callback holds the reference, so the registration counts as in
    // progress and SetTXTData can reach it.
    theService->operation = std::make_unique<ServiceOperation>(ref, nullptr, none);
  }
  return true;
}

Boolean CFNetServiceResolveWithTimeout(CFNetServiceRef theService, CFTimeInterval timeout,
                                       CFStreamError* error) {
  setError(error, 0, 0);
  if (!theService) {
    setError(error, kCFStreamErrorDomainNetServices, kCFNetServicesErrorBadArgument);
    return false;
  }
  std::unique_lock<std::recursive_mutex> guard(theService->gate);
  if (theService->operation || theService->syncWake >= 0) {
    setError(error, kCFStreamErrorDomainNetServices, kCFNetServicesErrorInProgress);
    return false;
  }
  std::string name = utf8(theService->name), type = utf8(theService->type), domain = utf8(theService->domain);
  DNSServiceRef ref = nullptr;
  // Cleared before the resolve starts, so a result from an earlier resolve is not taken as this
  // one's.
  theService->resolved = false;
  if (DNSServiceResolve(&ref, 0, 0, name.c_str(), type.c_str(), domain.c_str(), __CFNetService::resolveReply,
                        theService) != kDNSServiceErr_NoError) {
    setError(error, kCFStreamErrorDomainNetServices, kCFNetServicesErrorBadArgument);
    return false;
  }

  if (theService->client) {
    // Asynchronous: the reply tells the client, and so does the end of the time allowed.
    theService->startOnRunLoops(ref);
    theService->resolvingOnRunLoops = true;
    CFNetServiceRef service = theService;
    // Without a positive timeout no timer is made. A timer is added to every schedule present now;
    // ScheduleWithRunLoop adds it to later ones.
    if (timeout > 0) {
      service->timeout = CFRunLoopTimerCreateWithHandler(
          nullptr, CFAbsoluteTimeGetCurrent() + timeout, 0, 0, 0, [service](CFRunLoopTimerRef) {
            std::lock_guard<std::recursive_mutex> timerGuard(service->gate);
            // The reply may already have ended the operation, and then the timer does nothing.
            if (!service->operation) return;
            service->stop();
            service->tellClient(kCFStreamErrorDomainNetServices, kCFNetServicesErrorTimeout);
          });
      for (const auto& schedule : service->schedules.all())
        CFRunLoopAddTimer(schedule.runLoop, service->timeout, schedule.mode);
    }
    return true;
  }

  // Synchronous: wait here, outside the gate, so that another thread can cancel.
  theService->syncWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  int wake = theService->syncWake;
  guard.unlock();
  ServiceOperation::WaitResult result =
      ServiceOperation::wait(ref, wake, timeout, [theService] { return theService->resolved; });
  guard.lock();
  // No operation owns this reference, so it is deallocated here, under the gate again.
  DNSServiceRefDeallocate(ref);
  close(wake);
  theService->syncWake = -1;
  switch (result) {
    case ServiceOperation::WaitResult::Done:
      return true;
    case ServiceOperation::WaitResult::TimedOut:
      setError(error, kCFStreamErrorDomainNetServices, kCFNetServicesErrorTimeout);
      return false;
    case ServiceOperation::WaitResult::Cancelled:
      setError(error, kCFStreamErrorDomainNetServices, kCFNetServicesErrorCancel);
      return false;
    // A failed wait falls through to the unknown error below.
    case ServiceOperation::WaitResult::Failed:
      break;
  }
  setError(error, kCFStreamErrorDomainNetServices, kCFNetServicesErrorUnknown);
  return false;
}

void CFNetServiceCancel(CFNetServiceRef theService) {
  if (!theService) return;
  std::lock_guard<std::recursive_mutex> guard(theService->gate);
  // Wakes a synchronous resolve, which then reports cancellation. If the write fails, nothing else
  // is stopped.
  if (theService->syncWake >= 0) {
    uint64_t one = 1;
    if (write(theService->syncWake, &one, sizeof one) < 0) return;
  }
  // Ends any registration, asynchronous resolve and timer without telling the client.
  theService->stop();
}
