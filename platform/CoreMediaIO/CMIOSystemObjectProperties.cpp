/*
 * Answers property queries on the system object for two UInt32 properties, both settable and held
 * in process-wide atomics that start at 0. Every entry point first resolves the object id and
 * address through systemValue, which yields either the atomic or an error status. The has,
 * settable, size, get and set calls then act only on that pointer. Nothing here persists beyond
 * the process.
 */
#include <CoreMediaIO/CMIOHardwareObject.h>

#include <atomic>
#include <cstring>

namespace {

// Atomics let get and set run from any thread without a lock, each reading or writing one whole
// UInt32.
std::atomic<UInt32> sAllowScreenCaptureDevices{0};
std::atomic<UInt32> sAllowWirelessScreenCaptureDevices{0};

// The value a settable property of the system object lives in; null for none.
std::atomic<UInt32>* systemValue(CMIOObjectID objectID, const CMIOObjectPropertyAddress* address,
                                 OSStatus* status) {
  *status = kCMIOHardwareNoError;
  // Only kCMIOObjectSystemObject has properties here; any other id answers a bad-object error.
  if (objectID != kCMIOObjectSystemObject) {
    *status = kCMIOHardwareBadObjectError;
    return nullptr;
  }
  // A null address is treated as an unknown property rather than dereferenced. Wildcard scope and
  // wildcard element match as well.
  const bool global = address && (address->mScope == kCMIOObjectPropertyScopeGlobal ||
                                  address->mScope == kCMIOObjectPropertyScopeWildcard);
  const bool mainElement = address && (address->mElement == kCMIOObjectPropertyElementMain ||
                                       address->mElement == kCMIOObjectPropertyElementWildcard);
  // For example, global scope, main element and the AllowScreenCaptureDevices selector give
  // &sAllowScreenCaptureDevices, while the same selector with an input scope falls through to the
  // unknown-property error.
  if (global && mainElement) {
    if (address->mSelector == kCMIOHardwarePropertyAllowScreenCaptureDevices)
      return &sAllowScreenCaptureDevices;
    if (address->mSelector == kCMIOHardwarePropertyAllowWirelessScreenCaptureDevices)
      return &sAllowWirelessScreenCaptureDevices;
  }
  *status = kCMIOHardwareUnknownPropertyError;
  return nullptr;
}

}  // namespace

Boolean CMIOObjectHasProperty(CMIOObjectID objectID, const CMIOObjectPropertyAddress* address) {
  OSStatus status;
  // The status is dropped, so a wrong object and an unknown property both answer false.
  return systemValue(objectID, address, &status) != nullptr;
}

OSStatus CMIOObjectIsPropertySettable(CMIOObjectID objectID, const CMIOObjectPropertyAddress* address,
                                      Boolean* isSettable) {
  OSStatus status;
  const bool known = systemValue(objectID, address, &status) != nullptr;
  // Every property that resolves is settable, so isSettable just mirrors whether it was found. A
  // null isSettable is allowed, and the status is still returned.
  if (isSettable) *isSettable = known;
  return status;
}

OSStatus CMIOObjectGetPropertyDataSize(CMIOObjectID objectID, const CMIOObjectPropertyAddress* address,
                                       UInt32, const void*, UInt32* dataSize) {
  OSStatus status;
  if (!systemValue(objectID, address, &status)) return status;
  // Resolution comes first, so an unknown property is reported even when dataSize is null.
  if (!dataSize) return kCMIOHardwareIllegalOperationError;
  *dataSize = sizeof(UInt32);
  return kCMIOHardwareNoError;
}

OSStatus CMIOObjectGetPropertyData(CMIOObjectID objectID, const CMIOObjectPropertyAddress* address, UInt32,
                                   const void*, UInt32 dataSize, UInt32* dataUsed, void* data) {
  OSStatus status;
  std::atomic<UInt32>* value = systemValue(objectID, address, &status);
  if (!value) return status;
  // Larger buffers are accepted, and only the first four bytes are written.
  if (!data || dataSize < sizeof(UInt32)) return kCMIOHardwareBadPropertySizeError;
  const UInt32 current = value->load();
  // memcpy copies the value without requiring data to be aligned for a UInt32.
  std::memcpy(data, &current, sizeof current);
  if (dataUsed) *dataUsed = sizeof current;
  return kCMIOHardwareNoError;
}

OSStatus CMIOObjectSetPropertyData(CMIOObjectID objectID, const CMIOObjectPropertyAddress* address, UInt32,
                                   const void*, UInt32 dataSize, const void* data) {
  OSStatus status;
  std::atomic<UInt32>* value = systemValue(objectID, address, &status);
  if (!value) return status;
  // Setting needs exactly four bytes, stricter than getting. An 8-byte buffer, for example, is
  // rejected with a bad-size error.
  if (!data || dataSize != sizeof(UInt32)) return kCMIOHardwareBadPropertySizeError;
  UInt32 wanted = 0;
  std::memcpy(&wanted, data, sizeof wanted);
  // Any UInt32 is stored as given; values other than 0 and 1 are not rejected.
  value->store(wanted);
  return kCMIOHardwareNoError;
}
