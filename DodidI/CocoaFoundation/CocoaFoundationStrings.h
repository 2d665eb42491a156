#pragma once
// Texts that the library keeps as UTF-8 (default texts, design codes) handed out as strings.
#include <Foundation/NSString.h>

#include <string>

namespace CocoaFoundationStrings {

// An autoreleased string of the text.
inline NSString* string(const std::string& text) { return NSString::stringWithUTF8String(text.c_str()); }

}  // namespace CocoaFoundationStrings
