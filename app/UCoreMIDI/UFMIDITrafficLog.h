#pragma once
// Bounds what MIDI traffic writes to the log: a flood of messages (a controller sending a
// million notes, random bytes on a port) must not grow the log without end nor slow the
// receiving thread. At most kLinesPerSecond messages a second are said; the first one said
// after others were passed over is preceded by how many were. Time is the host clock
// (mach_absolute_time), which tests drive by hand.
#include <cstdint>
#include <mutex>

class UFMIDITrafficLog {
 public:
  static constexpr uint64_t kLinesPerSecond = 10;

  // Whether the message at hand is to be said; when it is and messages were passed over since
  // the last one said, says so first.
  bool shouldLog();

 private:
  std::mutex mLock;
  bool mStarted = false;
  uint64_t mWindowStart = 0;
  uint64_t mSaidInWindow = 0;
  uint64_t mPassedOver = 0;
};
