/*
 * Converts between CoreFoundation strings and UTF-8 std::string, and builds autoreleased strings
 * and Cocoa-domain errors from such text.
 */
#include "backend/FoundationSupport.h"

#include <CoreFoundation/CFError.h>
#include <Foundation/NSError.h>
#include <Foundation/NSString.h>

namespace Foundation {

std::string utf8(CFStringRef string) {
  if (!string) return "";
  // Answers from the string's own UTF-8 buffer when CoreFoundation exposes one; otherwise converts
  // into a buffer sized for the worst case.
  if (const char* direct = CFStringGetCStringPtr(string, kCFStringEncodingUTF8)) return direct;
  // The +1 leaves room for the terminator. The text is then cut at the first null, which drops the
  // unused worst-case bytes. A failed conversion answers empty text.
  const CFIndex size =
      CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
  std::string text(size_t(size), '\0');
  if (!CFStringGetCString(string, text.data(), size, kCFStringEncodingUTF8)) return "";
  text.resize(text.find('\0'));
  return text;
}

std::string utf8(NSString* string) { return utf8(string ? string->cfString() : nullptr); }

CFStringRef autoreleasedString(const std::string& text) {
  CFStringRef string = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()),
                                               CFIndex(text.size()), kCFStringEncodingUTF8, false);
  if (string) CFAutorelease(string);
  return string;
}

NSError* cocoaError(long code, const std::string& text) {
  CFStringRef description = autoreleasedString(text);
  const void* keys[] = {kCFErrorLocalizedDescriptionKey};
  const void* values[] = {description};
  // With no description, as for text that is not valid UTF-8, the dictionary gets zero entries
  // instead of a null value.
  CFErrorRef error = CFErrorCreateWithUserInfoKeysAndValues(nullptr, kCFErrorDomainCocoa, code, keys, values,
                                                            description ? 1 : 0);
  return autoreleased<NSError>(error);
}

}  // namespace Foundation
