/*
 * Turns an asynchronous access request into a blocking call. The completion handed to the request
 * records the first answer in a shared object and signals a semaphore. The caller waits on that
 * semaphore, first until the reminder time and then without limit.
 */
#include "CameraAccessRequest.h"

#include <Foundation/NSObjCRuntime.h>
#include <Foundation/NSString.h>

#include <atomic>
#include <memory>

namespace CameraAccessRequest {

namespace {

// Shared by the waiter and the completion, which a request may keep and call more than once:
// the first answer counts.
class PendingAnswer {
 public:
  PendingAnswer() : mAnswered(dispatch_semaphore_create(0)) {}
  ~PendingAnswer() { dispatch_release(mAnswered); }
  PendingAnswer(const PendingAnswer&) = delete;
  PendingAnswer& operator=(const PendingAnswer&) = delete;

  // Only the compare-exchange from the open state can succeed. So a later call, such as true then
  // false, leaves the first answer in place and signals just once.
  void answer(bool granted) {
    int open = kOpen;
    if (mState.compare_exchange_strong(open, granted ? 1 : 0)) dispatch_semaphore_signal(mAnswered);
  }
  bool waitUntil(dispatch_time_t deadline) { return dispatch_semaphore_wait(mAnswered, deadline) == 0; }
  bool granted() const { return mState.load() == 1; }

 private:
  static constexpr int kOpen = -1;
  dispatch_semaphore_t mAnswered;
  std::atomic<int> mState{kOpen};
};

}  // namespace

bool askAndWait(const Request& request, dispatch_time_t remindAt, const std::function<void()>& stillWaiting) {
  // The completion shares this object, so a request that calls it after this function returns
  // still finds it alive.
  auto pending = std::make_shared<PendingAnswer>();
  if (!request) return false;
  request([pending](bool granted) { pending->answer(granted); });
  if (!pending->waitUntil(remindAt)) {
    if (stillWaiting) stillWaiting();
    pending->waitUntil(DISPATCH_TIME_FOREVER);
  }
  return pending->granted();
}

bool askAndWait(const Request& request) {
  return askAndWait(request, dispatch_time(DISPATCH_TIME_NOW, kStillWaitingNanoseconds), [] {
    NSLog(NSSTR("Moxicam: launching waits for the answer to the camera access request\n"));
  });
}

}  // namespace CameraAccessRequest
