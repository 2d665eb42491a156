/*
 * Serves a camera device's properties to the CoreMediaIO host. GetPropertyData answers device
 * selectors from the object's own fields and passes every other selector to CMIOObject.
 * SetPropertyData accepts four selectors, each as a 4-byte value, and refuses the rest through
 * RefuseSet. The plug-in and stream ids it reports are set through the header's setters, which
 * PublishDeviceWithStream calls.
 */
#include "CMIODeviceBase.h"

#include <URequirements.h>

#include <cstring>

#include "CMIOPropertyMapTables.h"

namespace NQCMIO {

CMIODeviceBase::CMIODeviceBase(CFStringRef name, CFStringRef uid)
    : CMIOObject(CMIODALDeviceBase_PropertyMap), mName(name), mUID(uid) {}

// RefPtr takes an extra retain and leak hands it to the caller as +1, while the member keeps its
// own.
CFStringRef CMIODeviceBase::CopyObjectName() const { return RefPtr(mName).leak(); }

CFStringRef CMIODeviceBase::CopyDeviceUID() const { return RefPtr(mUID).leak(); }

OSStatus CMIODeviceBase::GetPropertyData(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                                         const void* qualifierData, UInt32 dataSize, UInt32* dataUsed,
                                         void* data) const {
  switch (address.mSelector) {
    case kCMIODevicePropertyExcludeNonDALAccess:
      return CMIOPropertyWriteUInt32(mExcludeNonDALAccess ? 1 : 0, dataSize, dataUsed, data);
    case kCMIODevicePropertyPlugIn:
      return CMIOPropertyWriteUInt32(mPlugInID, dataSize, dataUsed, data);
    case kCMIODevicePropertyDeviceMaster:
      return CMIOPropertyWriteUInt32(mDeviceMaster, dataSize, dataUsed, data);
    case kCMIODevicePropertyStreams:
      // One id is written, so the device lists exactly its single stream; it is kCMIOObjectUnknown
      // until a stream is set.
      return CMIOPropertyWriteUInt32(mStreamID, dataSize, dataUsed, data);
    case kCMIODevicePropertyDeviceUID: {
      // The size is checked before the uid is copied, so no copy is made for a buffer that cannot
      // take a reference.
      if (OSStatus status = CMIOPropertyCheckSize(sizeof(CFStringRef), dataSize, dataUsed, data))
        return status;
      return CMIOPropertyWriteReference(CopyDeviceUID(), dataSize, dataUsed, data);
    }
    case kCMIOObjectPropertyListenerAdded:
    case kCMIOObjectPropertyListenerRemoved: {
      // Answers with a zero-filled block of this size and reports all of it as used.
      const UInt32 size = 12;
      if (OSStatus status = CMIOPropertyCheckSize(size, dataSize, dataUsed, data)) return status;
      std::memset(data, 0, size);
      *dataUsed = size;
      return kCMIOHardwareNoError;
    }
    case kCMIODevicePropertyStreamConfiguration:
      // Not served; the caller learns so instead of reading what it left in its variables.
      __CFRequiredPrintf("TODO kCMIODevicePropertyStreamConfiguration");
      if (dataUsed) *dataUsed = 0;
      return kCMIOHardwareUnknownPropertyError;
    default:
      return CMIOObject::GetPropertyData(address, qualifierDataSize, qualifierData, dataSize, dataUsed, data);
  }
}

OSStatus CMIODeviceBase::SetPropertyData(const CMIOObjectPropertyAddress& address, UInt32, const void*,
                                         UInt32 dataSize, const void* data) {
  switch (address.mSelector) {
    case kCMIODevicePropertyExcludeNonDALAccess:
    case kCMIODevicePropertyDeviceMaster:
    case kCMIOObjectPropertyListenerAdded:
    case kCMIOObjectPropertyListenerRemoved:
      break;
    default:
      return RefuseSet(address);
  }
  // Copied with memcpy because the caller's bytes need not be aligned for a UInt32.
  UInt32 value = 0;
  // A null or too-short buffer changes nothing and returns a size error.
  if (!data || dataSize < sizeof value) return kCMIOHardwareBadPropertySizeError;
  std::memcpy(&value, data, sizeof value);
  switch (address.mSelector) {
    case kCMIODevicePropertyExcludeNonDALAccess:
      mExcludeNonDALAccess = value != 0;
      break;
    case kCMIODevicePropertyDeviceMaster:
      mDeviceMaster = value;
      break;
    case kCMIOObjectPropertyListenerAdded:
      ++mListenerCount;
      break;
    // Given the first switch, this is reached only for kCMIOObjectPropertyListenerRemoved; the
    // signed count goes negative if removals outnumber additions.
    default:
      --mListenerCount;
      break;
  }
  return kCMIOHardwareNoError;
}

}  // namespace NQCMIO
