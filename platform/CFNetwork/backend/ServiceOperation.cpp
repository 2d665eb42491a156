/*
 * Keeps a list of retained run-loop/mode pairs and drives one dns_sd reference either from run
 * loops or from a blocked thread. addSchedule and removeSchedule keep the recorded pairs and a
 * running operation's run-loop source in step. A ServiceOperation wraps the reference's socket in
 * a CFFileDescriptor whose source is added to each recorded pair. The read callback fires once per
 * enable, so the callout must call rearm after processing. wait polls the socket together with a
 * wake descriptor for callers that have no run loop.
 */
#include "backend/ServiceOperation.h"

#include <objc/NSObject.h>
#include <poll.h>

#include <cerrno>
#include <chrono>

namespace CFNetworkPlatform {

// Releases the retains that add took on each run loop and mode.
Schedules::~Schedules() {
  for (auto& schedule : mAll) {
    CFRelease(schedule.runLoop);
    CFRelease(schedule.mode);
  }
}

bool Schedules::add(CFRunLoopRef runLoop, CFStringRef mode) {
  if (!runLoop || !mode) return false;
  for (auto& schedule : mAll)
    if (schedule.runLoop == runLoop && CFEqual(schedule.mode, mode)) return false;
  mAll.push_back({CFRunLoopRef(CFRetain(runLoop)), CFStringRef(CFRetain(mode))});
  return true;
}

bool Schedules::remove(CFRunLoopRef runLoop, CFStringRef mode) {
  for (auto it = mAll.begin(); it != mAll.end(); ++it) {
    if (it->runLoop != runLoop || !CFEqual(it->mode, mode)) continue;
    CFRelease(it->runLoop);
    CFRelease(it->mode);
    mAll.erase(it);
    return true;
  }
  return false;
}

bool addSchedule(Schedules& schedules, ServiceOperation* running, CFRunLoopRef runLoop, CFStringRef mode) {
  if (!schedules.add(runLoop, mode)) return false;
  // The new pair is the last element, so only that pair is added to the running operation.
  if (running) running->schedule(schedules.all().back());
  return true;
}

void removeSchedule(Schedules& schedules, ServiceOperation* running, CFRunLoopRef runLoop, CFStringRef mode) {
  // The source is removed using the caller's pair, before the stored pair and its retains are
  // dropped.
  if (running) running->unschedule({runLoop, mode});
  schedules.remove(runLoop, mode);
}

ServiceOperation::ServiceOperation(DNSServiceRef ref, CFFileDescriptorCallBack callout,
                                   const CFFileDescriptorContext& context)
    : mRef(ref) {
  // closeOnInvalidate is false because the socket belongs to the DNSServiceRef, which closes it at
  // deallocation. If the descriptor cannot be made, no source exists and scheduling does nothing.
  mFile = CFFileDescriptorCreate(nullptr, DNSServiceRefSockFD(ref), false, callout, &context);
  if (!mFile) return;
  mSource = CFFileDescriptorCreateRunLoopSource(nullptr, mFile, 0);
  CFFileDescriptorEnableCallBacks(mFile, kCFFileDescriptorReadCallBack);
}

ServiceOperation::~ServiceOperation() {
  if (mFile) {
    // The watch is invalidated before the reference is deallocated, so the run loop never polls a
    // closed socket.
    CFFileDescriptorInvalidate(mFile);
    CFRelease(mFile);
  }
  if (mSource) {
    CFRunLoopSourceInvalidate(mSource);
    CFRelease(mSource);
  }
  DNSServiceRefDeallocate(mRef);
}

std::unique_ptr<ServiceOperation> ServiceOperation::startOnRunLoops(DNSServiceRef ref,
                                                                    CFFileDescriptorCallBack callout,
                                                                    NSObject* owner,
                                                                    const Schedules& schedules) {
  // The retain and release callbacks keep the owner alive for as long as the descriptor holds the
  // context, so a callout in flight never sees a freed owner.
  CFFileDescriptorContext context{0, owner,
                                  [](void* info) -> void* {
                                    static_cast<NSObject*>(info)->retain();
                                    return info;
                                  },
                                  [](void* info) { static_cast<NSObject*>(info)->release(); }, nullptr};
  auto operation = std::make_unique<ServiceOperation>(ref, callout, context);
  // The source is added to every recorded pair, so the search starts on all of them at once.
  for (const auto& schedule : schedules.all()) operation->schedule(schedule);
  return operation;
}

void ServiceOperation::schedule(const RunLoopSchedule& schedule) {
  if (mSource) CFRunLoopAddSource(schedule.runLoop, mSource, schedule.mode);
}

void ServiceOperation::unschedule(const RunLoopSchedule& schedule) {
  if (mSource) CFRunLoopRemoveSource(schedule.runLoop, mSource, schedule.mode);
}

void ServiceOperation::rearm() {
  if (mFile) CFFileDescriptorEnableCallBacks(mFile, kCFFileDescriptorReadCallBack);
}

ServiceOperation::WaitResult ServiceOperation::wait(DNSServiceRef ref, int wakeDescriptor, double timeout,
                                                    const std::function<bool()>& done) {
  using namespace std::chrono;
  // With a timeout of 0 or less this deadline is never read.
  const auto end = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(timeout));
  while (!done()) {
    int waitMs = -1;
    if (timeout > 0) {
      auto left = duration_cast<milliseconds>(end - steady_clock::now()).count();
      if (left <= 0) return WaitResult::TimedOut;
      // Truncation to milliseconds can end the wait early, so one millisecond is added. For
      // example, 2.7 ms left becomes 2, and poll waits 3 ms. With under 1 ms left the result is
      // TimedOut.
      waitMs = int(left) + 1;
    }
    pollfd ready[2] = {{DNSServiceRefSockFD(ref), POLLIN, 0}, {wakeDescriptor, POLLIN, 0}};
    int count = poll(ready, 2, waitMs);
    if (count < 0) {
      if (errno == EINTR) continue;
      return WaitResult::Failed;
    }
    // The wake is checked before the socket, so a cancel wins even when replies are also waiting.
    if (ready[1].revents) return WaitResult::Cancelled;
    // Each readable wake processes one reply batch, and then done and the deadline are checked
    // again.
    if (ready[0].revents && DNSServiceProcessResult(ref) != kDNSServiceErr_NoError) return WaitResult::Failed;
  }
  return WaitResult::Done;
}

}  // namespace CFNetworkPlatform
