// TCFString conversions, the CF type check, the CF value readers and CoreThreadMutex.
#include "TCFString.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "CFValueReaders.h"
#include "CoreThreadMutex.h"
#include "TemporaryRoot.h"

// Log prefix and log file name; log() reads this file name from the temporary home.
const char* g_CoreMachDebug_LogPrefix = "TCFStringTest";
const char* g_CoreMachDebug_LogFileName = "TCFStringTest.log";

namespace {

using moxicam::test::readFile;

class TCFStringTest : public testing::Test {
 protected:
  // Library/Logs is created under the temporary home first, because log() reads the file there.
  // The logger is set to file output before the class initializer runs.
  void SetUp() override {
    std::filesystem::create_directories(mRoot.home() + "/Library/Logs");
    ZidaZoraDurodAriSetUseLogger(kCoreLogOutput_File);
    ASSERT_TRUE(ZidaZoraDurodAriClassInitialize());
  }
  std::string log() const { return readFile(mRoot.home() + "/Library/Logs/TCFStringTest.log"); }

  moxicam::test::TemporaryRoot mRoot;
};

TEST_F(TCFStringTest, ConvertsBetweenTextForms) {
  TCFString utf8("gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80");
  ASSERT_TRUE(utf8.IsValid());
  // strlen counts UTF-16 units. As the wide string below spells out, g, r, two accented letters, a
  // space and one code point above U+FFFF (two units) make 7.
  EXPECT_EQ(utf8.strlen(), 7);
  std::string text;
  EXPECT_TRUE(utf8.GetValue(text, kCFStringEncodingUTF8));
  EXPECT_EQ(text, "gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80");
  std::wstring wide;
  EXPECT_TRUE(utf8.GetValue(wide));
  EXPECT_EQ(wide, L"gr\u00FC\u00DF \U0001F600");
  TCFString fromWide(wide);
  EXPECT_EQ(fromWide.strcmp(utf8.Get()), 0);

  T_cstring<unsigned short> units;
  ASSERT_TRUE(utf8.GetValue(units));
  EXPECT_EQ(units.m_cstring[0], u'g');
  // Index 7 holds the terminator, right after the 7 units that strlen counted.
  EXPECT_EQ(units.m_cstring[7], 0);
  TCFString fromUnits;
  EXPECT_TRUE(fromUnits.SetValue(static_cast<const UniChar*>(units.m_cstring)));
  EXPECT_EQ(fromUnits.strcmp("gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80"), 0);

  TCFString pascal;
  // The first byte gives the length, 4. The bytes are read as MacRoman and compared against UTF-8.
  EXPECT_TRUE(pascal.SetValue(reinterpret_cast<const unsigned char*>("\x04"
                                                                     "caf\x8E"),
                              kCFStringEncodingMacRoman));
  EXPECT_EQ(pascal.strcmp("caf\xC3\xA9"), 0);
  // Even kCFStringEncodingInvalidId yields UTF-8 text here.
  EXPECT_TRUE(pascal.GetValue(text, kCFStringEncodingInvalidId));
  EXPECT_EQ(text, "caf\xC3\xA9");
  // None of the conversions above may write anything to the log.
  EXPECT_EQ(log(), "");
}

TEST_F(TCFStringTest, HFSNamesHoldAtMost255Units) {
  TCFString longName(std::string(300, 'n'));
  HFSUniStr255 name;
  // 300 characters are cut to 255 units, not refused, and the unit at index 254 is still a real
  // character.
  EXPECT_TRUE(longName.GetValue(name));
  EXPECT_EQ(name.length, 255);
  EXPECT_EQ(name.unicode[254], u'n');
  TCFString back(name);
  EXPECT_EQ(back.strlen(), 255);
  std::string text;
  EXPECT_TRUE(TCFString::FromUnicode(name, text, kCFStringEncodingUTF8));
  EXPECT_EQ(text, std::string(255, 'n'));
  EXPECT_TRUE(TCFString::ToUnicode("abc", name, kCFStringEncodingUTF8));
  EXPECT_EQ(name.length, 3);
}

TEST_F(TCFStringTest, FailuresAreReportedAndAnsweredEmpty) {
  TCFString empty;
  // An empty TCFString compares as -1. A null or malformed input to SetValue fails, and GetValue
  // fails and clears the old text.
  EXPECT_EQ(empty.strcmp("x"), -1);
  EXPECT_FALSE(empty.SetValue(static_cast<const char*>(nullptr)));
  EXPECT_FALSE(empty.SetValue("\xFF\xFE", kCFStringEncodingUTF8));
  std::string text = "old";
  EXPECT_FALSE(empty.GetValue(text, kCFStringEncodingUTF8));
  EXPECT_EQ(text, "");
  const std::string log = this->log();
  EXPECT_NE(log.find("VERIFY FAILED:  code : IsValid() in "), std::string::npos) << log;
  EXPECT_NE(log.find("VERIFY FAILED:  code : in_cstring!=NULL in "), std::string::npos) << log;
  // The failing SetValue also logs its input bytes and the encoding number it was given.
  EXPECT_NE(log.find("TCFString::SetValue in_cstring:\xFF\xFE inFromThisEncoding:134217984\n"),
            std::string::npos)
      << log;
}

TEST_F(TCFStringTest, WrappingAnotherTypeThrows) {
  SInt32 seven = 7;
  CFNumberRef number = CFNumberCreate(nullptr, kCFNumberSInt32Type, &seven);
  // Wrapping a CFNumber as a string throws TypeException, and so does checking a null reference.
  // EXPECT_THROW catches the exception, so the release at the end still runs.
  EXPECT_THROW(TCFString(reinterpret_cast<CFStringRef>(number), kCFTypeRef_NotOwned),
               CFTypeRefClass::TypeException);
  EXPECT_THROW(CFTypeRefClass::ThrowIfNotTypeMatch(nullptr, CFStringGetTypeID()),
               CFTypeRefClass::TypeException);
  EXPECT_NO_THROW(CFTypeRefClass::ThrowIfNotTypeMatch(number, CFNumberGetTypeID()));
  CFRelease(number);
}

TEST(CFValueReaders, ReadNumbersAndTellLossyConversions) {
  double half = 2.5;
  CFNumberRef number = CFNumberCreate(nullptr, kCFNumberDoubleType, &half);
  double asDouble = 0;
  SInt32 asInt = 0;
  SInt16 asShort = 0;
  EXPECT_TRUE(CFValueReaders::NumberValue(number, asDouble));
  EXPECT_DOUBLE_EQ(asDouble, 2.5);
  // 2.5 can only be read as a double: reading it into SInt32 or SInt16 is refused as lossy. A
  // string or null source is refused for any type, while a whole number 7 reads into a long.
  EXPECT_FALSE(CFValueReaders::NumberValue(number, asInt));
  EXPECT_FALSE(CFValueReaders::NumberValue(static_cast<CFTypeRef>(number), asShort));
  EXPECT_FALSE(CFValueReaders::NumberValue(static_cast<CFTypeRef>(CFSTR("2")), asInt));
  EXPECT_FALSE(CFValueReaders::NumberValue(static_cast<CFTypeRef>(nullptr), asInt));
  SInt32 seven = 7;
  CFNumberRef whole = CFNumberCreate(nullptr, kCFNumberSInt32Type, &seven);
  long asLong = 0;
  EXPECT_TRUE(CFValueReaders::NumberValue(static_cast<CFTypeRef>(whole), asLong));
  EXPECT_EQ(asLong, 7);
  std::string text;
  EXPECT_TRUE(CFValueReaders::ValueAsText(CFSTR("plain"), text));
  EXPECT_EQ(text, "plain");
  // For a number, the test only requires some non-empty text.
  EXPECT_TRUE(CFValueReaders::ValueAsText(whole, text));
  EXPECT_FALSE(text.empty());
  EXPECT_FALSE(CFValueReaders::ValueAsText(nullptr, text));
  EXPECT_TRUE(CFValueReaders::TypeIDDescription(CFStringGetTypeID(), text));
  EXPECT_EQ(text, "CFString");
  CFRelease(whole);
  CFRelease(number);
}

TEST(CoreThreadMutex, IsRecursiveAndDestroysOnlyWhatItMade) {
  CoreThreadMutex mutex;
  // Destroy is expected to succeed on zeroed contents that were never created.
  mutex.ZeroContents();
  EXPECT_TRUE(mutex.Destroy());
  ASSERT_TRUE(mutex.Create());
  EXPECT_TRUE(mutex.Lock());
  // The same thread locks twice, so a recursive lock is expected. Another thread's TryLock must
  // then fail, and two unlocks balance the two locks before Destroy clears mCreated.
  EXPECT_TRUE(mutex.Lock());
  bool lockedElsewhere = true;
  std::thread([&] { lockedElsewhere = mutex.TryLock(); }).join();
  EXPECT_FALSE(lockedElsewhere);
  EXPECT_TRUE(mutex.Unlock());
  EXPECT_TRUE(mutex.Unlock());
  EXPECT_TRUE(mutex.Destroy());
  EXPECT_FALSE(mutex.mCreated);
}

}  // namespace
