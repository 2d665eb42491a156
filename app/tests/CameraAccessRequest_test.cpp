// The camera access request of start-up: the answer that comes in time is the answer, one that
// never comes ends the wait at its deadline as no access, said once in the log, and an answer
// that comes after that changes nothing.
#include "CameraAccessRequest.h"

#include <dispatch/dispatch.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "CaptureOutput.h"

const char* g_CoreMachDebug_LogPrefix = "CameraAccessRequestTest";
const char* g_CoreMachDebug_LogFileName = "CameraAccessRequestTest.log";

namespace {

using CameraAccessRequest::Answer;

constexpr const char* kNoAnswerReport = "the camera access request had no answer in time";

size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(CameraAccessRequest, AnAnswerGivenInTimeIsTheAnswer) {
  const struct {
    const char* what;
    bool granted;
    bool fromAnotherThread;
    Answer answer;
  } cases[] = {
      {"granted at once", true, false, Answer::Granted},
      {"denied at once", false, false, Answer::Denied},
      {"granted from another thread", true, true, Answer::Granted},
      {"denied from another thread", false, true, Answer::Denied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::thread answering;
    Answer answer = Answer::None;
    const std::string reports = moxicam::test::captureStandardError([&] {
      answer = CameraAccessRequest::askAndWait(
          [&](std::function<void(bool)> completion) {
            if (c.fromAnotherThread)
              answering = std::thread([completion, granted = c.granted] { completion(granted); });
            else
              completion(c.granted);
          },
          // An answer given at once counts even when the wait is already over; one from
          // another thread is waited for as long as it takes.
          c.fromAnotherThread ? DISPATCH_TIME_FOREVER : dispatch_time(DISPATCH_TIME_NOW, 0));
    });
    if (answering.joinable()) answering.join();
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(occurrences(reports, kNoAnswerReport), 0u) << reports;
  }
}

// A request that has not answered by the deadline: the wait ends, as no access, and says so;
// the completion, kept by the request, may still be called later and is then ignored.
TEST(CameraAccessRequest, ARequestThatNeverAnswersEndsTheWaitAtItsDeadline) {
  std::function<void(bool)> kept;
  Answer answer = Answer::Granted;
  const std::string reports = moxicam::test::captureStandardError([&] {
    answer = CameraAccessRequest::askAndWait(
        [&](std::function<void(bool)> completion) { kept = std::move(completion); },
        dispatch_time(DISPATCH_TIME_NOW, 0));
  });
  EXPECT_EQ(answer, Answer::None);
  EXPECT_EQ(occurrences(reports, kNoAnswerReport), 1u) << reports;
  ASSERT_TRUE(kept);

  // The late answer, from another thread as a prompt gives it, after the waiter has gone.
  std::thread late([&] { kept(true); });
  late.join();
  kept = nullptr;
}

}  // namespace
