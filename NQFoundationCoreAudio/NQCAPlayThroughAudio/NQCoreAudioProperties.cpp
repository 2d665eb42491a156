/*
 * Wraps CoreAudio property calls on audio units and audio objects. Each wrapper reports failures
 * through the requirement macros and returns an OSStatus, and the fixed-size ones also insist that
 * the size read or expected matches the caller's buffer. Variable-length object data goes into a
 * zeroed heap buffer that the caller owns until ObjectDeletePropertyData frees it, and the vector
 * helpers copy out of that buffer and free it themselves. The channel-map helpers fall back to an
 * identity map built from the stream format. The file also provides default-device lookups and a
 * check of whether a unit's format matches its current device.
 */
#include "NQCoreAudioProperties.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace NQCoreAudio {

// Formats a four-character code as text when all four bytes are printable, and as hex otherwise.
// For example, 0x41424344 prints as "ABCD" and 1 prints as "0001". Even an eight-digit hex value
// fits in the 16-byte buffer.
std::string SelectorText(UInt32 selector) {
  const char characters[4] = {char(selector >> 24), char(selector >> 16), char(selector >> 8),
                              char(selector)};
  bool printable = true;
  for (char c : characters) printable = printable && isprint(static_cast<unsigned char>(c));
  char text[16];
  if (printable)
    snprintf(text, sizeof text, "%c%c%c%c", characters[0], characters[1], characters[2], characters[3]);
  else
    snprintf(text, sizeof text, "%04x", selector);
  return text;
}

OSStatus UnitSetPropertyChecked(AudioUnit unit, AudioUnitPropertyID property, AudioUnitScope scope,
                                AudioUnitElement element, const void* value, UInt32 size) {
  UInt32 expected = 0;
  Boolean writable = false;
  // The property's size and writability are checked before anything is set. A size mismatch or a
  // read-only property returns an error without calling AudioUnitSetProperty.
  OSStatus status = AudioUnitGetPropertyInfo(unit, property, scope, element, &expected, &writable);
  if (!REQUIRED_COREAUDIO(status)) return status;
  if (!REQUIREMENT(expected == size)) return kAudio_ParamError;
  if (!REQUIREMENT(writable)) return kAudioUnitErr_PropertyNotWritable;
  status = AudioUnitSetProperty(unit, property, scope, element, value, size);
  REQUIRED_COREAUDIO(status);
  return status;
}

OSStatus UnitGetPropertyChecked(AudioUnit unit, AudioUnitPropertyID property, AudioUnitScope scope,
                                AudioUnitElement element, void* value, UInt32 size) {
  // The byte count starts at the buffer size. A shorter result counts as an error, even though the
  // buffer may already hold partial data.
  UInt32 read = size;
  const OSStatus status = AudioUnitGetProperty(unit, property, scope, element, value, &read);
  if (!REQUIRED_COREAUDIO(status)) return status;
  if (!REQUIREMENT(read == size)) return kAudio_ParamError;
  return noErr;
}

OSStatus ObjectGetPropertyChecked(AudioObjectID object, AudioObjectPropertySelector selector,
                                  AudioObjectPropertyScope scope, void* value, UInt32 size) {
  const AudioObjectPropertyAddress address{selector, scope, kAudioObjectPropertyElementMain};
  UInt32 read = size;
  const OSStatus status = AudioObjectGetPropertyData(object, &address, 0, nullptr, &read, value);
  if (!REQUIRED_COREAUDIO(status)) return status;
  // A size mismatch is logged with the selector in readable form and returned as a bad property
  // size, even though the data call itself succeeded.
  if (read != size) {
    __CFRequiredPrintf("sizeofData_T(%u) != sizeof(T:%u) FOR SELECTOR %s", unsigned(read), unsigned(size),
                       SelectorText(selector).c_str());
    return kAudioHardwareBadPropertySizeError;
  }
  return noErr;
}

OSStatus ObjectGetScopedPropertyDataOfType(AudioObjectID object, AudioObjectPropertySelector selector,
                                           AudioObjectPropertyScope scope, UInt32& outSize,
                                           void*& outStorage) {
  // The outputs are cleared first so that every failure path leaves them as zero and null.
  outSize = 0;
  outStorage = nullptr;
  const AudioObjectPropertyAddress address{selector, scope, kAudioObjectPropertyElementMain};
  UInt32 size = 0;
  OSStatus status = AudioObjectGetPropertyDataSize(object, &address, 0, nullptr, &size);
  if (!REQUIRED_COREAUDIO(status)) return status;
  // A property of zero bytes counts as an error here, so callers never receive an empty buffer.
  if (!REQUIREMENT(size > 0)) return kAudioHardwareBadPropertySizeError;
  void* storage = calloc(1, size);
  if (!REQUIRED_NOT_NULL(storage)) return kAudio_MemFullError;
  status = AudioObjectGetPropertyData(object, &address, 0, nullptr, &size, storage);
  if (!REQUIRED_COREAUDIO(status)) {
    free(storage);
    return status;
  }
  // On success the caller owns the storage and must release it with ObjectDeletePropertyData. The
  // size reported is the one the second call actually read, which may be smaller than the first
  // answer.
  outSize = size;
  outStorage = storage;
  return noErr;
}

void ObjectDeletePropertyData(void*& storage) {
  free(storage);
  // Nulling the pointer makes a second delete free null, which does nothing.
  storage = nullptr;
}

OSStatus ObjectGetScopedPropertyVector(AudioObjectID object, AudioObjectPropertySelector selector,
                                       AudioObjectPropertyScope scope, std::vector<UInt32>& outVector) {
  UInt32 size = 0;
  void* storage = nullptr;
  const OSStatus status = ObjectGetScopedPropertyDataOfType(object, selector, scope, size, storage);
  if (status != noErr) return status;
  const auto* ids = static_cast<const UInt32*>(storage);
  // The element count truncates any remainder. For example, 12 bytes give 3 ids. On failure the
  // vector is left as passed in.
  outVector.assign(ids, ids + size / sizeof(UInt32));
  ObjectDeletePropertyData(storage);
  return noErr;
}

OSStatus UnitGetPropertyVector(AudioUnit unit, AudioUnitPropertyID property, std::vector<SInt32>& outVector,
                               AudioUnitScope scope, AudioUnitElement element) {
  UInt32 size = 0;
  OSStatus status = AudioUnitGetPropertyInfo(unit, property, scope, element, &size, nullptr);
  if (status != noErr) return status;
  // A property smaller than one SInt32 returns success and leaves the vector as passed in.
  if (size < sizeof(SInt32)) return noErr;
  outVector.assign(size / sizeof(SInt32), 0);
  status = AudioUnitGetProperty(unit, property, scope, element, outVector.data(), &size);
  REQUIRED_COREAUDIO(status);
  return status;
}

OSStatus UnitGetChannelCountFromStreamFormat(AudioUnit unit, AudioUnitScope scope, UInt32& outCount,
                                             AudioUnitElement element) {
  AudioStreamBasicDescription format{};
  const AudioUnitScope formatScope =
      scope == kAudioUnitScope_Input ? kAudioUnitScope_Input : kAudioUnitScope_Output;
  const OSStatus status =
      UnitGetProperty(unit, kAudioUnitProperty_StreamFormat, formatScope, element, format);
  // On failure the count is zero, so a caller that ignores the status still sees no channels.
  outCount = status == noErr ? format.mChannelsPerFrame : 0;
  return status;
}

OSStatus UnitGetDefaultChannelMapping(AudioUnit unit, AudioUnitScope scope, std::vector<SInt32>& outMap,
                                      AudioUnitElement element) {
  UInt32 count = 0;
  const OSStatus status = UnitGetChannelCountFromStreamFormat(unit, scope, count, element);
  if (status != noErr) return status;
  outMap.resize(count);
  // An identity map: for example, two channels give [0, 1].
  for (UInt32 i = 0; i < count; ++i) outMap[i] = SInt32(i);
  return noErr;
}

OSStatus UnitGetChannelMapping(AudioUnit unit, AudioUnitScope scope, std::vector<SInt32>& outMap,
                               AudioUnitElement element) {
  // The channel map is read at element 0 whatever element was passed. Only when that read fails
  // does the element select the stream format used for the identity map.
  if (UnitGetPropertyVector(unit, kAudioOutputUnitProperty_ChannelMap, outMap, scope, 0) == noErr)
    return noErr;
  const OSStatus status = UnitGetDefaultChannelMapping(unit, scope, outMap, element);
  REQUIRED_COREAUDIO(status);
  return status;
}

bool UnitFollowsDevice(AudioUnit unit, bool input) {
  AudioDeviceID device = kAudioObjectUnknown;
  UInt32 size = sizeof device;
  // Returns true only when the unit's device-side format agrees with its current device. The
  // sample rate must equal the device's nominal rate, and the channel count must equal the channel
  // total over all the device's buffers in that direction. Any failed query gives false.
  if (!unit || AudioUnitGetProperty(unit, kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0,
                                    &device, &size) != noErr)
    return false;
  AudioStreamBasicDescription format{};
  size = sizeof format;
  if (AudioUnitGetProperty(unit, kAudioUnitProperty_StreamFormat,
                           input ? kAudioUnitScope_Input : kAudioUnitScope_Output, input ? 1 : 0, &format,
                           &size) != noErr)
    return false;
  Float64 rate = 0;
  size = sizeof rate;
  const AudioObjectPropertyAddress nominalRate{kAudioDevicePropertyNominalSampleRate,
                                               kAudioObjectPropertyScopeGlobal,
                                               kAudioObjectPropertyElementMain};
  if (AudioObjectGetPropertyData(device, &nominalRate, 0, nullptr, &size, &rate) != noErr) return false;
  const AudioObjectPropertyAddress layout{
      kAudioDevicePropertyStreamConfiguration,
      input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput,
      kAudioObjectPropertyElementMain};
  if (AudioObjectGetPropertyDataSize(device, &layout, 0, nullptr, &size) != noErr ||
      size < sizeof(AudioBufferList))
    return false;
  std::vector<UInt8> storage(size);
  if (AudioObjectGetPropertyData(device, &layout, 0, nullptr, &size, storage.data()) != noErr) return false;
  const auto* list = reinterpret_cast<const AudioBufferList*>(storage.data());
  UInt32 channels = 0;
  for (UInt32 i = 0; i < list->mNumberBuffers; ++i) channels += list->mBuffers[i].mNumberChannels;
  // The rates are compared exactly. For example, a 44100 format on a device set to 48000 gives
  // false, as does 2 channels against a 4-channel device.
  return format.mSampleRate == rate && format.mChannelsPerFrame == channels;
}

AudioDeviceID GetDefaultOutputDevice() {
  AudioDeviceID device = kAudioObjectUnknown;
  if (ObjectGetGlobalProperty(kAudioObjectSystemObject, kAudioHardwarePropertyDefaultOutputDevice, device) !=
      noErr)
    return kAudioObjectUnknown;
  return device;
}

AudioDeviceID GetDefaultInputDevice() {
  AudioDeviceID device = kAudioObjectUnknown;
  if (ObjectGetGlobalProperty(kAudioObjectSystemObject, kAudioHardwarePropertyDefaultInputDevice, device) !=
      noErr)
    return kAudioObjectUnknown;
  return device;
}

AudioDeviceID GetValidOutputDeviceFromDeviceID(AudioDeviceID deviceID) {
  // An unknown id means the current default output. If that lookup fails too, the result is
  // unknown and is reported.
  const AudioDeviceID device = deviceID != kAudioObjectUnknown ? deviceID : GetDefaultOutputDevice();
  REQUIREMENT(device != kAudioObjectUnknown);
  return device;
}

}  // namespace NQCoreAudio
