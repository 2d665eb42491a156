/*
 * Helpers the collections share: a value's text through its description callback or its address,
 * the callbacks of CF objects, and argument checks that report misuse on stderr and return so the
 * caller can go on.
 */
#include "backend/CFCollectionCallBacks.h"

#include <CoreFoundation/CFString.h>

#include <cstdarg>
#include <cstdio>

#include "backend/CFStringObject.h"

namespace CFCollection {

// Without copyDescription the address is printed, as "<0x1a2b>". A null description gives
// "(null)", and the +1 description is released once it is turned into text.
std::string CallBacks::describe(const void* value) const {
  if (!copyDescription) {
    char text[32];
    std::snprintf(text, sizeof text, "<%p>", value);
    return text;
  }
  CFStringRef description = copyDescription(value);
  if (!description) return "(null)";
  std::string text = CFStringText::utf8(description);
  CFRelease(description);
  return text;
}

const void* retainType(CFAllocatorRef, const void* value) { return CFRetain(value); }

void releaseType(CFAllocatorRef, const void* value) { CFRelease(value); }

const void* retainStringCopy(CFAllocatorRef, const void* value) {
  // Only strings are replaced by an immutable copy; anything else is retained as it is.
  if (!value || CFGetTypeID(value) != CFStringGetTypeID()) return CFRetain(value);
  return CFStringCreateCopy(nullptr, static_cast<CFStringRef>(value));
}

std::string describeObject(CFTypeRef object) {
  if (!object) return "(null)";
  CFStringRef description = CFCopyDescription(object);
  if (!description) return "(null)";
  std::string text = CFStringText::utf8(description);
  CFRelease(description);
  return text;
}

CFStringRef createString(const std::string& text) {
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()),
                                 static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false);
}

// Comparing length with count minus location cannot overflow. With count 10, {8, 3} fails because
// 3 > 2, while {10, 0} passes as an empty range at the end.
bool rangeInside(CFRange range, CFIndex count, const char* function) {
  if (range.location >= 0 && range.length >= 0 && range.location <= count &&
      range.length <= count - range.location) {
    return true;
  }
  report(function, "range {%ld, %ld} is outside a count of %ld", static_cast<long>(range.location),
         static_cast<long>(range.length), static_cast<long>(count));
  return false;
}

// vsnprintf cuts longer messages to the 511 characters the buffer holds.
void report(const char* function, const char* format, ...) {
  char message[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  std::fprintf(stderr, "%s: %s\n", function, message);
}

}  // namespace CFCollection
