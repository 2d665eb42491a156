#pragma once
// When the display link ticks next. Ticks stay on the grid of refresh periods counted from the
// link's start: a tick whose callback ran late skips the grid points already gone and keeps
// the next one, so that a pipeline that misses one refresh starts the next on time instead of
// idling a whole period from the moment it finished.
#include <chrono>

namespace CoreVideo {

// The first grid point after `now`, given the tick that was due at `due` (a grid point).
template <typename TimePoint, typename Duration>
TimePoint nextDisplayLinkTick(TimePoint due, TimePoint now, Duration period) {
  const TimePoint next = due + period;
  if (next > now) return next;
  return next + period * ((now - next) / period + 1);
}

}  // namespace CoreVideo
