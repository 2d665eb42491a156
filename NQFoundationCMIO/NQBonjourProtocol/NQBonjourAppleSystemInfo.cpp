/*
 * Gathers facts about the running process and machine for the Bonjour frame-sharing records. Each
 * result is a newly created CoreFoundation string that the caller releases, or null when a lookup
 * fails. The machine id takes two steps: the platform UUID text is read from the IOKit registry
 * root, then parsed and reduced to a CRC-64 hex string. The model name comes from sysctl, the
 * console user from the System Configuration dynamic store, and the process name from the main
 * bundle's Info.plist.
 */
#include "NQBonjourAppleSystemInfo.h"

#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFUUID.h>
#include <IOKit/IOKitLib.h>
#include <SystemConfiguration/SystemConfiguration.h>
#include <objc/RefPtr.h>
#include <sys/sysctl.h>
#include <unistd.h>

#include <vector>

#include "NQBonjourCRC64.h"
#include "URequirements.h"

// Example: uid 501 and pid 1234 give 0x000001F5000004D2. The pid goes through uint32_t first, so a
// sign bit cannot spill into the uid half.
uint64_t NQAppleGetProcessIdentifier() { return (uint64_t(getuid()) << 32) | uint64_t(uint32_t(getpid())); }

CFStringRef NQAppleCopyProcessIdentifierString() {
  // "%08llx" pads to at least eight lowercase digits. Uid 0 with pid 1234 gives "000004d2", while
  // uid 501 gives the longer "1f5000004d2".
  return CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%08llx"),
                                  static_cast<unsigned long long>(NQAppleGetProcessIdentifier()));
}

CFStringRef NQAppleCopyMachineModelName() {
  const int mib[2] = {CTL_HW, HW_MODEL};
  size_t stringLength = 0;
  // The first call passes no buffer and only asks for the needed length. A failed call becomes
  // length zero, so the requirement below rejects it.
  if (sysctl(mib, 2, nullptr, &stringLength, nullptr, 0) != 0) stringLength = 0;
  // clang-format off
  if (!REQUIREMENT(stringLength>0)) return nullptr;
  // clang-format on
  std::vector<char> machineModelName(stringLength + 1, '\0');
  if (!REQUIREMENT(sysctl(mib, 2, machineModelName.data(), &stringLength, nullptr, 0) == 0)) return nullptr;
  return CFStringCreateWithCString(nullptr, machineModelName.data(), kCFStringEncodingUTF8);
}

CFStringRef NQAppleCopyCurrentMachineUUID() {
  io_registry_entry_t ioRegistryRoot = IORegistryEntryFromPath(kIOMainPortDefault, "IOService:/");
  // clang-format off
  if (!REQUIREMENT(ioRegistryRoot!=0)) return nullptr;
  // clang-format on
  RefPtr<const NSObject> property = adopt(static_cast<const NSObject*>(
      IORegistryEntryCreateCFProperty(ioRegistryRoot, CFSTR(kIOPlatformUUIDKey), nullptr, 0)));
  // The registry entry is released as soon as the property is copied; the property lives on in the
  // RefPtr.
  IOObjectRelease(ioRegistryRoot);
  CFTypeRef uuid = property.get();
  if (!REQUIRED_CFTYPEOF(uuid, CFStringGetTypeID())) return nullptr;
  // leak() hands the retained property to the caller without releasing it.
  return bridge_cast<CFStringRef>(property.leak());
}

CFStringRef NQAppleCopyMachineIDFromUUIDString(CFStringRef machineUUIDString) {
  if (!REQUIRED_CFTYPEOF(machineUUIDString, CFStringGetTypeID())) return nullptr;
  const RefPtr<const __CFUUID> machineUUID = adopt(CFUUIDCreateFromString(nullptr, machineUUIDString));
  CFUUIDRef machineUUIDRef = machineUUID.get();
  if (!REQUIRED_CFTYPEOF(machineUUIDRef, CFUUIDGetTypeID())) return nullptr;
  CFUUIDBytes bytes = CFUUIDGetUUIDBytes(machineUUIDRef);
  CRC64_DIGEST digest;
  // The 16 parsed UUID bytes are hashed rather than the text.
  digest.HashUpdate(&bytes, sizeof bytes);
  // The id is uppercase hex, at least eight digits and up to sixteen for the full 64-bit CRC.
  return CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%08llX"),
                                  static_cast<unsigned long long>(digest.HashValue()));
}

CFStringRef NQAppleCopyCurrentMachineID() {
  const RefPtr<const __CFString> machineUUID = adopt(NQAppleCopyCurrentMachineUUID());
  CFStringRef machineUUIDString = machineUUID.get();
  if (!REQUIRED_NOT_NULL(machineUUIDString)) return nullptr;
  return NQAppleCopyMachineIDFromUUIDString(machineUUIDString);
}

CFStringRef NQAppleCopyCurrentConsoleUsernameOrNull() {
  return SCDynamicStoreCopyConsoleUser(nullptr, nullptr, nullptr);
}

CFStringRef NQAppleCopyBestLocalizedUserFacingProcessNameFromMainBundle() {
  CFBundleRef mainBundle = CFBundleGetMainBundle();
  if (!mainBundle) return CFSTR("Camera");
  // Keys are tried in order of preference. A missing, non-string or empty value moves on to the
  // next key.
  for (CFStringRef key : {CFSTR("CFBundleDisplayName"), CFSTR("CFBundleName"), CFSTR("CFBundleExecutable")}) {
    CFTypeRef value = CFBundleGetValueForInfoDictionaryKey(mainBundle, key);
    if (value && CFGetTypeID(value) == CFStringGetTypeID() &&
        CFStringGetLength(static_cast<CFStringRef>(value)) > 0)
      return CFStringCreateCopy(nullptr, static_cast<CFStringRef>(value));
  }
  // With no usable Info.plist name, the bundle identifier is used, and without that the constant
  // "Camera".
  CFStringRef identifier = CFBundleGetIdentifier(mainBundle);
  if (identifier) return CFStringCreateCopy(nullptr, identifier);
  return CFSTR("Camera");
}
