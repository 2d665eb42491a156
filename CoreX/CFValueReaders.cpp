/*
 * Reads Core Foundation values as UTF-8 text or as C numbers, answering false instead of throwing
 * when the input is null or unusable. Text comes straight from a CFString, or from
 * CFCopyDescription for other types, and in both cases passes through TCFString. Numbers are first
 * checked against the cached CFNumber type ID, then converted by CFNumberGetValue.
 */
#include "CFValueReaders.h"

#include <CoreFoundation/CFString.h>

#include "CFTypeIDCache.h"
#include "TCFString.h"

void CFValueHolder::release() {
  // Only an owned value is released. Clearing both fields makes a second call do nothing.
  if (mValue && mOwned) CFRelease(mValue);
  mValue = nullptr;
  mOwned = false;
}

namespace CFValueReaders {

// The UTF-8 text of a string that the caller hands over (+1).
static bool textOfCopiedString(CFStringRef copied, std::string& text) {
  // A failed Copy call answers false and leaves text as it was.
  if (!copied) return false;
  // Marked as owned, because the +1 reference from the Copy call is handed over to string.
  TCFString string(copied, kCFTypeRef_Owned);
  return string.GetValue(text, kCFStringEncodingUTF8);
}

bool TypeIDDescription(CFTypeID typeID, std::string& text) {
  return textOfCopiedString(CFCopyTypeIDDescription(typeID), text);
}

bool Description(CFTypeRef value, std::string& text) {
  if (!value) return false;
  return textOfCopiedString(CFCopyDescription(value), text);
}

bool ValueAsText(CFTypeRef value, std::string& text) {
  if (!value) return false;
  // A CFString is read directly and marked not owned, since the caller keeps it. Any other type
  // falls back to its debug description rather than a plain value.
  if (CFGetTypeID(value) == CFTypeIDCache::String()) {
    TCFString string(static_cast<CFStringRef>(value), kCFTypeRef_NotOwned);
    return string.GetValue(text, kCFStringEncodingUTF8);
  }
  return Description(value, text);
}

static bool readNumber(CFNumberRef number, CFNumberType type, void* value) {
  // The type check guards callers that cast a CFTypeRef: a value that is not a number answers
  // false instead of reaching CFNumberGetValue.
  if (!number || CFGetTypeID(number) != CFTypeIDCache::Number()) return false;
  // CFNumberGetValue answers false when the conversion is lossy or out of range, for example 1.5
  // read as SInt32, though it still writes a value.
  return CFNumberGetValue(number, type, value);
}

bool NumberValue(CFNumberRef number, double& value) {
  return readNumber(number, kCFNumberDoubleType, &value);
}
bool NumberValue(CFNumberRef number, float& value) { return readNumber(number, kCFNumberFloatType, &value); }
bool NumberValue(CFNumberRef number, long& value) { return readNumber(number, kCFNumberLongType, &value); }
bool NumberValue(CFNumberRef number, SInt32& value) {
  return readNumber(number, kCFNumberSInt32Type, &value);
}
bool NumberValue(CFNumberRef number, UInt32& value) {
  return readNumber(number, kCFNumberSInt32Type, &value);
}
bool NumberValue(CFNumberRef number, SInt16& value) {
  return readNumber(number, kCFNumberSInt16Type, &value);
}

template <class T>
static bool numberOfValue(CFTypeRef value, T& number) {
  // The holder is built as not owned, so release() leaves the caller's value alone.
  CFValueHolder holder(value, false);
  return NumberValue(static_cast<CFNumberRef>(holder.Get()), number);
}

bool NumberValue(CFTypeRef value, double& number) { return numberOfValue(value, number); }
bool NumberValue(CFTypeRef value, float& number) { return numberOfValue(value, number); }
bool NumberValue(CFTypeRef value, long& number) { return numberOfValue(value, number); }
bool NumberValue(CFTypeRef value, SInt32& number) { return numberOfValue(value, number); }
bool NumberValue(CFTypeRef value, UInt32& number) { return numberOfValue(value, number); }
bool NumberValue(CFTypeRef value, SInt16& number) { return numberOfValue(value, number); }

}  // namespace CFValueReaders
