// The packed system versions and the releases the installer compares with.
#include "AuthDittoSystem.h"

#include <Foundation/NSException.h>
#include <gtest/gtest.h>

// Tests the installer's system-version packing and its minimum requirement. Well-formed three-part
// versions, including out-of-range and non-numeric parts, must pack to fixed values. Any other
// shape must raise an exception that names the needed form. A fresh system object must report the
// Mac App Store release as its minimum.
const char* g_CoreMachDebug_LogPrefix = "AuthDittoSystemTest";
const char* g_CoreMachDebug_LogFileName = "AuthDittoSystemTest.log";

namespace {

TEST(AuthDittoSystem, PacksVersionsOfEachEra) {
  const struct {
    const char* version;
    UInt32 packed;
  } cases[] = {
      {"10.9.5", 0x1095},  {"10.6.6", 0x1066}, {"10.15.7", 0x10F7}, {"10.16.0", 0x1000},
      {"11.0.1", 0x1001},  {"12.3.0", 0x3030}, {"13.3.0", 0x3030},  {"9.9.9", 0x1060},
      {"10.4.31", 0x104F}, {"0.0.0", 0x1060},  {"x.y.z", 0x1060},
  };
  // Each failure prints the version string, so a wrong packing names the input that produced it.
  for (const auto& c : cases)
    EXPECT_EQ(
        AuthDittoSystem::systemVersionWithSystemVersionString(NSString::stringWithUTF8String(c.version)),
        c.packed)
        << c.version;
}

TEST(AuthDittoSystem, AVersionWithoutThreePartsIsAFailedAssertion) {
  for (const char* version : {"10.9", "10.9.5.1", "", "10"}) {
    // Reaching ADD_FAILURE means nothing was raised; an exception of another type is not caught
    // here, and gtest reports it as a failure of the test as well.
    try {
      AuthDittoSystem::systemVersionWithSystemVersionString(NSString::stringWithUTF8String(version));
      ADD_FAILURE() << version << " was packed";
    } catch (const NSException::Raised& raised) {
      EXPECT_NE(
          std::string(raised.what()).find("systemMinimumRequiredUINT32 needs 3 components separated by '.'"),
          std::string::npos)
          << raised.what();
    }
  }
}

TEST(AuthDittoSystem, TheMinimumStartsAtTheMacAppStoreRelease) {
  RefPtr<AuthDittoSystem> system = adopt(static_cast<AuthDittoSystem*>(AuthDittoSystem::alloc()->init()));
  EXPECT_STREQ(system->systemMinimumRequired()->UTF8String(), "10.6.6");
  EXPECT_EQ(system->systemMinimumRequiredUINT32(), 0x1066u);
  // Meeting the minimum and being at or past the Mac App Store release must give the same answer
  // on whatever system runs the test.
  EXPECT_EQ(system->systemMeetsMinimumRequirement(), system->systemMacAppStoreOrLater());
}

}  // namespace
