#include "KeyChannelKeyingSchedule.h"

int64_t KeyChannelKeyingSchedule::keyingInterval(const CVTimeStamp& tick) {
  if (!(tick.flags & kCVTimeStampVideoRefreshPeriodValid) || tick.videoRefreshPeriod <= 0 ||
      tick.videoTimeScale <= 0)
    return 1;
  // Whole ticks in a monitor frame's time, in integers: 60 Hz gives 4 and 30 Hz 2 exactly, where
  // a rate worked out in floating point may fall a hair short of them.
  const int64_t interval =
      int64_t(tick.videoTimeScale) / (tick.videoRefreshPeriod * kMinimumMonitorFramesPerSecond);
  return interval > 1 ? interval : 1;
}

bool KeyChannelKeyingSchedule::keysOnTick(const CVTimeStamp& tick, int64_t channel, bool output) {
  Locker locker(mLock);
  if (!mTicked || tick.videoTime != mTickTime) {
    if (mTicked) ++mTicks;
    mTicked = true;
    mTickTime = tick.videoTime;
  }
  if (output) return true;
  const int64_t interval = keyingInterval(tick);
  const int64_t turn = channel % interval;
  return int64_t(mTicks % uint64_t(interval)) == (turn < 0 ? turn + interval : turn);
}
