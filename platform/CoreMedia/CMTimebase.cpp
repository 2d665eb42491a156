/*
 * Implements the timebase functions over an NSObject-derived object that holds a source clock, an
 * anchor pair (timebase time and clock reading) and a rate, with one mutex per object. Each entry
 * point turns the opaque ref into the object with timebaseOf, reads the clock before taking the
 * lock, then reads or rewrites the anchor state under the lock. Setting the time re-anchors at the
 * clock's present reading. Setting the rate first folds the time run so far into the anchor, so a
 * rate change never makes the time jump.
 */
#include <CoreMedia/CMSync.h>
#include <objc/RefPtr.h>

#include <cmath>
#include <cstdio>
#include <mutex>

#include "backend/CMClockObject.h"

// Its time is anchored at a reading of its clock: anchor time plus the clock's time since,
// times the rate.
struct OpaqueCMTimebase : NSObject {
  // The function-local static registers the class once, on first use, and every later call returns
  // the same id.
  static CFTypeID typeID() {
    static const CFTypeID id = _CFRuntimeRegisterClass("CMTimebase");
    return id;
  }
  unsigned long cfTypeID() const override { return typeID(); }

  // The clock is read at construction, and anchor is 0 with rate 0, so a new timebase reads zero
  // until it is set.
  explicit OpaqueCMTimebase(OpaqueCMClock* clock) : clock(clock) { clockAnchor = clock->time(); }

  // Callers hold lock and pass a clock reading taken before locking. Example: anchor 5 s,
  // clockAnchor 100 s, clockNow 102 s, rate 0.5 gives 5 + 2 × 0.5 = 6 s. At rate zero the anchor
  // is returned as it stands.
  CMTime timeLocked(CMTime clockNow) const {
    if (rate == 0) return anchor;
    return CMTimeAdd(anchor, CMTimeMultiplyByFloat64(CMTimeSubtract(clockNow, clockAnchor), rate));
  }

  RefPtr<OpaqueCMClock> clock;
  mutable std::mutex lock;
  CMTime anchor = CMTimeMake(0, 1);
  CMTime clockAnchor = kCMTimeZero;
  double rate = 0;
};

namespace {

// A ref of any other NSObject type, or null, yields null and a stderr line naming the calling
// function.
OpaqueCMTimebase* timebaseOf(CMTimebaseRef timebase, const char* function) {
  auto* object = dynamic_cast<OpaqueCMTimebase*>(reinterpret_cast<NSObject*>(timebase));
  if (!object) std::fprintf(stderr, "%s: %p is not a CMTimebase\n", function, static_cast<void*>(timebase));
  return object;
}

}  // namespace

CFTypeID CMTimebaseGetTypeID(void) { return OpaqueCMTimebase::typeID(); }

// The allocator is ignored, and nothing is written to timebaseOut on failure.
OSStatus CMTimebaseCreateWithSourceClock(CFAllocatorRef, CMClockRef sourceClock, CMTimebaseRef* timebaseOut) {
  if (!sourceClock || !timebaseOut) return kCMTimebaseError_MissingRequiredParameter;
  // A non-null ref that is not a clock gives InvalidParameter, not MissingRequiredParameter.
  auto* clock = dynamic_cast<OpaqueCMClock*>(reinterpret_cast<NSObject*>(sourceClock));
  if (!clock) return kCMTimebaseError_InvalidParameter;
  *timebaseOut = reinterpret_cast<CMTimebaseRef>(static_cast<NSObject*>(new OpaqueCMTimebase(clock)));
  return 0;
}

OSStatus CMTimebaseCreateWithMasterClock(CFAllocatorRef allocator, CMClockRef masterClock,
                                         CMTimebaseRef* timebaseOut) {
  return CMTimebaseCreateWithSourceClock(allocator, masterClock, timebaseOut);
}

CMTime CMTimebaseGetTime(CMTimebaseRef timebase) {
  OpaqueCMTimebase* object = timebaseOf(timebase, __func__);
  if (!object) return kCMTimeInvalid;
  const CMTime now = object->clock->time();
  std::lock_guard<std::mutex> guard(object->lock);
  return object->timeLocked(now);
}

OSStatus CMTimebaseSetTime(CMTimebaseRef timebase, CMTime time) {
  OpaqueCMTimebase* object = timebaseOf(timebase, __func__);
  // A null or wrong-type ref reports MissingRequiredParameter.
  if (!object) return kCMTimebaseError_MissingRequiredParameter;
  // Invalid, infinite and indefinite times are refused, so the anchor stays numeric.
  if (!CMTIME_IS_NUMERIC(time)) return kCMTimebaseError_InvalidParameter;
  const CMTime now = object->clock->time();
  std::lock_guard<std::mutex> guard(object->lock);
  object->anchor = time;
  object->clockAnchor = now;
  return 0;
}

double CMTimebaseGetRate(CMTimebaseRef timebase) {
  OpaqueCMTimebase* object = timebaseOf(timebase, __func__);
  // A bad ref reads as rate 0, the same as a stopped timebase.
  if (!object) return 0;
  std::lock_guard<std::mutex> guard(object->lock);
  return object->rate;
}

OSStatus CMTimebaseSetRate(CMTimebaseRef timebase, double rate) {
  OpaqueCMTimebase* object = timebaseOf(timebase, __func__);
  if (!object) return kCMTimebaseError_MissingRequiredParameter;
  // NaN and infinities are refused; negative rates are accepted.
  if (!std::isfinite(rate)) return kCMTimebaseError_InvalidParameter;
  const CMTime now = object->clock->time();
  std::lock_guard<std::mutex> guard(object->lock);
  // This must happen before rate changes. Example: anchor 5, clockAnchor 100, rate 1, now 103
  // gives anchor 8 and clockAnchor 103; with new rate 2, a clock reading of 104 then reads 10.
  object->anchor = object->timeLocked(now);
  object->clockAnchor = now;
  object->rate = rate;
  return 0;
}
