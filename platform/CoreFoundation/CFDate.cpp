/*
 * Implements CFDate as an immutable __CFDate that holds one absolute time: seconds measured from a
 * reference instant that lies kCFAbsoluteTimeIntervalSince1970 seconds after the Unix epoch.
 * CFAbsoluteTimeGetCurrent converts the realtime clock to that scale, and comparison, equality and
 * hashing all work on the stored double.
 */
#include <CoreFoundation/CFDate.h>
#include <CoreFoundation/CFString.h>
#include <Foundation/NSDate.h>
#include <objc/NSObject.h>
#include <time.h>

#include <cstdio>
#include <functional>

// The number of seconds from the Unix epoch to the reference instant.
const CFTimeInterval kCFAbsoluteTimeIntervalSince1970 = 978307200.0;

CFAbsoluteTime CFAbsoluteTimeGetCurrent(void) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Converts seconds and nanoseconds separately. Example: tv_sec 978307260 and tv_nsec 500000000
  // give 60.5.
  return (double(now.tv_sec) - kCFAbsoluteTimeIntervalSince1970) + double(now.tv_nsec) * 1e-9;
}

struct __CFDate : NSDate {
  explicit __CFDate(CFAbsoluteTime time) : mTime(time) {}

  static CFTypeID typeID() {
    static const CFTypeID id = _CFRuntimeRegisterClass("CFDate");
    return id;
  }

  unsigned long cfTypeID() const override { return typeID(); }
  bool isEqual(const NSObject* other) const override {
    return other && other->cfTypeID() == typeID() && static_cast<const __CFDate*>(other)->mTime == mTime;
  }
  // Equal times hash equally through std::hash<double>.
  unsigned long hash() const override { return std::hash<double>()(mTime); }
  const __CFString* copyDescription() const override {
    char text[96];
    std::snprintf(text, sizeof text, "<CFDate %p>{time = %.6f}", static_cast<const void*>(this), mTime);
    return CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
  }

  const CFAbsoluteTime mTime;
};

CFTypeID CFDateGetTypeID(void) { return __CFDate::typeID(); }

CFDateRef CFDateCreate(CFAllocatorRef, CFAbsoluteTime at) { return new __CFDate(at); }

// A null date reads as 0.0, so CFDateCompare treats it as the reference instant itself.
CFAbsoluteTime CFDateGetAbsoluteTime(CFDateRef theDate) { return theDate ? theDate->mTime : 0.0; }

CFComparisonResult CFDateCompare(CFDateRef theDate, CFDateRef otherDate, void*) {
  CFAbsoluteTime a = CFDateGetAbsoluteTime(theDate), b = CFDateGetAbsoluteTime(otherDate);
  if (a < b) return kCFCompareLessThan;
  if (a > b) return kCFCompareGreaterThan;
  return kCFCompareEqualTo;
}
