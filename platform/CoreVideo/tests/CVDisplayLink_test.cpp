/*
 * Tests of display links. The fixture gives each test a fresh link on the main display, and each
 * test sets a callback and starts the link. The tests check ticks on the link's own thread, a stop
 * from another thread and from inside the callback, manual ticks driven by the test, and argument
 * errors. Ticks records each callback's timestamps under a mutex so that the test thread can read
 * them once the link has stopped.
 */
#include <CoreVideo/CVDisplayLink.h>
#include <CoreVideo/backend/CoreVideoHooks.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "PollUntil.h"

namespace {

using moxicam::test::pollUntil;

struct Ticks {
  std::mutex mutex;
  std::vector<CVTimeStamp> now, output;
  // Atomic, because pollUntil reads it without taking the mutex.
  std::atomic<int> count{0};

  // The context must be a Ticks that outlives the link's ticking, which a returned stop ensures.
  static CVReturn record(CVDisplayLinkRef, const CVTimeStamp* inNow, const CVTimeStamp* inOutput,
                         CVOptionFlags, CVOptionFlags*, void* context) {
    auto* ticks = static_cast<Ticks*>(context);
    std::lock_guard<std::mutex> lock(ticks->mutex);
    ticks->now.push_back(*inNow);
    ticks->output.push_back(*inOutput);
    ++ticks->count;
    return kCVReturnSuccess;
  }
};

// Made and released per test; manual ticks are switched back off at the end.
class CVDisplayLinkTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CVDisplayLinkCreateWithActiveCGDisplays(&mLink), kCVReturnSuccess); }
  void TearDown() override {
    CVDisplayLinkRelease(mLink);
    // Switched off after the release so that links in later tests run their own thread again.
    _CVDisplayLinkSetManualTicks(false);
  }
  CVDisplayLinkRef mLink = nullptr;
};

TEST_F(CVDisplayLinkTest, TicksOnItsOwnThreadUntilStopped) {
  Ticks ticks;
  // A start without a callback fails and leaves the link stopped.
  EXPECT_EQ(CVDisplayLinkStart(mLink), kCVReturnDisplayLinkCallbacksNotSet);
  ASSERT_EQ(CVDisplayLinkSetOutputCallback(mLink, &Ticks::record, &ticks), kCVReturnSuccess);
  ASSERT_EQ(CVDisplayLinkStart(mLink), kCVReturnSuccess);
  EXPECT_TRUE(CVDisplayLinkIsRunning(mLink));
  ASSERT_TRUE(pollUntil([&] { return ticks.count >= 3; }));
  EXPECT_EQ(CVDisplayLinkStop(mLink), kCVReturnSuccess);
  EXPECT_FALSE(CVDisplayLinkIsRunning(mLink));
  // No callback runs once the stop has returned; the lock only orders this read after the last
  // record.
  std::lock_guard<std::mutex> lock(ticks.mutex);
  const int64_t period = CVDisplayLinkGetNominalOutputVideoRefreshPeriod(mLink).timeValue;
  EXPECT_GT(period, 0);
  for (size_t i = 0; i < ticks.now.size(); ++i) {
    // Each tick's output time is exactly one nominal period after its now time.
    EXPECT_EQ(ticks.output[i].hostTime, ticks.now[i].hostTime + uint64_t(period)) << "the next refresh";
    EXPECT_TRUE(ticks.now[i].flags & kCVTimeStampHostTimeValid);
    if (i > 0) {
      // Host times rise strictly from one tick to the next.
      EXPECT_GT(ticks.now[i].hostTime, ticks.now[i - 1].hostTime);
    }
  }
}

// What the callback uses may go once a stop has returned: the stop waits for a callback that
// is running.
TEST_F(CVDisplayLinkTest, StopWaitsForTheCallbackUnderWay) {
  struct Blocking {
    std::atomic<bool> entered{false}, release{false}, stopReturned{false}, stopReturnedInside{false};
  } state;
  CVDisplayLinkSetOutputCallback(
      mLink,
      [](CVDisplayLinkRef, const CVTimeStamp*, const CVTimeStamp*, CVOptionFlags, CVOptionFlags*,
         void* context) -> CVReturn {
        auto* s = static_cast<Blocking*>(context);
        // Only the first call blocks; any later call returns at once.
        if (s->entered.exchange(true)) return kCVReturnSuccess;
        while (!s->release) std::this_thread::yield();
        // Records whether the stop had already returned while this callback was still running,
        // which must never be true.
        s->stopReturnedInside = s->stopReturned.load();
        return kCVReturnSuccess;
      },
      &state);
  ASSERT_EQ(CVDisplayLinkStart(mLink), kCVReturnSuccess);
  ASSERT_TRUE(pollUntil([&] { return state.entered.load(); }));
  // The stop blocks until the callback returns, so it runs on its own thread while this thread
  // releases the callback.
  std::thread stopper([&] {
    CVDisplayLinkStop(mLink);
    state.stopReturned = true;
  });
  // The stop has begun (the link reads as stopped) but the callback is still inside.
  ASSERT_TRUE(pollUntil([&] { return !CVDisplayLinkIsRunning(mLink); }));
  EXPECT_FALSE(state.stopReturned);
  state.release = true;
  stopper.join();
  EXPECT_FALSE(state.stopReturnedInside);
}

TEST_F(CVDisplayLinkTest, StopsFromInsideItsOwnCallback) {
  std::atomic<int> calls{0};
  CVDisplayLinkSetOutputCallback(
      mLink,
      [](CVDisplayLinkRef link, const CVTimeStamp*, const CVTimeStamp*, CVOptionFlags, CVOptionFlags*,
         void* context) -> CVReturn {
        ++*static_cast<std::atomic<int>*>(context);
        // A stop from inside the callback returns without waiting for that callback, and no tick
        // follows it.
        return CVDisplayLinkStop(link);
      },
      &calls);
  ASSERT_EQ(CVDisplayLinkStart(mLink), kCVReturnSuccess);
  ASSERT_TRUE(pollUntil([&] { return !CVDisplayLinkIsRunning(mLink); }));
  EXPECT_EQ(calls, 1);
}

TEST_F(CVDisplayLinkTest, ManualTicksCallBackOnTheCallingThreadOnly) {
  // Must be on before Start, since only links started afterwards run without a thread.
  _CVDisplayLinkSetManualTicks(true);
  Ticks ticks;
  CVDisplayLinkSetOutputCallback(mLink, &Ticks::record, &ticks);
  EXPECT_EQ(_CVDisplayLinkTick(mLink, 1000), kCVReturnDisplayLinkNotRunning);
  ASSERT_EQ(CVDisplayLinkStart(mLink), kCVReturnSuccess);
  // The given host time becomes inNow, and the callback runs on this thread, so the count is final
  // when each tick returns.
  ASSERT_EQ(_CVDisplayLinkTick(mLink, 5000), kCVReturnSuccess);
  ASSERT_EQ(_CVDisplayLinkTick(mLink, 9000), kCVReturnSuccess);
  CVDisplayLinkStop(mLink);
  EXPECT_EQ(_CVDisplayLinkTick(mLink, 12000), kCVReturnDisplayLinkNotRunning);
  ASSERT_EQ(ticks.count, 2);
  EXPECT_EQ(ticks.now[0].hostTime, 5000u);
  EXPECT_EQ(ticks.now[1].hostTime, 9000u);
}

TEST_F(CVDisplayLinkTest, DisplaysAndArguments) {
  CVDisplayLinkRef other = nullptr;
  // An ID that is no active display is refused and leaves the out pointer null.
  EXPECT_EQ(CVDisplayLinkCreateWithCGDisplay(0xDEADBEEF, &other), kCVReturnInvalidDisplay);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(CVDisplayLinkSetCurrentCGDisplay(mLink, 0xDEADBEEF), kCVReturnInvalidDisplay);
  // A null context is refused.
  EXPECT_EQ(CVDisplayLinkSetCurrentCGDisplayFromOpenGLContext(mLink, nullptr, nullptr),
            kCVReturnInvalidArgument);
  EXPECT_EQ(CVDisplayLinkCreateWithActiveCGDisplays(nullptr), kCVReturnInvalidArgument);
  EXPECT_EQ(CVDisplayLinkStart(nullptr), kCVReturnInvalidArgument);
  EXPECT_FALSE(CVDisplayLinkIsRunning(nullptr));
  EXPECT_EQ(CFGetTypeID(mLink), CVDisplayLinkGetTypeID());
}

}  // namespace
