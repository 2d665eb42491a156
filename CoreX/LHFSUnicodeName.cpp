/*
 * Holds one HFS Unicode file name in an HFSUniStr255 base between guard words, builds it from
 * UTF-8, MacRoman or script-coded Pascal strings, UTF-16, UTF-32 or another name, and converts it
 * back to UTF-8 or UTF-32. Each Construct starts with Empty, so a failure leaves an empty name
 * with the guards restored; the constructors only report failures through VERIFY. Most conversions
 * end in the HFSUniStr255 overload, which keeps names below kMaxLength units. Static data and
 * resource fork names are provided for the file classes.
 */
#include "LHFSUnicodeName.h"

#include <CoreFoundation/CFString.h>

#include <cstring>
#include <vector>

#include "CoreMachDebug.h"
#include "LUnicodeTextConverter.h"

// Built during static initialisation from the File Manager's fork names.
const LHFSUnicodeName LHFSUnicodeName::sDataForkName(LHFSUnicodeName::kDataForkName);
const LHFSUnicodeName LHFSUnicodeName::sResourceForkName(LHFSUnicodeName::kResourceForkName);

namespace {

// The UTF-16 units of a CF string, refused when there are more than `capacity`.
bool unitsOfString(CFStringRef string, HFSUniStr255& name, CFIndex capacity) {
  // Any non-null string is released on every path, so the function owns the reference it is given;
  // a null string, from a failed conversion, simply fails.
  std::memset(&name, 0, sizeof name);
  if (!string) return false;
  CFIndex count = CFStringGetLength(string);
  // Too many units are refused rather than cut.
  if (count > capacity) {
    CFRelease(string);
    return false;
  }
  CFStringGetCharacters(string, CFRangeMake(0, count), name.unicode);
  name.length = UInt16(count);
  CFRelease(string);
  return true;
}

}  // namespace

LHFSUnicodeName::LHFSUnicodeName() { Empty(); }

LHFSUnicodeName::LHFSUnicodeName(Special special) {
  // A failure is only reported, and the name is left empty.
  VERIFY(Construct(special));
  VERIFY(IsValid());
}

LHFSUnicodeName::LHFSUnicodeName(const char* utf8) {
  VERIFY(Construct(utf8));
  VERIFY(IsValid());
}

LHFSUnicodeName::LHFSUnicodeName(const std::string& utf8) {
  VERIFY(Construct(utf8));
  VERIFY(IsValid());
}

LHFSUnicodeName::LHFSUnicodeName(ConstStr255Param macRoman) {
  VERIFY(Construct(macRoman));
  VERIFY(IsValid());
}

LHFSUnicodeName::LHFSUnicodeName(ConstStr255Param text, ScriptCode script) {
  VERIFY(Construct(text, script));
  VERIFY(IsValid());
}

LHFSUnicodeName::LHFSUnicodeName(const UniChar* utf16) {
  VERIFY(Construct(utf16));
  VERIFY(IsValid());
}

LHFSUnicodeName::LHFSUnicodeName(const char32_t* utf32) {
  VERIFY(Construct(utf32));
  VERIFY(IsValid());
}

LHFSUnicodeName::LHFSUnicodeName(const LHFSUnicodeName& other) : HFSUniStr255() {
  // The base is only value-initialised, so Empty sets the guards before the copy.
  Empty();
  VERIFY(Construct(static_cast<const HFSUniStr255&>(other)));
}

LHFSUnicodeName& LHFSUnicodeName::operator=(const LHFSUnicodeName& other) {
  if (this != &other) VERIFY(Construct(static_cast<const HFSUniStr255&>(other)));
  return *this;
}

LHFSUnicodeName::~LHFSUnicodeName() { VERIFY(IsMarked()); }

void LHFSUnicodeName::Empty() {
  length = 0;
  std::memset(unicode, 0, sizeof unicode);
  mGuard1 = kGuard1;
  mGuard2 = kGuard2;
}

bool LHFSUnicodeName::Construct(Special special) {
  Empty();
  switch (special) {
    case kEmptyName:
      // An empty name is a valid result here.
      return true;
    case kDataForkName: {
      HFSUniStr255 units;
      return FSGetDataForkName(&units) == noErr && Construct(units);
    }
    case kResourceForkName: {
      HFSUniStr255 units;
      return FSGetResourceForkName(&units) == noErr && Construct(units);
    }
  }
  return false;
}

bool LHFSUnicodeName::Construct(const char* utf8) {
  Empty();
  if (!VERIFY(utf8 != nullptr)) return false;
  return Construct(std::string(utf8));
}

bool LHFSUnicodeName::Construct(const std::string& in_file_name) {
  Empty();
  // The conversion fills at most the 255 units of the structure; the guard words lie beyond.
  if (!VERIFY(ConvertFileName(in_file_name, *this))) {
    Empty();
    return false;
  }
  // A name of kMaxLength units or more leaves no room for the terminating 0.
  if (!VERIFY(length < kMaxLength)) {
    Empty();
    return false;
  }
  unicode[length] = 0;
  return true;
}

bool LHFSUnicodeName::Construct(ConstStr255Param macRoman) {
  Empty();
  if (!VERIFY(macRoman != nullptr)) return false;
  HFSUniStr255 units;
  CFStringRef string =
      CFStringCreateWithPascalString(kCFAllocatorDefault, macRoman, kCFStringEncodingMacRoman);
  if (!VERIFY(unitsOfString(string, units, 255))) return false;
  return Construct(units);
}

bool LHFSUnicodeName::Construct(ConstStr255Param text, ScriptCode script) {
  Empty();
  HFSUniStr255 units;
  if (!VERIFY(ConvertFileName(text, script, units))) return false;
  return Construct(units);
}

bool LHFSUnicodeName::Construct(const UniChar* utf16) {
  Empty();
  if (!VERIFY(utf16 != nullptr)) return false;
  size_t in_length = 0;
  while (in_length <= kMaxLength && utf16[in_length]) ++in_length;
  // Empty input fails without a report.
  if (in_length == 0) return false;
  // clang-format off
  if (!VERIFY(in_length<=kMaxLength)) return false;
  // clang-format on
  std::memcpy(unicode, utf16, in_length * sizeof(UniChar));
  length = UInt16(in_length);
  return true;
}

// Characters outside the Basic Multilingual Plane take two UTF-16 units (a surrogate pair).
bool LHFSUnicodeName::Construct(const char32_t* utf32) {
  Empty();
  if (!VERIFY(utf32 != nullptr)) return false;
  if (!*utf32) return false;
  std::vector<UniChar> units;
  for (const char32_t* character = utf32; *character; ++character) {
    char32_t code = *character;
    // Code points above 0x10FFFF and lone surrogate values are refused.
    if (!VERIFY(code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF))) return false;
    // Example U+1F600: 0x1F600 - 0x10000 = 0xF600, high unit 0xD800 + 0x3D = 0xD83D, low unit
    // 0xDC00 + 0x200 = 0xDE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      units.push_back(UniChar(0xD800 + (code >> 10)));
      units.push_back(UniChar(0xDC00 + (code & 0x3FF)));
    } else {
      units.push_back(UniChar(code));
    }
    // Conversion stops once the limit is passed; the check below then refuses the name.
    if (units.size() > kMaxLength) break;
  }
  size_t in_length = units.size();
  // clang-format off
  if (!VERIFY(in_length<=kMaxLength)) return false;
  // clang-format on
  std::memcpy(unicode, units.data(), in_length * sizeof(UniChar));
  length = UInt16(in_length);
  return true;
}

// Every other construction ends here: the length is checked before any unit is copied, so
// the terminating 0 and the guard words are never overwritten.
bool LHFSUnicodeName::Construct(const HFSUniStr255& units) {
  Empty();
  if (!VERIFY(units.length < kMaxLength)) return false;
  std::memcpy(unicode, units.unicode, units.length * sizeof(UniChar));
  length = units.length;
  return true;
}

bool LHFSUnicodeName::GetUnixPath(std::string& utf8) const {
  utf8.clear();
  if (length == 0) return true;
  if (!VERIFY(IsNullTerminated())) return false;
  CFStringRef string = CFStringCreateWithCharacters(kCFAllocatorDefault, unicode, length);
  if (!VERIFY(string != nullptr)) return false;
  // The largest UTF-8 size for length units, plus one byte for the terminator that
  // CFStringGetCString writes.
  CFIndex size = CFStringGetMaximumSizeForEncoding(length, kCFStringEncodingUTF8) + 1;
  std::vector<char> text(size_t(size), '\0');
  bool converted = CFStringGetCString(string, text.data(), size, kCFStringEncodingUTF8);
  CFRelease(string);
  if (!VERIFY(converted)) return false;
  utf8 = text.data();
  return true;
}

bool LHFSUnicodeName::GetUnixPath(std::u32string& utf32) const {
  utf32.clear();
  if (length == 0) return true;
  if (!VERIFY(IsNullTerminated())) return false;
  for (UInt16 i = 0; i < length; ++i) {
    char32_t unit = unicode[i];
    // A high surrogate followed by a low one makes one code point: D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600. An unpaired surrogate fails and clears the output.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && unicode[i + 1] >= 0xDC00 &&
        unicode[i + 1] <= 0xDFFF) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (unicode[i + 1] - 0xDC00);
      ++i;
    } else if (!VERIFY(unit < 0xD800 || unit > 0xDFFF)) {
      utf32.clear();
      return false;
    }
    utf32.push_back(unit);
  }
  return true;
}

bool LHFSUnicodeName::ConvertFileName(const std::string& utf8, HFSUniStr255& name) {
  // Invalid UTF-8 makes CFStringCreateWithBytes return null, which unitsOfString turns into
  // failure.
  CFStringRef string =
      CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(utf8.data()),
                              CFIndex(utf8.size()), kCFStringEncodingUTF8, false);
  return unitsOfString(string, name, 255);
}

bool LHFSUnicodeName::ConvertFileName(ConstStr255Param text, ScriptCode script, HFSUniStr255& name) {
  std::memset(&name, 0, sizeof name);
  if (!text) return false;
  // Converts with the given script and the system's current region code.
  LUnicodeTextConverter converter(script, RegionCode(GetScriptManagerVariable(smRegionCode)));
  return converter.TextToUnicode(text, name) == noErr;
}

bool LHFSUnicodeName::operator==(const LHFSUnicodeName& other) const {
  // Units are compared exactly, so names that differ only in case or Unicode normalisation are
  // unequal.
  return length == other.length && std::memcmp(unicode, other.unicode, length * sizeof(UniChar)) == 0;
}
