#pragma once
// The camera access request of start-up. Launching waits for the user's answer however long
// it takes, as the main window must not appear before it: a user slower than any limit would
// otherwise get no cameras until a restart. A wait that goes on past a few seconds is said once
// in the log, so that a launch held up by an unanswered prompt tells why.
#include <dispatch/dispatch.h>

#include <functional>

namespace CameraAccessRequest {

// When the wait is said in the log.
constexpr int64_t kStillWaitingNanoseconds = 5 * int64_t(NSEC_PER_SEC);

// What asks: it hands the answer, once and on any thread, to the completion it is given.
using Request = std::function<void(std::function<void(bool granted)>)>;

// Asks and waits for the answer; `stillWaiting` is called once at `remindAt` when no answer has
// come by then (by default it says so in the log). Answers whether access was granted.
bool askAndWait(const Request& request, dispatch_time_t remindAt, const std::function<void()>& stillWaiting);
bool askAndWait(const Request& request);

}  // namespace CameraAccessRequest
