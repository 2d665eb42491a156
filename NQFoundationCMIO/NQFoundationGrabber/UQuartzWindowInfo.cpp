/*
 * Reads fields of window-list dictionaries with type checks, and walks the window list with a
 * callback. Each accessor returns its default when the window is not a dictionary, the key is
 * absent or the value has another type. A failed type check is also reported. The walk hands each
 * entry to the callback in list order until the callback returns false.
 */
#include "UQuartzWindowInfo.h"

#include <CoreFoundation/CFNumber.h>
#include <URequirements.h>
#include <objc/RefPtr.h>

#include "UQuartzWindowSource.h"

namespace NQCMIOGrabber {

namespace {

bool isDictionary(CFDictionaryRef window) { return REQUIRED_CFTYPEOF(window, CFDictionaryGetTypeID()); }

// The value under the key when the window is a dictionary; null when it is not or has none.
CFTypeRef valueForKey(CFDictionaryRef window, CFStringRef key) {
  if (!isDictionary(window)) return nullptr;
  return CFDictionaryGetValue(window, key);
}

}  // namespace

CFStringRef string_ForKey(CFDictionaryRef window, CFStringRef key, CFStringRef defaultValue) {
  CFTypeRef string = valueForKey(window, key);
  // Example: a window without a name yields the empty string from GetWindowName, not null.
  if (!string || !REQUIRED_CFTYPEOF(string, CFStringGetTypeID())) return defaultValue;
  return static_cast<CFStringRef>(string);
}

bool hasString_ForKeyWithValue(CFDictionaryRef window, CFStringRef key, CFStringRef value) {
  // A null value never matches, not even a window whose string is missing.
  if (!value) return false;
  CFStringRef string = string_ForKey(window, key, nullptr);
  return string && CFStringCompare(string, value, 0) == kCFCompareEqualTo;
}

bool boolean_ForKey(CFDictionaryRef window, CFStringRef key) {
  CFTypeRef boolean = valueForKey(window, key);
  if (!boolean || !REQUIRED_CFTYPEOF(boolean, CFBooleanGetTypeID())) return false;
  return CFBooleanGetValue(static_cast<CFBooleanRef>(boolean));
}

SInt64 int64_ForKey(CFDictionaryRef window, CFStringRef key, SInt64 defaultValue) {
  CFTypeRef number = valueForKey(window, key);
  if (!number || !REQUIRED_CFTYPEOF(number, CFNumberGetTypeID())) return defaultValue;
  SInt64 value = defaultValue;
  CFNumberGetValue(static_cast<CFNumberRef>(number), kCFNumberSInt64Type, &value);
  return value;
}

UInt64 uint64_ForKey(CFDictionaryRef window, CFStringRef key, UInt64 defaultValue) {
  // Goes through the signed reader and back. The default survives the round trip unchanged, and a
  // negative stored value comes out as a large unsigned one.
  return UInt64(int64_ForKey(window, key, SInt64(defaultValue)));
}

}  // namespace NQCMIOGrabber

using namespace NQCMIOGrabber;

CFIndex UQuartzWindowList_EnumWindowsWithOptions(CGWindowListOption options,
                                                 const UQuartzWindowCallback& callback) {
  CFArrayRef windowList = UQuartzWindowSource_CopyWindowList(options);
  if (!REQUIRED_NOT_NULL(windowList)) return 0;
  auto ownedList = adopt(windowList);
  const CFIndex count = CFArrayGetCount(windowList);
  CFIndex visited = 0;
  for (CFIndex index = 0; index < count; ++index) {
    auto windowDictionary = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(windowList, index));
    // The type check only reports. A non-dictionary entry still reaches the callback, where each
    // accessor answers its default.
    REQUIRED_CFTYPEOF(windowDictionary, CFDictionaryGetTypeID());
    // Counted before the call, so the entry whose callback stops the walk is included in the
    // result.
    ++visited;
    if (!callback(index, windowDictionary)) break;
  }
  return visited;
}

CFIndex UQuartzWindowList_FindWindowNameWithOptions(CFStringRef name, CGWindowListOption options,
                                                    const UQuartzWindowCallback& callback) {
  CFIndex matches = 0;
  bool goOn = true;
  UQuartzWindowList_EnumWindowsWithOptions(options, [&](CFIndex, CFDictionaryRef window) {
    // Windows without the name are passed over and do not stop the walk.
    if (!UQuartzWindowInfo_HasWindowName(window, name)) return true;
    // The callback gets the match's own index, 0 for the first match, not the window's index in
    // the list.
    goOn = callback(matches++, window);
    return goOn;
  });
  // The count includes the match that stopped the search.
  return matches;
}

UInt64 UQuartzWindowInfo_GetWindowID(CFDictionaryRef window) {
  return uint64_ForKey(window, kCGWindowNumber, 0);
}
SInt64 UQuartzWindowInfo_GetWindowLevel(CFDictionaryRef window) {
  return int64_ForKey(window, kCGWindowLayer, 0);
}
SInt64 UQuartzWindowInfo_GetWindowOwnerPID(CFDictionaryRef window) {
  return int64_ForKey(window, kCGWindowOwnerPID, 0);
}
SInt64 UQuartzWindowInfo_GetSharingState(CFDictionaryRef window) {
  return int64_ForKey(window, kCGWindowSharingState, 0);
}
bool UQuartzWindowInfo_GetIsOnscreen(CFDictionaryRef window) {
  return boolean_ForKey(window, kCGWindowIsOnscreen);
}
CFStringRef UQuartzWindowInfo_GetWindowName(CFDictionaryRef window) {
  return string_ForKey(window, kCGWindowName, CFSTR(""));
}
CFStringRef UQuartzWindowInfo_GetWindowOwnerName(CFDictionaryRef window) {
  return string_ForKey(window, kCGWindowOwnerName, CFSTR(""));
}
bool UQuartzWindowInfo_HasWindowName(CFDictionaryRef window, CFStringRef name) {
  return hasString_ForKeyWithValue(window, kCGWindowName, name);
}
bool UQuartzWindowInfo_HasWindowOwnerName(CFDictionaryRef window, CFStringRef name) {
  return hasString_ForKeyWithValue(window, kCGWindowOwnerName, name);
}

CGRect UQuartzWindowInfo_GetWindowBounds(CFDictionaryRef window) {
  CGRect bounds = CGRectZero;
  auto windowBoundsDictionary = static_cast<CFDictionaryRef>(valueForKey(window, kCGWindowBounds));
  // A missing or mistyped bounds entry gives CGRectZero, as does one that cannot be parsed.
  if (!windowBoundsDictionary || !REQUIRED_CFTYPEOF(windowBoundsDictionary, CFDictionaryGetTypeID()))
    return bounds;
  if (!REQUIREMENT(CGRectMakeWithDictionaryRepresentation(windowBoundsDictionary, &bounds)))
    return CGRectZero;
  return bounds;
}
