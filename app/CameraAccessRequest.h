#pragma once
// The camera access request of start-up, waited for only so long: launching waits for the
// answer, and a request whose answer never comes must not hold it up for good. Without an
// answer in time the application goes on as without access; an answer that comes later changes
// nothing.
#include <dispatch/dispatch.h>

#include <functional>

namespace CameraAccessRequest {

enum class Answer { Granted, Denied, None };

// How long launching waits for the user's answer.
constexpr int64_t kAnswerWaitNanoseconds = 5 * int64_t(NSEC_PER_SEC);

// What asks: it hands the answer, once and on any thread, to the completion it is given.
using Request = std::function<void(std::function<void(bool granted)>)>;

// Asks and waits until the deadline for the answer; says so in the log when none came.
Answer askAndWait(const Request& request, dispatch_time_t deadline);

}  // namespace CameraAccessRequest
