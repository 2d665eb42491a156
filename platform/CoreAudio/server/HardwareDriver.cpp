/*
 * Presents devices backed by DeviceHardware objects to an AudioServerPlugIn host through a table
 * of static driver calls. The driver reference points at a DriverObject holding the table and the
 * owning HardwareDriver, which is how each call finds its driver. Each device takes three
 * consecutive object IDs: device, input stream and output stream. Property calls all go through
 * answer, which builds a Value that the has, size and data calls then shape. StartIO and StopIO
 * count users to start or stop the hardware, and DoIO hands buffers to its read and write. Removed
 * devices are only unpublished and stay in mDevices.
 */
#include "HardwareDriver.h"

#include <CoreAudio/AudioHardware.h>
#include <CoreFoundation/CFString.h>
#include <objc/RefPtr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace AudioServer {

namespace {

// What the driver reference points to: the table first, then the driver it belongs to.
struct DriverObject {
  // Must stay first, because the host reads the function table through the driver reference
  // itself.
  AudioServerPlugInDriverInterface* table;
  HardwareDriver* owner;
};

}  // namespace

struct HardwareDriver::Device {
  HardwareDeviceDescription spec;  // the rate changes under the lock
  std::unique_ptr<DeviceHardware> hardware;
  RefPtr<const __CFString> name;
  RefPtr<const __CFString> uid;
  AudioObjectID deviceID = 0;
  AudioObjectID inputStreamID = 0;
  AudioObjectID outputStreamID = 0;
  // Cleared by removeDevice. Unpublished devices are skipped by lookups and lists but never freed.
  bool published = true;

  // Guards spec.sampleRate and running, and serializes the hardware's start and stop.
  std::mutex lock;
  // Outstanding StartIO calls; the hardware runs while this is above zero.
  int running = 0;
};

namespace {

// One property value: bytes, or a CoreFoundation object handed out +1.
struct Value {
  std::vector<UInt8> bytes;
  CFStringRef string = nullptr;  // borrowed; copied when answered
  bool list = false;             // may be read in part
};

// A fixed-size answer, which GetPropertyData refuses when the caller's buffer is smaller.
template <class T>
Value scalar(const T& item) {
  Value value;
  value.bytes.resize(sizeof(T));
  std::memcpy(value.bytes.data(), &item, sizeof(T));
  return value;
}

// Marks a list so a short buffer gets a prefix instead of an error. An empty list answers with
// zero bytes.
template <class T>
Value listOf(const std::vector<T>& items) {
  Value value;
  value.list = true;
  value.bytes.resize(items.size() * sizeof(T));
  if (!items.empty()) std::memcpy(value.bytes.data(), items.data(), value.bytes.size());
  return value;
}

// Packed interleaved 32-bit float with one frame per packet, so bytes per frame and per packet are
// 4 × channels. Example: 2 channels gives 8 bytes.
AudioStreamBasicDescription formatOf(Float64 rate, UInt32 channels) {
  return {rate,
          kAudioFormatLinearPCM,
          kAudioFormatFlagsNativeFloatPacked,
          4 * channels,
          1,
          4 * channels,
          channels,
          32,
          0};
}

}  // namespace

// The driver interface of the simulated devices.
struct HardwareDriverCalls {
  // The reference the host passes is the DriverObject made in the constructor.
  static HardwareDriver* owner(const void* driver) { return static_cast<const DriverObject*>(driver)->owner; }

  static std::optional<Value> answer(HardwareDriver& self, AudioObjectID objectID,
                                     const AudioObjectPropertyAddress& address, UInt32 qualifierSize,
                                     const void* qualifier);

  // The driver interface and IUnknown both get the same pointer. Any other UUID gets a null result
  // and E_NOINTERFACE.
  static HRESULT QueryInterface(void* driver, REFIID uuid, LPVOID* out) {
    const CFUUIDBytes wanted = CFUUIDGetUUIDBytes(kAudioServerPlugInDriverInterfaceUUID);
    const CFUUIDBytes unknown = CFUUIDGetUUIDBytes(IUnknownUUID);
    if (!out) return E_POINTER;
    if (std::memcmp(&uuid, &wanted, sizeof uuid) != 0 && std::memcmp(&uuid, &unknown, sizeof uuid) != 0) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = driver;
    return S_OK;
  }
  // Counting is a no-op; the DriverObject lives as long as its HardwareDriver.
  static ULONG AddRef(void*) { return 1; }
  static ULONG Release(void*) { return 1; }
  // Stored under mLock because other threads read it. Until this call, tellDeviceListChanged and
  // rate requests do nothing.
  static OSStatus Initialize(AudioServerPlugInDriverRef driver, AudioServerPlugInHostRef host) {
    std::lock_guard<std::mutex> guard(owner(driver)->mLock);
    owner(driver)->mHost = host;
    return kAudioHardwareNoError;
  }
  // Fills the device-creation slot and always refuses it.
  static OSStatus Unsupported(AudioServerPlugInDriverRef, CFDictionaryRef, const AudioServerPlugInClientInfo*,
                              AudioObjectID*) {
    return kAudioHardwareUnsupportedOperationError;
  }
  static OSStatus DestroyDevice(AudioServerPlugInDriverRef, AudioObjectID) {
    return kAudioHardwareUnsupportedOperationError;
  }
  // Serves both the add-client and remove-client slots; clients are not tracked.
  static OSStatus Client(AudioServerPlugInDriverRef, AudioObjectID, const AudioServerPlugInClientInfo*) {
    return kAudioHardwareNoError;
  }
  static OSStatus PerformChange(AudioServerPlugInDriverRef driver, AudioObjectID deviceID, UInt64 action,
                                void*) {
    HardwareDriver::Device* device = owner(driver)->deviceOfObject(deviceID, nullptr);
    if (!device) return kAudioHardwareBadObjectError;
    std::lock_guard<std::mutex> guard(device->lock);
    // The action carries the rate SetPropertyData asked for, truncated to a whole number: 44100.0
    // travels as 44100.
    device->spec.sampleRate = Float64(action);
    // Hardware that runs through a change starts again at the new rate.
    if (device->running > 0) {
      device->hardware->stop();
      device->hardware->start(device->spec.sampleRate);
    }
    return kAudioHardwareNoError;
  }
  static OSStatus AbortChange(AudioServerPlugInDriverRef, AudioObjectID, UInt64, void*) {
    return kAudioHardwareNoError;
  }
  static Boolean HasProperty(AudioServerPlugInDriverRef driver, AudioObjectID objectID, pid_t,
                             const AudioObjectPropertyAddress* address) {
    // A property exists exactly when answer yields a value, which keeps the has, size and data
    // calls consistent.
    return address && answer(*owner(driver), objectID, *address, 0, nullptr).has_value();
  }
  static OSStatus IsPropertySettable(AudioServerPlugInDriverRef driver, AudioObjectID objectID, pid_t,
                                     const AudioObjectPropertyAddress* address, Boolean* settable) {
    if (!address || !settable) return kAudioHardwareIllegalOperationError;
    if (!answer(*owner(driver), objectID, *address, 0, nullptr)) return kAudioHardwareUnknownPropertyError;
    *settable = address->mSelector == kAudioDevicePropertyNominalSampleRate;
    return kAudioHardwareNoError;
  }
  static OSStatus GetPropertyDataSize(AudioServerPlugInDriverRef driver, AudioObjectID objectID, pid_t,
                                      const AudioObjectPropertyAddress* address, UInt32 qualifierSize,
                                      const void* qualifier, UInt32* size) {
    if (!address || !size) return kAudioHardwareIllegalOperationError;
    std::optional<Value> value = answer(*owner(driver), objectID, *address, qualifierSize, qualifier);
    if (!value) return kAudioHardwareUnknownPropertyError;
    *size = value->string ? UInt32(sizeof(CFStringRef)) : UInt32(value->bytes.size());
    return kAudioHardwareNoError;
  }
  static OSStatus GetPropertyData(AudioServerPlugInDriverRef driver, AudioObjectID objectID, pid_t,
                                  const AudioObjectPropertyAddress* address, UInt32 qualifierSize,
                                  const void* qualifier, UInt32 inSize, UInt32* outSize, void* data) {
    if (!address || !outSize || !data) return kAudioHardwareIllegalOperationError;
    std::optional<Value> value = answer(*owner(driver), objectID, *address, qualifierSize, qualifier);
    if (!value) return kAudioHardwareUnknownPropertyError;
    if (value->string) {
      if (inSize < sizeof(CFStringRef)) return kAudioHardwareBadPropertySizeError;
      // The caller gets its own +1 copy to release; the Value only borrowed the string.
      CFStringRef copy = CFStringCreateCopy(nullptr, value->string);
      std::memcpy(data, &copy, sizeof copy);
      *outSize = sizeof copy;
      return kAudioHardwareNoError;
    }
    UInt32 size = UInt32(value->bytes.size());
    // A list may be cut short, rounded down to whole 4-byte AudioObjectIDs: an inSize of 10 gives
    // 8. A scalar needs room for all its bytes.
    if (inSize < size) {
      if (!value->list) return kAudioHardwareBadPropertySizeError;
      size = inSize - inSize % sizeof(AudioObjectID);
    }
    if (size) std::memcpy(data, value->bytes.data(), size);
    *outSize = size;
    return kAudioHardwareNoError;
  }
  static OSStatus SetPropertyData(AudioServerPlugInDriverRef driver, AudioObjectID objectID, pid_t,
                                  const AudioObjectPropertyAddress* address, UInt32, const void*, UInt32 size,
                                  const void* data) {
    HardwareDriver& self = *owner(driver);
    HardwareDriver::Device* device = self.deviceOfObject(objectID, nullptr);
    // Only the device object itself takes a setting, not its streams.
    if (!address || !device || objectID != device->deviceID) return kAudioHardwareBadObjectError;
    if (address->mSelector != kAudioDevicePropertyNominalSampleRate)
      return kAudioHardwareUnknownPropertyError;
    Float64 rate = 0;
    if (size != sizeof rate || !data) return kAudioHardwareBadPropertySizeError;
    std::memcpy(&rate, data, sizeof rate);
    const std::vector<Float64>& rates = device->spec.sampleRates;
    // The rate must equal one listed in sampleRates exactly.
    if (std::find(rates.begin(), rates.end(), rate) == rates.end())
      return kAudioHardwareIllegalOperationError;
    // The rate is not changed here. The host is asked for a configuration change and applies it
    // later through PerformChange. Both locks are released before calling the host. Asking for the
    // current rate, or having no host yet, succeeds without effect.
    AudioServerPlugInHostRef host;
    {
      std::lock_guard<std::mutex> guard(self.mLock);
      host = self.mHost;
    }
    Float64 current;
    {
      std::lock_guard<std::mutex> guard(device->lock);
      current = device->spec.sampleRate;
    }
    if (host && rate != current) {
      host->RequestDeviceConfigurationChange(host, device->deviceID, UInt64(rate), nullptr);
    }
    return kAudioHardwareNoError;
  }
  static OSStatus StartIO(AudioServerPlugInDriverRef driver, AudioObjectID deviceID, UInt32) {
    HardwareDriver::Device* device = owner(driver)->deviceOfObject(deviceID, nullptr);
    if (!device) return kAudioHardwareBadObjectError;
    std::lock_guard<std::mutex> guard(device->lock);
    // Only the first StartIO starts the hardware. If that fails, running stays 0 so the next call
    // tries again.
    if (device->running == 0 && !device->hardware->start(device->spec.sampleRate)) {
      return kAudioHardwareUnspecifiedError;
    }
    ++device->running;
    return kAudioHardwareNoError;
  }
  static OSStatus StopIO(AudioServerPlugInDriverRef driver, AudioObjectID deviceID, UInt32) {
    HardwareDriver::Device* device = owner(driver)->deviceOfObject(deviceID, nullptr);
    if (!device) return kAudioHardwareBadObjectError;
    std::lock_guard<std::mutex> guard(device->lock);
    // StopIO at zero is ignored, and the call that brings the count to zero stops the hardware.
    if (device->running > 0 && --device->running == 0) device->hardware->stop();
    return kAudioHardwareNoError;
  }
  static OSStatus GetZeroTimeStamp(AudioServerPlugInDriverRef driver, AudioObjectID deviceID, UInt32,
                                   Float64* sampleTime, UInt64* hostTime, UInt64* seed) {
    HardwareDriver::Device* device = owner(driver)->deviceOfObject(deviceID, nullptr);
    if (!device || !sampleTime || !hostTime || !seed) return kAudioHardwareBadObjectError;
    // Called without the device lock; the hardware guards its own stamp.
    device->hardware->zeroTimeStamp(*sampleTime, *hostTime, *seed);
    return kAudioHardwareNoError;
  }
  static OSStatus WillDo(AudioServerPlugInDriverRef, AudioObjectID, UInt32, UInt32 operation, Boolean* willDo,
                         Boolean* inPlace) {
    if (!willDo || !inPlace) return kAudioHardwareIllegalOperationError;
    *willDo = operation == kAudioServerPlugInIOOperationReadInput ||
              operation == kAudioServerPlugInIOOperationWriteMix;
    *inPlace = true;
    return kAudioHardwareNoError;
  }
  // Fills both the begin-cycle and end-cycle slots; nothing is done per cycle.
  static OSStatus BeginOrEnd(AudioServerPlugInDriverRef, AudioObjectID, UInt32, UInt32, UInt32,
                             const AudioServerPlugInIOCycleInfo*) {
    return kAudioHardwareNoError;
  }
  static OSStatus DoIO(AudioServerPlugInDriverRef driver, AudioObjectID deviceID, AudioObjectID streamID,
                       UInt32, UInt32 operation, UInt32 frames, const AudioServerPlugInIOCycleInfo* cycle,
                       void* buffer, void*) {
    HardwareDriver::Device* device = owner(driver)->deviceOfObject(deviceID, nullptr);
    if (!device || !cycle || !buffer) return kAudioHardwareBadObjectError;
    auto* samples = static_cast<Float32*>(buffer);
    // The stream must match the operation's direction. Any other pairing returns success without
    // touching the buffer.
    if (operation == kAudioServerPlugInIOOperationReadInput && streamID == device->inputStreamID) {
      device->hardware->read(cycle->mInputTime.mSampleTime, frames, device->spec.inputChannels, samples);
    } else if (operation == kAudioServerPlugInIOOperationWriteMix && streamID == device->outputStreamID) {
      device->hardware->write(cycle->mOutputTime.mSampleTime, frames, device->spec.outputChannels, samples);
    }
    return kAudioHardwareNoError;
  }
};

// Dispatches by object: the plug-in object first, then a device or one of its streams found
// through deviceOfObject. std::nullopt means an unknown object or property.
std::optional<Value> HardwareDriverCalls::answer(HardwareDriver& self, AudioObjectID objectID,
                                                 const AudioObjectPropertyAddress& address,
                                                 UInt32 qualifierSize, const void* qualifier) {
  const AudioObjectPropertySelector selector = address.mSelector;
  const bool input = address.mScope == kAudioObjectPropertyScopeInput;
  const bool output = address.mScope == kAudioObjectPropertyScopeOutput;
  if (objectID == kAudioObjectPlugInObject) {
    // Gathered under mLock before the switch, and only published devices are included.
    std::vector<AudioObjectID> devices;
    {
      std::lock_guard<std::mutex> guard(self.mLock);
      for (const auto& device : self.mDevices) {
        if (device->published) devices.push_back(device->deviceID);
      }
    }
    switch (selector) {
      case kAudioObjectPropertyBaseClass:
        return scalar(AudioClassID(kAudioObjectClassID));
      case kAudioObjectPropertyClass:
        return scalar(AudioClassID(kAudioPlugInClassID));
      case kAudioObjectPropertyOwner:
        return scalar(AudioObjectID(kAudioObjectUnknown));
      case kAudioObjectPropertyOwnedObjects:
      case kAudioPlugInPropertyDeviceList:
        return listOf(devices);
      case kAudioPlugInPropertyBoxList:
        return listOf(std::vector<AudioObjectID>{});
      case kAudioPlugInPropertyTranslateUIDToDevice: {
        CFStringRef uid = nullptr;
        // The qualifier holds the CFStringRef to look up. A missing or wrongly sized one leaves
        // uid null and answers kAudioObjectUnknown.
        if (qualifierSize == sizeof uid && qualifier) std::memcpy(&uid, qualifier, sizeof uid);
        AudioObjectID found = kAudioObjectUnknown;
        std::lock_guard<std::mutex> guard(self.mLock);
        for (const auto& device : self.mDevices) {
          // A CFString is built from each device's uid on every query. If two published devices
          // share a uid, the later one wins.
          RefPtr<const __CFString> text =
              adopt(CFStringCreateWithCString(nullptr, device->spec.uid.c_str(), kCFStringEncodingUTF8));
          if (device->published && uid && CFStringCompare(uid, text.get(), 0) == kCFCompareEqualTo) {
            found = device->deviceID;
          }
        }
        return scalar(found);
      }
      default:
        return std::nullopt;
    }
  }
  AudioObjectID role = 0;
  HardwareDriver::Device* device = self.deviceOfObject(objectID, &role);
  if (!device) return std::nullopt;
  // Held for the whole answer, so rate and running read consistently against PerformChange and
  // StartIO.
  std::lock_guard<std::mutex> guard(device->lock);
  const HardwareDeviceDescription& spec = device->spec;
  if (role == device->deviceID) {
    std::vector<AudioObjectID> streams;
    // Input scope lists only the input stream, output scope only the output, and any other scope
    // both. A direction with zero channels lists no stream.
    if (!output && spec.inputChannels) streams.push_back(device->inputStreamID);
    if (!input && spec.outputChannels) streams.push_back(device->outputStreamID);
    Value text;
    switch (selector) {
      case kAudioObjectPropertyName:
        text.string = device->name.get();
        return text;
      case kAudioDevicePropertyDeviceUID:
        text.string = device->uid.get();
        return text;
      case kAudioObjectPropertyManufacturer:
        text.string = CFSTR("Moxicam audio server");
        return text;
      case kAudioObjectPropertyBaseClass:
        return scalar(AudioClassID(kAudioObjectClassID));
      case kAudioObjectPropertyClass:
        return scalar(AudioClassID(kAudioDeviceClassID));
      case kAudioObjectPropertyOwner:
        return scalar(AudioObjectID(kAudioObjectPlugInObject));
      case kAudioDevicePropertyTransportType:
        return scalar(UInt32(kAudioDeviceTransportTypeBuiltIn));
      case kAudioDevicePropertyDeviceIsAlive:
      case kAudioDevicePropertyDeviceCanBeDefaultDevice:
      case kAudioDevicePropertyDeviceCanBeDefaultSystemDevice:
        return scalar(UInt32(1));
      case kAudioDevicePropertyDeviceIsRunning:
        return scalar(UInt32(device->running > 0 ? 1 : 0));
      case kAudioDevicePropertyLatency:
      case kAudioDevicePropertyClockDomain:
      case kAudioDevicePropertyIsHidden:
        return scalar(UInt32(0));
      case kAudioDevicePropertySafetyOffset:
        return scalar(spec.safetyOffset);
      case kAudioDevicePropertyZeroTimeStampPeriod:
        // The same period the ALSA pump publishes stamps on.
        return scalar(kZeroTimeStampPeriod);
      case kAudioDevicePropertyNominalSampleRate:
        return scalar(spec.sampleRate);
      case kAudioDevicePropertyAvailableNominalSampleRates: {
        std::vector<AudioValueRange> ranges;
        // Each rate is offered as a range with equal ends, so only discrete rates are advertised.
        for (Float64 rate : spec.sampleRates) ranges.push_back({rate, rate});
        return listOf(ranges);
      }
      case kAudioDevicePropertyStreams:
      case kAudioObjectPropertyOwnedObjects:
        return listOf(streams);
      case kAudioObjectPropertyControlList:
        return listOf(std::vector<AudioObjectID>{});
      default:
        return std::nullopt;
    }
  }
  // Any stream that is not the input one is treated as output.
  const bool isInput = role == device->inputStreamID;
  const UInt32 channels = isInput ? spec.inputChannels : spec.outputChannels;
  switch (selector) {
    case kAudioObjectPropertyBaseClass:
      return scalar(AudioClassID(kAudioObjectClassID));
    case kAudioObjectPropertyClass:
      return scalar(AudioClassID(kAudioStreamClassID));
    case kAudioObjectPropertyOwner:
      return scalar(device->deviceID);
    case kAudioStreamPropertyIsActive:
      return scalar(UInt32(1));
    case kAudioStreamPropertyDirection:
      return scalar(UInt32(isInput ? 1 : 0));
    case kAudioStreamPropertyTerminalType:
      return scalar(UInt32(isInput ? kAudioStreamTerminalTypeMicrophone : kAudioStreamTerminalTypeSpeaker));
    case kAudioStreamPropertyStartingChannel:
      return scalar(UInt32(1));
    case kAudioStreamPropertyLatency:
      return scalar(UInt32(0));
    case kAudioStreamPropertyVirtualFormat:
    case kAudioStreamPropertyPhysicalFormat:
      return scalar(formatOf(spec.sampleRate, channels));
    case kAudioStreamPropertyAvailableVirtualFormats:
    case kAudioStreamPropertyAvailablePhysicalFormats: {
      std::vector<AudioStreamRangedDescription> formats;
      // One format per supported rate, each with its range pinned to that rate.
      for (Float64 rate : spec.sampleRates) formats.push_back({formatOf(rate, channels), {rate, rate}});
      return listOf(formats);
    }
    default:
      return std::nullopt;
  }
}

HardwareDriver::HardwareDriver() {
  // Static and shared by every HardwareDriver, while each driver gets its own DriverObject
  // pointing at it. Entries follow the interface's order behind its leading reserved slot.
  static AudioServerPlugInDriverInterface table = {
      nullptr,
      HardwareDriverCalls::QueryInterface,
      HardwareDriverCalls::AddRef,
      HardwareDriverCalls::Release,
      HardwareDriverCalls::Initialize,
      HardwareDriverCalls::Unsupported,
      HardwareDriverCalls::DestroyDevice,
      HardwareDriverCalls::Client,
      HardwareDriverCalls::Client,
      HardwareDriverCalls::PerformChange,
      HardwareDriverCalls::AbortChange,
      HardwareDriverCalls::HasProperty,
      HardwareDriverCalls::IsPropertySettable,
      HardwareDriverCalls::GetPropertyDataSize,
      HardwareDriverCalls::GetPropertyData,
      HardwareDriverCalls::SetPropertyData,
      HardwareDriverCalls::StartIO,
      HardwareDriverCalls::StopIO,
      HardwareDriverCalls::GetZeroTimeStamp,
      HardwareDriverCalls::WillDo,
      HardwareDriverCalls::BeginOrEnd,
      HardwareDriverCalls::DoIO,
      HardwareDriverCalls::BeginOrEnd,
  };
  auto* object = new DriverObject{&table, this};
  mDriverObject = object;
  mLoaded = std::make_shared<LoadedDriver>(reinterpret_cast<AudioServerPlugInDriverRef>(object),
                                           std::string(), nullptr);
}

HardwareDriver::~HardwareDriver() {
  // Released before the DriverObject it refers to is freed.
  mLoaded.reset();
  delete static_cast<DriverObject*>(mDriverObject);
}

// Matches device, input or output stream IDs and reports the match through role. An unpublished
// device resolves to null, so calls on removed devices fail.
HardwareDriver::Device* HardwareDriver::deviceOfObject(AudioObjectID objectID, AudioObjectID* role) {
  std::lock_guard<std::mutex> guard(mLock);
  for (const auto& device : mDevices) {
    if (objectID == device->deviceID || objectID == device->inputStreamID ||
        objectID == device->outputStreamID) {
      if (role) *role = objectID;
      return device->published ? device.get() : nullptr;
    }
  }
  return nullptr;
}

void HardwareDriver::addDevice(const HardwareDeviceDescription& spec,
                               std::unique_ptr<DeviceHardware> hardware) {
  {
    std::lock_guard<std::mutex> guard(mLock);
    auto device = std::make_unique<Device>();
    device->spec = spec;
    device->hardware = std::move(hardware);
    device->name = adopt(CFStringCreateWithCString(nullptr, spec.name.c_str(), kCFStringEncodingUTF8));
    device->uid = adopt(CFStringCreateWithCString(nullptr, spec.uid.c_str(), kCFStringEncodingUTF8));
    // IDs are taken three at a time in order, so a device's streams follow it directly. A device
    // without input still takes an input stream ID.
    device->deviceID = mNextObjectID++;
    device->inputStreamID = mNextObjectID++;
    device->outputStreamID = mNextObjectID++;
    mDevices.push_back(std::move(device));
  }
  // Notified outside mLock, because tellDeviceListChanged takes mLock itself and then calls into
  // the host.
  tellDeviceListChanged();
}

void HardwareDriver::removeDevice(const std::string& uid) {
  {
    std::lock_guard<std::mutex> guard(mLock);
    // The device stays in memory: an I/O thread may still be in one of its calls.
    for (const auto& device : mDevices) {
      // Every device with this uid is unpublished.
      if (device->spec.uid == uid) device->published = false;
    }
  }
  tellDeviceListChanged();
}

void HardwareDriver::tellDeviceListChanged() {
  AudioServerPlugInHostRef host;
  {
    std::lock_guard<std::mutex> guard(mLock);
    host = mHost;
  }
  // Before Initialize there is no host to tell.
  if (!host) return;
  const AudioObjectPropertyAddress changed{kAudioPlugInPropertyDeviceList, kAudioObjectPropertyScopeGlobal,
                                           kAudioObjectPropertyElementMain};
  host->PropertiesChanged(host, kAudioObjectPlugInObject, 1, &changed);
}

DeviceHardware* HardwareDriver::hardware(const std::string& uid) {
  std::lock_guard<std::mutex> guard(mLock);
  for (const auto& device : mDevices) {
    // Hands back a borrowed pointer; devices are never freed while the driver lives.
    if (device->spec.uid == uid && device->published) return device->hardware.get();
  }
  return nullptr;
}

}  // namespace AudioServer
