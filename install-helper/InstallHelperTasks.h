#pragma once
// The helper's own small functions on argument texts.
#include <Foundation/Foundation.h>

// The C string as a string; "(NULL)" for a null pointer.
NSString* argString(const char* text);
