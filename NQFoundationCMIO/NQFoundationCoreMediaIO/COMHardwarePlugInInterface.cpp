/*
 * Runs one plug-in instance. The constructor builds the record whose address the system holds as
 * its reference, with a count of 1, the owner pointer and two check words, and it registers the
 * instance with its factory. Calls from the function table land in the virtual methods. These look
 * the object id up in the registry under mRegistryLock, take a reference, and call the object only
 * after the lock is let go. Stream calls also need the object to be a CMIOStreamBase. When the
 * count reaches zero, Delete destroys the instance; its destructor deregisters from the factory
 * and drops every registered object.
 */
#include "COMHardwarePlugInInterface.h"

#include <URequirements.h>
#include <WithRequirements.h>

#include "CMIOStreamBase.h"

namespace NQCMIO {

// The record's count starts at 1, which is the reference FactoryInstance hands to the system.
COMHardwarePlugInInterface::COMHardwarePlugInInterface(CFUUIDRef inFactoryID)
    : mPlugIn(Ref<CMIOPlugIn>::adopt(new CMIOPlugIn())),
      mRecord{&sVTBL, kFirstMagic, {1}, this, kSecondMagic} {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  // A factory id that is not a UUID is reported and the instance stays unregistered. The
  // destructor checks the id the same way before removing.
  if (REQUIRED_CFTYPEOF(inFactoryID, CFUUIDGetTypeID())) {
    mFactoryID = RefPtr(inFactoryID);
    // Paired with CFPlugInRemoveInstanceForFactory in the destructor, so the factory counts this
    // instance for as long as it lives.
    CFPlugInAddInstanceForFactory(mFactoryID.get());
  }
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

COMHardwarePlugInInterface::~COMHardwarePlugInInterface() {
  // Reported under the member's name, as the check of the raw reference read.
  if (URequirements::typeOf(mFactoryID.get(), CFUUIDGetTypeID(), REQUIRED_FILE_NAME, __FUNCTION__, __LINE__,
                            "mFactoryID")) {
    CFPlugInRemoveInstanceForFactory(mFactoryID.get());
    mFactoryID = nullptr;
  }
  // removed is declared before the guard, so it is destroyed after the lock is released: the
  // objects are released outside the lock.
  std::map<CMIOObjectID, Ref<CMIOObject>> removed;
  std::lock_guard<std::mutex> guard(mRegistryLock);
  removed.swap(mRegistry);
}

// The base instance refuses. Both methods are virtual, so a derived instance can answer for
// itself.
OSStatus COMHardwarePlugInInterface::InitializeWithObjectID(CMIOObjectID) {
  return kCMIOHardwareUnspecifiedError;
}

OSStatus COMHardwarePlugInInterface::Teardown() { return kCMIOHardwareUnspecifiedError; }

// The reference is the record's address. Its first field points to sVTBL, which is how the system
// reaches the entries.
CMIOHardwarePlugInRef COMHardwarePlugInInterface::IUnknown() const {
  return reinterpret_cast<CMIOHardwarePlugInRef>(const_cast<COMHardwarePlugInRecord*>(&mRecord));
}

// Hands out the reference without changing the count.
CMIOHardwarePlugInRef COMHardwarePlugInInterface::Copy_IUnknown(COMHardwarePlugInInterface* pThis) {
  if (!REQUIRED_NOT_NULL(pThis)) return nullptr;
  return pThis->IUnknown();
}

COMHardwarePlugInInterface* COMHardwarePlugInInterface::FromReference(CMIOHardwarePlugInRef reference) {
  if (!reference) return nullptr;
  auto* record = reinterpret_cast<COMHardwarePlugInRecord*>(reference);
  // A reference is accepted only when table and owner are set and both check words match
  // kFirstMagic and kSecondMagic; anything else gives null.
  if (!record->table || !record->owner) return nullptr;
  if (record->firstMagic != kFirstMagic || record->secondMagic != kSecondMagic) return nullptr;
  return record->owner;
}

void COMHardwarePlugInInterface::Delete(CMIOHardwarePlugInRef pIUnknown) {
  if (!REQUIRED_NOT_NULL(pIUnknown)) return;
  CMIOHardwarePlugInRef __ptr_IUnknown = pIUnknown;
  // The reference is checked again before the delete, so a reference that is not ours is reported
  // and left alone.
  if (!REQUIREMENT(IUnknownValidPtr(__ptr_IUnknown))) return;
  // The record is a member, so deleting the owner also ends the memory the reference points to.
  delete FromReference(__ptr_IUnknown);
}

void* COMHardwarePlugInInterface::FactoryInstance(CFUUIDRef requestedTypeUUID,
                                                  COMHardwarePlugInInterface* (*create)(CFUUIDRef)) {
  // The type is spelled out as the system's header expands it, so that the report names it so.
  if (!REQUIREMENT(CFEqual(requestedTypeUUID,CFUUIDGetConstantUUIDWithBytes( __null, 0x30, 0x01, 0x0C, 0x1C, 0x93,
                                                                            0xBF, 0x11, 0xD8, 0x8B, 0x5B, 0x00, 0x0A,
                                                                            0x95, 0xAF, 0x9C, 0x6A)))) {
    return nullptr;
  }
  // create receives the type UUID that passed the check. The instance it returns starts with a
  // count of 1.
  COMHardwarePlugInInterface* pThis = create(requestedTypeUUID);
  if (!REQUIRED_NOT_NULL(pThis)) return nullptr;
  CMIOHardwarePlugInRef IUnknown = Copy_IUnknown(pThis);
  REQUIRED_NOT_NULL(IUnknown);
  return IUnknown;
}

OSStatus COMHardwarePlugInInterface::CMIOObjectCreate(CMIOObjectID owningObjectID, CMIOClassID cmioClassID,
                                                      CMIOObjectID* objectID) {
  OSStatus result;
  // The status is assigned inside the check, so it is returned whether or not the check reported
  // it.
  REQUIRED_CMSTATUS(result=::CMIOObjectCreate(IUnknown(), owningObjectID, cmioClassID, objectID));
  return result;
}

OSStatus COMHardwarePlugInInterface::CMIOObjectPublish(CMIOObjectID owningObjectID, CMIOObjectID objectID) {
  OSStatus result;
  // One id is published and none died.
  REQUIRED_CMSTATUS(result=CMIOObjectsPublishedAndDied(IUnknown(), owningObjectID, 1, &objectID, 0, 0));
  return result;
}

OSStatus COMHardwarePlugInInterface::CMIOObjectsDied(CMIOObjectID owningObjectID, UInt32 count,
                                                     const CMIOObjectID objectIDs[]) {
  OSStatus result;
  // No ids are published and count ids died.
  REQUIRED_CMSTATUS(result = CMIOObjectsPublishedAndDied(IUnknown(), owningObjectID, 0, 0, count, objectIDs));
  return result;
}

void COMHardwarePlugInInterface::SetObjectWithID(CMIOObject& object, CMIOObjectID objectID) {
  // The reference is taken before the lock is acquired.
  Ref<CMIOObject> held(&object);
  std::lock_guard<std::mutex> guard(mRegistryLock);
  // An id that is used again is no longer known as withdrawn.
  mWithdrawnIDs.erase(objectID);
  // An object already under this id is replaced, and the registry then holds the new one.
  mRegistry.insert_or_assign(objectID, std::move(held));
}

// The object is released outside the lock: its last release may stop its stream's timer.
void COMHardwarePlugInInterface::RemoveObjectWithID(CMIOObjectID objectID) {
  // Declared before the guard, so the extracted entry is destroyed after the lock is released.
  std::map<CMIOObjectID, Ref<CMIOObject>> removed;
  std::lock_guard<std::mutex> guard(mRegistryLock);
  // An unknown id changes nothing.
  if (auto found = mRegistry.find(objectID); found != mRegistry.end()) {
    removed.insert(mRegistry.extract(found));
    // With 4096 ids kept, the 4097th withdrawn id makes the set drop its smallest, so the set
    // never holds more than kWithdrawnIDsKept.
    mWithdrawnIDs.insert(objectID);
    // Ids grow as objects are made, so the smallest is the oldest.
    if (mWithdrawnIDs.size() > kWithdrawnIDsKept) mWithdrawnIDs.erase(mWithdrawnIDs.begin());
  }
}

RefPtr<CMIOObject> COMHardwarePlugInInterface::GetObjectWithID(CMIOObjectID objectID) const {
  RefPtr<CMIOObject> held;
  bool withdrawn = false;
  {
    std::lock_guard<std::mutex> guard(mRegistryLock);
    // A reference is taken under the lock, so an object removed on another thread lives until the
    // caller lets go of it.
    auto found = mRegistry.find(objectID);
    if (found != mRegistry.end())
      held = RefPtr<CMIOObject>(found->second.get());
    else
      withdrawn = mWithdrawnIDs.count(objectID) != 0;
  }
  const CMIOObject* objectWithID = held.get();
  // An unknown id is reported after the lock is released. The extra line is printed only for an id
  // that was withdrawn, not for one that was never registered.
  if (!REQUIRED_NOT_NULL(objectWithID) && withdrawn) __CFRequiredPrintf("the camera went away\n");
  return held;
}

Boolean COMHardwarePlugInInterface::ObjectHasProperty(CMIOObjectID objectID,
                                                      const CMIOObjectPropertyAddress* address) {
  const RefPtr<CMIOObject> held = GetObjectWithID(objectID);
  CMIOObject* object = held.get();
  // With no object or no address the answer is false.
  if (!REQUIRED_NOT_NULL(object) || !address) return false;
  return object->HasProperty(*address);
}

OSStatus COMHardwarePlugInInterface::ObjectIsPropertySettable(CMIOObjectID objectID,
                                                              const CMIOObjectPropertyAddress* address,
                                                              Boolean* isSettable) {
  const RefPtr<CMIOObject> held = GetObjectWithID(objectID);
  CMIOObject* object = held.get();
  if (!REQUIRED_NOT_NULL(object)) return kCMIOHardwareBadObjectError;
  if (!address || !isSettable) return kCMIOHardwareIllegalOperationError;
  *isSettable = object->IsPropertySettable(*address);
  // isSettable is written even for an undefined property; the status then tells the caller whether
  // the property is defined.
  return object->IsPropertyDefined(*address) ? kCMIOHardwareNoError : kCMIOHardwareUnknownPropertyError;
}

OSStatus COMHardwarePlugInInterface::ObjectGetPropertyDataSize(CMIOObjectID objectID,
                                                               const CMIOObjectPropertyAddress* address,
                                                               UInt32 qualifierDataSize,
                                                               const void* qualifierData, UInt32* dataSize) {
  const RefPtr<CMIOObject> held = GetObjectWithID(objectID);
  CMIOObject* object = held.get();
  if (!REQUIRED_NOT_NULL(object)) return kCMIOHardwareBadObjectError;
  if (!address || !dataSize) return kCMIOHardwareIllegalOperationError;
  *dataSize = object->GetPropertyDataSize(*address, qualifierDataSize, qualifierData);
  // The size is written first, and then, as in ObjectIsPropertySettable, the status says whether
  // the property is defined.
  return object->IsPropertyDefined(*address) ? kCMIOHardwareNoError : kCMIOHardwareUnknownPropertyError;
}

OSStatus COMHardwarePlugInInterface::ObjectGetPropertyData(CMIOObjectID objectID,
                                                           const CMIOObjectPropertyAddress* address,
                                                           UInt32 qualifierDataSize,
                                                           const void* qualifierData, UInt32 dataSize,
                                                           UInt32* dataUsed, void* data) {
  const RefPtr<CMIOObject> held = GetObjectWithID(objectID);
  CMIOObject* object = held.get();
  if (!REQUIRED_NOT_NULL(object)) return kCMIOHardwareBadObjectError;
  if (!address) return kCMIOHardwareIllegalOperationError;
  // dataUsed and data are passed on unchecked, and the object answers for them.
  return object->GetPropertyData(*address, qualifierDataSize, qualifierData, dataSize, dataUsed, data);
}

OSStatus COMHardwarePlugInInterface::ObjectSetPropertyData(CMIOObjectID objectID,
                                                           const CMIOObjectPropertyAddress* address,
                                                           UInt32 qualifierDataSize,
                                                           const void* qualifierData, UInt32 dataSize,
                                                           const void* data) {
  const RefPtr<CMIOObject> held = GetObjectWithID(objectID);
  CMIOObject* object = held.get();
  if (!REQUIRED_NOT_NULL(object)) return kCMIOHardwareBadObjectError;
  if (!address) return kCMIOHardwareIllegalOperationError;
  // The object decides whether the property can be set and returns its own status.
  return object->SetPropertyData(*address, qualifierDataSize, qualifierData, dataSize, data);
}

// The object of a stream id (held for the call), or the status that tells why there is none:
// an id of a device or of the plug-in object must not be driven as a stream.
static OSStatus streamWithID(const COMHardwarePlugInInterface& plugIn, CMIOStreamID streamID,
                             RefPtr<CMIOStreamBase>& streamFound) {
  const RefPtr<CMIOObject> held = plugIn.GetObjectWithID(streamID);
  CMIOObject* stream = held.get();
  if (!REQUIRED_NOT_NULL(stream)) return kCMIOHardwareBadObjectError;
  // dynamic_cast gives null for an object that is not a stream, such as a device. That case
  // answers kCMIOHardwareBadStreamError, while an unknown id answers kCMIOHardwareBadObjectError.
  streamFound = RefPtr<CMIOStreamBase>(dynamic_cast<CMIOStreamBase*>(stream));
  return streamFound ? kCMIOHardwareNoError : kCMIOHardwareBadStreamError;
}

OSStatus COMHardwarePlugInInterface::StreamCopyBufferQueue(CMIOStreamID streamID,
                                                           CMIODeviceStreamQueueAlteredProc proc,
                                                           void* refCon, CMSimpleQueueRef* queue) {
  RefPtr<CMIOStreamBase> stream;
  // A nonzero status from streamWithID is returned as it is.
  if (OSStatus status = streamWithID(*this, streamID, stream)) return status;
  if (!queue) return kCMIOHardwareIllegalOperationError;
  *queue = stream->CopyBufferQueue(proc, refCon);
  // A stream that gives no queue makes the call answer an unspecified error.
  return *queue ? kCMIOHardwareNoError : kCMIOHardwareUnspecifiedError;
}

// The device id is not used: the stream id alone picks the stream.
OSStatus COMHardwarePlugInInterface::DeviceStartStream(CMIODeviceID, CMIOStreamID streamID) {
  RefPtr<CMIOStreamBase> stream;
  if (OSStatus status = streamWithID(*this, streamID, stream)) return status;
  // Starting a running stream changes nothing, so repeated calls succeed.
  stream->StartStream();
  return kCMIOHardwareNoError;
}

OSStatus COMHardwarePlugInInterface::DeviceStopStream(CMIODeviceID, CMIOStreamID streamID) {
  RefPtr<CMIOStreamBase> stream;
  if (OSStatus status = streamWithID(*this, streamID, stream)) return status;
  stream->StopStream();
  return kCMIOHardwareNoError;
}

}  // namespace NQCMIO
