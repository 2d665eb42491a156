#pragma once
// Text that the reporters print for a C string a caller may have left null.

namespace RequiredText {

inline const char* orEmpty(const char* text) { return text ? text : ""; }

}  // namespace RequiredText
