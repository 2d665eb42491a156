#pragma once
// The audio device that the system knows by a unique identifier, as an application finds it.
#include <CoreAudio/AudioHardware.h>
#include <CoreFoundation/CFString.h>

namespace AudioServerTest {

// The device with the identifier, or 0 when the system has none.
inline AudioDeviceID DeviceWithUID(const char* uid) {
  CFStringRef text = CFStringCreateWithCString(nullptr, uid, kCFStringEncodingUTF8);
  AudioDeviceID device = 0;
  UInt32 size = sizeof device;
  const AudioObjectPropertyAddress address = {kAudioHardwarePropertyTranslateUIDToDevice,
                                              kAudioObjectPropertyScopeGlobal,
                                              kAudioObjectPropertyElementMain};
  AudioObjectGetPropertyData(kAudioObjectSystemObject, &address, sizeof text, &text, &size, &device);
  CFRelease(text);
  return device;
}

}  // namespace AudioServerTest
