/*
 * Turns a property list into XML text, one element per line, indented with tabs by nesting depth.
 * write sets the header and <plist> wrapper in mText, and Writer::value then recurses over the CF
 * type of each object, appending to that same text. The first failure records a message and makes
 * every caller return false, so write gives nothing rather than a partial document. Depth both
 * indents and stops self-containing containers, and dictionary keys are sorted so that output does
 * not depend on insertion order.
 */
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFDate.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFString.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "backend/CFPropertyListXML.h"
#include "backend/CFStringObject.h"

namespace CFPropertyListXML {

namespace {

// Each method appends to mText and returns false on failure. After a false, the text is incomplete
// and is abandoned, as write does.
class Writer {
 public:
  explicit Writer(std::string& error) : mError(error) {}

  // Depth is also the number of tabs. A container that holds itself reaches depth kMaximumDepth+1
  // and fails instead of recursing forever.
  bool value(CFPropertyListRef object, int depth) {
    if (depth > kMaximumDepth) return fail("values nested too deeply (a container may hold itself)");
    CFTypeID type = CFGetTypeID(object);
    if (type == CFStringGetTypeID()) return element("string", static_cast<CFStringRef>(object), depth);
    if (type == CFBooleanGetTypeID()) {
      line(depth, CFBooleanGetValue(static_cast<CFBooleanRef>(object)) ? "<true/>" : "<false/>");
      return true;
    }
    if (type == CFNumberGetTypeID()) return number(static_cast<CFNumberRef>(object), depth);
    if (type == CFDataGetTypeID()) return data(static_cast<CFDataRef>(object), depth);
    if (type == CFDateGetTypeID()) return date(static_cast<CFDateRef>(object), depth);
    if (type == CFArrayGetTypeID()) return array(static_cast<CFArrayRef>(object), depth);
    if (type == CFDictionaryGetTypeID()) return dictionary(static_cast<CFDictionaryRef>(object), depth);
    return fail(object ? "a value that has no property-list form" : "a null value");
  }

  std::string mText;

 private:
  bool fail(const std::string& message) {
    if (mError.empty()) mError = message;
    return false;
  }

  // Writes depth tabs, the text and a newline.
  void line(int depth, const std::string& text) {
    mText.append(static_cast<size_t>(depth), '\t');
    mText += text;
    mText += '\n';
  }

  // Appends the text of a string escaped for XML, in one pass from its UTF-16 characters into
  // output reserved for it (a value of many megabytes is common enough in settings); false for
  // text that XML 1.0 cannot carry at all (control characters, unpaired surrogates,
  // U+FFFE and U+FFFF), which would make the whole document unreadable.
  bool appendEscaped(CFStringRef string) {
    const __CFString* object = __CFString::from(string);
    if (!object) return fail("a string that is not valid Unicode text");
    // A reference, so the UTF-16 units are read in place.
    const std::u16string& characters = object->mCharacters;
    // The reservation assumes about one byte per unit plus slack; escapes and multibyte characters
    // may still grow the text.
    mText.reserve(mText.size() + characters.size() + 64);
    for (size_t i = 0; i < characters.size(); ++i) {
      char32_t c = characters[i];
      // ASCII: '&', '<' and '>' are escaped, tab and LF are kept, other controls below 0x20 are
      // refused, and the rest, DEL included, is copied. Quotes need no escape because this is
      // element content.
      if (c < 0x80) {
        switch (c) {
          case '&':
            mText += "&amp;";
            break;
          case '<':
            mText += "&lt;";
            break;
          case '>':
            mText += "&gt;";
            break;
          // A reader turns a raw carriage return into a line feed.
          case '\r':
            mText += "&#13;";
            break;
          case '\t':
          case '\n':
            mText += static_cast<char>(c);
            break;
          default:
            if (c < 0x20)
              return fail("a string holding control character " + std::to_string(c) +
                          ", which XML cannot carry");
            mText += static_cast<char>(c);
        }
        continue;
      }
      // A high surrogate must be followed by a low one, and the pair is combined. Example: D83D
      // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600, written as four bytes.
      if (c >= 0xD800 && c < 0xE000) {
        char32_t low = i + 1 < characters.size() ? characters[i + 1] : 0;
        // A lone low surrogate fails, and so does a high surrogate at the end or one followed by
        // anything but a low surrogate.
        if (c >= 0xDC00 || low < 0xDC00 || low >= 0xE000)
          return fail("a string that is not valid Unicode text");
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      } else if (c == 0xFFFE || c == 0xFFFF) {
        return fail("a string holding a noncharacter, which XML cannot carry");
      }
      // Below 0x800 takes two bytes, below 0x10000 three, and otherwise four; the last line always
      // adds the low six bits. Example: U+00E9 gives C3 A9.
      if (c < 0x800) {
        mText += static_cast<char>(0xC0 | (c >> 6));
      } else {
        if (c < 0x10000) {
          mText += static_cast<char>(0xE0 | (c >> 12));
        } else {
          mText += static_cast<char>(0xF0 | (c >> 18));
          mText += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        }
        mText += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      }
      mText += static_cast<char>(0x80 | (c & 0x3F));
    }
    return true;
  }

  // Opening tag, content and closing tag share one line, so no indentation enters the string's
  // text.
  bool element(const char* name, CFStringRef string, int depth) {
    mText.append(static_cast<size_t>(depth), '\t');
    mText += '<';
    mText += name;
    mText += '>';
    if (!appendEscaped(string)) return false;
    mText += "</";
    mText += name;
    mText += ">\n";
    return true;
  }

  bool number(CFNumberRef number, int depth) {
    if (!CFNumberIsFloatType(number)) {
      SInt64 value = 0;
      CFNumberGetValue(number, kCFNumberSInt64Type, &value);
      // Integer numbers are read back as SInt64 and written in decimal.
      line(depth, "<integer>" + std::to_string(value) + "</integer>");
      return true;
    }
    double value = 0;
    CFNumberGetValue(number, kCFNumberFloat64Type, &value);
    std::string text;
    // NaN and infinities are spelled out in forms the reader's from_chars accepts.
    if (std::isnan(value)) {
      text = "nan";
    } else if (std::isinf(value)) {
      text = value > 0 ? "+infinity" : "-infinity";
    } else {
      // The shortest text that reads back as the same double.
      char buffer[64];
      auto [end, failure] = std::to_chars(buffer, buffer + sizeof buffer, value);
      text.assign(buffer, failure == std::errc() ? end : buffer);
    }
    line(depth, "<real>" + text + "</real>");
    return true;
  }

  // Each three bytes become four characters, with '=' for missing bytes. Example: 4D 61 makes
  // chunk 0x4D6100, giving "TWE=".
  bool data(CFDataRef data, int depth) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const UInt8* bytes = CFDataGetBytePtr(data);
    size_t length = static_cast<size_t>(CFDataGetLength(data));
    std::string encoded;
    // (length + 2) / 3 * 4 is the exact encoded size, e.g. 2 bytes give 4 characters.
    encoded.reserve((length + 2) / 3 * 4);
    for (size_t i = 0; i < length; i += 3) {
      unsigned chunk = unsigned(bytes[i]) << 16;
      if (i + 1 < length) chunk |= unsigned(bytes[i + 1]) << 8;
      if (i + 2 < length) chunk |= bytes[i + 2];
      encoded += alphabet[(chunk >> 18) & 63];
      encoded += alphabet[(chunk >> 12) & 63];
      encoded += i + 1 < length ? alphabet[(chunk >> 6) & 63] : '=';
      encoded += i + 2 < length ? alphabet[chunk & 63] : '=';
    }
    // Empty data writes <data> and </data> with no lines between.
    line(depth, "<data>");
    // Lines of 76 characters, as mail and most readers expect.
    mText.reserve(mText.size() + encoded.size() + (encoded.size() / 76 + 1) * (size_t(depth) + 1) + 64);
    // Each line is indented to the tag's depth, which the reader skips as whitespace; the final
    // append takes what remains when fewer than 76 characters are left.
    for (size_t i = 0; i < encoded.size(); i += 76) {
      mText.append(static_cast<size_t>(depth), '\t');
      mText.append(encoded, i, 76);
      mText += '\n';
    }
    line(depth, "</data>");
    return true;
  }

  // The format keeps whole seconds in UTC; a fraction is dropped toward the past.
  bool date(CFDateRef date, int depth) {
    // Example: CF time 0.7 writes 2001-01-01T00:00:00Z, and -0.5 writes 2000-12-31T23:59:59Z.
    double seconds = std::floor(CFDateGetAbsoluteTime(date) + kCFAbsoluteTimeIntervalSince1970);
    std::tm parts{};
    // The 1e15 bound keeps the cast to time_t in range before gmtime_r. The year is then checked
    // because the format has four digits.
    bool representable = std::isfinite(seconds) && std::fabs(seconds) < 1e15;
    time_t time = representable ? static_cast<time_t>(seconds) : 0;
    if (!representable || !gmtime_r(&time, &parts) || parts.tm_year + 1900 < 0 ||
        parts.tm_year + 1900 > 9999) {
      return fail("a date outside the years 0 to 9999");
    }
    char text[64];
    std::snprintf(text, sizeof text, "<date>%04d-%02d-%02dT%02d:%02d:%02dZ</date>", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    line(depth, text);
    return true;
  }

  bool array(CFArrayRef array, int depth) {
    CFIndex count = CFArrayGetCount(array);
    // Empty containers are written self-closing, and the reader turns these into empty containers.
    if (count == 0) {
      line(depth, "<array/>");
      return true;
    }
    line(depth, "<array>");
    for (CFIndex i = 0; i < count; ++i) {
      if (!value(CFArrayGetValueAtIndex(array, i), depth + 1)) return false;
    }
    line(depth, "</array>");
    return true;
  }

  bool dictionary(CFDictionaryRef dictionary, int depth) {
    CFIndex count = CFDictionaryGetCount(dictionary);
    if (count == 0) {
      line(depth, "<dict/>");
      return true;
    }
    // Keys are gathered and all checked to be strings before any of the dictionary is written.
    std::vector<const void*> keys(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(dictionary, keys.data(), nullptr);
    for (const void* key : keys) {
      if (CFGetTypeID(key) != CFStringGetTypeID()) return fail("a dictionary key that is not a string");
    }
    // Sorted keys give the same document for the same dictionary, whatever order it was built in.
    std::stable_sort(keys.begin(), keys.end(), [](const void* a, const void* b) {
      // Options 0 make a literal, case-sensitive comparison.
      return CFStringCompare(static_cast<CFStringRef>(a), static_cast<CFStringRef>(b), 0) ==
             kCFCompareLessThan;
    });
    line(depth, "<dict>");
    for (const void* key : keys) {
      if (!element("key", static_cast<CFStringRef>(key), depth + 1)) return false;
      // Each value is looked up again by its key, since only the keys were fetched.
      if (!value(CFDictionaryGetValue(dictionary, key), depth + 1)) return false;
    }
    line(depth, "</dict>");
    return true;
  }

  std::string& mError;
};

}  // namespace

// The header declares UTF-8, matching what appendEscaped produces. On failure, error holds the
// first message.
std::optional<std::string> write(CFPropertyListRef propertyList, std::string& error) {
  Writer writer(error);
  writer.mText =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n";
  if (!writer.value(propertyList, 0)) return std::nullopt;
  writer.mText += "</plist>\n";
  return writer.mText;
}

}  // namespace CFPropertyListXML
