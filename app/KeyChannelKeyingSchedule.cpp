#include "KeyChannelKeyingSchedule.h"

#include <algorithm>

namespace {

bool hasPeriod(const CVTimeStamp& tick) {
  return (tick.flags & kCVTimeStampVideoRefreshPeriodValid) && tick.videoRefreshPeriod > 0 &&
         tick.videoTimeScale > 0;
}

}  // namespace

int64_t KeyChannelKeyingSchedule::keyingInterval(const CVTimeStamp& tick) {
  if (!hasPeriod(tick)) return 1;
  // Whole ticks in a monitor frame's time, in integers: 60 Hz gives 4 and 30 Hz 2 exactly, where
  // a rate worked out in floating point may fall a hair short of them.
  const int64_t interval =
      int64_t(tick.videoTimeScale) / (tick.videoRefreshPeriod * kMinimumMonitorFramesPerSecond);
  return std::max<int64_t>(interval, 1);
}

bool KeyChannelKeyingSchedule::canWaitForTheNextTick(const CVTimeStamp& tick, int64_t lastKeyed) const {
  if (!hasPeriod(tick)) return false;
  const int64_t longest = int64_t(tick.videoTimeScale) / kMinimumMonitorFramesPerSecond;
  const int64_t next = std::max(tick.videoRefreshPeriod, mTickInterval);
  // Half a period of leeway: a tick that comes a little late is the link's jitter, not a reason
  // to key before the turn.
  return tick.videoTime - lastKeyed + next <= longest + tick.videoRefreshPeriod / 2;
}

bool KeyChannelKeyingSchedule::keysOnTick(const CVTimeStamp& tick, int64_t channel, bool output) {
  Locker locker(mLock);
  if (!mTicked || tick.videoTime != mTickTime) {
    if (mTicked) {
      ++mTicks;
      mTickInterval = tick.videoTime - mTickTime;
    }
    mTicked = true;
    mTickTime = tick.videoTime;
  }
  // A channel's first wait counts from the first tick it is asked on.
  const auto [last, first] = mLastKeyed.try_emplace(channel, tick.videoTime);
  const int64_t interval = keyingInterval(tick);
  const int64_t turn = (channel % interval + interval) % interval;
  const bool keys = output || int64_t(mTicks % uint64_t(interval)) == turn ||
                    (!first && !canWaitForTheNextTick(tick, last->second));
  if (keys) last->second = tick.videoTime;
  return keys;
}
