#pragma once
// How much of each poster the bus's receiving thread reads: every name read costs the
// observing process a delivery, so a poster that floods the bus, with one name or with many,
// would otherwise keep that thread busy for as long as it goes on. Each posting process has a
// budget of kMostAtOnce names, which fills again at kNamesPerSecond; what it posts beyond waits
// in its own connections (and, once they are full, is dropped at its end). Posters are told
// apart by process, so that connecting many times gives one process no more.
//
// Times are nanoseconds of a steady clock, given by the caller.
#include <sys/types.h>

#include <cstdint>
#include <map>

namespace CFDarwinNotify {

class NotifyBudget {
 public:
  static constexpr int64_t kMostAtOnce = 64;
  static constexpr int64_t kNamesPerSecond = 240;

  // Whether the poster may have one more name read at `now`.
  bool mayRead(pid_t poster, int64_t now) const;
  // One name of the poster was read at `now`.
  void read(pid_t poster, int64_t now);
  // When the poster may have `names` names read (`now` when it may already).
  int64_t readyFor(pid_t poster, int64_t names, int64_t now) const;
  // Forgets the posters whose budget is full at `now`: they are as if never seen.
  void forgetFull(int64_t now);

 private:
  static constexpr int64_t kNanosecondsPerName = 1000000000 / kNamesPerSecond;
  // Per poster, when its budget is full again: each name read puts it one name's time later,
  // and a name may be read while it lies at most kMostAtOnce - 1 names' time ahead.
  std::map<pid_t, int64_t> mFullAt;
};

}  // namespace CFDarwinNotify
