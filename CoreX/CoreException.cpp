/*
 * Formats a printf-style message into a 2048-byte buffer, cutting longer text; a null format
 * leaves the message empty.
 */
#include "CoreException.h"

#include <cstdarg>
#include <cstdio>

const char* const kCoreExceptionNilPointer = "Nil exception pointer";
const char* const kCoreExceptionInvariantFailed = "Invariant failed";

CoreException::CoreException(const char* format, ...) {
  char buffer[2048];
  buffer[0] = 0;
  if (format) {
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
  }
  mMessage = buffer;
}
