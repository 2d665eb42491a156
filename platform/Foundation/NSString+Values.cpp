/*
 * Parses numbers and truth values from a string's UTF-8 text, and wraps CoreFoundation's prefix,
 * compare, find, split, replace and property-list calls for NSString. The numeric parsers all
 * start from strtoll or strtod, so leading spaces are skipped and parsing stops at the first
 * character that does not fit. Both replacing functions go through
 * replaceOccurrencesOfString_withString_options_range, which edits a mutable CFString in place.
 */
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFPropertyList.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSString+Values.h>
#include <Foundation/NSString.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "backend/FoundationSupport.h"

namespace NSStringValues {

long long longLongValue(NSString* string) {
  const std::string value = Foundation::utf8(string);
  // For example, "  42abc" gives 42, and text with no leading digits gives 0.
  long long number = std::strtoll(value.c_str(), nullptr, 10);
  return number;  // strtoll already clamps at LLONG_MIN and LLONG_MAX
}

int intValue(NSString* string) {
  long long value = longLongValue(string);
  // Clamps the long long instead of truncating it: "3000000000" gives INT_MAX.
  return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : int(value);
}

NSInteger integerValue(NSString* string) { return NSInteger(longLongValue(string)); }

double doubleValue(NSString* string) { return std::strtod(Foundation::utf8(string).c_str(), nullptr); }

float floatValue(NSString* string) { return float(doubleValue(string)); }

bool boolValue(NSString* string) {
  const std::string value = Foundation::utf8(string);
  size_t i = 0;
  while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i]))) ++i;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) ++i;
  while (i < value.size() && value[i] == '0') ++i;
  // Skips leading spaces, one sign and any leading zeros, then looks at a single character. So "
  // -007" and "yes" are true, while "0", "000" and "no" are false.
  return i < value.size() && std::string_view("YyTt123456789").find(value[i]) != std::string_view::npos;
}

bool hasPrefix(NSString* string, NSString* prefix) {
  return string && prefix && CFStringHasPrefix(string->cfString(), prefix->cfString());
}

bool hasSuffix(NSString* string, NSString* suffix) {
  return string && suffix && CFStringHasSuffix(string->cfString(), suffix->cfString());
}

NSComparisonResult compare_options(NSString* string, NSString* other, NSStringCompareOptions options) {
  if (!string) return NSOrderedSame;
  if (!other) return NSOrderedDescending;
  // Only the case-insensitive and numeric options are passed on; any other option bits have no
  // effect here.
  CFStringCompareFlags flags = 0;
  if (options & NSCaseInsensitiveSearch) flags |= kCFCompareCaseInsensitive;
  if (options & NSNumericSearch) flags |= kCFCompareNumerically;
  return CFStringCompare(string->cfString(), other->cfString(), flags);
}

NSRange rangeOfString(NSString* string, NSString* searched) {
  // An empty searched string never matches.
  if (!string || !searched || !searched->length()) return NSMakeRange(NSNotFound, 0);
  CFRange found = CFStringFind(string->cfString(), searched->cfString(), 0);
  if (found.location == kCFNotFound) return NSMakeRange(NSNotFound, 0);
  return NSMakeRange(NSUInteger(found.location), NSUInteger(found.length));
}

NSArray* componentsSeparatedByString(NSString* string, NSString* separator) {
  if (!string) return nullptr;
  NSMutableArray* pieces = NSMutableArray::array();
  // Without a usable separator, the whole string is the only piece.
  if (!separator || !separator->length()) {
    pieces->addObject(string);
    return pieces;
  }
  CFIndex start = 0;
  const CFIndex length = CFIndex(string->length());
  CFRange found;
  // Each match closes the piece before it, and the text after the last match is always added. So
  // "a,b," split on "," gives "a", "b" and "".
  while (start <= length && CFStringFindWithOptions(string->cfString(), separator->cfString(),
                                                    CFRangeMake(start, length - start), 0, &found)) {
    CFStringRef piece =
        CFStringCreateWithSubstring(nullptr, string->cfString(), CFRangeMake(start, found.location - start));
    pieces->addObject(bridge_cast<NSObject*>(piece));
    CFRelease(piece);
    start = found.location + found.length;
  }
  CFStringRef rest =
      CFStringCreateWithSubstring(nullptr, string->cfString(), CFRangeMake(start, length - start));
  pieces->addObject(bridge_cast<NSObject*>(rest));
  CFRelease(rest);
  return pieces;
}

NSString* stringByReplacingOccurrencesOfString_withString(NSString* string, NSString* target,
                                                          NSString* replacement) {
  if (!string) return nullptr;
  CFMutableStringRef copy = CFStringCreateMutableCopy(nullptr, 0, string->cfString());
  auto* mutableCopy = bridge_cast<NSMutableString*>(copy);
  // Searches literally over the whole copy, then hands the copy to the autorelease pool.
  replaceOccurrencesOfString_withString_options_range(mutableCopy, target, replacement, NSLiteralSearch,
                                                      NSMakeRange(0, string->length()));
  return Foundation::autoreleased<NSString>(copy);
}

NSUInteger replaceOccurrencesOfString_withString_options_range(NSMutableString* string, NSString* target,
                                                               NSString* replacement,
                                                               NSStringCompareOptions options,
                                                               NSRange range) {
  if (!string || !target || !target->length()) return 0;
  // A range running past the end is reported on standard error, and nothing is replaced.
  if (NSMaxRange(range) > string->length()) {
    std::fprintf(stderr,
                 "replaceOccurrencesOfString:withString:options:range: the range lies outside the string\n");
    return 0;
  }
  CFStringCompareFlags flags = 0;
  if (options & NSCaseInsensitiveSearch) flags |= kCFCompareCaseInsensitive;
  // A null replacement deletes each match.
  CFStringRef with = replacement ? replacement->cfString() : CFSTR("");
  const CFIndex withLength = CFStringGetLength(with);
  CFIndex start = CFIndex(range.location);
  CFIndex end = CFIndex(NSMaxRange(range));
  NSUInteger replaced = 0;
  CFRange found;
  while (start < end && CFStringFindWithOptions(string->cfString(), target->cfString(),
                                                CFRangeMake(start, end - start), flags, &found)) {
    CFStringReplace(string->cfMutableString(), found, with);
    // Searching resumes after the inserted text, so a replacement that contains the target is not
    // matched again, and the end moves by the change in length. Replacing "a" with "bb" in "aaa"
    // moves start 0→2→4→6 and end 3→4→5→6, for three replacements.
    start = found.location + withLength;
    end += withLength - found.length;
    ++replaced;
  }
  return replaced;
}

NSObject* propertyList(NSString* string) {
  if (!string) return nullptr;
  const std::string xml = Foundation::utf8(string);
  CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(xml.data()), CFIndex(xml.size()));
  CFStringRef failure = nullptr;
  // When the failure string is set, it is released below whether or not parsing succeeded.
  CFPropertyListRef list = CFPropertyListCreateFromXMLData(nullptr, data, kCFPropertyListImmutable, &failure);
  CFRelease(data);
  // When parsing fails, the reason is printed to standard error.
  if (!list) {
    std::fprintf(stderr, "-[NSString propertyList]: %s\n",
                 failure ? Foundation::utf8(failure).c_str() : "not a property list");
  }
  if (failure) CFRelease(failure);
  return Foundation::autoreleased<NSObject>(list);
}

}  // namespace NSStringValues
