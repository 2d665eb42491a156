// The OS check of load time: the Darwin release it reads, and the camera system's property that
// lets screen-capture devices show as cameras from OS X 10.10 on, set before the capture device
// list is taken.
#include <AVFoundation/AVFoundation.h>
#include <CoreMediaIO/CMIOHardwareObject.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ApplicationStartup.h"
#include "CaptureOutput.h"

// Defined at file scope with external linkage, like the same pair in the other tests.
const char* g_CoreMachDebug_LogPrefix = "OperatingSystemCheckTest";
const char* g_CoreMachDebug_LogFileName = "OperatingSystemCheckTest.log";

namespace {

// The global, main-element address of the screen-capture property on the system object; every get
// and set below goes through it.
const CMIOObjectPropertyAddress kAllowScreens{kCMIOHardwarePropertyAllowScreenCaptureDevices,
                                              kCMIOObjectPropertyScopeGlobal, kCMIOObjectPropertyElementMain};

UInt32 screensAllowed() {
  // Starting at 99 and 0 means a call that writes nothing leaves both values unchanged; the
  // EXPECTs then catch it, since used must be exactly 4 bytes.
  UInt32 value = 99, used = 0;
  EXPECT_EQ(CMIOObjectGetPropertyData(kCMIOObjectSystemObject, &kAllowScreens, 0, nullptr, sizeof value,
                                      &used, &value),
            kCMIOHardwareNoError);
  EXPECT_EQ(used, sizeof value);
  return value;
}

// A fatal ASSERT inside a void helper returns only from the helper, so the test goes on after a
// failed set.
void setScreensAllowed(UInt32 value) {
  ASSERT_EQ(
      CMIOObjectSetPropertyData(kCMIOObjectSystemObject, &kAllowScreens, 0, nullptr, sizeof value, &value),
      kCMIOHardwareNoError);
}

// A null array gives false, and names must match exactly by their UTF-8 text.
bool lists(NSArray* devices, const char* name) {
  for (NSUInteger i = 0; devices && i < devices->count(); ++i) {
    auto* device = static_cast<AVCaptureDevice*>(devices->objectAtIndex(i));
    if (std::string(device->localizedName()->UTF8String()) == name) return true;
  }
  return false;
}

TEST(OperatingSystemCheck, ReadsTheMinorVersionFromTheDarwinRelease) {
  const struct {
    const char* release;
    int minor, bugfix;
  } cases[] = {{"19.6.0", 15, 6}, {"14.0.0", 10, 0}, {"13.4.0", 9, 4},
               {"4.11", 0, 0},    {"19", 0, 0},      {"", 0, 0}};
  for (const auto& c : cases) {
    // Starting at -1 shows the bugfix is written in every case, including the unreadable releases
    // that give 0.
    int bugfix = -1;
    EXPECT_EQ(ApplicationStartup::osMinorVersionFromDarwinRelease(c.release, &bugfix), c.minor) << c.release;
    EXPECT_EQ(bugfix, c.bugfix) << c.release;
  }
}

// OS X 10.10 (Darwin 14) and later let screen-capture devices show as cameras; an earlier
// system, or a release that cannot be read, leaves the property as it was.
TEST(OperatingSystemCheck, FromOSX1010OnScreenCaptureDevicesAreAllowed) {
  const struct {
    const char* release;
    bool set;
    const char* logged;
  } cases[] = {{"13.4.0", false, "10.9.4 = getOSMinorVersionNumber()"},
               {"14.0.0", true, "10.10.0 = getOSMinorVersionNumber()"},
               {"19.6.0", true, "10.15.6 = getOSMinorVersionNumber()"},
               {"4.11", false, "10.0.0 = getOSMinorVersionNumber()"},
               {"19", false, "darwinVersionChunks.count>1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.release);
    // Reset before each case, so a case that leaves the property alone reads 0, not the 1 left by
    // an earlier case.
    setScreensAllowed(0);
    bool set = false;
    // The lines the call writes to standard error are collected here, and each case's expected log
    // text is searched for in them.
    const std::string said = moxicam::test::captureStandardError(
        [&] { set = ApplicationStartup::allowScreenCaptureDevicesFromRelease(c.release); });
    EXPECT_EQ(set, c.set);
    EXPECT_EQ(screensAllowed(), c.set ? 1u : 0u);
    EXPECT_NE(said.find(c.logged), std::string::npos) << said;
  }
}

TEST(OperatingSystemCheck, TheCameraSystemTakesOnlyItsOwnPropertiesOfTheSystemObject) {
  Boolean settable = false;
  EXPECT_TRUE(CMIOObjectHasProperty(kCMIOObjectSystemObject, &kAllowScreens));
  EXPECT_EQ(CMIOObjectIsPropertySettable(kCMIOObjectSystemObject, &kAllowScreens, &settable),
            kCMIOHardwareNoError);
  EXPECT_TRUE(settable);
  UInt32 size = 0;
  EXPECT_EQ(CMIOObjectGetPropertyDataSize(kCMIOObjectSystemObject, &kAllowScreens, 0, nullptr, &size),
            kCMIOHardwareNoError);
  EXPECT_EQ(size, sizeof(UInt32));
  // A 2-byte value is refused with a bad-size error because the property holds a UInt32, as the
  // size check at 545 shows.
  const UInt16 shortValue = 1;
  EXPECT_EQ(CMIOObjectSetPropertyData(kCMIOObjectSystemObject, &kAllowScreens, 0, nullptr, sizeof shortValue,
                                      &shortValue),
            kCMIOHardwareBadPropertySizeError);
  const CMIOObjectPropertyAddress unknown{FOUR_CHAR_CODE("nope"), kCMIOObjectPropertyScopeGlobal,
                                          kCMIOObjectPropertyElementMain};
  EXPECT_FALSE(CMIOObjectHasProperty(kCMIOObjectSystemObject, &unknown));
  // 42 is only an object ID other than the system object: it has no such property, and setting it
  // gives a bad-object error.
  EXPECT_FALSE(CMIOObjectHasProperty(42, &kAllowScreens));
  const UInt32 one = 1;
  EXPECT_EQ(CMIOObjectSetPropertyData(42, &kAllowScreens, 0, nullptr, sizeof one, &one),
            kCMIOHardwareBadObjectError);
  EXPECT_EQ(CMIOObjectSetPropertyData(kCMIOObjectSystemObject, &unknown, 0, nullptr, sizeof one, &one),
            kCMIOHardwareUnknownPropertyError);
}

// Load time sets the property (the system's release reads 19.6.0) before it takes the capture
// device list, so a phone's screen is among the devices it took.
TEST(OperatingSystemCheck, ThePropertyIsSetBeforeTheCaptureDeviceListIsTaken) {
  // The last argument, 1, overwrites any earlier value; the second camera carries screen=yes, and
  // the check at 566 shows it is not listed while the property is 0.
  setenv("MOXICAM_SYNTHETIC_CAMERAS", "name=Desk Camera;name=Phone Screen,screen=yes", 1);
  setScreensAllowed(0);
  EXPECT_FALSE(lists(AVCaptureDevice::devicesWithMediaType(AVMediaTypeVideo), "Phone Screen"));
  // The property must be set before captureDeviceList runs at 569, or the list taken would lack
  // the phone screen.
  ApplicationStartup::loadTimeInitialisation();
  EXPECT_EQ(screensAllowed(), 1u);
  NSArray* taken = ApplicationStartup::captureDeviceList();
  EXPECT_TRUE(lists(taken, "Desk Camera"));
  EXPECT_TRUE(lists(taken, "Phone Screen"));
  // Clearing the property hides the screen device again, which shows the variable alone does not
  // list it; the variable is then removed for later tests.
  setScreensAllowed(0);
  EXPECT_FALSE(lists(AVCaptureDevice::devicesWithMediaType(AVMediaTypeVideo), "Phone Screen"));
  unsetenv("MOXICAM_SYNTHETIC_CAMERAS");
}

}  // namespace
