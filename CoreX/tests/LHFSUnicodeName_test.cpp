/*
 * Tests LHFSUnicodeName, which builds a length-counted UTF-16 name from UTF-8, UTF-16, UTF-32 or
 * length-prefixed legacy text, and the LUnicodeTextConverter used beside it. The cases fix the
 * limits around 253 to 255 units and which failed check is written to standard error at each
 * limit. They also cover round trips of characters outside the basic plane, refusal of malformed
 * input, the special fork names and conversion of legacy script text.
 */
#include "LHFSUnicodeName.h"

#include <gtest/gtest.h>

#include <string>

#include "CaptureOutput.h"
#include "LUnicodeTextConverter.h"

// Log prefix and log file name for this test program.
const char* g_CoreMachDebug_LogPrefix = "LHFSUnicodeNameTest";
const char* g_CoreMachDebug_LogFileName = "LHFSUnicodeNameTest.log";

namespace {

TEST(LHFSUnicodeName, LengthLimitKeepsTheTerminatorAndGuards) {
  // 253 units is the longest name that is kept. 254 from a std::string is emptied to length 0 yet
  // still valid. 400 units, or 300 from UTF-16, leaves the name marked with length 0.
  LHFSUnicodeName longest(std::string(253, 'a'));
  EXPECT_EQ(longest.length, 253);
  EXPECT_TRUE(longest.IsValid());
  LHFSUnicodeName tooLong(std::string(254, 'a'));
  EXPECT_EQ(tooLong.length, 0);
  EXPECT_TRUE(tooLong.IsValid());
  LHFSUnicodeName farTooLong(std::string(400, 'a'));
  EXPECT_TRUE(farTooLong.IsMarked());
  std::u16string units(300, u'b');
  LHFSUnicodeName fromUnits(reinterpret_cast<const UniChar*>(units.c_str()));
  EXPECT_TRUE(fromUnits.IsMarked());
  EXPECT_EQ(fromUnits.length, 0);
}

TEST(LHFSUnicodeName, LengthReportsNameTheirCheck) {
  struct {
    size_t units;
    UInt16 length;
    bool valid;
    const char* report;
  } cases[] = {
      {253, 253, true, ""},
      {254, 254, false, " code : IsValid()"},  // taken, but it cannot be terminated
      {255, 0, true, " code : in_length<=kMaxLength"},
      {600, 0, true, " code : in_length<=kMaxLength"},
  };
  // Each unit count is built as both UTF-16 and UTF-32 text, and both must end with the same
  // length. In the table, 254 is kept but fails IsValid, while 255 and 600 are refused with length
  // 0 through the length check.
  for (const auto& c : cases) {
    std::u16string utf16(c.units, u'b');
    std::u32string utf32(c.units, U'b');
    std::string reports = moxicam::test::captureStandardError([&] {
      LHFSUnicodeName fromUTF16(reinterpret_cast<const UniChar*>(utf16.c_str()));
      LHFSUnicodeName fromUTF32(utf32.c_str());
      EXPECT_EQ(fromUTF16.length, c.length) << c.units;
      EXPECT_EQ(fromUTF32.length, c.length) << c.units;
      EXPECT_EQ(fromUTF16.IsValid(), c.valid) << c.units;
      EXPECT_TRUE(fromUTF16.IsMarked()) << c.units;
    });
    // An empty report in the table means no "VERIFY FAILED" text may appear at all.
    if (*c.report) {
      EXPECT_NE(reports.find(c.report), std::string::npos) << c.units << reports;
    } else {
      EXPECT_EQ(reports.find("VERIFY FAILED"), std::string::npos) << c.units << reports;
    }
  }
  // From UTF-8, an overlong name is reported through the conversion check rather than the length
  // check.
  std::string reports = moxicam::test::captureStandardError(
      [] { EXPECT_EQ(LHFSUnicodeName(std::string(400, 'a')).length, 0); });
  EXPECT_NE(reports.find(" code : ConvertFileName(in_file_name, *this)"), std::string::npos) << reports;
}

TEST(LHFSUnicodeName, NamesOutsideTheBasicPlaneSurvive) {
  const std::string utf8 = "\xF0\x9F\x8E\xA5 Caf\xC3\xA9 \xF0\x9D\x84\x9E";
  LHFSUnicodeName fromUTF8(utf8);
  EXPECT_EQ(fromUTF8.length, 10);
  std::string back;
  ASSERT_TRUE(fromUTF8.GetUnixPath(back));
  EXPECT_EQ(back, utf8);

  const char32_t utf32[] = U"\U0001F3A5 Caf\u00e9 \U0001D11E";
  LHFSUnicodeName fromUTF32(utf32);
  // The UTF-32 form must equal the name built from UTF-8, and each must convert back to its own
  // encoding unchanged.
  EXPECT_TRUE(fromUTF32 == fromUTF8);
  std::u32string text;
  ASSERT_TRUE(fromUTF32.GetUnixPath(text));
  EXPECT_EQ(text, std::u32string(utf32));

  // The converter is set up for MacRoman, yet it still turns a Unicode name into the same UTF-8.
  LUnicodeTextConverter converter(kTextEncodingMacRoman);
  std::string converted;
  EXPECT_EQ(converter.UnicodeToUTF8(fromUTF32, converted), noErr);
  EXPECT_EQ(converted, utf8);
}

TEST(LHFSUnicodeName, RefusesBrokenUnicode) {
  // A lone surrogate, a value above the Unicode range and UTF-8 that ends mid-sequence each give
  // length 0.
  const char32_t surrogate[] = {U'a', char32_t(0xD800), 0};
  const char32_t beyond[] = {char32_t(0x110000), 0};
  EXPECT_EQ(LHFSUnicodeName(surrogate).length, 0);
  EXPECT_EQ(LHFSUnicodeName(beyond).length, 0);
  EXPECT_EQ(LHFSUnicodeName(std::string("bad \xC3")).length, 0);
}

TEST(LHFSUnicodeName, SpecialNames) {
  HFSUniStr255 dataFork;
  ASSERT_EQ(FSGetDataForkName(&dataFork), noErr);
  // The data fork name's length must match the one the system reports.
  EXPECT_EQ(LHFSUnicodeName::sDataForkName.length, dataFork.length);
  EXPECT_TRUE(LHFSUnicodeName(LHFSUnicodeName::kDataForkName) == LHFSUnicodeName::sDataForkName);
  EXPECT_TRUE(LHFSUnicodeName(LHFSUnicodeName::kResourceForkName) == LHFSUnicodeName::sResourceForkName);
  EXPECT_FALSE(LHFSUnicodeName::sResourceForkName == LHFSUnicodeName::sDataForkName);
  LHFSUnicodeName other;
  // Special(300) is not one of the listed special names, so Construct refuses it.
  EXPECT_FALSE(other.Construct(LHFSUnicodeName::Special(300)));
}

TEST(LHFSUnicodeName, EmptyNameRoundTrip) {
  LHFSUnicodeName empty(std::string(""));
  EXPECT_EQ(empty.length, 0);
  // Starts with text, so the test can show that an empty name overwrites it with an empty string.
  std::string path = "stale";
  EXPECT_TRUE(empty.GetUnixPath(path));
  EXPECT_TRUE(path.empty());
}

TEST(LHFSUnicodeName, PascalStringsInMacRomanAndScripts) {
  // The first byte is the length, 5, and the five bytes after it are the name.
  const unsigned char macRoman[] =
      "\x05"
      "Caf\x8E!";
  LHFSUnicodeName roman(macRoman);
  std::string utf8;
  ASSERT_TRUE(roman.GetUnixPath(utf8));
  EXPECT_EQ(utf8, "Caf\xC3\xA9!");
  // Naming smRoman explicitly must give the same name as the default conversion.
  LHFSUnicodeName scripted(macRoman, smRoman);
  EXPECT_TRUE(scripted == roman);
}

TEST(LUnicodeTextConverter, LegacyTextToUTF8GrowsItsBuffer) {
  LUnicodeTextConverter converter(smRoman, verUS);
  std::string in(100, '\xA5');  // each is a bullet, three bytes in UTF-8
  std::string out;
  EXPECT_EQ(converter.TextToUTF8(in, out), noErr);
  // The output is three times the input's 100 bytes, which checks that conversion is not capped at
  // the input's size.
  EXPECT_EQ(out.size(), 300u);
  EXPECT_EQ(out.substr(0, 3), "\xE2\x80\xA2");
}

TEST(LUnicodeTextConverter, UnknownRegionIsReportedAndLeftOut) {
  std::string out;
  std::string reports = moxicam::test::captureStandardError([&] {
    // Region 500 is reported by the status check, yet TextToUTF8 still returns noErr and converts
    // the text.
    LUnicodeTextConverter converter(smRoman, RegionCode(500));
    EXPECT_EQ(converter.TextToUTF8("Caf\x8E", out), noErr);
  });
  EXPECT_EQ(out, "Caf\xC3\xA9");
  EXPECT_NE(reports.find(" code : status!=paramErr"), std::string::npos) << reports;
}

}  // namespace
