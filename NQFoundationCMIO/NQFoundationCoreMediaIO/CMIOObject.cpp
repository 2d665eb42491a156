/*
 * Serves the object's name ahead of its property table, refuses every set, and writes single
 * references, 32-bit values and arrays of doubles into a caller's buffer after a size check.
 */
#include "CMIOObject.h"

#include <cstring>

namespace NQCMIO {

OSStatus CMIOObject::GetPropertyData(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                                     const void* qualifierData, UInt32 dataSize, UInt32* dataUsed,
                                     void* data) const {
  if (address.mSelector == kCMIOObjectPropertyName) {
    // A null name falls through to the table's answer for the same selector.
    if (RefPtr<const __CFString> name = adopt(CopyObjectName())) {
      OSStatus status = CMIOPropertyWriteReference(name.get(), dataSize, dataUsed, data);
      // The caller owns a name handed out; one that was not stays ours to release.
      if (status == kCMIOHardwareNoError) (void)name.leak();
      return status;
    }
  }
  return CMIOPropertyMap::GetPropertyData(address, qualifierDataSize, qualifierData, dataSize, dataUsed,
                                          data);
}

OSStatus CMIOObject::SetPropertyData(const CMIOObjectPropertyAddress& address, UInt32, const void*, UInt32,
                                     const void*) {
  return RefuseSet(address);
}

// A selector that the table marks as had answers illegal operation. A selector that is absent, or
// marked not had, answers unknown property.
OSStatus CMIOObject::RefuseSet(const CMIOObjectPropertyAddress& address) const {
  return HasProperty(address) ? kCMIOHardwareIllegalOperationError : kCMIOHardwareUnknownPropertyError;
}

// The pointer's own bytes, sizeof(CFTypeRef) of them, are copied, and nothing is retained here.
OSStatus CMIOPropertyWriteReference(CFTypeRef value, UInt32 dataSize, UInt32* dataUsed, void* data) {
  if (OSStatus status = CMIOPropertyCheckSize(sizeof value, dataSize, dataUsed, data)) return status;
  std::memcpy(data, &value, sizeof value);
  *dataUsed = sizeof value;
  return kCMIOHardwareNoError;
}

OSStatus CMIOPropertyWriteUInt32(UInt32 value, UInt32 dataSize, UInt32* dataUsed, void* data) {
  if (OSStatus status = CMIOPropertyCheckSize(sizeof value, dataSize, dataUsed, data)) return status;
  std::memcpy(data, &value, sizeof value);
  *dataUsed = sizeof value;
  return kCMIOHardwareNoError;
}

OSStatus CMIOPropertyWriteFloat64s(const Float64* values, UInt32 count, UInt32 dataSize, UInt32* dataUsed,
                                   void* data) {
  // For a count of 2 the size is 16 bytes. A smaller buffer gets bad property size, and nothing is
  // copied.
  const UInt32 size = UInt32(sizeof(Float64) * count);
  if (OSStatus status = CMIOPropertyCheckSize(size, dataSize, dataUsed, data)) return status;
  std::memcpy(data, values, size);
  *dataUsed = size;
  return kCMIOHardwareNoError;
}

}  // namespace NQCMIO
