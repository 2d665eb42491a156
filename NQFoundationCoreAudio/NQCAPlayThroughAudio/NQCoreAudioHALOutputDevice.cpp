/*
 * Wraps one HAL audio device ID as an object that caches, at init, the device's UID and the
 * channel counts of its input and output scopes, and builds display names from them. Static
 * helpers read a device's name or UID string property and count channels from its stream
 * configuration. A device counts as a valid input or output when that scope has at least one
 * channel. kUnknownDeviceName stands for the unknown device ID, and isDeviceName rejects it as
 * well as nil and empty names.
 */
#include "NQCoreAudioHALOutputDevice.h"

#include <URequirements.h>

#include "NQCoreAudioProperties.h"

OBJC_CLASS_DEFINE(NQCoreAudioHALOutputDevice)

NSString* const NQCoreAudioHALOutputDevice::kUnknownDeviceName = NSSTR("kAudioObjectUnknown");

bool NQCoreAudioHALOutputDevice::isDeviceName(NSString* name) {
  return name && name->length() > 0 && !name->isEqualToString(kUnknownDeviceName);
}

NQCoreAudioHALOutputDevice* NQCoreAudioHALOutputDevice::outputDeviceWithAudioDeviceID(
    AudioObjectID deviceID) {
  // The instance is autoreleased; a caller that keeps it must retain it.
  auto* device = alloc()->initWithAudioDeviceID(deviceID);
  objc_autorelease(device);
  return device;
}

NQCoreAudioHALOutputDevice* NQCoreAudioHALOutputDevice::initWithAudioDeviceID(AudioObjectID deviceID) {
  // The UID and channel counts are read once here; nothing below reads them again.
  mAudioDeviceID = deviceID;
  mAudioDeviceUUID = RefPtr<NSString>(_audioDeviceUUID());
  mAvailableInputs = _audioDeviceID_numberOfChannelsWithScope(deviceID, kAudioObjectPropertyScopeInput);
  mAvailableOutputs = _audioDeviceID_numberOfChannelsWithScope(deviceID, kAudioObjectPropertyScopeOutput);
  return this;
}

// Sums mNumberChannels over the buffers of the scope's stream configuration, e.g. two stereo
// streams give 4. Any failed read gives 0, which makes the device invalid for that scope.
unsigned NQCoreAudioHALOutputDevice::_audioDeviceID_numberOfChannelsWithScope(
    AudioObjectID deviceID, AudioObjectPropertyScope scope) {
  UInt32 sizeofAudioBufferList = 0;
  void* audioBufferList = nullptr;
  const OSStatus err = NQCoreAudio::ObjectGetScopedPropertyDataOfType(
      deviceID, kAudioDevicePropertyStreamConfiguration, scope, sizeofAudioBufferList, audioBufferList);
  if (!REQUIREMENT(err == noErr) || !REQUIRED_NOT_NULL(audioBufferList)) return 0;
  unsigned channels = 0;
  const auto* list = static_cast<const AudioBufferList*>(audioBufferList);
  // The size must cover at least the mNumberBuffers field before that field is read.
  if (REQUIREMENT(sizeofAudioBufferList > 0) && sizeofAudioBufferList >= sizeof(UInt32)) {
    // Only the buffers the data holds are counted.
    const UInt32 held =
        UInt32((sizeofAudioBufferList - offsetof(AudioBufferList, mBuffers)) / sizeof(AudioBuffer));
    for (UInt32 i = 0; i < list->mNumberBuffers && i < held; ++i)
      channels += list->mBuffers[i].mNumberChannels;
  }
  NQCoreAudio::ObjectDeletePropertyData(audioBufferList);
  return channels;
}

// Reads a CFString property from the device's global scope. An unknown ID, a failed read or a
// value that is not a string all give an empty string. The copy is adopted before the type check,
// so it is released on every path after the read.
NSString* NQCoreAudioHALOutputDevice::_audioDeviceID_globalPropertyStringWithSelector(
    AudioObjectID audioDeviceID, AudioObjectPropertySelector selector) {
  if (!REQUIREMENT(audioDeviceID != kAudioObjectUnknown)) return NSSTR("");
  const AudioObjectPropertyAddress address{selector, kAudioObjectPropertyScopeGlobal,
                                           kAudioObjectPropertyElementMain};
  CFStringRef copyOfTheDeviceProperty = nullptr;
  UInt32 size = sizeof copyOfTheDeviceProperty;
  const OSStatus status =
      AudioObjectGetPropertyData(audioDeviceID, &address, 0, nullptr, &size, &copyOfTheDeviceProperty);
  if (!REQUIRED_COREAUDIO(status)) return NSSTR("");
  RefPtr<const __CFString> owned = adopt(copyOfTheDeviceProperty);
  if (!REQUIRED_CFTYPEOF(copyOfTheDeviceProperty, CFStringGetTypeID())) return NSSTR("");
  // An autoreleased NSString is returned, since the adopted CF object is released when this
  // returns.
  return NSString::stringWithString(toNSString(owned.get()));
}

NSString* NQCoreAudioHALOutputDevice::audioDeviceNameFromAudioDeviceID(AudioObjectID deviceID) {
  return _audioDeviceID_globalPropertyStringWithSelector(deviceID, kAudioObjectPropertyName);
}

NSString* NQCoreAudioHALOutputDevice::audioDeviceUUIDFromAudioDeviceID(AudioObjectID deviceID) {
  return _audioDeviceID_globalPropertyStringWithSelector(deviceID, kAudioDevicePropertyDeviceUID);
}

bool NQCoreAudioHALOutputDevice::isValidInputDeviceID(AudioObjectID audioDeviceID) {
  // The unknown ID fails the requirement and counts as invalid without a property read.
  if (!REQUIREMENT(audioDeviceID != kAudioObjectUnknown)) return false;
  return _audioDeviceID_numberOfChannelsWithScope(audioDeviceID, kAudioObjectPropertyScopeInput) != 0;
}

bool NQCoreAudioHALOutputDevice::isValidOutputDeviceID(AudioObjectID audioDeviceID) {
  if (!REQUIREMENT(audioDeviceID != kAudioObjectUnknown)) return false;
  return _audioDeviceID_numberOfChannelsWithScope(audioDeviceID, kAudioObjectPropertyScopeOutput) != 0;
}

bool NQCoreAudioHALOutputDevice::hasVolumeProperty() const {
  const AudioObjectPropertyAddress address{kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput,
                                           kAudioObjectPropertyElementMain};
  return AudioObjectHasProperty(mAudioDeviceID, &address);
}

bool NQCoreAudioHALOutputDevice::hasMuteProperty() const {
  const AudioObjectPropertyAddress address{kAudioDevicePropertyMute, kAudioObjectPropertyScopeOutput,
                                           kAudioObjectPropertyElementMain};
  return AudioObjectHasProperty(mAudioDeviceID, &address);
}

NSString* NQCoreAudioHALOutputDevice::instanceAudioDeviceNameFromAudioDeviceID(AudioObjectID deviceID) const {
  // Unlike the static lookup, which gives an empty string, this maps the unknown ID to
  // kUnknownDeviceName.
  if (deviceID == kAudioObjectUnknown) return kUnknownDeviceName;
  return audioDeviceNameFromAudioDeviceID(deviceID);
}

NSString* NQCoreAudioHALOutputDevice::audioDeviceName() const {
  return audioDeviceNameFromAudioDeviceID(mAudioDeviceID);
}

NSString* NQCoreAudioHALOutputDevice::_audioDeviceUUID() const {
  return audioDeviceUUIDFromAudioDeviceID(mAudioDeviceID);
}

NSString* NQCoreAudioHALOutputDevice::uniqueAudioDeviceName() const {
  return _uniqueAudioDeviceNameFromAudioDeviceID_isInputDevice(mAudioDeviceID, false);
}

NSString* NQCoreAudioHALOutputDevice::_uniqueAudioDeviceNameFromAudioDeviceID_isInputDevice(
    AudioObjectID deviceID, bool) const {
  if (deviceID == kAudioObjectUnknown) return kUnknownDeviceName;
  // The name and label come from this object, and only the hex number comes from deviceID; the
  // flag is not read. Inputs and outputs both present or both absent give I/O, e.g. 'Mic [IN:0A]'
  // for ID 10 with only inputs.
  NSString* label = hasAvailableInputs() == hasAvailableOutputs() ? NSSTR("I/O")
                    : hasAvailableInputs()                        ? NSSTR("IN")
                                                                  : NSSTR("OUT");
  return NSString::stringWithFormat(NSSTR("%@ [%@:%02X]"), audioDeviceName(), label, unsigned(deviceID));
}

NSString* NQCoreAudioHALOutputDevice::description() const {
  // E.g. 'UMic [IN:0A]-NQCoreAudioHALOutputDevice'.
  return NSString::stringWithFormat(NSSTR("U%@-%@"), uniqueAudioDeviceName(),
                                    NSString::stringWithUTF8String(class_getName(classObject())));
}

const __CFString* NQCoreAudioHALOutputDevice::copyDescription() const {
  // The copy is returned at +1, so the caller must release it.
  return CFStringCreateCopy(nullptr, bridge_cast<CFStringRef>(description()));
}
