// The registry holds one entry, the platform expert device (object 1), which is also the
// root of the service plane.
#include <CoreFoundation/CFString.h>
#include <IOKit/IOKitLib.h>

#include <cstring>

#include "backend/MachineIdentity.h"

namespace {
// Object number of the platform expert device. Every lookup here returns 0 on a miss, so 0 means
// "no object".
constexpr io_object_t kPlatformExpertDevice = 1;
}

// Both default ports are MACH_PORT_NULL, and every function here ignores its port argument anyway.
const mach_port_t kIOMainPortDefault = MACH_PORT_NULL;
const mach_port_t kIOMasterPortDefault = MACH_PORT_NULL;

io_registry_entry_t IORegistryEntryFromPath(mach_port_t, const char* path) {
  // Only the service plane root matches, with or without the trailing slash; "IODeviceTree:/" or
  // any other path gives 0.
  if (path && (strcmp(path, "IOService:/") == 0 || strcmp(path, "IOService:") == 0))
    return kPlatformExpertDevice;
  return 0;
}

// The caller owns the returned dictionary, which holds only the class name under
// kIOProviderClassKey; a null name gives null.
CFMutableDictionaryRef IOServiceMatching(const char* name) {
  if (!name) return nullptr;
  CFMutableDictionaryRef matching =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFStringRef className = CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8);
  CFDictionarySetValue(matching, CFSTR(kIOProviderClassKey), className);
  // The dictionary retains the string through kCFTypeDictionaryValueCallBacks, so the local
  // reference can be dropped here.
  CFRelease(className);
  return matching;
}

io_service_t IOServiceGetMatchingService(mach_port_t, CFDictionaryRef matching) {
  if (!matching) return 0;
  auto className = static_cast<CFStringRef>(CFDictionaryGetValue(matching, CFSTR(kIOProviderClassKey)));
  bool platform = className && CFGetTypeID(className) == CFStringGetTypeID() &&
                  CFStringCompare(className, CFSTR(kIOPlatformExpertDeviceClass), 0) == kCFCompareEqualTo;
  // The matching dictionary is consumed on every path past the null check, so a caller passes
  // IOServiceMatching's result straight in and does not release it.
  CFRelease(matching);
  return platform ? kPlatformExpertDevice : 0;
}

CFTypeRef IORegistryEntryCreateCFProperty(io_registry_entry_t entry, CFStringRef key, CFAllocatorRef,
                                          IOOptionBits) {
  // Only kIOPlatformUUIDKey on object 1 has a value: a new CFString the caller owns, or null when
  // no machine id could be read.
  if (entry != kPlatformExpertDevice || !key || CFGetTypeID(key) != CFStringGetTypeID()) return nullptr;
  if (CFStringCompare(key, CFSTR(kIOPlatformUUIDKey), 0) != kCFCompareEqualTo) return nullptr;
  std::string uuid = IOKitPlatform::platformUUID();
  if (uuid.empty()) return nullptr;
  return CFStringCreateWithCString(nullptr, uuid.c_str(), kCFStringEncodingUTF8);
}

kern_return_t IOObjectRelease(io_object_t object) {
  // There is nothing to free; only object 1 counts as a valid object.
  return object == kPlatformExpertDevice ? KERN_SUCCESS : KERN_INVALID_ARGUMENT;
}
