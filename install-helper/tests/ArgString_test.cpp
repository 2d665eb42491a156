/*
 * Checks that argString returns the given text unchanged, including the empty string, and returns
 * the text (NULL) for a null pointer.
 */
#include "ArgString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string text(NSString* string) { return string ? string->UTF8String() : "(null)"; }

TEST(ArgString, GivesTheTextOrNullForANullPointer) {
  objc::AutoreleasePool pool;
  // The helper's own (null) marks a null result, so this expects a non-null string reading (NULL).
  EXPECT_EQ(text(argString(nullptr)), "(NULL)");
  EXPECT_EQ(text(argString("Library.QuickTime")), "Library.QuickTime");
  EXPECT_EQ(text(argString("")), "");
}

}  // namespace
