/*
 * Checks timebase behaviour against the host clock. A new timebase reads zero at rate zero and
 * holds a set time. At rate one it moves forward no faster than the clock. Stopping it keeps the
 * time it reached, and bad arguments get the timebase error codes. Each test releases its timebase
 * with CFRelease.
 */
#include <CoreMedia/CMSync.h>
#include <gtest/gtest.h>

#include <limits>

namespace {

// A +1 timebase on the host clock.
CMTimebaseRef hostTimebase() {
  // EXPECT rather than ASSERT, since gtest's fatal assertions need a void function; callers then
  // ASSERT that the result is not null.
  CMTimebaseRef timebase = nullptr;
  EXPECT_EQ(CMTimebaseCreateWithSourceClock(nullptr, CMClockGetHostTimeClock(), &timebase), 0);
  return timebase;
}

TEST(CMTimebase, StandsStillAtRateZeroWhereItWasSet) {
  CMTimebaseRef timebase = hostTimebase();
  ASSERT_NE(timebase, nullptr);
  EXPECT_EQ(CFGetTypeID(timebase), CMTimebaseGetTypeID());
  EXPECT_EQ(CMTimebaseGetRate(timebase), 0.0);
  EXPECT_EQ(CMTimeCompare(CMTimebaseGetTime(timebase), kCMTimeZero), 0);
  ASSERT_EQ(CMTimebaseSetTime(timebase, CMTimeMake(5, 1)), 0);
  EXPECT_EQ(CMTimeCompare(CMTimebaseGetTime(timebase), CMTimeMake(5, 1)), 0);
  // A second read shows that the time does not move at rate zero.
  EXPECT_EQ(CMTimeCompare(CMTimebaseGetTime(timebase), CMTimeMake(5, 1)), 0);
  CFRelease(timebase);
}

TEST(CMTimebase, RunsWithItsClockFromWhereItWasSet) {
  CMTimebaseRef timebase = hostTimebase();
  ASSERT_NE(timebase, nullptr);
  ASSERT_EQ(CMTimebaseSetTime(timebase, CMTimeMake(5, 1)), 0);
  // This clock reading is taken before the rate is set, so the clock interval covers every moment
  // the timebase ran at rate one.
  const CMTime clockBefore = CMClockGetTime(CMClockGetHostTimeClock());
  ASSERT_EQ(CMTimebaseSetRate(timebase, 1.0), 0);
  EXPECT_EQ(CMTimebaseGetRate(timebase), 1.0);
  const CMTime first = CMTimebaseGetTime(timebase);
  const CMTime second = CMTimebaseGetTime(timebase);
  const CMTime clockAfter = CMClockGetTime(CMClockGetHostTimeClock());
  EXPECT_GE(CMTimeCompare(first, CMTimeMake(5, 1)), 0);
  EXPECT_GE(CMTimeCompare(second, first), 0);
  // It has not run further than its clock.
  EXPECT_LE(CMTimeCompare(CMTimeSubtract(second, CMTimeMake(5, 1)), CMTimeSubtract(clockAfter, clockBefore)),
            0);

  // Stopped, it keeps the time it had reached.
  ASSERT_EQ(CMTimebaseSetRate(timebase, 0.0), 0);
  const CMTime stopped = CMTimebaseGetTime(timebase);
  // The clock may have advanced between the last read and the stop, so stopped is only bounded
  // below by second.
  EXPECT_GE(CMTimeCompare(stopped, second), 0);
  EXPECT_EQ(CMTimeCompare(CMTimebaseGetTime(timebase), stopped), 0);
  CFRelease(timebase);
}

TEST(CMTimebase, RefusesWhatIsMissingOrInvalid) {
  CMTimebaseRef timebase = nullptr;
  EXPECT_EQ(CMTimebaseCreateWithSourceClock(nullptr, nullptr, &timebase),
            kCMTimebaseError_MissingRequiredParameter);
  // Uses the older creation name to check that it shares the same argument checks.
  EXPECT_EQ(CMTimebaseCreateWithMasterClock(nullptr, CMClockGetHostTimeClock(), nullptr),
            kCMTimebaseError_MissingRequiredParameter);
  ASSERT_EQ(CMTimebaseCreateWithMasterClock(nullptr, CMClockGetHostTimeClock(), &timebase), 0);
  EXPECT_EQ(CMTimebaseSetTime(timebase, kCMTimeInvalid), kCMTimebaseError_InvalidParameter);
  EXPECT_EQ(CMTimebaseSetRate(timebase, std::numeric_limits<double>::infinity()),
            kCMTimebaseError_InvalidParameter);
  // The refused infinite rate leaves the rate at its initial 0.
  EXPECT_EQ(CMTimebaseGetRate(timebase), 0.0);
  CFRelease(timebase);
}

}  // namespace
