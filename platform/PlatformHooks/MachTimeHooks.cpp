#include <CFPlatform/CFPlatformHooks.h>
#include <mach/backend/MachTimeHooks.h>
#include <mach/mach_time.h>

// Passes the source to what CFPlatform::hook returns for this function, its name and
// mach_absolute_time, and returns its result.
mach_absolute_time_source_t _mach_absolute_time_set_source(mach_absolute_time_source_t source) {
  return CFPlatform::hook(&_mach_absolute_time_set_source, "_mach_absolute_time_set_source",
                          &mach_absolute_time)(source);
}
