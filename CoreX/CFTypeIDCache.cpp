/*
 * Caches the CFTypeID of ten Core Foundation types, each in a function-local static filled on that
 * function's first call, so type checks elsewhere skip repeated GetTypeID lookups. A
 * namespace-scope static calls every accessor during static initialization, so the values are
 * already set when other threads read them.
 */
#include "CFTypeIDCache.h"

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFBag.h>
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFSet.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>

namespace CFTypeIDCache {

CFTypeID String() {
  // C++ runs this initialization once, even when two threads make the first call at the same time.
  static const CFTypeID typeID = CFStringGetTypeID();
  return typeID;
}
CFTypeID Number() {
  static const CFTypeID typeID = CFNumberGetTypeID();
  return typeID;
}
CFTypeID Boolean() {
  static const CFTypeID typeID = CFBooleanGetTypeID();
  return typeID;
}
CFTypeID Array() {
  static const CFTypeID typeID = CFArrayGetTypeID();
  return typeID;
}
CFTypeID Dictionary() {
  static const CFTypeID typeID = CFDictionaryGetTypeID();
  return typeID;
}
CFTypeID Data() {
  static const CFTypeID typeID = CFDataGetTypeID();
  return typeID;
}
CFTypeID Set() {
  static const CFTypeID typeID = CFSetGetTypeID();
  return typeID;
}
CFTypeID Bag() {
  static const CFTypeID typeID = CFBagGetTypeID();
  return typeID;
}
CFTypeID Bundle() {
  static const CFTypeID typeID = CFBundleGetTypeID();
  return typeID;
}
CFTypeID URL() {
  static const CFTypeID typeID = CFURLGetTypeID();
  return typeID;
}

// Filled before main, so that readers on any thread only ever read them.
[[maybe_unused]] static const bool sFilled =
    (String(), Number(), Boolean(), Array(), Dictionary(), Data(), Set(), Bag(), Bundle(), URL(), true);

}  // namespace CFTypeIDCache
