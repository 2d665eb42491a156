/*
 * Implements the property-list entry points: reading and writing go to the XML backend, while
 * validation and deep copying walk the tree here. Both walks recurse through arrays and
 * dictionaries with a depth counter capped at the backend's maximum. They accept only strings,
 * data, numbers, booleans, dates, arrays, and dictionaries with string keys. The newer calls
 * report failure as a CFError in the Cocoa domain, the older ones as a string or a logged message,
 * and each allocator argument is ignored.
 */
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFDate.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFPropertyList.h>
#include <CoreFoundation/CFString.h>

#include <cstring>
#include <string>
#include <vector>

#include "backend/CFCollectionCallBacks.h"
#include "backend/CFPropertyListXML.h"

namespace {

// Returns a +1 CFError whose user info holds only the description; the description string's own +1
// is given up once the error has been made.
CFErrorRef createError(CFIndex code, const std::string& message) {
  CFStringRef description = CFCollection::createString(message);
  const void* keys[] = {kCFErrorDescriptionKey};
  const void* values[] = {description};
  CFErrorRef error =
      CFErrorCreateWithUserInfoKeysAndValues(nullptr, kCFErrorDomainCocoa, code, keys, values, 1);
  CFRelease(description);
  return error;
}

// Depth is 0 at the root. A tree nested deeper than kMaximumDepth fails, as does a null anywhere
// or any other type. Numbers, booleans and dates fail only for the OpenStep format, which this
// check limits to strings, data, arrays and dictionaries.
bool isValid(CFPropertyListRef object, CFPropertyListFormat format, int depth) {
  if (!object || depth > CFPropertyListXML::kMaximumDepth) return false;
  CFTypeID type = CFGetTypeID(object);
  if (type == CFStringGetTypeID() || type == CFDataGetTypeID()) return true;
  if (type == CFNumberGetTypeID() || type == CFBooleanGetTypeID() || type == CFDateGetTypeID()) {
    return format != kCFPropertyListOpenStepFormat;
  }
  if (type == CFArrayGetTypeID()) {
    auto* array = static_cast<CFArrayRef>(object);
    for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
      if (!isValid(CFArrayGetValueAtIndex(array, i), format, depth + 1)) return false;
    }
    return true;
  }
  if (type == CFDictionaryGetTypeID()) {
    auto* dictionary = static_cast<CFDictionaryRef>(object);
    CFIndex count = CFDictionaryGetCount(dictionary);
    std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(dictionary, keys.data(), values.data());
    for (size_t i = 0; i < keys.size(); ++i) {
      // Keys must be strings for every format, and a null key fails as well.
      if (!keys[i] || CFGetTypeID(keys[i]) != CFStringGetTypeID()) return false;
      if (!isValid(values[i], format, depth + 1)) return false;
    }
    return true;
  }
  return false;
}

// Returns +1 or null. Immutable copies everything immutably, and MutableContainers makes arrays
// and dictionaries mutable. MutableContainersAndLeaves also makes strings and data mutable, and
// any other nonzero option value behaves like MutableContainers.
CFPropertyListRef deepCopy(CFPropertyListRef object, CFOptionFlags mutability, int depth) {
  if (!object || depth > CFPropertyListXML::kMaximumDepth) return nullptr;
  CFTypeID type = CFGetTypeID(object);
  bool mutableLeaves = mutability == kCFPropertyListMutableContainersAndLeaves;
  bool mutableContainers = mutability != kCFPropertyListImmutable;
  if (type == CFStringGetTypeID()) {
    auto* string = static_cast<CFStringRef>(object);
    return mutableLeaves ? CFStringCreateMutableCopy(nullptr, 0, string)
                         : CFStringCreateCopy(nullptr, string);
  }
  if (type == CFDataGetTypeID()) {
    auto* data = static_cast<CFDataRef>(object);
    return mutableLeaves ? CFDataCreateMutableCopy(nullptr, 0, data) : CFDataCreateCopy(nullptr, data);
  }
  if (type == CFNumberGetTypeID() || type == CFBooleanGetTypeID() || type == CFDateGetTypeID()) {
    // These stay immutable in every mode, so the copy shares the same object.
    return CFRetain(object);
  }
  if (type == CFArrayGetTypeID()) {
    auto* array = static_cast<CFArrayRef>(object);
    // Built mutable first; when containers must be immutable, it is copied afterwards and this
    // scratch array is released.
    CFMutableArrayRef copy = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
      CFPropertyListRef value = deepCopy(CFArrayGetValueAtIndex(array, i), mutability, depth + 1);
      // One element that cannot be copied fails the whole copy, and whatever was built so far is
      // released.
      if (!value) {
        CFRelease(copy);
        return nullptr;
      }
      CFArrayAppendValue(copy, value);
      CFRelease(value);
    }
    if (mutableContainers) return copy;
    CFArrayRef immutable = CFArrayCreateCopy(nullptr, copy);
    CFRelease(copy);
    return immutable;
  }
  if (type == CFDictionaryGetTypeID()) {
    auto* dictionary = static_cast<CFDictionaryRef>(object);
    CFIndex count = CFDictionaryGetCount(dictionary);
    std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(dictionary, keys.data(), values.data());
    CFMutableDictionaryRef copy = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                            &kCFTypeDictionaryValueCallBacks);
    for (size_t i = 0; i < keys.size(); ++i) {
      // Keys stay immutable: a key that changed later would be lost in its dictionary.
      CFPropertyListRef key = deepCopy(keys[i], kCFPropertyListImmutable, depth + 1);
      // A key that failed to copy skips its value, and both failures end in the same cleanup.
      CFPropertyListRef value = key ? deepCopy(values[i], mutability, depth + 1) : nullptr;
      if (!value) {
        if (key) CFRelease(key);
        CFRelease(copy);
        return nullptr;
      }
      CFDictionarySetValue(copy, key, value);
      CFRelease(key);
      CFRelease(value);
    }
    if (mutableContainers) return copy;
    CFDictionaryRef immutable = CFDictionaryCreateCopy(nullptr, copy);
    CFRelease(copy);
    return immutable;
  }
  return nullptr;
}

// Checks run in order: a missing or non-data object, then empty data, then the "bplist" magic of a
// binary list. Only input that passes them all reaches the XML reader, which fills message when it
// fails.
CFPropertyListRef readPropertyList(CFDataRef data, CFOptionFlags options, std::string& message) {
  if (!data || CFGetTypeID(data) != CFDataGetTypeID()) {
    message = "no data to read";
    return nullptr;
  }
  const UInt8* bytes = CFDataGetBytePtr(data);
  size_t length = static_cast<size_t>(CFDataGetLength(data));
  if (length == 0) {
    message = "the data is empty";
    return nullptr;
  }
  if (length >= 6 && std::memcmp(bytes, "bplist", 6) == 0) {
    message = "binary property lists are not read, only XML ones";
    return nullptr;
  }
  return CFPropertyListXML::read(bytes, length, options, message);
}

}  // namespace

// error is cleared first. On success format is set to XML, the only format read; each read failure
// becomes kCFPropertyListReadCorruptError with message as its description.
CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef, CFDataRef data, CFOptionFlags options,
                                               CFPropertyListFormat* format, CFErrorRef* error) {
  if (error) *error = nullptr;
  std::string message;
  CFPropertyListRef result = readPropertyList(data, options, message);
  if (result) {
    if (format) *format = kCFPropertyListXMLFormat_v1_0;
    return result;
  }
  if (error) *error = createError(kCFPropertyListReadCorruptError, message);
  return nullptr;
}

// options are ignored. A non-XML format is refused before anything is written; otherwise an absent
// text means the writer rejected the tree, and message says why.
CFDataRef CFPropertyListCreateData(CFAllocatorRef, CFPropertyListRef propertyList,
                                   CFPropertyListFormat format, CFOptionFlags, CFErrorRef* error) {
  if (error) *error = nullptr;
  std::string message;
  std::optional<std::string> text;
  if (format != kCFPropertyListXMLFormat_v1_0) {
    message = "only the XML property-list format is written";
  } else {
    text = CFPropertyListXML::write(propertyList, message);
  }
  if (!text) {
    if (error) *error = createError(kCFPropertyListWriteInvalidError, message);
    return nullptr;
  }
  return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(text->data()),
                      static_cast<CFIndex>(text->size()));
}

// Null, after a logged report, for anything that is not a property list, including a tree nested
// too deeply.
CFPropertyListRef CFPropertyListCreateDeepCopy(CFAllocatorRef, CFPropertyListRef propertyList,
                                               CFOptionFlags mutabilityOption) {
  CFPropertyListRef copy = deepCopy(propertyList, mutabilityOption, 0);
  if (!copy) CFCollection::report("CFPropertyListCreateDeepCopy", "%p is not a property list", propertyList);
  return copy;
}

// An unknown format value is never valid; the binary format is checked like XML, since only
// OpenStep changes what isValid accepts.
Boolean CFPropertyListIsValid(CFPropertyListRef plist, CFPropertyListFormat format) {
  if (format != kCFPropertyListOpenStepFormat && format != kCFPropertyListXMLFormat_v1_0 &&
      format != kCFPropertyListBinaryFormat_v1_0) {
    return false;
  }
  return isValid(plist, format, 0);
}

// Uses the same reader as CFPropertyListCreateWithData, passing the mutability option straight to
// it; on failure the message comes back as a +1 string.
CFPropertyListRef CFPropertyListCreateFromXMLData(CFAllocatorRef, CFDataRef xmlData,
                                                  CFOptionFlags mutabilityOption, CFStringRef* errorString) {
  if (errorString) *errorString = nullptr;
  std::string message;
  CFPropertyListRef result = readPropertyList(xmlData, mutabilityOption, message);
  if (!result && errorString) *errorString = CFCollection::createString(message);
  return result;
}

// Always writes XML; a failure is logged and null returned, with no error object.
CFDataRef CFPropertyListCreateXMLData(CFAllocatorRef, CFPropertyListRef propertyList) {
  std::string message;
  std::optional<std::string> text = CFPropertyListXML::write(propertyList, message);
  if (!text) {
    CFCollection::report("CFPropertyListCreateXMLData", "%s", message.c_str());
    return nullptr;
  }
  return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(text->data()),
                      static_cast<CFIndex>(text->size()));
}
