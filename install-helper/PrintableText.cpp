/*
 * Escapes names for printing: each control byte and each backslash is written out as text, so a
 * name cannot begin a line of its own or send a control sequence to a terminal. The NSString
 * overload escapes through the same byte routine and returns its argument untouched when nothing
 * needs escaping.
 */
#include "PrintableText.h"

#include <algorithm>

namespace {

bool isControl(char character) {
  const auto byte = static_cast<unsigned char>(character);
  return byte < 0x20 || byte == 0x7f;
}

}  // namespace

bool hasControlCharacter(std::string_view text) { return std::any_of(text.begin(), text.end(), isControl); }

std::string printable(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string result;
  result.reserve(text.size());
  for (const char character : text) {
    const auto byte = static_cast<unsigned char>(character);
    switch (character) {
      case '\n':
        result += "\\n";
        break;
      case '\r':
        result += "\\r";
        break;
      case '\t':
        result += "\\t";
        break;
      case '\\':
        result += "\\\\";
        break;
      default:
        if (isControl(character)) {
          result += "\\x";
          // The high and low nibbles each pick one hex digit, so byte 0x1F is written as \x1F. The
          // cast to unsigned char keeps the shift free of sign bits.
          result += kDigits[byte >> 4];
          result += kDigits[byte & 0xf];
        } else {
          result += character;
        }
    }
  }
  return result;
}

NSString* printable(NSString* text) {
  if (!text) return text;
  const char* bytes = text->UTF8String();
  // Also returns the argument unchanged when it has no UTF-8 form.
  if (!bytes || (!hasControlCharacter(bytes) && std::string_view(bytes).find('\\') == std::string_view::npos))
    return text;
  return NSString::stringWithUTF8String(printable(bytes).c_str());
}
