/*
 * Tests the Security code-signing calls on the running program, whose signature comes from a
 * property-list file that an environment variable names. signingInformation goes from
 * SecCodeCopySelf through the static code to SecCodeCopySigningInformation. The fixture writes the
 * file into a temporary root and unsets the variable when each test ends. The identifier and the
 * entitlements each appear only under their own flag. An unreadable or missing file reads as
 * unsigned, and bad pointers, objects and flags are refused with the Security error codes.
 */
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFURL.h>
#include <Security/Security.h>
#include <TemporaryRoot.h>
#include <gtest/gtest.h>
#include <objc/RefPtr.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// The tests set this variable to the path of a property-list file and expect its contents in the
// signing information.
constexpr const char* kSwitch = "MOXICAM_CODE_SIGNATURE";

// The signing information of the running program, as much of it as `flags` asks for.
RefPtr<const __CFDictionary> signingInformation(SecCSFlags flags) {
  SecCodeRef self = nullptr;
  // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that returns a
  // value; a failure is recorded and the call goes on with a null reference.
  EXPECT_EQ(SecCodeCopySelf(kSecCSDefaultFlags, &self), noErr);
  // Each copied reference goes to a RefPtr through adopt, so it is let go when the function
  // returns.
  RefPtr<__SecCode> code = adopt(self);
  SecStaticCodeRef staticCode = nullptr;
  EXPECT_EQ(SecCodeCopyStaticCode(code.get(), kSecCSDefaultFlags, &staticCode), noErr);
  RefPtr<const __SecCode> held = adopt(staticCode);
  CFDictionaryRef info = nullptr;
  EXPECT_EQ(SecCodeCopySigningInformation(held.get(), flags, &info), noErr);
  return adopt(info);
}

class SecCodeTest : public ::testing::Test {
 protected:
  // Tests share one process environment, so a signature left set would be seen by every later
  // test.
  ~SecCodeTest() override { unsetenv(kSwitch); }
  // Points the switch at a file of this text.
  void sign(const std::string& text) {
    // Every call writes the same file name, so a later sign replaces the earlier text.
    const std::string path = mRoot.root() + "/signature.plist";
    // The temporary stream is flushed and closed at the end of this statement, before the variable
    // points at the file.
    std::ofstream(path) << text;
    // The final 1 overwrites any value already set.
    setenv(kSwitch, path.c_str(), 1);
  }
  moxicam::test::TemporaryRoot mRoot;
};

TEST_F(SecCodeTest, UnsignedProgramNamesItsFileOnly) {
  // Unset explicitly in case the environment the test process started with already sets the
  // variable.
  unsetenv(kSwitch);
  RefPtr<const __CFDictionary> info =
      signingInformation(kSecCSSigningInformation | kSecCSRequirementInformation);
  ASSERT_TRUE(info);
  // Without a signature, neither key is present even with both flags, yet the main executable's
  // URL still is.
  EXPECT_EQ(CFDictionaryGetValue(info.get(), kSecCodeInfoIdentifier), nullptr);
  EXPECT_EQ(CFDictionaryGetValue(info.get(), kSecCodeInfoEntitlements), nullptr);
  auto url = static_cast<CFURLRef>(CFDictionaryGetValue(info.get(), kSecCodeInfoMainExecutable));
  ASSERT_TRUE(url);
  EXPECT_EQ(CFGetTypeID(url), CFURLGetTypeID());
}

TEST_F(SecCodeTest, SwitchSuppliesIdentifierAndEntitlementsByFlag) {
  // The file supplies an identifier string and an entitlements data value, which the test checks
  // only by its length and first byte.
  sign(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>identifier</key><string>com.example.host</string>
<key>entitlements</key><data>+t5xcQAAAAs8Pz4=</data>
</dict></plist>)");
  struct Case {
    SecCSFlags flags;
    bool identifier, entitlements;
  };
  // Each flag brings one key: default brings neither, kSecCSSigningInformation the identifier,
  // kSecCSRequirementInformation the entitlements, and both together bring both.
  for (const Case& c : {Case{kSecCSDefaultFlags, false, false}, Case{kSecCSSigningInformation, true, false},
                        Case{kSecCSRequirementInformation, false, true},
                        Case{kSecCSSigningInformation | kSecCSRequirementInformation, true, true}}) {
    RefPtr<const __CFDictionary> info = signingInformation(c.flags);
    ASSERT_TRUE(info);
    auto identifier = static_cast<CFStringRef>(CFDictionaryGetValue(info.get(), kSecCodeInfoIdentifier));
    auto entitlements = static_cast<CFDataRef>(CFDictionaryGetValue(info.get(), kSecCodeInfoEntitlements));
    EXPECT_EQ(identifier != nullptr, c.identifier) << c.flags;
    EXPECT_EQ(entitlements != nullptr, c.entitlements) << c.flags;
    if (identifier) {
      EXPECT_TRUE(CFEqual(identifier, CFSTR("com.example.host")));
    }
    if (entitlements) {
      // ASSERT before reading byte 0, so a value of the wrong length ends the case instead of
      // being read.
      ASSERT_EQ(CFDataGetLength(entitlements), 11);
      EXPECT_EQ(CFDataGetBytePtr(entitlements)[0], 0xFA);
    }
  }
}

TEST_F(SecCodeTest, UnreadableSwitchCountsAsUnsigned) {
  // Three texts that fail in different ways: not a property list at all, a root that is an array,
  // and an identifier that is an integer rather than a string.
  for (const std::string& text :
       {std::string("not a property list"), std::string("<plist><array/></plist>"),
        std::string("<plist><dict><key>identifier</key><integer>1</integer></dict></plist>")}) {
    sign(text);
    RefPtr<const __CFDictionary> info =
        signingInformation(kSecCSSigningInformation | kSecCSRequirementInformation);
    ASSERT_TRUE(info) << text;
    EXPECT_EQ(CFDictionaryGetValue(info.get(), kSecCodeInfoIdentifier), nullptr) << text;
    EXPECT_EQ(CFDictionaryGetValue(info.get(), kSecCodeInfoEntitlements), nullptr) << text;
  }
  // A path that names no file counts as unsigned too.
  setenv(kSwitch, (mRoot.root() + "/missing.plist").c_str(), 1);
  // The temporary RefPtr lives to the end of the full expression, so the dictionary outlives the
  // lookup.
  EXPECT_EQ(CFDictionaryGetValue(signingInformation(kSecCSSigningInformation).get(), kSecCodeInfoIdentifier),
            nullptr);
}

TEST_F(SecCodeTest, BadArgumentsAreRefused) {
  SecCodeRef code = nullptr;
  EXPECT_EQ(SecCodeCopySelf(kSecCSDefaultFlags, nullptr), errSecCSInvalidObjectRef);
  // Only default flags are taken here, and a refused call leaves code null.
  EXPECT_EQ(SecCodeCopySelf(kSecCSSigningInformation, &code), errSecCSInvalidFlags);
  EXPECT_EQ(code, nullptr);
  // Seeded non-null so the next check shows that a refused call clears the out-pointer.
  CFDictionaryRef info = reinterpret_cast<CFDictionaryRef>(1);
  EXPECT_EQ(SecCodeCopySigningInformation(nullptr, kSecCSDefaultFlags, &info), errSecCSInvalidObjectRef);
  EXPECT_EQ(info, nullptr);
  // Another kind of object is no code.
  EXPECT_EQ(SecCodeCopySigningInformation(reinterpret_cast<SecStaticCodeRef>(CFSTR("x")), 0, &info),
            errSecCSInvalidObjectRef);
  // A real reference, so the last refusal can come only from the flags.
  ASSERT_EQ(SecCodeCopySelf(kSecCSDefaultFlags, &code), noErr);
  RefPtr<__SecCode> held = adopt(code);
  EXPECT_EQ(SecCodeCopySigningInformation(held.get(), 1u << 20, &info), errSecCSInvalidFlags);
}

}  // namespace
