/*
 * Fallbacks for when Foundation has installed no hooks: raise throws std::runtime_error of "name:
 * reason", and bridgedClass answers null.
 */
#include <CoreFoundation/CFString.h>
#include <objc/FoundationCategories.h>

#include <stdexcept>
#include <string>

namespace {
std::string text(CFStringRef string) {
  if (!string) return {};
  char buffer[1024];
  // A string that fails to convert, or needs more than the 1024-byte buffer, becomes empty.
  return CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8) ? buffer : "";
}
}  // namespace

void objc::raise(CFStringRef name, CFStringRef reason) {
  if (ExceptionRaiser raiser = exceptionRaiser()) raiser(name, reason);
  // Also reached when an installed raiser returns, so raise never returns.
  throw std::runtime_error(text(name) + ": " + text(reason));
}

Class objc::bridgedClass(unsigned long cfTypeID) {
  BridgedClassResolver resolver = bridgedClassResolver();
  return resolver ? resolver(cfTypeID) : nullptr;
}
