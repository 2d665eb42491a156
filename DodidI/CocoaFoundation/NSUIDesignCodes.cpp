/*
 * Holds design settings as a dictionary of strings read from, and written back to, a code string.
 * A code string is a begin marker, then one escaped key=value; line per setting in
 * case-insensitive key order, then an end marker. setCodeString clears the dictionary and reads
 * the pairs back, so a string written by codeString reads back to the same texts. The query
 * methods read single settings as booleans, version numbers or doubles and test a requirement
 * against a current value.
 */
#include "NSUIDesignCodes.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSDescription.h>
#include <Foundation/NSString+Values.h>

#include <string>
#include <string_view>

#include "CocoaFoundationStrings.h"
#include "CoreMachDebug.h"

int import_NSUIDesignCodes() { return 1; }

OBJC_CLASS_DEFINE(NSUIDesignCodes)

namespace {

NSString* defaultIdentifier() { return NSSTR("com.quillfen.bookmark"); }
NSString* defaultTitle() { return NSSTR("Bookmark"); }

struct Escape {
  char character;
  std::string_view code;
};
// Each character that would break a key=value; piece, and the escape mark itself, is written as %
// plus two hex digits. Decoding matches these codes case-sensitively, so %3b is left as text.
constexpr Escape kEscapes[] = {{';', "3B"}, {'=', "3D"}, {'\r', "0D"}, {'\n', "0A"}, {'%', "25"}};

// The escape whose code the text holds at position, or null.
const Escape* escapeAt(std::string_view text, size_t position) {
  for (const Escape& escape : kEscapes) {
    // At the very end substr gives an empty view, which matches no code, so a trailing % is read
    // as itself.
    if (text.substr(position, 2) == escape.code) return &escape;
  }
  return nullptr;
}

std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    const Escape* escape = nullptr;
    for (const Escape& candidate : kEscapes) {
      if (candidate.character == c) escape = &candidate;
    }
    // A "%" is escaped only where it would otherwise read as an escape, so that the texts
    // people write ("100%", "%s") stand in code strings as they are.
    if (escape && (c != '%' || escapeAt(text, i + 1))) {
      out += '%';
      out += escape->code;
    } else {
      out += c;
    }
  }
  return out;
}

std::string unescaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only the five listed codes decode: "%3B" gives ";" and "%25" gives "%", while "%zz" is
    // copied as it is.
    const Escape* escape = text[i] == '%' ? escapeAt(text, i + 1) : nullptr;
    if (escape) {
      out += escape->character;
      // Skips the two code characters; the loop's own increment passes the %.
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Keys and values are both written as their description text, so numbers and other objects come
// back as strings.
std::string utf8(NSObject* object) { return NSDescriptionOf(object)->UTF8String(); }

// A version number: groups of digits joined by single dots ("10", "10.9", "10.10.1").
bool isVersionNumber(std::string_view text) {
  bool groupHasDigit = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      groupHasDigit = true;
    } else if (c == '.' && groupHasDigit) {
      groupHasDigit = false;
    } else {
      return false;
    }
  }
  // Empty text, a leading or trailing dot and two dots in a row are all refused: ".5", "10." and
  // "1..2" answer false.
  return groupHasDigit;
}

// Orders two version numbers group by group, each as a number of any length; a missing group
// counts as 0 ("10.6" is "10.6.0").
NSComparisonResult compareVersionNumbers(std::string_view a, std::string_view b) {
  auto nextGroup = [](std::string_view& text) {
    const size_t dot = text.find('.');
    std::string_view group = text.substr(0, dot);
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    while (group.size() > 1 && group.front() == '0') group.remove_prefix(1);
    return group.empty() ? std::string_view("0") : group;
  };
  while (!a.empty() || !b.empty()) {
    const std::string_view left = nextGroup(a), right = nextGroup(b);
    // With no leading zeros, a longer group is the larger number. For "10.10" against "10.9" the
    // second groups "10" and "9" differ in size, 2 over 1, so the first version is later.
    if (left.size() != right.size())
      return left.size() < right.size() ? NSOrderedAscending : NSOrderedDescending;
    if (const int order = left.compare(right)) return order < 0 ? NSOrderedAscending : NSOrderedDescending;
  }
  return NSOrderedSame;
}

}  // namespace

NSUIDesignCodes* NSUIDesignCodes::codesWithCodeString_title_identifier(NSString* codeString, NSString* title,
                                                                       NSString* identifier) {
  RefPtr<NSUIDesignCodes> result =
      adopt(NSUIDesignCodes::alloc()->initWithCodeString_title_identifier(codeString, title, identifier));
  // A failed init answers null after the check is reported; otherwise the retained result is
  // handed over autoreleased.
  if (!VERIFY(result)) return nullptr;
  return static_cast<NSUIDesignCodes*>(result.leak()->autorelease());
}

NSUIDesignCodes* NSUIDesignCodes::codesWithCodeString_title(NSString* codeString, NSString* title) {
  return codesWithCodeString_title_identifier(codeString, title, defaultIdentifier());
}

NSUIDesignCodes* NSUIDesignCodes::codesWithCodeString(NSString* codeString) {
  return codesWithCodeString_title_identifier(codeString, defaultTitle(), defaultIdentifier());
}

NSUIDesignCodes* NSUIDesignCodes::codesWithCodeDictionary(NSDictionary* dictionary) {
  return codesWithCodeString_title_identifier(codeStringFromDictionary(dictionary), defaultTitle(),
                                              defaultIdentifier());
}

NSUIDesignCodes* NSUIDesignCodes::initWithCodeString_title_identifier(NSString* codeString, NSString* title,
                                                                      NSString* identifier) {
  setTitle(title);
  setIdentifier(identifier);
  // The dictionary must exist before the code string is parsed into it; a null code string leaves
  // it empty.
  setDictionary(NSMutableDictionary::dictionaryWithCapacity(128));
  setCodeString(codeString);
  return this;
}

NSString* NSUIDesignCodes::beginCodeMarker(NSString* identifier) {
  // For an identifier x this gives "x.begin;\r\n". The markers hold no "=", so they are passed
  // over when a code string is read.
  return NSString::stringWithFormat(NSSTR("%@.%s;\r\n"), identifier, "begin");
}

NSString* NSUIDesignCodes::endCodeMarker(NSString* identifier) {
  return NSString::stringWithFormat(NSSTR("%@.%s;\r\n"), identifier, "end");
}

NSMutableString* NSUIDesignCodes::codeStringFromDictionary_identifier(NSDictionary* dictionary,
                                                                      NSString* identifier) {
  NSMutableString* code = NSMutableString::string();
  code->appendString(beginCodeMarker(identifier));
  if (dictionary) {
    // Keys sort case-insensitively by description, so the same settings always give the same text.
    NSArray* keys = dictionary->allKeys()->sortedArrayUsingComparator([](NSObject* a, NSObject* b) {
      return NSDescriptionOf(a)->caseInsensitiveCompare(NSDescriptionOf(b));
    });
    for (NSObject* key : *keys) {
      // A key "a;b" with value 1 becomes the line "a%3Bb=1;\r\n".
      std::string line = escaped(utf8(key)) + "=" + escaped(utf8(dictionary->objectForKey(key))) + ";\r\n";
      code->appendString(CocoaFoundationStrings::string(line));
    }
  }
  code->appendString(endCodeMarker(identifier));
  return code;
}

NSMutableString* NSUIDesignCodes::codeStringFromDictionary(NSDictionary* dictionary) {
  return codeStringFromDictionary_identifier(dictionary, defaultIdentifier());
}

NSString* NSUIDesignCodes::codeString() const {
  return codeStringFromDictionary_identifier(dictionary(), identifier());
}

bool NSUIDesignCodes::setCodeString(NSString* codeString) {
  if (!codeString) return false;
  NSMutableDictionary* settings = dictionary();
  if (!settings) {
    settings = NSMutableDictionary::dictionaryWithCapacity(128);
    setDictionary(settings);
  }
  // The old settings are removed even when the new text yields no pair.
  settings->removeAllObjects();

  // Line breaks only lay the text out; the pieces are what ";" separates.
  std::string text;
  for (const char* c = codeString->UTF8String(); *c; ++c) {
    // Raw line breaks are dropped before splitting. Escaped ones (%0D, %0A) survive and are
    // decoded into values.
    if (*c != '\r' && *c != '\n') text += *c;
  }
  bool readOne = false;
  size_t start = 0;
  // Using <= also reads the piece after the last ";". When the text ends in ";" that piece is
  // empty and skipped, and start then moves past the end.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string_view piece(text.data() + start, end - start);
    size_t equals = piece.find('=');
    // Only a piece with exactly one "=" is a setting, and a piece with two is dropped whole. A
    // later piece with the same key replaces an earlier one.
    if (equals != std::string_view::npos && piece.find('=', equals + 1) == std::string_view::npos) {
      NSString* key = CocoaFoundationStrings::string(unescaped(piece.substr(0, equals)));
      NSString* value = CocoaFoundationStrings::string(unescaped(piece.substr(equals + 1)));
      if (key && value) {
        settings->setObject_forKey(value, key);
        readOne = true;
      }
    }
    start = end + 1;
  }
  // True when at least one pair was read.
  return readOne;
}

NSDictionary* NSUIDesignCodes::codeDictionary() const {
  NSMutableDictionary* settings = dictionary();
  // A snapshot copy, so the caller's dictionary does not change with later parses.
  return settings ? NSDictionary::dictionaryWithDictionary(settings) : nullptr;
}

void NSUIDesignCodes::setCodeDictionary(NSDictionary* dictionary) {
  // Goes through a code string, so every value is stored as its description text, and the current
  // settings are replaced, not merged.
  setCodeString(codeStringFromDictionary_identifier(dictionary, identifier()));
}

NSObject* NSUIDesignCodes::objectForKey(NSString* key) const {
  NSMutableDictionary* settings = dictionary();
  return settings && key ? settings->objectForKey(key) : nullptr;
}

bool NSUIDesignCodes::hasBooleanValue_booleanValue(NSString* key, bool wanted) const {
  NSObject* value = objectForKey(key);
  if (!value) return false;
  // A missing key answers false for either wanted value. "1" with wanted true and "0" with wanted
  // false both answer true.
  return (NSStringValues::intValue(NSDescriptionOf(value)) != 0) == wanted;
}

// Versions compare as numbers ("10.10" after "10.9"), but only where both sides are version
// numbers: any other stored text keeps the case-insensitive text comparison it was written for.
bool NSUIDesignCodes::isVersionRequiredAndNotMet_versionStringValue(NSString* key, NSString* current) const {
  NSObject* value = objectForKey(key);
  if (!value) return false;
  NSString* stored = NSDescriptionOf(value);
  if (current && isVersionNumber(stored->UTF8String()) && isVersionNumber(current->UTF8String()))
    return compareVersionNumbers(stored->UTF8String(), current->UTF8String()) == NSOrderedDescending;
  return NSStringValues::compare_options(stored, current, NSCaseInsensitiveSearch) == NSOrderedDescending;
}

bool NSUIDesignCodes::isDoubleValueRequiredAndNotMet_versionDoubleValue(NSString* key, double current) const {
  NSObject* value = objectForKey(key);
  if (!value) return false;
  // Stored "2.5" against current 2.0 answers true, because the requirement is above the current
  // value.
  return NSStringValues::doubleValue(NSDescriptionOf(value)) > current;
}

NSString* NSUIDesignCodes::description() const {
  return NSString::stringWithFormat(NSSTR("<NSUIDesignCodes title:%@>"), title());
}

const __CFString* NSUIDesignCodes::copyDescription() const {
  // The caller owns the returned copy, as the Core Foundation Create rule has it.
  return CFStringCreateCopy(nullptr, description()->cfString());
}
