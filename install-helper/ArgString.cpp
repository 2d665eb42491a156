/*
 * Converts a C argument to a string, substituting "(NULL)" when none results.
 */
#include "ArgString.h"

NSString* argString(const char* text) {
  NSString* string = text ? NSString::stringWithUTF8String(text) : nullptr;
  return string ? string : NSSTR("(NULL)");
}
