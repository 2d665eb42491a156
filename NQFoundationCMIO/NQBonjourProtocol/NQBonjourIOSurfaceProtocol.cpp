/*
 * Defines the names and keys for advertising two shared IOSurfaces over Bonjour and for signalling
 * new frames through Darwin notifications. When the library loads, it builds the two per-process
 * notification names plus the machine model and id. The record builder, the machine check and the
 * notification helpers all read those globals. BonjourIOSurfaceProtocol_CopyDictionary builds a
 * sender's TXT record, and BroadcastSurfaceNumber posts one of the two names. IsThisMachine
 * compares a record's machine id with ours, IsOurNotification tests a notification name, and the
 * socket helper reserves a system-chosen TCP port.
 */
#include "NQBonjourIOSurfaceProtocol.h"

#include <CoreFoundation/CFNotificationCenter.h>
#include <IOSurface/IOSurface.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <objc/RefPtr.h>
#include <sys/socket.h>
#include <unistd.h>

#include "NQBonjourDictionary.h"
#include "URequirements.h"

const CFStringRef BonjourIOSurfaceProtocol_NetServiceType = CFSTR("_qfl_vc_cam._udp.");
const CFStringRef BonjourIOSurfaceProtocol_NetServiceDomain = CFSTR("local.");
const CFStringRef BonjourIOSurfaceProtocol_NotificationNameBase = CFSTR("com.quillfen.frame");

const CFStringRef BonjourIOSurfaceProtocol_VersionKey = CFSTR("com.quillfen.version");
const CFStringRef BonjourIOSurfaceProtocol_MachineIDKey = CFSTR("com.quillfen.sender.id");
const CFStringRef BonjourIOSurfaceProtocol_MachineNameKey = CFSTR("com.quillfen.sender.name");
const CFStringRef BonjourIOSurfaceProtocol_NotificationName0Key = CFSTR("com.quillfen.time.0");
const CFStringRef BonjourIOSurfaceProtocol_NotificationName1Key = CFSTR("com.quillfen.time.1");
const CFStringRef BonjourIOSurfaceProtocol_SurfaceID0Key = CFSTR("com.quillfen.frame.id.0");
const CFStringRef BonjourIOSurfaceProtocol_SurfaceID1Key = CFSTR("com.quillfen.frame.id.1");
const CFStringRef BonjourIOSurfaceProtocol_FrameWidthKey = CFSTR("com.quillfen.frame.width");
const CFStringRef BonjourIOSurfaceProtocol_FrameHeightKey = CFSTR("com.quillfen.frame.height");
const CFStringRef BonjourIOSurfaceProtocol_FrameRateKey = CFSTR("com.quillfen.frame.rate");

// Example: the base, process identifier 0x1F5000004D2 and surface 1 give
// "com.quillfen.frame.1F5000004D2.1". The uid and pid keep the names of different processes apart.
CFStringRef BonjourIOSurfaceProtocol_CopyNotificationName(uint64_t processIdentifier, int surfaceNumber) {
  return CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%@.%08llX.%d"),
                                  BonjourIOSurfaceProtocol_NotificationNameBase,
                                  static_cast<unsigned long long>(processIdentifier), surfaceNumber);
}

namespace {

// In this order, before anything else of the library runs. Owned here, so that the copies leave
// with the library when a host unloads the bundle that holds it.
const RefPtr<const __CFString> sNotificationName0 =
    adopt(BonjourIOSurfaceProtocol_CopyNotificationName(NQAppleGetProcessIdentifier(), 0));
const RefPtr<const __CFString> sNotificationName1 =
    adopt(BonjourIOSurfaceProtocol_CopyNotificationName(NQAppleGetProcessIdentifier(), 1));
// Either lookup may fail and leave null; addText and the comparisons below check for that before
// use.
const RefPtr<const __CFString> sMachineNameValue = adopt(NQAppleCopyMachineModelName());
const RefPtr<const __CFString> sMachineIDValue = adopt(NQAppleCopyCurrentMachineID());

}  // namespace

// Dynamic initialization in this file runs in declaration order, so these read RefPtrs that are
// already built. The pointers stay valid while those RefPtrs live.
const CFStringRef BonjourIOSurfaceProtocol_NotificationName0 = sNotificationName0.get();
const CFStringRef BonjourIOSurfaceProtocol_NotificationName1 = sNotificationName1.get();
const CFStringRef BonjourIOSurfaceProtocol_MachineNameValue = sMachineNameValue.get();
const CFStringRef BonjourIOSurfaceProtocol_MachineIDValue = sMachineIDValue.get();

CFStringRef BonjourIOSurfaceProtocol_CopyNetServiceName() {
  const RefPtr<const __CFString> username = adopt(NQAppleCopyCurrentConsoleUsernameOrNull());
  CFStringRef usernameOrNull = username.get();
  // Without a console user, the constant "unknown" is the name.
  if (!REQUIRED_CFTYPEOF(usernameOrNull, CFStringGetTypeID())) return CFSTR("unknown");
  const RefPtr<const __CFString> processName =
      adopt(NQAppleCopyBestLocalizedUserFacingProcessNameFromMainBundle());
  // Example: process name "Camera" and user "guest" give "Camera guest.0".
  return CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%@ %@.%d"), processName.get(), usernameOrNull, 0);
}

namespace {

void addText(CFMutableDictionaryRef dictionary, CFStringRef key, CFStringRef value) {
  // Null or non-string values are skipped, so a failed lookup just leaves its key out of the
  // record.
  if (value && CFGetTypeID(value) == CFStringGetTypeID()) CFDictionarySetValue(dictionary, key, value);
}

void addFormatted(CFMutableDictionaryRef dictionary, CFStringRef key, CFStringRef format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const RefPtr<const __CFString> value =
      adopt(CFStringCreateWithFormatAndArguments(nullptr, nullptr, format, arguments));
  va_end(arguments);
  addText(dictionary, key, value.get());
}

}  // namespace

CFMutableDictionaryRef BonjourIOSurfaceProtocol_CopyDictionary(uint32_t surfaceID0, uint32_t surfaceID1,
                                                               double framesPerSecond) {
  NQBonjour::OSDictionary dictionary;
  CFMutableDictionaryRef record = dictionary.get();
  // Version, identity and notification names need no live surface and are always attempted.
  addText(record, BonjourIOSurfaceProtocol_VersionKey, CFSTR("1.000"));
  addText(record, BonjourIOSurfaceProtocol_MachineIDKey, BonjourIOSurfaceProtocol_MachineIDValue);
  addText(record, BonjourIOSurfaceProtocol_MachineNameKey, BonjourIOSurfaceProtocol_MachineNameValue);
  addText(record, BonjourIOSurfaceProtocol_NotificationName0Key, BonjourIOSurfaceProtocol_NotificationName0);
  addText(record, BonjourIOSurfaceProtocol_NotificationName1Key, BonjourIOSurfaceProtocol_NotificationName1);
  // Surface IDs are written as decimal text, so 42 becomes "42".
  addFormatted(record, BonjourIOSurfaceProtocol_SurfaceID0Key, CFSTR("%d"), int(surfaceID0));
  addFormatted(record, BonjourIOSurfaceProtocol_SurfaceID1Key, CFSTR("%d"), int(surfaceID1));
  // Frame size and rate are added only if surfaceID0 names a surface this process can look up;
  // surfaceID1 is not looked up.
  const RefPtr<__IOSurface> found = adopt(IOSurfaceLookup(surfaceID0));
  IOSurfaceRef surface = found.get();
  if (REQUIRED_CFTYPEOF(surface, IOSurfaceGetTypeID())) {
    addFormatted(record, BonjourIOSurfaceProtocol_FrameWidthKey, CFSTR("%d"),
                 int(IOSurfaceGetWidth(surface)));
    addFormatted(record, BonjourIOSurfaceProtocol_FrameHeightKey, CFSTR("%d"),
                 int(IOSurfaceGetHeight(surface)));
    // "%1.2f" keeps two decimals: 29.97 stays "29.97" and 30 becomes "30.00".
    addFormatted(record, BonjourIOSurfaceProtocol_FrameRateKey, CFSTR("%1.2f"), framesPerSecond);
  }
  // Ownership of the dictionary passes to the caller.
  return dictionary.release();
}

bool BonjourIOSurfaceProtocol_IsThisMachine(CFDictionaryRef TXTDictionaryRef) {
  if (!REQUIRED_CFTYPEOF(TXTDictionaryRef, CFDictionaryGetTypeID())) return false;
  const RefPtr<const __CFString> machineID = adopt(NQBonjour::TXTDictionary::CopyStringValueForKey(
      TXTDictionaryRef, BonjourIOSurfaceProtocol_MachineIDKey));
  CFStringRef serviceMachineID = machineID.get();
  if (!REQUIRED_CFTYPEOF(serviceMachineID, CFStringGetTypeID())) return false;
  // The compare ignores case, so a lowercase spelling of the same hex id still matches. The answer
  // is false if our own id could not be computed.
  return BonjourIOSurfaceProtocol_MachineIDValue &&
         CFStringCompare(serviceMachineID, BonjourIOSurfaceProtocol_MachineIDValue,
                         kCFCompareCaseInsensitive) == kCFCompareEqualTo;
}

void BonjourIOSurfaceProtocol_BroadcastSurfaceNumber(int surfaceNumber) {
  CFStringRef name = nullptr;
  // Only surfaces 0 and 1 have names; any other number is rejected before anything is posted.
  if (surfaceNumber == 0) {
    name = BonjourIOSurfaceProtocol_NotificationName0;
  } else {
    // clang-format off
    if (!REQUIREMENT(surfaceNumber==1)) return;
    // clang-format on
    name = BonjourIOSurfaceProtocol_NotificationName1;
  }
  // The Darwin center carries only the name, so object and userInfo are null; the name alone tells
  // which surface changed.
  CFNotificationCenterPostNotification(CFNotificationCenterGetDarwinNotifyCenter(), name, nullptr, nullptr,
                                       true);
}

bool BonjourIOSurfaceProtocol_IsOurNotification(CFStringRef name) {
  if (!name || CFGetTypeID(name) != CFStringGetTypeID()) return false;
  // A name left null by failed initialization is skipped, so it matches nothing.
  for (CFStringRef ours :
       {BonjourIOSurfaceProtocol_NotificationName0, BonjourIOSurfaceProtocol_NotificationName1})
    if (ours && CFStringCompare(name, ours, kCFCompareCaseInsensitive) == kCFCompareEqualTo) return true;
  return false;
}

bool BonjourIOSurfaceProtocol_SocketBindWithPortNumber(uint32_t* outPort) {
  // Cleared first, so every failure path reports port 0.
  if (outPort) *outPort = 0;
  int socketDescriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (!REQUIREMENT(socketDescriptor >= 0)) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  // Port 0 lets the kernel pick a free port on any interface.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  // These steps short-circuit: getsockname runs only after bind succeeds, and it fills in the port
  // the kernel assigned.
  bool bound = REQUIREMENT(bind(socketDescriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) &&
                            REQUIREMENT(getsockname(socketDescriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0) &&
                                                        REQUIREMENT(ntohs(address.sin_port) != 0);
  if (!bound) {
    // On any failure the descriptor is closed and outPort stays 0.
    close(socketDescriptor);
    return false;
  }
  // The socket stays open, so that the port stays taken.
  if (outPort) *outPort = ntohs(address.sin_port);
  return true;
}
