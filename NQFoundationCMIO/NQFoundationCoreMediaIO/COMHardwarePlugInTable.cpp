/*
 * Fills the function table the system calls through each plug-in reference. QueryInterface, AddRef
 * and Release keep the count in the record, and Release deletes the instance when the count
 * reaches zero. The entries that reach the instance go through validOwner, which turns the
 * reference into its owner or reports and yields null. On null the entry answers
 * kCMIOHardwareUnspecifiedError, or false. Suspend, resume and the device commands succeed without
 * acting, and the deck entries refuse every call with kCMIOHardwareIllegalOperationError.
 */
#include <URequirements.h>

#include "COMHardwarePlugInInterface.h"

// The function table the system calls through. Each entry that works on the instance checks
// the reference first and answers 'what' for one that is not ours.
namespace NQCMIO {
namespace COMEntries {

// The owner of a reference, or null with the two reports, which name the entry that asked.
COMHardwarePlugInInterface* validOwner(CMIOHardwarePlugInRef __ptr_IUnknown, const char* entry, int line) {
  // IUnknownValidPtr already runs FromReference, and the second call gives the same owner.
  if (COMHardwarePlugInInterface::IUnknownValidPtr(__ptr_IUnknown)) {
    return COMHardwarePlugInInterface::FromReference(__ptr_IUnknown);
  }
  // Both reports carry the name and line of the entry that asked, not those of this function.
  __CFRequiredBody(REQUIRED_FILE_NAME, entry, line, "SRC>>IUnknownValidPtr(__ptr_IUnknown)");
  __CFRequiredNotCFNullBody(nullptr, REQUIRED_FILE_NAME, entry, line, "pThis");
  return nullptr;
}

// The macro expands inside each entry, so __FUNCTION__ and __LINE__ are the entry's own.
#define VALID_OWNER(self) validOwner((self), __FUNCTION__, __LINE__)

COMHardwarePlugInRecord* recordOf(void* self) { return static_cast<COMHardwarePlugInRecord*>(self); }

HRESULT QueryInterface(void* self, REFIID uuid, LPVOID* lpInterface) {
  // A null out pointer gives E_POINTER. Any other failure gives E_NOINTERFACE with *lpInterface
  // left null.
  HRESULT result = lpInterface ? E_NOINTERFACE : E_POINTER;
  if (!REQUIRED_NOT_NULL(lpInterface)) return result;
  *lpInterface = nullptr;
  // The two UUIDs are compared as strings. Only the hardware plug-in interface ID matches, so any
  // other ID, including the base unknown interface's, is refused.
  const RefPtr<const __CFUUID> requested = adopt(CFUUIDCreateFromUUIDBytes(nullptr, uuid));
  const RefPtr<const __CFString> requestedString =
      adopt(requested ? CFUUIDCreateString(nullptr, requested.get()) : nullptr);
  const RefPtr<const __CFString> interfaceString =
      adopt(CFUUIDCreateString(nullptr, kCMIOHardwarePlugInInterfaceID));
  CFStringRef uuidString = requestedString.get();
  CFStringRef hardwarePluginUuid = interfaceString.get();
  if (!REQUIRED_NOT_NULL(uuidString) || !REQUIREMENT(CFEqual(uuidString, hardwarePluginUuid))) return result;
  // A match counts one more reference, which the caller gives back through Release.
  recordOf(self)->count.fetch_add(1);
  *lpInterface = self;
  return S_OK;
}

// Answers the new count: from 1, AddRef answers 2.
ULONG AddRef(void* self) { return recordOf(self)->count.fetch_add(1) + 1; }

// The count never goes below 0, and the answer is taken before the instance may be gone.
ULONG Release(void* self) {
  std::atomic<UInt32>& count = recordOf(self)->count;
  UInt32 current = count.load();
  // compare_exchange_weak reloads current when another thread changed the count. Each decrement is
  // therefore taken from a value above 0, and two releases never both see 1. For example, a count
  // of 1 goes to 0, remaining is 0, and the instance is deleted.
  do {
    // A release at a count of 0 is reported and answers 0 without deleting.
    if (!REQUIREMENT(current > 0)) return 0;
  } while (!count.compare_exchange_weak(current, current - 1));
  // remaining is read before Delete, because the record that holds the count goes away with the
  // instance.
  const ULONG remaining = current - 1;
  if (remaining == 0) COMHardwarePlugInInterface::Delete(static_cast<CMIOHardwarePlugInRef>(self));
  return remaining;
}

// Plain Initialize is refused; of the two initialize entries, only InitializeWithObjectID reaches
// the instance.
OSStatus Initialize(CMIOHardwarePlugInRef) { return kCMIOHardwareUnspecifiedError; }

OSStatus InitializeWithObjectID(CMIOHardwarePlugInRef self, CMIOObjectID objectID) {
  COMHardwarePlugInInterface* pThis = VALID_OWNER(self);
  return pThis ? pThis->InitializeWithObjectID(objectID) : kCMIOHardwareUnspecifiedError;
}

OSStatus Teardown(CMIOHardwarePlugInRef self) {
  COMHardwarePlugInInterface* pThis = VALID_OWNER(self);
  return pThis ? pThis->Teardown() : kCMIOHardwareUnspecifiedError;
}

// There is nothing to show; the call is accepted and ignored.
void ObjectShow(CMIOHardwarePlugInRef, CMIOObjectID) {}

Boolean ObjectHasProperty(CMIOHardwarePlugInRef self, CMIOObjectID objectID,
                          const CMIOObjectPropertyAddress* address) {
  COMHardwarePlugInInterface* pThis = VALID_OWNER(self);
  return pThis ? pThis->ObjectHasProperty(objectID, address) : false;
}

OSStatus ObjectIsPropertySettable(CMIOHardwarePlugInRef self, CMIOObjectID objectID,
                                  const CMIOObjectPropertyAddress* address, Boolean* isSettable) {
  // false is written before the check, so a caller whose reference is not ours still reads false.
  if (isSettable) *isSettable = false;
  COMHardwarePlugInInterface* pThis = VALID_OWNER(self);
  return pThis ? pThis->ObjectIsPropertySettable(objectID, address, isSettable)
               : kCMIOHardwareUnspecifiedError;
}

OSStatus ObjectGetPropertyDataSize(CMIOHardwarePlugInRef self, CMIOObjectID objectID,
                                   const CMIOObjectPropertyAddress* address, UInt32 qualifierDataSize,
                                   const void* qualifierData, UInt32* dataSize) {
  COMHardwarePlugInInterface* pThis = VALID_OWNER(self);
  return pThis
             ? pThis->ObjectGetPropertyDataSize(objectID, address, qualifierDataSize, qualifierData, dataSize)
             : kCMIOHardwareUnspecifiedError;
}

OSStatus ObjectGetPropertyData(CMIOHardwarePlugInRef self, CMIOObjectID objectID,
                               const CMIOObjectPropertyAddress* address, UInt32 qualifierDataSize,
                               const void* qualifierData, UInt32 dataSize, UInt32* dataUsed, void* data) {
  COMHardwarePlugInInterface* pThis = VALID_OWNER(self);
  return pThis ? pThis->ObjectGetPropertyData(objectID, address, qualifierDataSize, qualifierData, dataSize,
                                              dataUsed, data)
               : kCMIOHardwareUnspecifiedError;
}

OSStatus ObjectSetPropertyData(CMIOHardwarePlugInRef self, CMIOObjectID objectID,
                               const CMIOObjectPropertyAddress* address, UInt32 qualifierDataSize,
                               const void* qualifierData, UInt32 dataSize, const void* data) {
  COMHardwarePlugInInterface* pThis = VALID_OWNER(self);
  return pThis ? pThis->ObjectSetPropertyData(objectID, address, qualifierDataSize, qualifierData, dataSize,
                                              data)
               : kCMIOHardwareUnspecifiedError;
}

// Suspend and resume succeed without doing anything.
OSStatus DeviceSuspend(CMIOHardwarePlugInRef, CMIODeviceID) { return kCMIOHardwareNoError; }
OSStatus DeviceResume(CMIOHardwarePlugInRef, CMIODeviceID) { return kCMIOHardwareNoError; }

OSStatus DeviceStartStream(CMIOHardwarePlugInRef self, CMIODeviceID device, CMIOStreamID stream) {
  COMHardwarePlugInInterface* pThis = VALID_OWNER(self);
  return pThis ? pThis->DeviceStartStream(device, stream) : kCMIOHardwareUnspecifiedError;
}

OSStatus DeviceStopStream(CMIOHardwarePlugInRef self, CMIODeviceID device, CMIOStreamID stream) {
  COMHardwarePlugInInterface* pThis = VALID_OWNER(self);
  return pThis ? pThis->DeviceStopStream(device, stream) : kCMIOHardwareUnspecifiedError;
}

// Device commands are accepted but not carried out.
OSStatus DeviceProcessAVCCommand(CMIOHardwarePlugInRef, CMIODeviceID, CMIODeviceAVCCommand*) {
  return kCMIOHardwareNoError;
}

OSStatus DeviceProcessRS422Command(CMIOHardwarePlugInRef, CMIODeviceID, CMIODeviceRS422Command*) {
  return kCMIOHardwareNoError;
}

OSStatus StreamCopyBufferQueue(CMIOHardwarePlugInRef self, CMIOStreamID stream,
                               CMIODeviceStreamQueueAlteredProc queueAlteredProc, void* queueAlteredRefCon,
                               CMSimpleQueueRef* queue) {
  COMHardwarePlugInInterface* pThis = VALID_OWNER(self);
  return pThis ? pThis->StreamCopyBufferQueue(stream, queueAlteredProc, queueAlteredRefCon, queue)
               : kCMIOHardwareUnspecifiedError;
}

#undef VALID_OWNER

// The deck entries do not look at the reference, and they refuse every call.
OSStatus StreamDeckPlay(CMIOHardwarePlugInRef, CMIOStreamID) { return kCMIOHardwareIllegalOperationError; }
OSStatus StreamDeckStop(CMIOHardwarePlugInRef, CMIOStreamID) { return kCMIOHardwareIllegalOperationError; }
OSStatus StreamDeckJog(CMIOHardwarePlugInRef, CMIOStreamID, SInt32) {
  return kCMIOHardwareIllegalOperationError;
}
OSStatus StreamDeckCueTo(CMIOHardwarePlugInRef, CMIOStreamID, Float64, Boolean) {
  return kCMIOHardwareIllegalOperationError;
}

}  // namespace COMEntries

// The entries are given by position, so they must stay in the field order of
// CMIOHardwarePlugInInterface. The first field is the reserved slot and stays null.
CMIOHardwarePlugInInterface COMHardwarePlugInInterface::sVTBL = {
    nullptr,
    COMEntries::QueryInterface,
    COMEntries::AddRef,
    COMEntries::Release,
    COMEntries::Initialize,
    COMEntries::InitializeWithObjectID,
    COMEntries::Teardown,
    COMEntries::ObjectShow,
    COMEntries::ObjectHasProperty,
    COMEntries::ObjectIsPropertySettable,
    COMEntries::ObjectGetPropertyDataSize,
    COMEntries::ObjectGetPropertyData,
    COMEntries::ObjectSetPropertyData,
    COMEntries::DeviceSuspend,
    COMEntries::DeviceResume,
    COMEntries::DeviceStartStream,
    COMEntries::DeviceStopStream,
    COMEntries::DeviceProcessAVCCommand,
    COMEntries::DeviceProcessRS422Command,
    COMEntries::StreamCopyBufferQueue,
    COMEntries::StreamDeckPlay,
    COMEntries::StreamDeckStop,
    COMEntries::StreamDeckJog,
    COMEntries::StreamDeckCueTo,
};

}  // namespace NQCMIO
