#pragma once
// Which channels key their camera's new frame on a display-link tick. The output channel keys on
// every tick: its frames leave the application. The others only feed their monitors, so they key
// in turns: a channel on one tick of every `keyingInterval`, the channels spread evenly over those
// ticks, and never fewer turns than keep each monitor at kMinimumMonitorFramesPerSecond. That
// leaves the output channel's tick as much of the link's period as the monitors allow. A frame
// that comes between a channel's turns waits for the next one, the newest frame winning.
//
// The turns count the ticks that come. When the link comes late and skips ticks, a channel also
// keys on a tick that is not its turn once waiting for the next tick (as far off as the last
// one was) would leave its monitor below the minimum rate, give or take half a period of the
// link's jitter: the monitors keep their rate in time, not only in ticks, as long as the ticks
// come often enough for it, and a machine too slow for that keys every channel on every tick.
//
// One schedule serves the channels of one display link and is asked on its thread, once per
// channel and tick; a tick is told from the next by its time stamp.
#include <CoreVideo/CVBase.h>
#include <objc/Lock.h>

#include <cstdint>
#include <map>

class KeyChannelKeyingSchedule {
 public:
  static constexpr int64_t kMinimumMonitorFramesPerSecond = 15;

  // The ticks from one turn of a channel that is not the output to its next: the most that keep
  // its monitor at the minimum rate on a link of the tick's refresh period; 1 (every tick) for a
  // stamp without a period or a link too slow for the minimum.
  static int64_t keyingInterval(const CVTimeStamp& tick);

  // Whether the channel (0 and up) keys a new camera frame on the tick.
  bool keysOnTick(const CVTimeStamp& tick, int64_t channel, bool output) EXCLUDES(mLock);

 private:
  // Whether the channel, last keyed at the time given, can wait for the next tick.
  bool canWaitForTheNextTick(const CVTimeStamp& tick, int64_t lastKeyed) const REQUIRES(mLock);

  Lock mLock;
  bool mTicked GUARDED_BY(mLock) = false;
  int64_t mTickTime GUARDED_BY(mLock) = 0;
  // From the tick before to this one, in the stamps' video time; 0 before the second tick.
  int64_t mTickInterval GUARDED_BY(mLock) = 0;
  uint64_t mTicks GUARDED_BY(mLock) = 0;
  // The video time of the tick each channel last keyed on, or was first asked on.
  std::map<int64_t, int64_t> mLastKeyed GUARDED_BY(mLock);
};
