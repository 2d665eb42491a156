#pragma once
// Names as the helper prints them: a name may hold any byte but "/" and the null, and one
// holding a line break or a terminal's control sequence would forge a line of its own.
#include <string>
#include <string_view>

#include <Foundation/Foundation.h>

// Whether the text holds a control character (below space, or DEL).
bool hasControlCharacter(std::string_view text);
// The text with each control character written as \n, \r, \t or \xHH and each backslash
// doubled; other text as it is.
std::string printable(std::string_view text);
NSString* printable(NSString* text);
