#include "CameraAccessRequest.h"

#include <Foundation/NSObjCRuntime.h>
#include <Foundation/NSString.h>

#include <atomic>
#include <memory>

namespace CameraAccessRequest {

namespace {

// Shared by the waiter and the completion, which may come after the waiter has gone: the first
// of the answer and the end of the wait settles it.
class PendingAnswer {
 public:
  PendingAnswer() : mAnswered(dispatch_semaphore_create(0)) {}
  ~PendingAnswer() { dispatch_release(mAnswered); }
  PendingAnswer(const PendingAnswer&) = delete;
  PendingAnswer& operator=(const PendingAnswer&) = delete;

  bool settle(Answer answer) {
    int open = kOpen;
    if (!mState.compare_exchange_strong(open, int(answer))) return false;
    dispatch_semaphore_signal(mAnswered);
    return true;
  }
  bool waitUntil(dispatch_time_t deadline) { return dispatch_semaphore_wait(mAnswered, deadline) == 0; }
  Answer answer() const { return Answer(mState.load()); }

 private:
  static constexpr int kOpen = -1;
  dispatch_semaphore_t mAnswered;
  std::atomic<int> mState{kOpen};
};

}  // namespace

Answer askAndWait(const Request& request, dispatch_time_t deadline) {
  auto pending = std::make_shared<PendingAnswer>();
  if (request)
    request([pending](bool granted) { pending->settle(granted ? Answer::Granted : Answer::Denied); });
  if (!pending->waitUntil(deadline) && pending->settle(Answer::None))
    NSLog(
        NSSTR("Moxicam: the camera access request had no answer in time; going on without camera access\n"));
  return pending->answer();
}

}  // namespace CameraAccessRequest
