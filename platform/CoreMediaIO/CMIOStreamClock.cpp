/*
 * Implements stream clocks as runtime-registered objects that stream code creates, posts frame
 * timings to and invalidates. Create fills in the clock's fixed settings before handing it out.
 * Post and invalidate first confirm, through the runtime type id, that the reference is a clock.
 * They then update the event count, last event time, last host time and validity under the clock's
 * own mutex. After invalidation, posts are refused, but the clock can still describe itself with
 * its final count.
 */
#include <CoreMediaIO/CMIOHardwareStream.h>
#include <objc/RefPtr.h>

#include <cstdio>
#include <mutex>

// A stream clock keeps the last frame time a stream posted and the host time of it; the
// system's clients read the pair to relate presentation times to the host clock.
struct __CMIOStreamClock : NSObject {
  static CFTypeID typeID() {
    // The function-local static registers the class on the first call only, and C++ makes that
    // initialisation happen once even across threads, so every clock shares one id.
    static const CFTypeID id = _CFRuntimeRegisterClass("CMIOStreamClock");
    return id;
  }
  unsigned long cfTypeID() const override { return typeID(); }

  const __CFString* copyDescription() const override {
    // The lock is taken because eventCount and valid change under it in post and invalidate.
    std::lock_guard<std::mutex> guard(lock);
    char name[256] = "";
    if (mName) CFStringGetCString(mName.get(), name, sizeof name, kCFStringEncodingUTF8);
    return CFStringCreateWithFormat(
        nullptr, nullptr, CFSTR("<CMIOStreamClock %p> {name = %s, events = %llu%s}"),
        static_cast<const void*>(this), name, (unsigned long long)eventCount, valid ? "" : ", invalidated");
  }

  // The name and the four settings below are written only by Create, before the clock is returned,
  // so they are read without the lock.
  RefPtr<const __CFString> mName;
  const void* sourceIdentifier = nullptr;
  CMTime minimumInterval = kCMTimeInvalid;
  UInt32 eventsForRateSmoothing = 0;
  UInt32 averagesForRateSmoothing = 0;

  // Guards valid, eventCount, lastEventTime and lastHostTime. It is mutable so that the const
  // copyDescription can lock it.
  mutable std::mutex lock;
  bool valid = true;
  UInt64 eventCount = 0;
  CMTime lastEventTime = kCMTimeInvalid;
  UInt64 lastHostTime = 0;
};

// Answers null for a null reference or any other runtime type, so callers report an illegal
// operation instead of casting a foreign object.
static __CMIOStreamClock* clockFrom(CFTypeRef clock) {
  if (!clock || CFGetTypeID(clock) != __CMIOStreamClock::typeID()) return nullptr;
  return static_cast<__CMIOStreamClock*>(const_cast<NSObject*>(static_cast<const NSObject*>(clock)));
}

OSStatus CMIOStreamClockCreate(CFAllocatorRef, CFStringRef clockName, const void* sourceIdentifier,
                               CMTime getTimeCallMinimumInterval, UInt32 numberOfEventsForRateSmoothing,
                               UInt32 numberOfAveragesForRateSmoothing, CFTypeRef* clock) {
  // A null out-pointer is refused before anything is allocated.
  if (!clock) return kCMIOHardwareIllegalOperationError;
  auto* made = new __CMIOStreamClock();
  // CFStringCreateCopy gives an immutable string, so later edits to a mutable name the caller
  // passed do not reach the clock.
  if (clockName) made->mName = adopt(CFStringCreateCopy(nullptr, clockName));
  made->sourceIdentifier = sourceIdentifier;
  made->minimumInterval = getTimeCallMinimumInterval;
  made->eventsForRateSmoothing = numberOfEventsForRateSmoothing;
  made->averagesForRateSmoothing = numberOfAveragesForRateSmoothing;
  *clock = made;
  return kCMIOHardwareNoError;
}

OSStatus CMIOStreamClockPostTimingEvent(CMTime eventTime, UInt64 hostTime, Boolean, CFTypeRef clock) {
  __CMIOStreamClock* streamClock = clockFrom(clock);
  // An invalid event time is refused without touching state, so lastEventTime only changes to
  // valid times.
  if (!streamClock || !CMTIME_IS_VALID(eventTime)) return kCMIOHardwareIllegalOperationError;
  std::lock_guard<std::mutex> guard(streamClock->lock);
  // Once invalidated, a clock keeps the last count and times it had, and every further post fails.
  if (!streamClock->valid) return kCMIOHardwareIllegalOperationError;
  // Counts accepted posts only. For example, three posts followed by an invalidation describe the
  // clock as "events = 3, invalidated".
  ++streamClock->eventCount;
  streamClock->lastEventTime = eventTime;
  streamClock->lastHostTime = hostTime;
  return kCMIOHardwareNoError;
}

OSStatus CMIOStreamClockInvalidate(CFTypeRef clock) {
  __CMIOStreamClock* streamClock = clockFrom(clock);
  if (!streamClock) return kCMIOHardwareIllegalOperationError;
  std::lock_guard<std::mutex> guard(streamClock->lock);
  // Invalidating twice also succeeds; the flag just stays false.
  streamClock->valid = false;
  return kCMIOHardwareNoError;
}
