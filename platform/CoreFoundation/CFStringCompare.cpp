// Comparison and search. Non-literal comparison (canonical equivalence) is treated as
// literal: the system's texts are compared as they are stored.
#include <CoreFoundation/CFString.h>

#include "backend/CFStringCase.h"
#include "backend/CFStringObject.h"

namespace {

// Text is a borrowed view of a string's UTF-16 units. It stays valid only while those characters
// are unchanged.
struct Text {
  const char16_t* characters;
  size_t length;
};

Text viewOf(const __CFString* string) { return {string->mCharacters.data(), string->mCharacters.size()}; }

// Orders UTF-16 units as their code points are ordered: surrogates (characters beyond the
// BMP) sort after U+E000..U+FFFF.
unsigned codePointOrder(char16_t c) {
  // Surrogates D800..DFFF move up to F800..FFFF, and E000..FFFF move down to D800..F7FF. So 0xD800
  // becomes 0xF800 and sorts after 0xFFFF, which becomes 0xF7FF.
  if (c >= 0xD800 && c < 0xE000) return c + 0x2000u;
  if (c >= 0xE000) return c - 0x800u;
  return c;
}

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

char16_t comparable(char16_t c, CFStringCompareFlags options) {
  // Folding works on one unit at a time and gives one unit back, so both sides stay aligned and
  // lengths never change.
  return (options & kCFCompareCaseInsensitive) ? CFStringCase::fold(c) : c;
}

// Compares the digit runs at a[i] and b[j] by value and moves past them.
int compareNumbers(Text a, size_t& i, Text b, size_t& j) {
  while (i + 1 < a.length && a.characters[i] == u'0' && isDigit(a.characters[i + 1])) ++i;
  while (j + 1 < b.length && b.characters[j] == u'0' && isDigit(b.characters[j + 1])) ++j;
  // Leading zeros are skipped while a digit follows them, so one digit always remains: "007"
  // starts at its '7', and "00" at its last '0'.
  size_t aEnd = i;
  size_t bEnd = j;
  while (aEnd < a.length && isDigit(a.characters[aEnd])) ++aEnd;
  while (bEnd < b.length && isDigit(b.characters[bEnd])) ++bEnd;
  int result = 0;
  // After the zeros, the longer run is the larger number: "10" against "9" gives 1 without reading
  // any digits.
  if (aEnd - i != bEnd - j) {
    result = aEnd - i < bEnd - j ? -1 : 1;
  } else {
    // Runs of equal length compare digit by digit, so "007" against "7" gives 0.
    for (size_t k = 0; k < aEnd - i && result == 0; ++k) {
      if (a.characters[i + k] != b.characters[j + k])
        result = a.characters[i + k] < b.characters[j + k] ? -1 : 1;
    }
  }
  // Both indexes end past their runs, so the caller resumes at the first non-digit on each side.
  i = aEnd;
  j = bEnd;
  return result;
}

CFComparisonResult compareTexts(Text a, Text b, CFStringCompareFlags options) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.length && j < b.length) {
    // Numbers are compared only when both sides have a digit at the same step. A digit against a
    // letter falls through to the unit comparison.
    if ((options & kCFCompareNumerically) && isDigit(a.characters[i]) && isDigit(b.characters[j])) {
      int result = compareNumbers(a, i, b, j);
      // A zero result means equal values: "a007b" and "a7b" go on to compare 'b' with 'b' and come
      // out equal.
      if (result != 0) return result;
      continue;
    }
    unsigned ca = codePointOrder(comparable(a.characters[i], options));
    unsigned cb = codePointOrder(comparable(b.characters[j], options));
    if (ca != cb) return ca < cb ? kCFCompareLessThan : kCFCompareGreaterThan;
    ++i;
    ++j;
  }
  // When one text is a prefix of the other, the longer one sorts after.
  if (i < a.length) return kCFCompareGreaterThan;
  if (j < b.length) return kCFCompareLessThan;
  return kCFCompareEqualTo;
}

// Callers keep at + needle.length within the haystack. Case folding is the only option this match
// applies.
bool matchesAt(Text haystack, size_t at, Text needle, CFStringCompareFlags options) {
  for (size_t k = 0; k < needle.length; ++k) {
    if (comparable(haystack.characters[at + k], options) != comparable(needle.characters[k], options))
      return false;
  }
  return true;
}

}  // namespace

CFComparisonResult CFStringCompareWithOptions(CFStringRef theString1, CFStringRef theString2,
                                              CFRange rangeToCompare, CFStringCompareFlags compareOptions) {
  const __CFString* first = __CFString::from(theString1);
  const __CFString* second = __CFString::from(theString2);
  // A missing string sorts before every string, so sorting never crashes on one.
  if (!first || !second)
    return first == second ? kCFCompareEqualTo : (first ? kCFCompareGreaterThan : kCFCompareLessThan);
  // The range applies only to the first string; the second is compared whole. A range that
  // checkRange rejects answers less-than.
  if (!CFStringText::checkRange(first, rangeToCompare, "CFStringCompareWithOptions"))
    return kCFCompareLessThan;
  Text a = viewOf(first);
  a.characters += rangeToCompare.location;
  a.length = static_cast<size_t>(rangeToCompare.length);
  return compareTexts(a, viewOf(second), compareOptions);
}

CFComparisonResult CFStringCompare(CFStringRef theString1, CFStringRef theString2,
                                   CFStringCompareFlags compareOptions) {
  return CFStringCompareWithOptions(theString1, theString2, CFRangeMake(0, CFStringGetLength(theString1)),
                                    compareOptions);
}

Boolean CFStringFindWithOptions(CFStringRef theString, CFStringRef stringToFind, CFRange rangeToSearch,
                                CFStringCompareFlags searchOptions, CFRange* result) {
  const __CFString* string = __CFString::from(theString);
  const __CFString* target = __CFString::from(stringToFind);
  if (!string || !target || !CFStringText::checkRange(string, rangeToSearch, "CFStringFindWithOptions"))
    return false;
  Text haystack = viewOf(string);
  Text needle = viewOf(target);
  size_t length = static_cast<size_t>(rangeToSearch.length);
  // An empty needle is never found, so HasPrefix and HasSuffix answer false for an empty prefix or
  // suffix.
  if (needle.length == 0 || needle.length > length) return false;
  size_t first = static_cast<size_t>(rangeToSearch.location);
  // last is the final start that leaves room for the whole needle: range {2, 5} and a needle of 2
  // give starts 2 through 5.
  size_t last = first + length - needle.length;
  bool backwards = searchOptions & kCFCompareBackwards;
  bool anchored = searchOptions & kCFCompareAnchored;
  size_t at = backwards ? last : first;
  for (;;) {
    if (matchesAt(haystack, at, needle, searchOptions)) {
      if (result) *result = CFRangeMake(static_cast<CFIndex>(at), static_cast<CFIndex>(needle.length));
      return true;
    }
    // An anchored search tries only its starting position: first when going forward, which makes a
    // prefix test, and last when going backward, which makes a suffix test.
    if (anchored || at == (backwards ? first : last)) return false;
    at = backwards ? at - 1 : at + 1;
  }
}

CFRange CFStringFind(CFStringRef theString, CFStringRef stringToFind, CFStringCompareFlags compareOptions) {
  CFRange found;
  if (CFStringFindWithOptions(theString, stringToFind, CFRangeMake(0, CFStringGetLength(theString)),
                              compareOptions, &found)) {
    return found;
  }
  return CFRangeMake(kCFNotFound, 0);
}

Boolean CFStringHasPrefix(CFStringRef theString, CFStringRef prefix) {
  return CFStringFindWithOptions(theString, prefix, CFRangeMake(0, CFStringGetLength(theString)),
                                 kCFCompareAnchored, nullptr);
}

Boolean CFStringHasSuffix(CFStringRef theString, CFStringRef suffix) {
  return CFStringFindWithOptions(theString, suffix, CFRangeMake(0, CFStringGetLength(theString)),
                                 kCFCompareAnchored | kCFCompareBackwards, nullptr);
}
