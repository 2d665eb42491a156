/*
 * Wraps a CF mutable dictionary created with retaining key and value callbacks. It also offers a
 * checked setter that stores a 64-bit integer as a CFNumber under a string key, after checking
 * that both the dictionary and the key are of the expected CF types.
 */
#include "NQCMIODictionary.h"

#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFString.h>
#include <URequirements.h>

namespace NQCMIO {

OSDictionary::OSDictionary()
    : mDictionary(adopt(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                  &kCFTypeDictionaryValueCallBacks))) {}

static bool isOfType(CFTypeRef value, CFTypeID type) {
  // Null and kCFNull are rejected before CFGetTypeID is called, so a missing value and the null
  // placeholder both count as the wrong type.
  return value && value != static_cast<CFTypeRef>(kCFNull) && CFGetTypeID(value) == type;
}

bool OSDictionary::CFDictionarySetSInt64Value(CFMutableDictionaryRef dictionary, CFStringRef key,
                                              SInt64 value) {
  if (!isOfType(dictionary, CFDictionaryGetTypeID()) || !isOfType(key, CFStringGetTypeID())) return false;
  const RefPtr<const __CFNumber> number = adopt(CFNumberCreate(nullptr, kCFNumberSInt64Type, &value));
  CFNumberRef numberValue = number.get();
  // The reported failure is a CFNumber that could not be made, which is distinct from the silent
  // false returned above for bad arguments.
  if (!REQUIRED_CFTYPEOF(numberValue, CFNumberGetTypeID())) return false;
  CFDictionarySetValue(dictionary, key, numberValue);
  return true;
}

}  // namespace NQCMIO
