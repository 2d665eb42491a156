/*
 * Gives the string object its type identity, equality, hashing and description, and provides the
 * CFStringText helpers that other CFString functions use. The type ID is registered on first use,
 * and from compares it to turn a generic reference into a string or null. create makes immutable
 * strings and keeps their 8-bit ASCII copy. mutableString and checkRange validate arguments and
 * report misuse rather than failing hard.
 */
#include "backend/CFStringObject.h"

#include <cstdio>

#include "backend/CFStringEncodings.h"

__CFString::__CFString(std::u16string characters, bool isMutable)
    : mCharacters(std::move(characters)), mMutable(isMutable) {}

CFTypeID __CFString::typeID() {
  // A function-local static, so the class is registered once on first call.
  static const CFTypeID id = _CFRuntimeRegisterClass("CFString");
  return id;
}

unsigned long __CFString::cfTypeID() const { return typeID(); }

const __CFString* __CFString::from(CFTypeRef object) {
  if (!object) return nullptr;
  const NSObject* base = static_cast<const NSObject*>(object);
  return base->cfTypeID() == typeID() ? static_cast<const __CFString*>(base) : nullptr;
}

// Compares UTF-16 units exactly, whatever the mutability; canonically equivalent but differently
// composed text counts as unequal.
bool __CFString::isEqual(const NSObject* other) const {
  if (other == this) return true;
  const __CFString* string = from(other);
  return string && string->mCharacters == mCharacters;
}

// Depends only on the units, matching isEqual.
unsigned long __CFString::hash() const {
  // FNV-1a over the UTF-16 units: equal strings hash alike whatever their history.
  unsigned long value = 14695981039346656037UL;
  for (char16_t unit : mCharacters) {
    value = (value ^ unit) * 1099511628211UL;
  }
  return value;
}

// An immutable string describes itself retained. A mutable one gives a new immutable snapshot, so
// later edits do not change the description.
const __CFString* __CFString::copyDescription() const {
  if (!mMutable) return static_cast<const __CFString*>(retain());
  return CFStringText::create(mCharacters);
}

// Mutable strings are skipped since their characters may change. Any unit of 0x80 or above leaves
// no copy; an empty string gets an empty copy with the flag set.
void __CFString::keepAsciiForm() {
  if (mMutable) return;
  for (char16_t unit : mCharacters) {
    if (unit >= 0x80) return;
  }
  mAsciiForm.assign(mCharacters.begin(), mCharacters.end());
  mHasAsciiForm = true;
}

CFTypeID CFStringGetTypeID(void) { return __CFString::typeID(); }

namespace CFStringText {

CFStringRef create(std::u16string characters) {
  __CFString* string = new __CFString(std::move(characters));
  string->keepAsciiForm();
  return string;
}

std::string utf8(CFStringRef string) {
  const __CFString* object = __CFString::from(string);
  return object ? CFStringEncodings::toUTF8(object->mCharacters) : std::string();
}

void report(const char* function, const char* problem) {
  std::fprintf(stderr, "CFString: %s: %s\n", function, problem);
}

__CFString* mutableString(CFMutableStringRef string, const char* function) {
  const __CFString* object = __CFString::from(string);
  if (!object) {
    report(function, "not a string");
    return nullptr;
  }
  if (!object->mMutable) {
    report(function, "the string is immutable");
    return nullptr;
  }
  return const_cast<__CFString*>(object);
}

// Checks length against length minus location instead of adding, so large values cannot overflow.
// For example, in a string of 5, location 3 with length 3 fails because 3 > 2. An empty range at
// location 5 passes.
bool checkRange(const __CFString* string, CFRange range, const char* function) {
  CFIndex length = static_cast<CFIndex>(string->mCharacters.size());
  if (range.location < 0 || range.length < 0 || range.location > length ||
      range.length > length - range.location) {
    report(function, "range out of bounds");
    return false;
  }
  return true;
}

}  // namespace CFStringText
