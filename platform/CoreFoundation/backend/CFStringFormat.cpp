/*
 * Formats UTF-16 text printf-style, adding %@ for objects, %S for UTF-16 strings and %C for one
 * UTF-16 unit. A Formatter holds its own copy of the argument list and walks the format. For each
 * '%', parse reads flags, width, precision, length and type, taking any '*' arguments first.
 * convert then takes the value argument. Numeric and narrow-text conversions are rebuilt as a
 * narrow spec for snprintf through print, and fromBytes turns the result back into UTF-16; the
 * other conversions are padded by appendPadded. Arguments are read strictly in format order, so a
 * misparsed conversion shifts every later argument.
 */
#include "backend/CFStringFormat.h"

#include <CFPlatform/CFStringFormatDescription.h>
#include <CoreFoundation/CFUUID.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "backend/CFStringEncodings.h"
#include "backend/CFStringObject.h"

namespace CFStringFormat {
namespace {

// The parsed modifier. 'q' is read as ll, and each convert function spells its own modifier back
// into the snprintf spec.
enum class Length { none, hh, h, l, ll, z, t, j, L };

// One conversion as written, with any '*' already replaced by its argument.
struct Conversion {
  // Kept as narrow characters so spec can copy them verbatim; '0' lands here too, so written
  // widths never start with 0.
  std::string flags;
  // -1 means no width or precision was given; a '*' width may still give 0.
  int width = -1;
  int precision = -1;
  Length length = Length::none;
  char16_t type = 0;

  bool leftAligned() const { return flags.find('-') != std::string::npos; }

  // The conversion for snprintf with the given length modifier and conversion letters.
  std::string spec(const char* lengthAndType) const {
    std::string text = "%" + flags;
    if (width >= 0) text += std::to_string(width);
    if (precision >= 0) text += "." + std::to_string(precision);
    return text + lengthAndType;
  }
};

// Widths and precisions beyond this are taken as this, so a bad format cannot ask for
// gigabytes of padding.
constexpr int kMaximumWidth = 1 << 20;

// snprintf returns the length it needs, without the NUL. Short results come straight from the
// 128-byte stack buffer. Longer ones are printed again into a string of needed + 1 bytes, trimmed
// to needed, so 200 needed bytes use 201 and keep 200. A negative return gives empty text.
template <class T>
std::string print(const std::string& spec, T value) {
  char small[128];
  int needed = std::snprintf(small, sizeof small, spec.c_str(), value);
  if (needed < 0) return std::string();
  if (static_cast<size_t>(needed) < sizeof small) return std::string(small, static_cast<size_t>(needed));
  std::string large(static_cast<size_t>(needed) + 1, '\0');
  std::snprintf(large.data(), large.size(), spec.c_str(), value);
  large.resize(static_cast<size_t>(needed));
  return large;
}

// Bytes that C conversions produced: UTF-8 when they are, else each byte as Mac Roman so
// nothing is lost.
std::u16string fromBytes(const std::string& bytes) {
  const UInt8* data = reinterpret_cast<const UInt8*>(bytes.data());
  std::optional<std::u16string> text = CFStringEncodings::decode(data, bytes.size(), kCFStringEncodingUTF8);
  if (!text) text = CFStringEncodings::decode(data, bytes.size(), kCFStringEncodingMacRoman);
  if (!text) text = CFStringEncodings::decode(data, bytes.size(), kCFStringEncodingISOLatin1);
  return *text;
}

// Precision cuts the text to that many UTF-16 units, then spaces pad it to width on the side the
// '-' flag chooses; '0' is not honoured here. For example, "abcdef" with precision 3 and width 5
// gives "  abc".
void appendPadded(std::u16string& out, std::u16string text, const Conversion& conversion) {
  if (conversion.precision >= 0 && text.size() > static_cast<size_t>(conversion.precision)) {
    text.resize(static_cast<size_t>(conversion.precision));
  }
  size_t padding = conversion.width > 0 && text.size() < static_cast<size_t>(conversion.width)
                       ? static_cast<size_t>(conversion.width) - text.size()
                       : 0;
  if (!conversion.leftAligned()) out.append(padding, u' ');
  out += text;
  if (conversion.leftAligned()) out.append(padding, u' ');
}

// A string's characters are used directly, with no retain. Other objects use the platform's
// registered description function when one is set, else their own copyDescription; either result
// is owned here and released after its characters are copied.
std::u16string describe(const void* object) {
  if (!object) return u"(null)";
  if (const __CFString* string = __CFString::from(object)) return string->mCharacters;
  // A UUID formats as its canonical text; only its debug description shows its address.
  if (CFGetTypeID(object) == CFUUIDGetTypeID()) {
    CFStringRef text = CFUUIDCreateString(nullptr, static_cast<CFUUIDRef>(object));
    std::u16string characters = __CFString::from(text)->mCharacters;
    CFRelease(text);
    return characters;
  }
  _CFStringFormatDescriptionFunction function = _CFStringGetFormatDescriptionFunction();
  const __CFString* description =
      function ? function(object) : static_cast<const NSObject*>(object)->copyDescription();
  if (!description) return u"(null)";
  std::u16string text = description->mCharacters;
  description->release();
  return text;
}

bool isAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Digits stop being added once the value passes kMaximumWidth, so the long cannot overflow, yet
// every digit is still consumed. For "99999999", accumulation stops at 9999999 and the result is
// clamped to 1048576.
int readNumber(const std::u16string& format, size_t& i) {
  long value = 0;
  while (i < format.size() && isAsciiDigit(format[i])) {
    if (value <= kMaximumWidth) value = value * 10 + (format[i] - u'0');
    ++i;
  }
  return static_cast<int>(value > kMaximumWidth ? kMaximumWidth : value);
}

// The doubled forms are checked right after their single letter, so "hh" and "ll" win. Only one
// modifier is consumed.
Length readLength(const std::u16string& format, size_t& i) {
  auto next = [&](char16_t c) {
    if (i < format.size() && format[i] == c) {
      ++i;
      return true;
    }
    return false;
  };
  if (next(u'h')) return next(u'h') ? Length::hh : Length::h;
  if (next(u'l')) return next(u'l') ? Length::ll : Length::l;
  if (next(u'q')) return Length::ll;
  if (next(u'z')) return Length::z;
  if (next(u't')) return Length::t;
  if (next(u'j')) return Length::j;
  if (next(u'L')) return Length::L;
  return Length::none;
}

// Copying is deleted because each va_list copy needs its own va_copy and va_end.
class Formatter {
 public:
  explicit Formatter(va_list arguments) { va_copy(mArguments, arguments); }
  ~Formatter() { va_end(mArguments); }
  Formatter(const Formatter&) = delete;
  Formatter& operator=(const Formatter&) = delete;

  // When parse fails, everything from the '%' to where parse stopped is kept as written. For
  // example, a trailing "%5" stays "%5". Any '*' arguments it read stay consumed.
  std::u16string run(const std::u16string& format) {
    std::u16string out;
    size_t i = 0;
    while (i < format.size()) {
      if (format[i] != u'%') {
        out.push_back(format[i++]);
        continue;
      }
      size_t start = i++;
      Conversion conversion;
      if (!parse(format, i, conversion)) {
        // An incomplete or unknown conversion is kept as written.
        out.append(format, start, i - start);
        continue;
      }
      convert(conversion, out);
    }
    return out;
  }

 private:
  // The type character is consumed even when unknown, so run keeps it in the copied text. A '.'
  // with no digits gives precision 0.
  bool parse(const std::u16string& format, size_t& i, Conversion& conversion) {
    static constexpr std::u16string_view flagCharacters = u"-+ #0'";
    while (i < format.size() && flagCharacters.find(format[i]) != std::u16string::npos) {
      conversion.flags.push_back(static_cast<char>(format[i++]));
    }
    if (i < format.size() && format[i] == u'*') {
      ++i;
      int width = va_arg(mArguments, int);
      if (width < 0) {
        conversion.flags.push_back('-');
        // Negating INT32_MIN would overflow, so it maps straight to the maximum.
        width = width == INT32_MIN ? kMaximumWidth : -width;
      }
      conversion.width = width > kMaximumWidth ? kMaximumWidth : width;
    } else if (i < format.size() && isAsciiDigit(format[i])) {
      conversion.width = readNumber(format, i);
    }
    if (i < format.size() && format[i] == u'.') {
      ++i;
      if (i < format.size() && format[i] == u'*') {
        ++i;
        int precision = va_arg(mArguments, int);
        // A negative '*' precision counts as none given.
        conversion.precision = precision < 0 ? -1 : (precision > kMaximumWidth ? kMaximumWidth : precision);
      } else {
        conversion.precision = readNumber(format, i);
      }
    }
    conversion.length = readLength(format, i);
    if (i >= format.size()) return false;
    conversion.type = format[i++];
    static constexpr std::u16string_view known = u"diuxXocspfFeEgGaA%@SCn";
    return known.find(conversion.type) != std::u16string::npos;
  }

  // hh and h read an int because smaller integers are promoted when passed through '...'. snprintf
  // then narrows the value by the modifier.
  void convertSigned(const Conversion& c, std::u16string& out) {
    const char type[2] = {static_cast<char>(c.type), 0};
    std::string text;
    switch (c.length) {
      case Length::l:
        text = print(c.spec((std::string("l") + type).c_str()), va_arg(mArguments, long));
        break;
      case Length::ll:
        text = print(c.spec((std::string("ll") + type).c_str()), va_arg(mArguments, long long));
        break;
      case Length::z:
        text = print(c.spec((std::string("z") + type).c_str()), va_arg(mArguments, ssize_t));
        break;
      case Length::t:
        text = print(c.spec((std::string("t") + type).c_str()), va_arg(mArguments, ptrdiff_t));
        break;
      case Length::j:
        text = print(c.spec((std::string("j") + type).c_str()), va_arg(mArguments, intmax_t));
        break;
      case Length::hh:
        text = print(c.spec((std::string("hh") + type).c_str()), va_arg(mArguments, int));
        break;
      case Length::h:
        text = print(c.spec((std::string("h") + type).c_str()), va_arg(mArguments, int));
        break;
      default:
        text = print(c.spec(type), va_arg(mArguments, int));
        break;
    }
    out += fromBytes(text);
  }

  // The unsigned twin of convertSigned, reading the unsigned type for each modifier.
  void convertUnsigned(const Conversion& c, std::u16string& out) {
    const char type[2] = {static_cast<char>(c.type), 0};
    std::string text;
    switch (c.length) {
      case Length::l:
        text = print(c.spec((std::string("l") + type).c_str()), va_arg(mArguments, unsigned long));
        break;
      case Length::ll:
        text = print(c.spec((std::string("ll") + type).c_str()), va_arg(mArguments, unsigned long long));
        break;
      case Length::z:
        text = print(c.spec((std::string("z") + type).c_str()), va_arg(mArguments, size_t));
        break;
      case Length::t:
        text = print(c.spec((std::string("t") + type).c_str()), va_arg(mArguments, ptrdiff_t));
        break;
      case Length::j:
        text = print(c.spec((std::string("j") + type).c_str()), va_arg(mArguments, uintmax_t));
        break;
      case Length::hh:
        text = print(c.spec((std::string("hh") + type).c_str()), va_arg(mArguments, unsigned));
        break;
      case Length::h:
        text = print(c.spec((std::string("h") + type).c_str()), va_arg(mArguments, unsigned));
        break;
      default:
        text = print(c.spec(type), va_arg(mArguments, unsigned));
        break;
    }
    out += fromBytes(text);
  }

  // float arguments arrive promoted to double; only L reads a long double.
  void convertFloating(const Conversion& c, std::u16string& out) {
    const char type[2] = {static_cast<char>(c.type), 0};
    std::string text = c.length == Length::L
                           ? print(c.spec((std::string("L") + type).c_str()), va_arg(mArguments, long double))
                           : print(c.spec(type), va_arg(mArguments, double));
    out += fromBytes(text);
  }

  // Precision is dropped so the digits are never zero-padded. A null pointer prints "0x0" with
  // width applied. Any other pointer gets the '#' flag, which gives lx its "0x" prefix.
  void convertPointer(const Conversion& c, std::u16string& out) {
    const void* pointer = va_arg(mArguments, const void*);
    Conversion hex = c;
    hex.precision = -1;
    if (!pointer) {
      appendPadded(out, u"0x0", hex);
      return;
    }
    hex.flags += '#';
    out += fromBytes(print(hex.spec("lx"), reinterpret_cast<uintptr_t>(pointer)));
  }

  // The '%' case ignores width. For %s, a null pointer becomes "(null)" before snprintf, so width
  // and precision still apply to it.
  void convert(const Conversion& c, std::u16string& out) {
    switch (c.type) {
      case u'%':
        out.push_back(u'%');
        break;
      case u'd':
      case u'i':
        convertSigned(c, out);
        break;
      case u'u':
      case u'x':
      case u'X':
      case u'o':
        convertUnsigned(c, out);
        break;
      case u'f':
      case u'F':
      case u'e':
      case u'E':
      case u'g':
      case u'G':
      case u'a':
      case u'A':
        convertFloating(c, out);
        break;
      case u'p':
        convertPointer(c, out);
        break;
      case u'c':
        out += fromBytes(print(c.spec("c"), va_arg(mArguments, int)));
        break;
      case u's': {
        const char* text = va_arg(mArguments, const char*);
        out += fromBytes(print(c.spec("s"), text ? text : "(null)"));
        break;
      }
      case u'C':
        appendPadded(out, std::u16string(1, static_cast<char16_t>(va_arg(mArguments, int))), c);
        break;
      case u'S': {
        const char16_t* text = va_arg(mArguments, const char16_t*);
        if (!text) {
          appendPadded(out, u"(null)", c);
          break;
        }
        // With a precision, no more than that many units are read.
        size_t length = 0;
        while ((c.precision < 0 || length < static_cast<size_t>(c.precision)) && text[length] != 0) ++length;
        appendPadded(out, std::u16string(text, length), c);
        break;
      }
      case u'@':
        appendPadded(out, describe(va_arg(mArguments, const void*)), c);
        break;
      case u'n':
        // Writing through a pointer taken from a format is never done; the argument is skipped.
        va_arg(mArguments, void*);
        break;
    }
  }

  // The copy made in the constructor, advanced by every va_arg and ended in the destructor.
  va_list mArguments;
};

}  // namespace

// The temporary Formatter ends its argument copy when this statement completes.
std::u16string format(const std::u16string& format, va_list arguments) {
  return Formatter(arguments).run(format);
}

}  // namespace CFStringFormat

// The allocator and format options are not used. A non-string format is reported and gives null;
// otherwise the caller owns the new immutable string (+1).
CFStringRef CFStringCreateWithFormatAndArguments(CFAllocatorRef, CFDictionaryRef, CFStringRef format,
                                                 va_list arguments) {
  const __CFString* pattern = __CFString::from(format);
  if (!pattern) {
    CFStringText::report("CFStringCreateWithFormatAndArguments", "the format is not a string");
    return nullptr;
  }
  return CFStringText::create(CFStringFormat::format(pattern->mCharacters, arguments));
}

CFStringRef CFStringCreateWithFormat(CFAllocatorRef alloc, CFDictionaryRef formatOptions, CFStringRef format,
                                     ...) {
  va_list arguments;
  va_start(arguments, format);
  CFStringRef string = CFStringCreateWithFormatAndArguments(alloc, formatOptions, format, arguments);
  va_end(arguments);
  return string;
}

// The target is checked before the format, so a bad target returns unreported here. Output goes on
// the end of the existing characters.
void CFStringAppendFormatAndArguments(CFMutableStringRef theString, CFDictionaryRef, CFStringRef format,
                                      va_list arguments) {
  __CFString* string = CFStringText::mutableString(theString, "CFStringAppendFormatAndArguments");
  const __CFString* pattern = __CFString::from(format);
  if (!string) return;
  if (!pattern) {
    CFStringText::report("CFStringAppendFormatAndArguments", "the format is not a string");
    return;
  }
  string->mCharacters += CFStringFormat::format(pattern->mCharacters, arguments);
}

void CFStringAppendFormat(CFMutableStringRef theString, CFDictionaryRef formatOptions, CFStringRef format,
                          ...) {
  va_list arguments;
  va_start(arguments, format);
  CFStringAppendFormatAndArguments(theString, formatOptions, format, arguments);
  va_end(arguments);
}
