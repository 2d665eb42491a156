/*
 * Converts host clock ticks to seconds through the timebase.
 */
#include <QuartzCore/CABase.h>
#include <mach/mach_time.h>

double CACurrentMediaTime(void) {
  mach_timebase_info_data_t timebase{};
  mach_timebase_info(&timebase);
  // A zero denominator counts as 1, and long double keeps ticks times numer from wrapping.
  const long double nanoseconds =
      static_cast<long double>(mach_absolute_time()) * timebase.numer / (timebase.denom ? timebase.denom : 1);
  return static_cast<double>(nanoseconds / 1e9L);
}
