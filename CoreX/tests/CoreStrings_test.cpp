// CoreCString, CoreCStringSized, CoreException and CorePString.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "CoreCString.h"
#include "CoreCStringSized.h"
#include "CoreException.h"
#include "CorePString.h"

const char* g_CoreMachDebug_LogPrefix = "CoreStringsTest";
const char* g_CoreMachDebug_LogFileName = "CoreStringsTest.log";

namespace {

// The catch turns a CoreException into its what() text; "<nothing thrown>" makes a missing throw
// show up as a mismatch, and other exception types pass through uncaught.
template <class Step>
std::string thrownMessage(Step step) {
  try {
    step();
  } catch (const CoreException& exception) {
    return exception.what();
  }
  return "<nothing thrown>";
}

TEST(CoreException, KeepsItsOwnMessage) {
  // Each exception keeps its own formatted text, so a second one made afterwards does not change
  // the first.
  CoreException first("%s %d", "code", 7);
  CoreException second("%s", "other");
  EXPECT_STREQ(first.what(), "code 7");
  EXPECT_STREQ(second.what(), "other");
  std::string fromThread;
  std::thread([&] { fromThread = CoreException("%s", "thread").what(); }).join();
  EXPECT_EQ(fromThread, "thread");
  // A 3000-character message is cut to 2047 characters.
  EXPECT_EQ(std::string(CoreException("%s", std::string(3000, 'e').c_str()).what()).size(), 2047u);
}

TEST(CoreCString, CopiesAppendsAndComparesTexts) {
  CoreCString text("abc");
  EXPECT_STREQ(text.c_str(), "abc");
  // The capacity is the text's length plus its terminator: 3 + 1 = 4.
  EXPECT_EQ(text.Capacity(), 4);
  text += "def";
  // The first byte of a Pascal string is its length, so only "gh" is appended.
  text += reinterpret_cast<const unsigned char*>("\x02gh");
  text += CoreCString("!");
  EXPECT_STREQ(text.c_str(), "abcdefgh!");
  EXPECT_TRUE(text == "abcdefgh!");
  // The literal is split because a hex escape would otherwise swallow the following 'a'; the
  // length byte 9 matches strlen("abcdefgh!").
  EXPECT_TRUE(text == reinterpret_cast<const unsigned char*>("\x09"
                                                             "abcdefgh!"));
  // Assigning from a point inside the object's own buffer still gives the right text.
  text = text.c_str() + 3;
  EXPECT_STREQ(text.c_str(), "defgh!");
  CoreCString copy(text, 64);
  EXPECT_EQ(copy.Capacity(), 64);
  EXPECT_STREQ(copy.c_str(), "defgh!");
  EXPECT_STREQ(CoreCString(std::string("std")).c_str(), "std");
  // AsDouble skips leading blanks and stops at the first character that is not part of a number; a
  // text with no number gives 0.
  EXPECT_DOUBLE_EQ(CoreCString(" 2.5x").AsDouble(), 2.5);
  EXPECT_DOUBLE_EQ(CoreCString("none").AsDouble(), 0.0);
}

// Assigning frees the old text and allocates one of the new text's size; appending allocates
// one of both texts' size and two bytes more. A larger capacity is never kept.
TEST(CoreCString, AssignmentAndAppendingSizeTheTextAnew) {
  CorePString pascal;
  pascal = "four";
  const struct {
    const char* name;
    std::function<void(CoreCString&)> step;
    const char* text;
    unsigned short capacity;
  } cases[] = {
      {"C string", [](CoreCString& text) { text = "xy"; }, "xy", 3},
      {"own text", [](CoreCString& text) { text = text.c_str() + 1; }, "bc", 3},
      {"Pascal string",
       [](CoreCString& text) {
         text = reinterpret_cast<const unsigned char*>(
             "\x02"
             "pq");
       },
       "pq", 3},
      {"CoreCString", [](CoreCString& text) { text = CoreCString("hello"); }, "hello", 6},
      {"CorePString", [&](CoreCString& text) { text = pascal; }, "four", 5},
      {"append", [](CoreCString& text) { text += "de"; }, "abcde", 7},
      {"append own text", [](CoreCString& text) { text.strcat(text.c_str()); }, "abcabc", 8},
      {"append Pascal string",
       [](CoreCString& text) {
         text += reinterpret_cast<const unsigned char*>(
             "\x01"
             "z");
       },
       "abcz", 6},
  };
  for (const auto& entry : cases) {
    // Each case starts from "abc" with capacity 64, so a kept capacity would show as 64; for
    // example, appending "de" gives 3 + 2 + 2 = 7 and appending the text to itself gives 3 + 3 + 2
    // = 8.
    CoreCString text("abc", 64);
    entry.step(text);
    EXPECT_STREQ(text.c_str(), entry.text) << entry.name;
    EXPECT_EQ(text.Capacity(), entry.capacity) << entry.name;
  }
  CoreCStringSized sized("abcdef", 16);
  // After "ab" is assigned to the sized string, appending even one character is expected to throw.
  sized = "ab";
  EXPECT_EQ(thrownMessage([&] { sized.strcat("c"); }), "Invariant failed");
  CoreCString kept("kept");
  // 70000 characters exceed a 16-bit length, so the assignment throws and the old text is kept.
  EXPECT_EQ(thrownMessage([&] { kept = std::string(70000, 'a').c_str(); }), "Invariant failed");
  EXPECT_STREQ(kept.c_str(), "kept");
}

TEST(CoreCString, SafeCopiesNeverReadOrWritePastTheirBounds) {
  // A capacity of 8 holds at most 7 characters and the terminator.
  CoreCString text(static_cast<unsigned short>(8));
  // The count limits the copy even when the source is longer, and a count beyond the source
  // never reads past its terminator.
  EXPECT_TRUE(text.safe_strncpy("abcdef", 3));
  EXPECT_STREQ(text.c_str(), "abc");
  const char shortSource[] = "xy";
  // The source array is only 3 bytes, so a count of 200 must stop at its terminator.
  EXPECT_TRUE(text.safe_strncpy(shortSource, 200));
  EXPECT_STREQ(text.c_str(), "xy");
  // A source longer than the capacity is cut to 7 characters and reported as false.
  EXPECT_FALSE(text.safe_strcpy("0123456789"));
  EXPECT_STREQ(text.c_str(), "0123456");
  text.safe_strcpy("abc");
  // Appending is cut at the same limit: "abc" plus four of "defghij" fills the 7 characters.
  text.safe_strcat("defghij");
  EXPECT_STREQ(text.c_str(), "abcdefg");
}

TEST(CoreCString, ThrowsOnMissingTextsAndBrokenBounds) {
  CoreCString empty;
  // After Delete the object holds no text at all, which is why the first two cases throw a
  // nil-pointer error.
  empty.Delete();
  const struct {
    const char* name;
    std::function<void()> step;
    const char* message;
  } cases[] = {
      {"append to no text", [&] { empty.strcat("x"); }, "Nil exception pointer"},
      {"compare no text", [&] { (void)(empty == "x"); }, "Nil exception pointer"},
      {"compare with null", [] { (void)(CoreCString("a") == static_cast<const char*>(nullptr)); },
       "Nil exception pointer"},
      {"safe_strcat of null", [] { CoreCString("a").safe_strcat(nullptr); }, "Nil exception pointer"},
      {"sprintf without buffer", [] { CoreCString().sprintf(nullptr, 8, "%d", 1); }, "Nil exception pointer"},
      {"sprintf that does not fit",
       [] {
         char buffer[4];
         // "12345" needs 6 bytes with its terminator, and the buffer has 4.
         CoreCString().sprintf(buffer, sizeof buffer, "%d", 12345);
       },
       "Invariant failed"},
      {"printf of 3000 characters", [] { CoreCString().printf("%s", std::string(3000, 'p').c_str()); },
       "Invariant failed"},
      {"growing past 16 bits",
       [] {
         // 40000 + 30000 = 70000 characters, which is past the 65535 a 16-bit length can hold.
         CoreCString text(std::string(40000, 'a').c_str());
         text += std::string(30000, 'b').c_str();
       },
       "Invariant failed"},
      {"text beyond 16 bits", [] { CoreCString text(std::string(70000, 'a').c_str()); }, "Invariant failed"},
  };
  for (const auto& entry : cases) EXPECT_EQ(thrownMessage(entry.step), entry.message) << entry.name;
  CoreCString printed;
  // 2048 characters are printed whole, while the 3000 in the case above are refused.
  printed.printf("%s", std::string(2048, 'p').c_str());
  EXPECT_EQ(strlen(printed.c_str()), 2048u);
}

// Tabs and newlines count as white space, and a text made only of white space trims to an empty
// string.
TEST(CoreCString, TrimsWhiteSpace) {
  const struct {
    const char* text;
    const char* leading;
    const char* trailing;
    const char* both;
  } cases[] = {
      {"  a b \t\n", "a b \t\n", "  a b", "a b"},
      {"plain", "plain", "plain", "plain"},
      {" \t\n ", "", "", ""},
      {"", "", "", ""},
  };
  for (const auto& entry : cases) {
    CoreCString leading(entry.text), trailing(entry.text), both(entry.text);
    leading.trim_leading_whitespace();
    trailing.trim_trailing_whitespace();
    both.trim_trailing_and_leading_whitespace();
    EXPECT_STREQ(leading.c_str(), entry.leading) << '"' << entry.text << '"';
    EXPECT_STREQ(trailing.c_str(), entry.trailing) << '"' << entry.text << '"';
    EXPECT_STREQ(both.c_str(), entry.both) << '"' << entry.text << '"';
  }
}

TEST(CoreCString, WritesHexAndFourCharacterCodes) {
  const unsigned char byte = 0x3C;
  // A separator of 0 adds nothing after the digit pair; the test expects a tab to come out as a
  // space and any other separator as given.
  EXPECT_STREQ(CoreCString::HexDigitPairFromByte(&byte, 0), "3C");
  EXPECT_STREQ(CoreCString::HexDigitPairFromByte(&byte, '\t'), "3C ");
  EXPECT_STREQ(CoreCString::HexDigitPairFromByte(&byte, ':'), "3C:");

  CoreCString hex;
  const unsigned char bytes[] = {0x00, 0xAB, 0x7F, 0x10};
  // The separator follows every byte, the last one included.
  hex.EncodeHexString(bytes, sizeof bytes, 0, '-');
  EXPECT_STREQ(hex.c_str(), "00-AB-7F-10-");
  // HexData writes only the number of bytes given, here 2, each followed by a space.
  hex.HexData(bytes, sizeof bytes, 2);
  EXPECT_STREQ(hex.c_str(), "00 AB ");
  hex = "Hi";
  // AsHexString replaces the text with the hex of its own bytes.
  hex.AsHexString();
  EXPECT_STREQ(hex.c_str(), "48 69 ");

  EXPECT_STREQ(CoreCString(FOUR_CHAR_CODE("yuv2"), 0).c_str(), "0x79757632 'yuv2'");
  // CoreCString shows the code as a hex number and as quoted characters, while CoreCStringSized
  // shows only the characters, in reverse order.
  EXPECT_STREQ(CoreCStringSized(FOUR_CHAR_CODE("yuv2"), 0).c_str(), "'2vuy'");
}

TEST(CoreCString, DecodesOnlyHexDigitsAndStopsAtTheEnd) {
  const struct {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"0a:FF zz", std::string("\x0A\xFF", 2)},
      {"abcdef", std::string("\xAB\xCD\xEF", 3)},
      {"a b c", std::string("\xAB", 1)},
      {"xyz", ""},
  };
  for (const auto& entry : cases) {
    CoreCString decoded;
    // Characters that are not hex digits are skipped: "a b c" pairs 'a' with 'b' across the space
    // and drops the lone 'c'.
    const char* text = decoded.DecodeHexString(entry.text);
    EXPECT_EQ(std::string(text, entry.bytes.size()), entry.bytes) << entry.text;
    // A terminator follows the decoded bytes, so no bytes at all gives an empty string.
    EXPECT_EQ(text[entry.bytes.size()], 0) << entry.text;
  }
}

TEST(CoreCString, CopiesIntoPascalStrings) {
  unsigned char pascal[256];
  // The second argument caps the length byte: 300 characters give 255, and a cap of 3 keeps "abc".
  CoreCString::AssignTo(pascal, 255, std::string(300, 'p').c_str());
  EXPECT_EQ(pascal[0], 255);
  CoreCString::AssignTo(pascal, 3, "abcdef");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(pascal), 4),
            "\x03"
            "abc");
  // A null source gives a Pascal string of length 0.
  CoreCString::AssignTo(pascal, 255, nullptr);
  EXPECT_EQ(pascal[0], 0);
}

TEST(CoreCString, TakesCFStringsInMacRoman) {
  CoreCString text;
  CFStringRef accented = CFStringCreateWithCString(nullptr, "caf\xC3\xA9", kCFStringEncodingUTF8);
  // Assigning a CFString converts it to MacRoman bytes.
  text = accented;
  EXPECT_STREQ(text.c_str(), "caf\x8E");
  CFStringRef chinese = CFStringCreateWithCString(nullptr, "\xE4\xB8\xAD", kCFStringEncodingUTF8);
  text = chinese;
  // A character that MacRoman cannot hold leaves the text empty rather than partly converted.
  EXPECT_STREQ(text.c_str(), "");
  CFRelease(chinese);
  CFRelease(accented);
}

TEST(CoreCStringSized, AppendsOnlyWithinItsCapacity) {
  CoreCStringSized text("abc", 8);
  // With capacity 8, a total of seven characters throws while six characters are accepted.
  EXPECT_EQ(thrownMessage([&] { text.strcat("defg"); }), "Invariant failed");
  text.strcat("def");
  EXPECT_STREQ(text.c_str(), "abcdef");
  EXPECT_EQ(thrownMessage([&] { text.strcat(nullptr); }), "Nil exception pointer");
  // truncate cuts at a pointer into the text; cutting at the terminator is allowed, and a pointer
  // past it throws.
  text.truncate(text.c_str() + 2);
  EXPECT_STREQ(text.c_str(), "ab");
  text.truncate(text.c_str() + 2);
  EXPECT_EQ(thrownMessage([&] { text.truncate(text.c_str() + 3); }), "Invariant failed");
}

TEST(CorePString, KeepsLengthCharactersAndATerminator) {
  CorePString text;
  text = std::string(300, 'c').c_str();
  EXPECT_EQ(text.Length(), 255u);
  // The text is capped at 255 characters, and a terminator is still kept after the last one.
  EXPECT_EQ(text.c_str()[255], 0);
  text = "ab";
  text.strcat(
      reinterpret_cast<const unsigned char*>("\x02"
                                             "cd"));
  EXPECT_EQ(text.Length(), 4u);
  EXPECT_STREQ(text.c_str(), "abcd");
  EXPECT_TRUE(text == reinterpret_cast<const unsigned char*>("\x04"
                                                             "abcd"));
  EXPECT_FALSE(text == reinterpret_cast<const unsigned char*>("\x03"
                                                              "abc"));
  char out[8];
  text.AssignTo(out);
  EXPECT_STREQ(out, "abcd");

  // Unlike CoreCString, appending null to a CorePString changes nothing and does not throw.
  text.strcat(nullptr);
  EXPECT_STREQ(text.c_str(), "abcd");

  CorePString full;
  full = std::string(254, 'f').c_str();
  full.strcat(
      reinterpret_cast<const unsigned char*>("\x02"
                                             "gh"));
  // 254 + 2 would exceed 255, so the whole append is refused rather than cut.
  EXPECT_EQ(full.Length(), 254u);
  text = static_cast<const char*>(nullptr);
  EXPECT_EQ(text.Length(), 0u);
}

}  // namespace
