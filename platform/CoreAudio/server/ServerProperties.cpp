// The property calls of clients: the system object and a few device properties are the
// server's own; every other question goes to the driver of the object, with the object ids
// of its answer put into the server's numbering.
#include <CoreAudio/AudioHardware.h>

#include <algorithm>
#include <cstring>

#include "DriverProperties.h"
#include "PropertyAddresses.h"
#include "Server.h"

namespace AudioServer {

namespace {

// Sizes the value to exactly sizeof(T) and copies the item's bytes; that size is what
// getPropertyDataSize reports for the server's own answers.
template <class T>
void assign(std::vector<UInt8>& value, const T& item) {
  value.resize(sizeof(T));
  std::memcpy(value.data(), &item, sizeof(T));
}

// An empty list gives a zero-length value, and the copy is skipped then because data() of an empty
// vector need not point anywhere.
void assignIDs(std::vector<UInt8>& value, const std::vector<AudioObjectID>& ids) {
  value.resize(ids.size() * sizeof(AudioObjectID));
  if (!ids.empty()) std::memcpy(value.data(), ids.data(), value.size());
}

// Lists may be read in part; any other value needs room for all of it.
bool IsListSelector(AudioObjectPropertySelector selector) {
  // copyOut relies on this: for these selectors a short buffer gets as many whole ids as fit, and
  // for any other selector it gets an error.
  switch (selector) {
    case kAudioHardwarePropertyDevices:
    case kAudioHardwarePropertyPlugInList:
    case kAudioHardwarePropertyBoxList:
    case kAudioObjectPropertyOwnedObjects:
      return true;
    default:
      return false;
  }
}

// Only input and output count as a side; global scope is rejected here, and those addresses go to
// the driver instead.
bool IsSideScope(AudioObjectPropertyScope scope) {
  return scope == kAudioObjectPropertyScopeInput || scope == kAudioObjectPropertyScopeOutput;
}

// Selectors whose data is a list of object ids in the numbering of the driver that answers.
bool NamesObjects(AudioObjectPropertySelector selector) {
  // For these selectors translateOutgoingIDs rewrites every whole four-byte slot of the driver's
  // answer from the driver's numbering into the server's.
  switch (selector) {
    case kAudioPlugInPropertyDeviceList:
    case kAudioPlugInPropertyBoxList:
    case kAudioPlugInPropertyClockDeviceList:
    case kAudioPlugInPropertyTranslateUIDToDevice:
    case kAudioPlugInPropertyTranslateUIDToBox:
    case kAudioPlugInPropertyTranslateUIDToClockDevice:
    case kAudioBoxPropertyDeviceList:
    case kAudioBoxPropertyClockDeviceList:
    case kAudioObjectPropertyOwnedObjects:
    case kAudioObjectPropertyOwner:
    case kAudioObjectPropertyControlList:
    case kAudioDevicePropertyStreams:
    case kAudioDevicePropertyRelatedDevices:
      return true;
    default:
      return false;
  }
}

// Example: a 12-byte value (three ids) with inDataSize 10 under kAudioHardwarePropertyDevices
// gives size 10 - 10 % 4 = 8, so two ids are copied and *outDataSize is 8. Under a non-list
// selector the same call returns kAudioHardwareBadPropertySizeError. A buffer at least as large as
// the value gets all of it.
OSStatus copyOut(const std::vector<UInt8>& value, AudioObjectPropertySelector selector, UInt32 inDataSize,
                 UInt32* outDataSize, void* outData) {
  UInt32 size = UInt32(value.size());
  if (inDataSize < size) {
    if (!IsListSelector(selector)) return kAudioHardwareBadPropertySizeError;
    size = inDataSize - inDataSize % sizeof(AudioObjectID);
  }
  if (size) std::memcpy(outData, value.data(), size);
  *outDataSize = size;
  return kAudioHardwareNoError;
}

// A string property of a driver object (+1), or null.
CFStringRef copyDriverString(const LoadedDriver& driver, AudioObjectID object,
                             AudioObjectPropertySelector selector) {
  // The caller owns a non-null result. A value that is not a CFString is released here and
  // reported as null, so callers compare only strings.
  CFStringRef value = nullptr;
  if (!readDriverValue(driver, object, selector, kAudioObjectPropertyScopeGlobal, value)) return nullptr;
  if (value && CFGetTypeID(value) != CFStringGetTypeID()) {
    CFRelease(value);
    return nullptr;
  }
  return value;
}

// A null on either side never matches, so a device or box without a readable UID is never the
// answer to a UID lookup.
bool SameString(CFStringRef a, CFStringRef b) {
  return a && b && CFStringCompare(a, b, 0) == kCFCompareEqualTo;
}

}  // namespace

// ----- System object -----

bool Server::systemProperty(const AudioObjectPropertyAddress& address, UInt32 qualifierSize,
                            const void* qualifier, std::vector<UInt8>& value, bool& settable) {
  // Settable is false unless a case below sets it; only the default-device selectors do, matching
  // what setSystemProperty accepts. A false return makes ownAnswer report
  // kAudioHardwareUnknownPropertyError instead of asking a driver.
  settable = false;
  switch (address.mSelector) {
    case kAudioObjectPropertyBaseClass:
      assign(value, AudioClassID(kAudioObjectClassID));
      return true;
    case kAudioObjectPropertyClass:
      assign(value, AudioClassID(kAudioSystemObjectClassID));
      return true;
    case kAudioObjectPropertyOwner:
      assign(value, AudioObjectID(kAudioObjectUnknown));
      return true;
    case kAudioObjectPropertyOwnedObjects:
    // Both selectors give the same list: the global id of each published driver's plug-in object,
    // in driver order. A published driver whose plug-in has no entry in mGlobalIDs is left out
    // instead of showing up as an unknown id.
    case kAudioHardwarePropertyPlugInList: {
      std::vector<AudioObjectID> ids;
      std::lock_guard<std::mutex> guard(mLock);
      for (const DriverRecord& record : mDrivers) {
        if (!record.published) continue;
        auto found = mGlobalIDs.find({record.driver.get(), kAudioObjectPlugInObject});
        if (found != mGlobalIDs.end()) ids.push_back(found->second);
      }
      assignIDs(value, ids);
      return true;
    }
    case kAudioHardwarePropertyDevices: {
      std::vector<AudioObjectID> ids;
      // One global id per device, in the order devices() returns them.
      for (const auto& device : devices()) ids.push_back(device->globalID());
      assignIDs(value, ids);
      return true;
    }
    case kAudioHardwarePropertyBoxList: {
      std::vector<AudioObjectID> ids;
      // The published drivers are copied under mLock. The box lists are then read from each driver
      // after the lock is released, so no driver call runs with mLock held.
      std::vector<std::shared_ptr<LoadedDriver>> published;
      {
        std::lock_guard<std::mutex> guard(mLock);
        for (const DriverRecord& record : mDrivers) {
          if (record.published) published.push_back(record.driver);
        }
      }
      for (const auto& driver : published) {
        for (AudioObjectID box :
             readDriverIDList(*driver, kAudioObjectPlugInObject, kAudioPlugInPropertyBoxList,
                              kAudioObjectPropertyScopeGlobal)) {
          // Each box id the driver answers is mapped into the server's numbering before it goes
          // into the list.
          ids.push_back(globalIDOf(driver.get(), box));
        }
      }
      assignIDs(value, ids);
      return true;
    }
    case kAudioHardwarePropertyDefaultInputDevice:
    case kAudioHardwarePropertyDefaultOutputDevice:
    case kAudioHardwarePropertyDefaultSystemOutputDevice: {
      std::lock_guard<std::mutex> guard(mLock);
      // The nested choice picks the slot for the selector; any of the three selectors not matched
      // by the first two reads mDefaultSystemOutput.
      assign(value, address.mSelector == kAudioHardwarePropertyDefaultInputDevice    ? mDefaultInput
                    : address.mSelector == kAudioHardwarePropertyDefaultOutputDevice ? mDefaultOutput
                                                                                     : mDefaultSystemOutput);
      settable = true;
      return true;
    }
    case kAudioHardwarePropertyTranslateUIDToDevice:
    case kAudioHardwarePropertyTranslateUIDToBox: {
      CFStringRef uid = nullptr;
      // The qualifier is taken only when it is exactly the size of one CFStringRef. Any other size
      // leaves uid null, and the answer is then kAudioObjectUnknown with success, not an error.
      if (qualifierSize == sizeof uid && qualifier) std::memcpy(&uid, qualifier, sizeof uid);
      AudioObjectID answer = kAudioObjectUnknown;
      if (uid && CFGetTypeID(uid) == CFStringGetTypeID()) {
        const bool toDevice = address.mSelector == kAudioHardwarePropertyTranslateUIDToDevice;
        if (toDevice) {
          for (const auto& device : devices()) {
            RefPtr<const __CFString> deviceUID =
                adopt(copyDriverString(*device->driver(), device->localID(), kAudioDevicePropertyDeviceUID));
            // The first matching device wins; later devices are still read, but they cannot
            // replace the answer. Each copied UID is released when its RefPtr goes out of scope.
            if (answer == kAudioObjectUnknown && SameString(uid, deviceUID.get()))
              answer = device->globalID();
          }
        } else {
          std::vector<UInt8> boxes;
          bool unused = false;
          // The box list is built by calling this function again, then read back four bytes at a
          // time. A trailing partial id, if one were present, would be skipped by the loop bound.
          systemProperty(GlobalAddress(kAudioHardwarePropertyBoxList), 0, nullptr, boxes, unused);
          for (size_t i = 0; i + sizeof(AudioObjectID) <= boxes.size(); i += sizeof(AudioObjectID)) {
            AudioObjectID box = 0;
            std::memcpy(&box, boxes.data() + i, sizeof box);
            ObjectEntry entry;
            // A box id that no longer resolves to a driver object is skipped.
            if (!resolve(box, entry)) continue;
            RefPtr<const __CFString> boxUID =
                adopt(copyDriverString(*entry.driver, entry.localID, kAudioBoxPropertyBoxUID));
            if (answer == kAudioObjectUnknown && SameString(uid, boxUID.get())) answer = box;
          }
        }
      }
      // The lookup always succeeds; when nothing matches, the value is kAudioObjectUnknown.
      assign(value, answer);
      return true;
    }
    default:
      return false;
  }
}

OSStatus Server::setSystemProperty(const AudioObjectPropertyAddress& address, UInt32 inDataSize,
                                   const void* inData) {
  // The input flag also chooses which side's streams are checked below. An output or system-output
  // default must therefore have output streams.
  const bool input = address.mSelector == kAudioHardwarePropertyDefaultInputDevice;
  const bool output = address.mSelector == kAudioHardwarePropertyDefaultOutputDevice ||
                      address.mSelector == kAudioHardwarePropertyDefaultSystemOutputDevice;
  if (!input && !output) return kAudioHardwareUnknownPropertyError;
  AudioObjectID deviceID = kAudioObjectUnknown;
  // The data must be exactly one AudioObjectID; a missing pointer or any other size is rejected
  // before the id is looked up.
  if (inDataSize != sizeof deviceID || !inData) return kAudioHardwareBadPropertySizeError;
  std::memcpy(&deviceID, inData, sizeof deviceID);
  std::shared_ptr<ServerDevice> found = device(deviceID);
  // An unknown id, or a device with no streams on the needed side, is refused with
  // kAudioHardwareBadDeviceError and changes nothing.
  if (!found || found->streams(input).empty()) return kAudioHardwareBadDeviceError;
  {
    std::lock_guard<std::mutex> guard(mLock);
    AudioObjectID& slot = input ? mDefaultInput
                          : address.mSelector == kAudioHardwarePropertyDefaultOutputDevice
                              ? mDefaultOutput
                              : mDefaultSystemOutput;
    // Setting the current default again returns early, so clients are notified only of real
    // changes.
    if (slot == deviceID) return kAudioHardwareNoError;
    slot = deviceID;
  }
  // Clients are notified after mLock is released, with the global address of the selector that
  // changed.
  notifyClients(kAudioObjectSystemObject, {GlobalAddress(address.mSelector)});
  return kAudioHardwareNoError;
}

// ----- Devices -----

namespace {

// The device-level property that stands for a control's value: the volume scalar of a volume
// control, the value of a mute control.
bool ControlOfDeviceProperty(AudioObjectPropertySelector selector, AudioClassID& controlClass,
                             AudioObjectPropertySelector& controlSelector) {
  // Only these two device selectors are redirected to a control; every other selector returns
  // false and leaves both outputs untouched.
  if (selector == kAudioDevicePropertyVolumeScalar) {
    controlClass = kAudioVolumeControlClassID;
    controlSelector = kAudioLevelControlPropertyScalarValue;
    return true;
  }
  if (selector == kAudioDevicePropertyMute) {
    controlClass = kAudioMuteControlClassID;
    controlSelector = kAudioBooleanControlPropertyValue;
    return true;
  }
  return false;
}

// The control (the driver's id) of the class on the address's scope and element; 0 for none.
AudioObjectID FindControl(const ServerDevice& device, AudioClassID controlClass,
                          const AudioObjectPropertyAddress& address) {
  // Walks the device's control list and reads the class, then the scope, then the element of each
  // control. The first failed read or mismatch moves on to the next control, and the first control
  // matching all three is returned.
  const LoadedDriver& driver = *device.driver();
  for (AudioObjectID control : readDriverIDList(driver, device.localID(), kAudioObjectPropertyControlList,
                                                kAudioObjectPropertyScopeGlobal)) {
    AudioClassID found = 0;
    AudioObjectPropertyScope scope = 0;
    AudioObjectPropertyElement element = kAudioObjectPropertyElementWildcard;
    if (readDriverValue(driver, control, kAudioObjectPropertyClass, kAudioObjectPropertyScopeGlobal, found) &&
        found == controlClass &&
        readDriverValue(driver, control, kAudioControlPropertyScope, kAudioObjectPropertyScopeGlobal,
                        scope) &&
        scope == address.mScope &&
        readDriverValue(driver, control, kAudioControlPropertyElement, kAudioObjectPropertyScopeGlobal,
                        element) &&
        element == address.mElement) {
      return control;
    }
  }
  return kAudioObjectUnknown;
}

}  // namespace

bool Server::deviceProperty(const ServerDevice& device, UInt32 clientID,
                            const AudioObjectPropertyAddress& address, std::vector<UInt8>& value,
                            bool& settable) {
  settable = false;
  AudioClassID controlClass = 0;
  AudioObjectPropertySelector controlSelector = 0;
  // Volume and mute are answered from the matching control. When the device has no such control on
  // this scope and element, or its value cannot be read, false makes ownAnswer hand the device
  // property to the driver.
  if (ControlOfDeviceProperty(address.mSelector, controlClass, controlSelector)) {
    const AudioObjectID control = FindControl(device, controlClass, address);
    UInt32 controlValue = 0;
    if (!control || !readDriverValue(*device.driver(), control, controlSelector,
                                     kAudioObjectPropertyScopeGlobal, controlValue)) {
      return false;
    }
    const AudioObjectPropertyAddress controlAddress{controlSelector, kAudioObjectPropertyScopeGlobal,
                                                    kAudioObjectPropertyElementMain};
    Boolean canSet = false;
    // Settability is asked of the driver for the control's own address, using the server's pid.
    // The status is not checked; canSet starts false, so it stays false unless the driver sets it.
    device.driver()->calls().IsPropertySettable(device.driver()->ref(), control, getpid(), &controlAddress,
                                                &canSet);
    settable = canSet;
    assign(value, controlValue);
    return true;
  }
  switch (address.mSelector) {
    case kAudioDevicePropertyBufferFrameSize:
      assign(value, device.bufferFrameSize());
      // Settable because setDeviceProperty accepts buffer frame sizes through
      // ServerDevice::setBufferFrameSize.
      settable = true;
      return true;
    case kAudioDevicePropertyBufferFrameSizeRange:
      // The range reported here is the same pair of constants within which setBufferFrameSize
      // accepts a size.
      assign(value, AudioValueRange{Float64(kMinIOBufferFrames), Float64(kMaxIOBufferFrames)});
      return true;
    case kAudioDeviceProcessorOverload:
      // The asking client's late cycles: its overload count.
      assign(value, UInt32(std::min<UInt64>(device.lateCycles(clientID), UINT32_MAX)));
      return true;
    case kAudioDevicePropertyDeviceIsRunningSomewhere:
      assign(value, UInt32(device.running() ? 1 : 0));
      return true;
    case kAudioDevicePropertyPlugIn:
      assign(value, globalIDOf(device.driver().get(), kAudioObjectPlugInObject));
      return true;
    case kAudioDevicePropertyStreamConfiguration: {
      // Global scope returns false, and the driver answers it.
      if (!IsSideScope(address.mScope)) return false;
      const std::vector<StreamRecord> streams =
          device.streams(address.mScope == kAudioObjectPropertyScopeInput);
      // The list is zero-filled for the stream count, and only each buffer's channel count is
      // filled in; data pointers and byte sizes stay zero.
      value.assign(AudioBufferListSize(UInt32(streams.size())), 0);
      auto* list = reinterpret_cast<AudioBufferList*>(value.data());
      list->mNumberBuffers = UInt32(streams.size());
      for (size_t i = 0; i < streams.size(); ++i) list->mBuffers[i].mNumberChannels = streams[i].channels;
      return true;
    }
    case kAudioDevicePropertyStreamFormat: {
      if (!IsSideScope(address.mScope)) return false;
      const std::vector<StreamRecord> streams =
          device.streams(address.mScope == kAudioObjectPropertyScopeInput);
      AudioStreamBasicDescription format{};
      // Only the first stream of the side is used; a side with no streams, or an unreadable
      // format, falls through to the driver.
      if (streams.empty() ||
          !readDriverValue(*device.driver(), streams.front().localID, kAudioStreamPropertyVirtualFormat,
                           kAudioObjectPropertyScopeGlobal, format)) {
        return false;
      }
      assign(value, format);
      // Settable because setDeviceProperty writes the first stream's virtual format.
      settable = true;
      return true;
    }
    default:
      return false;
  }
}

OSStatus Server::setDeviceProperty(ServerDevice& device, UInt32 clientID,
                                   const AudioObjectPropertyAddress& address, UInt32 inDataSize,
                                   const void* inData, bool& handled) {
  // handled tells setPropertyData whether this answer is final; it is cleared only at the end,
  // where the driver must handle the property.
  handled = true;
  AudioClassID controlClass = 0;
  AudioObjectPropertySelector controlSelector = 0;
  if (ControlOfDeviceProperty(address.mSelector, controlClass, controlSelector)) {
    const AudioObjectID control = FindControl(device, controlClass, address);
    // No matching control returns an error with handled still true, so the driver is not asked for
    // the device-level property.
    if (!control) return kAudioHardwareUnknownPropertyError;
    const AudioObjectPropertyAddress controlAddress{controlSelector, kAudioObjectPropertyScopeGlobal,
                                                    kAudioObjectPropertyElementMain};
    // The write is made to the control's own address and carries the asking client's pid.
    return device.driver()->calls().SetPropertyData(device.driver()->ref(), control, clientPID(clientID),
                                                    &controlAddress, 0, nullptr, inDataSize, inData);
  }
  if (address.mSelector == kAudioDevicePropertyBufferFrameSize) {
    UInt32 frames = 0;
    if (inDataSize != sizeof frames || !inData) return kAudioHardwareBadPropertySizeError;
    std::memcpy(&frames, inData, sizeof frames);
    // An unchanged size succeeds without calling the device and without notifying clients.
    if (frames == device.bufferFrameSize()) return kAudioHardwareNoError;
    // A size outside the allowed range is refused with kAudioHardwareIllegalOperationError, and no
    // clients are notified.
    if (!device.setBufferFrameSize(frames)) return kAudioHardwareIllegalOperationError;
    notifyClients(device.globalID(), {address});
    return kAudioHardwareNoError;
  }
  if (address.mSelector == kAudioDevicePropertyStreamFormat && IsSideScope(address.mScope)) {
    const std::vector<StreamRecord> streams =
        device.streams(address.mScope == kAudioObjectPropertyScopeInput);
    // A side with no streams is refused here, with handled true, so the driver is not asked.
    if (streams.empty()) return kAudioHardwareUnknownPropertyError;
    const AudioObjectPropertyAddress streamAddress{
        kAudioStreamPropertyVirtualFormat, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    return device.driver()->calls().SetPropertyData(device.driver()->ref(), streams.front().localID,
                                                    clientPID(clientID), &streamAddress, 0, nullptr,
                                                    inDataSize, inData);
  }
  // Any other property goes to the driver; the status returned here is ignored by setPropertyData.
  handled = false;
  return kAudioHardwareNoError;
}

// ----- Ids in driver answers -----

void Server::translateOutgoingIDs(const ObjectEntry& entry, const AudioObjectPropertyAddress& address,
                                  UInt32 size, void* data) {
  // size is the number of bytes the driver wrote; only whole ids inside it are rewritten, in
  // place.
  if (!NamesObjects(address.mSelector)) return;
  auto* ids = static_cast<UInt8*>(data);
  for (UInt32 offset = 0; offset + sizeof(AudioObjectID) <= size; offset += sizeof(AudioObjectID)) {
    AudioObjectID local = 0;
    std::memcpy(&local, ids + offset, sizeof local);
    AudioObjectID global = globalIDOf(entry.driver.get(), local);
    // A plug-in is owned by the system object.
    if (address.mSelector == kAudioObjectPropertyOwner && entry.localID == kAudioObjectPlugInObject) {
      global = kAudioObjectSystemObject;
    }
    std::memcpy(ids + offset, &global, sizeof global);
  }
}

// ----- The calls of clients -----

// What the server answers itself for the object: kAudioHardwareNoError with the value,
// kAudioHardwareUnknownPropertyError for a property of the system object it does not know,
// or 1 when the object's driver answers.
OSStatus Server::ownAnswer(UInt32 clientID, AudioObjectID objectID, const AudioObjectPropertyAddress& address,
                           UInt32 qualifierSize, const void* qualifier, std::vector<UInt8>& value,
                           bool& settable) {
  // The system object is never sent to a driver: its properties the server does not know end here
  // as unknown.
  if (objectID == kAudioObjectSystemObject) {
    return systemProperty(address, qualifierSize, qualifier, value, settable)
               ? kAudioHardwareNoError
               : kAudioHardwareUnknownPropertyError;
  }
  std::shared_ptr<ServerDevice> found = device(objectID);
  // 1 is not a status the server answers with, so it marks 'ask the driver'. That covers objects
  // that are not devices and device properties the server does not take.
  return found && deviceProperty(*found, clientID, address, value, settable) ? kAudioHardwareNoError : 1;
}

Boolean Server::hasProperty(UInt32 clientID, AudioObjectID objectID,
                            const AudioObjectPropertyAddress& address) {
  std::vector<UInt8> value;
  bool settable = false;
  const OSStatus own = ownAnswer(clientID, objectID, address, 0, nullptr, value, settable);
  // For the system object, an unknown property means false without any driver call.
  if (own != 1) return own == kAudioHardwareNoError;
  ObjectEntry entry;
  if (!resolve(objectID, entry)) return false;
  return entry.driver->calls().HasProperty(entry.driver->ref(), entry.localID, clientPID(clientID), &address);
}

OSStatus Server::isPropertySettable(UInt32 clientID, AudioObjectID objectID,
                                    const AudioObjectPropertyAddress& address, Boolean* outIsSettable) {
  std::vector<UInt8> value;
  bool settable = false;
  const OSStatus own = ownAnswer(clientID, objectID, address, 0, nullptr, value, settable);
  // The settable flag is written only when the server answers itself; otherwise the driver fills
  // it, or nothing does when an error is returned.
  if (own == kAudioHardwareNoError) *outIsSettable = settable;
  if (own != 1) return own;
  ObjectEntry entry;
  if (!resolve(objectID, entry)) return kAudioHardwareBadObjectError;
  return entry.driver->calls().IsPropertySettable(entry.driver->ref(), entry.localID, clientPID(clientID),
                                                  &address, outIsSettable);
}

OSStatus Server::getPropertyDataSize(UInt32 clientID, AudioObjectID objectID,
                                     const AudioObjectPropertyAddress& address, UInt32 qualifierSize,
                                     const void* qualifier, UInt32* outDataSize) {
  std::vector<UInt8> value;
  bool settable = false;
  const OSStatus own = ownAnswer(clientID, objectID, address, qualifierSize, qualifier, value, settable);
  // The size of the server's own answer is the full value size; a list read in part later takes
  // less.
  if (own == kAudioHardwareNoError) *outDataSize = UInt32(value.size());
  if (own != 1) return own;
  ObjectEntry entry;
  if (!resolve(objectID, entry)) return kAudioHardwareBadObjectError;
  *outDataSize = 0;
  return entry.driver->calls().GetPropertyDataSize(entry.driver->ref(), entry.localID, clientPID(clientID),
                                                   &address, qualifierSize, qualifier, outDataSize);
}

OSStatus Server::getPropertyData(UInt32 clientID, AudioObjectID objectID,
                                 const AudioObjectPropertyAddress& address, UInt32 qualifierSize,
                                 const void* qualifier, UInt32 inDataSize, UInt32* outDataSize,
                                 void* outData) {
  *outDataSize = 0;
  // The server's own answers go through copyOut, which enforces the size rule for list and
  // non-list selectors.
  std::vector<UInt8> value;
  bool settable = false;
  const OSStatus own = ownAnswer(clientID, objectID, address, qualifierSize, qualifier, value, settable);
  if (own == kAudioHardwareNoError)
    return copyOut(value, address.mSelector, inDataSize, outDataSize, outData);
  if (own != 1) return own;
  ObjectEntry entry;
  if (!resolve(objectID, entry)) return kAudioHardwareBadObjectError;
  const OSStatus status =
      entry.driver->calls().GetPropertyData(entry.driver->ref(), entry.localID, clientPID(clientID), &address,
                                            qualifierSize, qualifier, inDataSize, outDataSize, outData);
  // A driver never answers more than the buffer holds.
  if (*outDataSize > inDataSize) *outDataSize = inDataSize;
  // Ids are translated only on success and only within the clamped size, so no bytes past the
  // client's buffer are touched.
  if (status == kAudioHardwareNoError) translateOutgoingIDs(entry, address, *outDataSize, outData);
  return status;
}

OSStatus Server::setPropertyData(UInt32 clientID, AudioObjectID objectID,
                                 const AudioObjectPropertyAddress& address, UInt32 qualifierSize,
                                 const void* qualifier, UInt32 inDataSize, const void* inData) {
  // Writes to the system object never reach a driver. A device write falls through to the driver
  // only when setDeviceProperty did not handle it, and any other object id must resolve to a
  // driver object.
  if (objectID == kAudioObjectSystemObject) return setSystemProperty(address, inDataSize, inData);
  if (std::shared_ptr<ServerDevice> found = device(objectID)) {
    bool handled = false;
    const OSStatus status = setDeviceProperty(*found, clientID, address, inDataSize, inData, handled);
    if (handled) return status;
  }
  ObjectEntry entry;
  if (!resolve(objectID, entry)) return kAudioHardwareBadObjectError;
  return entry.driver->calls().SetPropertyData(entry.driver->ref(), entry.localID, clientPID(clientID),
                                               &address, qualifierSize, qualifier, inDataSize, inData);
}

}  // namespace AudioServer
