/*
 * Checks that nextDisplayLinkTick picks the first point of the period grid strictly after the time
 * a callback returned, and skips any grid points the callback overran rather than queuing them.
 */
#include "../backend/DisplayLinkGrid.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The ticking thread's clock, stood in for by the time its callback returned.
TEST(DisplayLinkGrid, TheNextTickStaysOnThePeriodGrid) {
  const Clock::time_point start{};
  const milliseconds period{10};
  const Clock::time_point due = start + 3 * period;
  const struct {
    const char* what;
    milliseconds callbackReturnedAt;  // after `due`
    milliseconds nextTickAt;          // after `due`
  } cases[] = {
      {"a callback that ends at once", milliseconds{0}, period},
      {"a callback within its period", milliseconds{9}, period},
      {"a callback that ends on the next grid point", milliseconds{10}, 2 * period},
      {"a callback late by part of a period", milliseconds{14}, 2 * period},
      {"a callback late by several periods", milliseconds{37}, 4 * period},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Clock::time_point next = CoreVideo::nextDisplayLinkTick(due, due + c.callbackReturnedAt, period);
    EXPECT_EQ(next, due + c.nextTickAt);
    // Every result must also be a whole number of periods from start: a callback 37 ms late lands
    // on due + 40 ms, which is 70 ms after start, and 70 % 10 is 0.
    EXPECT_EQ((next - start) % period, milliseconds{0});
  }
}

}  // namespace
