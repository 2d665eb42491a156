/*
 * Implements the NSString and NSMutableString methods over the CFString that each object is. The
 * two classes are registered once when the library loads, with NSMutableString under NSString. The
 * class methods create CFStrings and hand them to the autorelease pool. UTF8String keeps converted
 * text alive by putting a holder object into that same pool.
 */
#include <Foundation/NSString.h>

#include <string>

#include "backend/FoundationSupport.h"

namespace {

// Holds converted UTF-8 text for as long as the autorelease pool that it went into.
class UTF8Text : public NSObject {
 public:
  explicit UTF8Text(std::string text) : mText(std::move(text)) {}
  const char* c_str() const { return mText.c_str(); }

 private:
  std::string mText;
};

// Registers a new objc_class record with the given name and superclass, and returns what the
// runtime registered.
Class makeViewClass(const char* name, Class superclass) {
  auto* cls = new objc_class{name, superclass, nullptr};
  return objc_registerClass(cls);
}

}  // namespace

// The string classes have no factory: an NSString can only be made as a CFString.
Class NSString::class_() {
  static const Class cls = makeViewClass("NSString", NSObject::class_());
  return cls;
}

Class NSMutableString::class_() {
  static const Class cls = makeViewClass("NSMutableString", NSString::class_());
  return cls;
}

// Calling both class_() functions during static initialization registers the classes when the
// library loads rather than on first use.
[[maybe_unused]] static const Class registeredStringClasses[] = {NSString::class_(),
                                                                 NSMutableString::class_()};

// Returns the constant empty literal, so nothing needs to be autoreleased.
NSString* NSString::string() { return NSSTR(""); }

NSString* NSString::stringWithString(NSString* string) {
  // The copy means a later change to a mutable argument does not show in the result.
  return string ? Foundation::autoreleased<NSString>(CFStringCreateCopy(nullptr, string->cfString()))
                : nullptr;
}

NSString* NSString::stringWithUTF8String(const char* text) {
  return text ? Foundation::autoreleased<NSString>(
                    CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8))
              : nullptr;
}

NSString* NSString::stringWithFormat(NSString* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  NSString* result = stringWithFormat_arguments(format, arguments);
  va_end(arguments);
  return result;
}

NSString* NSString::stringWithFormat_arguments(NSString* format, va_list arguments) {
  if (!format) return nullptr;
  return Foundation::autoreleased<NSString>(
      CFStringCreateWithFormatAndArguments(nullptr, nullptr, format->cfString(), arguments));
}

NSUInteger NSString::length() const { return NSUInteger(CFStringGetLength(cfString())); }

unichar NSString::characterAtIndex(NSUInteger index) const {
  return CFStringGetCharacterAtIndex(cfString(), CFIndex(index));
}

const char* NSString::UTF8String() const {
  // If CoreFoundation already holds the text as UTF-8, its own pointer is returned, and it stays
  // valid for as long as the string does.
  if (const char* kept = CFStringGetCStringPtr(cfString(), kCFStringEncodingUTF8)) return kept;
  const CFIndex size =
      CFStringGetMaximumSizeForEncoding(CFStringGetLength(cfString()), kCFStringEncodingUTF8) + 1;
  std::string text(size_t(size), '\0');
  // A failed conversion gives null.
  if (!CFStringGetCString(cfString(), text.data(), size, kCFStringEncodingUTF8)) return nullptr;
  text.resize(text.find('\0'));
  auto* holder = new UTF8Text(std::move(text));
  holder->autorelease();  // the pool takes over the reference it was made with
  return holder->c_str();
}

bool NSString::isEqualToString(NSString* other) const {
  // Flags of 0 mean a literal, case-sensitive comparison; a null other is never equal.
  return other && CFStringCompare(cfString(), other->cfString(), 0) == kCFCompareEqualTo;
}

NSComparisonResult NSString::compare(NSString* other) const {
  // Any string sorts after a null other.
  return other ? CFStringCompare(cfString(), other->cfString(), 0) : NSOrderedDescending;
}

NSComparisonResult NSString::caseInsensitiveCompare(NSString* other) const {
  return other ? CFStringCompare(cfString(), other->cfString(), kCFCompareCaseInsensitive)
               : NSOrderedDescending;
}

NSMutableString* NSMutableString::string() { return stringWithCapacity(0); }

NSMutableString* NSMutableString::stringWithCapacity(NSUInteger) {
  CFMutableStringRef string = CFStringCreateMutable(nullptr, 0);
  // The caller gets an autoreleased string, just like the other class methods return.
  CFAutorelease(string);
  return bridge_cast<NSMutableString*>(string);
}

void NSMutableString::appendString(NSString* string) {
  if (string) CFStringAppend(cfMutableString(), string->cfString());
}

void NSMutableString::appendFormat(NSString* format, ...) {
  if (!format) return;
  va_list arguments;
  va_start(arguments, format);
  CFStringAppendFormatAndArguments(cfMutableString(), nullptr, format->cfString(), arguments);
  va_end(arguments);
}

void NSMutableString::setString(NSString* string) {
  // A null argument empties the string.
  CFStringReplaceAll(cfMutableString(), string ? string->cfString() : CFSTR(""));
}
