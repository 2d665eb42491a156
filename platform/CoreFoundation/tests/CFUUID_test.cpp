/*
 * Exercises CFUUID through gtest: parsing and formatting text, the round trip through the 16-byte
 * form, rejection of malformed text, random creation, and interned constant UUIDs. Two helpers
 * turn CF strings into std::string so that expectations compare plain text. Each UUID from a
 * Create call is held in a RefPtr through adopt, so its reference is released at the end of the
 * test.
 */
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFUUID.h>
#include <gtest/gtest.h>
#include <objc/RefPtr.h>

#include <cstring>
#include <string>

namespace {

using UUID = RefPtr<const __CFUUID>;

// Converts through a 128-byte buffer, which holds a 36-character UUID and its prefixes. A null
// string and a failed conversion both come back as "<null>", so a failed create shows up as a
// readable mismatch.
std::string utf8(CFStringRef string) {
  char buffer[128] = {};
  if (!string || !CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8)) return "<null>";
  return buffer;
}

// CFUUIDCreateString returns an owned string, which is released here once its text has been copied
// out.
std::string textOf(CFUUIDRef uuid) {
  CFStringRef string = CFUUIDCreateString(nullptr, uuid);
  std::string text = utf8(string);
  if (string) CFRelease(string);
  return text;
}

TEST(CFUUID, TextRoundTripsInUpperCase) {
  UUID parsed = adopt(CFUUIDCreateFromString(nullptr, CFSTR("68753a44-4d6f-1226-9c60-0050e4c00067")));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(textOf(parsed.get()), "68753A44-4D6F-1226-9C60-0050E4C00067");
  // Byte 0 is the first hex pair of the text (0x68) and byte 15 the last (0x67), so the bytes
  // follow the text from left to right.
  CFUUIDBytes bytes = CFUUIDGetUUIDBytes(parsed.get());
  EXPECT_EQ(bytes.byte0, 0x68);
  EXPECT_EQ(bytes.byte15, 0x67);
  UUID again = adopt(CFUUIDCreateFromUUIDBytes(nullptr, bytes));
  EXPECT_TRUE(CFEqual(parsed.get(), again.get()));
  EXPECT_EQ(CFHash(parsed.get()), CFHash(again.get()));
  // Braces around the text are accepted and parse to an equal UUID.
  UUID braced = adopt(CFUUIDCreateFromString(nullptr, CFSTR("{68753A44-4D6F-1226-9C60-0050E4C00067}")));
  EXPECT_TRUE(CFEqual(parsed.get(), braced.get()));
}

TEST(CFUUID, FormatsAsItsCanonicalText) {
  UUID uuid = adopt(CFUUIDCreateFromString(nullptr, CFSTR("ae7592b7-12f0-4793-b5eb-a8218fd395c2")));
  CFStringRef text = CFStringCreateWithFormat(nullptr, nullptr, CFSTR("DEV_%@_2x2"), uuid.get());
  EXPECT_EQ(utf8(text), "DEV_AE7592B7-12F0-4793-B5EB-A8218FD395C2_2x2");
  if (text) CFRelease(text);
}

TEST(CFUUID, RejectsTextThatIsNotAUUID) {
  // Each bad case differs from a valid UUID in one way: empty text, a last group one digit short,
  // a last group one digit long, '+' in place of a hyphen, and a non-hex first character.
  for (CFStringRef text :
       {CFSTR(""), CFSTR("68753A44-4D6F-1226-9C60-0050E4C0006"),
        CFSTR("68753A44-4D6F-1226-9C60-0050E4C000677"), CFSTR("68753A44+4D6F-1226-9C60-0050E4C00067"),
        CFSTR("G8753A44-4D6F-1226-9C60-0050E4C00067")}) {
    EXPECT_EQ(CFUUIDCreateFromString(nullptr, text), nullptr) << utf8(text);
  }
  EXPECT_EQ(CFUUIDCreateFromString(nullptr, nullptr), nullptr);
}

TEST(CFUUID, RandomUUIDsDifferAndAreVersion4) {
  UUID first = adopt(CFUUIDCreate(nullptr)), second = adopt(CFUUIDCreate(nullptr));
  EXPECT_FALSE(CFEqual(first.get(), second.get()));
  // The high nibble of byte 6 is the version field, and a random UUID carries 4 there.
  EXPECT_EQ(CFUUIDGetUUIDBytes(first.get()).byte6 >> 4, 4);
  EXPECT_EQ(CFGetTypeID(first.get()), CFUUIDGetTypeID());
}

TEST(CFUUID, ConstantUUIDsAreInternedAndImmortal) {
  CFUUIDRef a = CFUUIDGetConstantUUIDWithBytes(nullptr, 0x30, 0x01, 0x0C, 0x1C, 0x93, 0xBF, 0x11, 0xD8, 0x8B,
                                               0x5B, 0x00, 0x0A, 0x95, 0xAF, 0x9C, 0x6A);
  CFUUIDRef b = CFUUIDGetConstantUUIDWithBytes(nullptr, 0x30, 0x01, 0x0C, 0x1C, 0x93, 0xBF, 0x11, 0xD8, 0x8B,
                                               0x5B, 0x00, 0x0A, 0x95, 0xAF, 0x9C, 0x6A);
  // The same bytes give back the same object, not just an equal one.
  EXPECT_EQ(a, b);
  // The caller was never given a reference by the Get call, so two releases followed by a read
  // check that the object is never freed.
  CFRelease(a);
  CFRelease(a);
  EXPECT_EQ(textOf(a), "30010C1C-93BF-11D8-8B5B-000A95AF9C6A");
  UUID made = adopt(CFUUIDCreateWithBytes(nullptr, 0x30, 0x01, 0x0C, 0x1C, 0x93, 0xBF, 0x11, 0xD8, 0x8B, 0x5B,
                                          0x00, 0x0A, 0x95, 0xAF, 0x9C, 0x6A));
  EXPECT_TRUE(CFEqual(made.get(), a));
  CFStringRef description = CFCopyDescription(a);
  // The description is expected to close its prefix with "> " and then give the canonical text.
  EXPECT_NE(utf8(description).find("> 30010C1C-93BF-11D8-8B5B-000A95AF9C6A"), std::string::npos);
  CFRelease(description);
}

}  // namespace
