#pragma once
// Clocks. The host time clock counts the host clock (mach_absolute_time) in nanoseconds.
#include <CoreMedia/CMTime.h>

typedef struct OpaqueCMClock* CMClockRef;

enum : OSStatus {
  kCMClockError_MissingRequiredParameter = -12745,
  kCMClockError_InvalidParameter = -12746,
  kCMClockError_AllocationFailed = -12747,
  kCMClockError_UnsupportedOperation = -12756,
};

CF_EXPORT CFTypeID CMClockGetTypeID(void);
// The one host time clock of the process (not retained; never freed).
CF_EXPORT CMClockRef CMClockGetHostTimeClock(void);
CF_EXPORT CMTime CMClockGetTime(CMClockRef clock);
CF_EXPORT CMTime CMClockMakeHostTimeFromSystemUnits(uint64_t hostTime);
CF_EXPORT uint64_t CMClockConvertHostTimeToSystemUnits(CMTime hostTime);

// Timebases: a time that runs at a rate against a source clock. A new timebase stands at time
// zero, rate zero; setting its time or rate takes effect from the clock's present time.
typedef struct OpaqueCMTimebase* CMTimebaseRef;

enum : OSStatus {
  kCMTimebaseError_MissingRequiredParameter = -12748,
  kCMTimebaseError_InvalidParameter = -12749,
};

CF_EXPORT CFTypeID CMTimebaseGetTypeID(void);
// A new (+1) timebase on the clock.
CF_EXPORT OSStatus CMTimebaseCreateWithSourceClock(CFAllocatorRef allocator, CMClockRef sourceClock,
                                                   CMTimebaseRef* timebaseOut);
// The earlier name of CMTimebaseCreateWithSourceClock.
CF_EXPORT OSStatus CMTimebaseCreateWithMasterClock(CFAllocatorRef allocator, CMClockRef masterClock,
                                                   CMTimebaseRef* timebaseOut);
CF_EXPORT CMTime CMTimebaseGetTime(CMTimebaseRef timebase);
CF_EXPORT OSStatus CMTimebaseSetTime(CMTimebaseRef timebase, CMTime time);
CF_EXPORT double CMTimebaseGetRate(CMTimebaseRef timebase);
CF_EXPORT OSStatus CMTimebaseSetRate(CMTimebaseRef timebase, double rate);
