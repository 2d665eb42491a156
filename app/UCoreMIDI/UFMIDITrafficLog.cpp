/*
 * Rate-limits log lines with a one-second window on the host clock. Messages it passes over are
 * counted and reported before the next line it allows.
 */
#include "UFMIDITrafficLog.h"

#include <Foundation/NSObjCRuntime.h>
#include <Foundation/NSString.h>
#include <mach/mach_time.h>

namespace {
constexpr uint64_t kNanosecondsPerSecond = 1000000000;

uint64_t nowNanoseconds() {
  mach_timebase_info_data_t timebase{};
  mach_timebase_info(&timebase);
  const uint64_t ticks = mach_absolute_time();
  // Ticks are scaled by numer/denom into nanoseconds; a zero denominator leaves the raw ticks.
  return timebase.denom ? ticks * timebase.numer / timebase.denom : ticks;
}
}  // namespace

bool UFMIDITrafficLog::shouldLog() {
  const uint64_t now = nowNanoseconds();
  uint64_t passedOver = 0;
  {
    std::lock_guard<std::mutex> guard(mLock);
    // Example: ten calls in a window are allowed and the eleventh is refused and counted. The
    // first call a second or more after the window began opens a new window and reports the count.
    if (!mStarted || now - mWindowStart >= kNanosecondsPerSecond) {
      mStarted = true;
      mWindowStart = now;
      mSaidInWindow = 0;
    }
    if (mSaidInWindow >= kLinesPerSecond) {
      ++mPassedOver;
      return false;
    }
    ++mSaidInWindow;
    passedOver = mPassedOver;
    mPassedOver = 0;
  }
  // The count line is written after the lock is released, so other callers are not held up by
  // NSLog.
  if (passedOver)
    NSLog(NSSTR("MIDI traffic: %llu messages were not logged\n"),
          static_cast<unsigned long long>(passedOver));
  return true;
}
