#pragma once
// An object's text when it is a string, for comparing what a controller holds with what a
// test expects: "(nil)" when it holds no string.
#include <Foundation/NSBridging.h>
#include <Foundation/NSString.h>

#include <string>

namespace moxicam::test {

inline std::string text(NSObject* value) {
  auto* string = NSDynamicCast<NSString>(value);
  return string ? string->UTF8String() : "(nil)";
}

}  // namespace moxicam::test
