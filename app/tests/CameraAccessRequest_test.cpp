// The camera access request of start-up: launching waits for the answer however late it comes,
// and says once in the log that it waits when the answer is slow.
#include "CameraAccessRequest.h"

#include <dispatch/dispatch.h>
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>
#include <thread>

#include "CaptureOutput.h"

const char* g_CoreMachDebug_LogPrefix = "CameraAccessRequestTest";
const char* g_CoreMachDebug_LogFileName = "CameraAccessRequestTest.log";

namespace {

constexpr const char* kStillWaitingReport = "launching waits for the answer to the camera access request";

TEST(CameraAccessRequest, TheAnswerIsTheAnswerWhicheverThreadGivesIt) {
  const struct {
    const char* what;
    bool granted;
    bool fromAnotherThread;
  } cases[] = {
      {"granted at once", true, false},
      {"denied at once", false, false},
      {"granted from another thread", true, true},
      {"denied from another thread", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::thread answering;
    bool granted = !c.granted;
    int reminders = 0;
    granted = CameraAccessRequest::askAndWait(
        [&](std::function<void(bool)> completion) {
          if (c.fromAnotherThread)
            answering = std::thread([completion, granted = c.granted] { completion(granted); });
          else
            completion(c.granted);
        },
        DISPATCH_TIME_FOREVER, [&] { ++reminders; });
    if (answering.joinable()) answering.join();
    EXPECT_EQ(granted, c.granted);
    EXPECT_EQ(reminders, 0);
  }
}

// A user who answers only after the wait was said in the log: the answer still counts (a
// launch that gave up on it would leave the user without cameras until a restart), and a
// second call of the completion changes nothing.
TEST(CameraAccessRequest, ALateAnswerIsWaitedForAndCounts) {
  std::promise<void> said;
  std::function<void(bool)> kept;
  std::thread user;
  int reminders = 0;
  const bool granted = CameraAccessRequest::askAndWait(
      [&](std::function<void(bool)> completion) {
        kept = completion;
        user = std::thread([completion, saidWaiting = said.get_future()]() mutable {
          saidWaiting.wait();
          completion(true);
          completion(false);
        });
      },
      dispatch_time(DISPATCH_TIME_NOW, 0),
      [&] {
        ++reminders;
        said.set_value();
      });
  user.join();
  EXPECT_TRUE(granted);
  EXPECT_EQ(reminders, 1);
  kept = nullptr;
}

// The application's own wait says nothing of an answer that comes in time.
TEST(CameraAccessRequest, TheApplicationsWaitIsSilentAboutAnAnswerInTime) {
  std::thread user;
  bool granted = false;
  const std::string reports = moxicam::test::captureStandardError([&] {
    granted = CameraAccessRequest::askAndWait([&](std::function<void(bool)> completion) {
      user = std::thread([completion] { completion(true); });
    });
    user.join();
  });
  EXPECT_TRUE(granted);
  EXPECT_EQ(reports.find(kStillWaitingReport), std::string::npos) << "an answer in time is not remarked on";
}

}  // namespace
