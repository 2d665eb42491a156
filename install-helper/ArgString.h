#pragma once
// An argument of the helper's command line as a string.
#include <Foundation/Foundation.h>

// The C string as a string; "(NULL)" for a null pointer.
NSString* argString(const char* text);
