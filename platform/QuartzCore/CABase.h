#pragma once
// The media clock: the host clock (mach_absolute_time) in seconds.
#include <QuartzCore/QuartzCoreDefines.h>

QUARTZCORE_EXPORT double CACurrentMediaTime(void);
