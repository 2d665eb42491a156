/*
 * Checks the CoreServices status-string lookups and the Gestalt version answers. The status tests
 * cover known codes spread over the whole table and unknown codes, which must give empty but
 * non-null strings. They also look the functions up by name in a bundle made from the framework in
 * the system root, as a caller that does not link the library would. The Gestalt fixture sets the
 * system-version environment variable for each case and clears it after each test, so later tests
 * see the default.
 */
#include <CFPlatform/CFPlatformRoot.h>
#include <CoreFoundation/CFBundle.h>
#include <CoreServices/CoreServices.h>
#include <gtest/gtest.h>
#include <objc/RefPtr.h>
#include <stdlib.h>

#include <string>

namespace {

TEST(StatusStrings, NameAndDescribeCommonStatuses) {
  struct Case {
    OSStatus status;
    const char* name;
    const char* comment;
  };
  const Case cases[] = {
      {0, "noErr", "No error"},
      {-43, "fnfErr", "File not found"},
      {-50, "paramErr", "Error in a parameter"},
      {-36, "ioErr", "I/O error"},
      {-120, "dirNFErr", "Directory not found"},
      {-48, "dupFNErr", "Duplicate file name"},
      {-108, "memFullErr", "Not enough memory"},
      {-5551, "gestaltUndefSelectorErr", "Undefined selector passed to Gestalt"},
      {-60006, "errAuthorizationCanceled", "The user canceled the authorization"},
      {OSStatus(0x80008001), "badComponentInstance", "Component instance is not valid"},
  };
  for (const Case& c : cases) {
    // Streaming the status into the message names the failing case in the output.
    EXPECT_STREQ(GetMacOSStatusErrorString(c.status), c.name) << c.status;
    EXPECT_STREQ(GetMacOSStatusCommentString(c.status), c.comment) << c.status;
  }
}

TEST(StatusStrings, AnswerTheEmptyTextForUnknownStatuses) {
  for (OSStatus status : {1, -2, -42424, 2003332927}) {
    // Checked on its own so that a null answer is reported as null rather than as a mismatched
    // string.
    ASSERT_NE(GetMacOSStatusErrorString(status), nullptr);
    EXPECT_STREQ(GetMacOSStatusErrorString(status), "") << status;
    EXPECT_STREQ(GetMacOSStatusCommentString(status), "") << status;
  }
}

// The support library never links CoreServices: it makes a bundle of the framework in the
// system root and looks the functions up by name.
TEST(StatusStrings, AreFoundByNameInTheSystemFramework) {
  // systemPath places the framework's absolute path inside the platform's system root.
  const std::string path = CFPlatform::systemPath("/System/Library/Frameworks/CoreServices.framework");
  RefPtr<const __CFURL> url = adopt(CFURLCreateFromFileSystemRepresentation(
      nullptr, reinterpret_cast<const UInt8*>(path.data()), CFIndex(path.size()), true));
  RefPtr<__CFBundle> framework = adopt(CFBundleCreate(nullptr, url.get()));
  ASSERT_TRUE(framework) << path;
  auto name = reinterpret_cast<const char* (*)(OSStatus)>(
      CFBundleGetFunctionPointerForName(framework.get(), CFSTR("GetMacOSStatusErrorString")));
  auto comment = reinterpret_cast<const char* (*)(OSStatus)>(
      CFBundleGetFunctionPointerForName(framework.get(), CFSTR("GetMacOSStatusCommentString")));
  ASSERT_NE(name, nullptr);
  ASSERT_NE(comment, nullptr);
  EXPECT_STREQ(name(-43), "fnfErr");
  EXPECT_STREQ(comment(-43), "File not found");
  // Unloads the executable that the function lookups loaded; the RefPtrs release the bundle and
  // URL when they go out of scope.
  CFBundleUnloadExecutable(framework.get());
}

class GestaltTest : public testing::Test {
 protected:
  // Clears the version override after every test, so one test's setting never reaches another.
  void TearDown() override { unsetenv("MOXICAM_SYSTEM_VERSION"); }
  // Starts the response at -1 so an untouched answer stands out, and fails the current test on any
  // status other than noErr.
  static SInt32 ask(OSType selector) {
    SInt32 response = -1;
    EXPECT_EQ(Gestalt(selector, &response), noErr);
    return response;
  }
};

TEST_F(GestaltTest, AnswersTheConfiguredVersion) {
  struct Case {
    const char* version;
    SInt32 packed, major, minor, bugFix;
  };
  // The packed form puts the minor version and the bug fix in one hex digit each, so 10.8.5 gives
  // 0x1085. Parts above 9 clamp to 9, so 10.9.12 gives 0x1099. Every version from 10.10 on also
  // packs to 0x1099, while the separate selectors still answer the real parts.
  const Case cases[] = {
      {"10.9.0", 0x1090, 10, 9, 0},   {"10.8.5", 0x1085, 10, 8, 5},   {"10.6", 0x1060, 10, 6, 0},
      {"10.9.12", 0x1099, 10, 9, 12}, {"10.10.0", 0x1099, 10, 10, 0}, {"10.15.7", 0x1099, 10, 15, 7},
      {"13.4.1", 0x1099, 13, 4, 1},
  };
  for (const Case& c : cases) {
    setenv("MOXICAM_SYSTEM_VERSION", c.version, 1);
    EXPECT_EQ(ask(gestaltSystemVersion), c.packed) << c.version;
    EXPECT_EQ(ask(gestaltSystemVersionMajor), c.major) << c.version;
    EXPECT_EQ(ask(gestaltSystemVersionMinor), c.minor) << c.version;
    EXPECT_EQ(ask(gestaltSystemVersionBugFix), c.bugFix) << c.version;
  }
}

TEST_F(GestaltTest, FallsBackToTheDefaultForAnUnreadableVersion) {
  // Empty, non-numeric, too few or too many parts, a letter part and a negative part all fall back
  // to 10.15.7.
  for (const char* bad : {"", "ten", "10", "10.9.0.1", "10.x.0", "-1.2.3"}) {
    setenv("MOXICAM_SYSTEM_VERSION", bad, 1);
    EXPECT_EQ(ask(gestaltSystemVersionMajor), 10) << bad;
    EXPECT_EQ(ask(gestaltSystemVersionMinor), 15) << bad;
    EXPECT_EQ(ask(gestaltSystemVersionBugFix), 7) << bad;
  }
}

TEST_F(GestaltTest, RefusesUnknownSelectorsAndMissingAnswers) {
  SInt32 response = 123;
  // An unknown selector leaves the response untouched.
  EXPECT_EQ(Gestalt(FOUR_CHAR_CODE("zzzz"), &response), gestaltUndefSelectorErr);
  EXPECT_EQ(response, 123);
  // A null response pointer answers -50, which the status table names paramErr.
  EXPECT_EQ(Gestalt(gestaltSystemVersion, nullptr), -50);
}

}  // namespace
