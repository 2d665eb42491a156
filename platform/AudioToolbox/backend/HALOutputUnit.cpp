/*
 * Drives one audio device through its HAL I/O procedure as an audio unit. bindDevice reads the
 * device's rate, stream layout and buffer sizes, and resets both client formats to canonical float
 * at that rate. doInitialize then sizes the per-channel buffers. start snapshots the channel maps
 * and registers IOProc. Each I/O cycle works out a frame count. It de-interleaves the device input
 * into mCaptured and calls the input callback, which fetches those samples through render on
 * element 1. It then pulls the element-0 source into mRendered and interleaves that into the
 * device's output streams, scaled by the volume parameter.
 */
#include "HALOutputUnit.h"

#include <algorithm>

namespace AudioToolboxBackend {

namespace {

// Element 1 is the device's input side and element 0 its output side; ValidElement accepts only
// these two.
constexpr UInt32 kInputElement = 1;
constexpr UInt32 kOutputElement = 0;
// maximumFrames never answers less than this, even when both device reads fail and leave zero.
constexpr UInt32 kFallbackMaximumFrames = 4096;

// Reads a fixed-size device property into `value`. Callers that ignore the status rely on the
// default they set beforehand.
template <class T>
OSStatus ReadDeviceProperty(AudioObjectID object, AudioObjectPropertySelector selector,
                            AudioObjectPropertyScope scope, T& value) {
  const AudioObjectPropertyAddress address{selector, scope, kAudioObjectPropertyElementMain};
  UInt32 size = sizeof value;
  return AudioObjectGetPropertyData(object, &address, 0, nullptr, &size, &value);
}

// The channels of each stream of a device's side, from its stream configuration.
std::vector<UInt32> StreamChannels(AudioDeviceID device, AudioObjectPropertyScope scope) {
  const AudioObjectPropertyAddress address{kAudioDevicePropertyStreamConfiguration, scope,
                                           kAudioObjectPropertyElementMain};
  UInt32 size = 0;
  // A reply smaller than a UInt32 cannot even hold mNumberBuffers, so it is treated as no streams.
  if (AudioObjectGetPropertyDataSize(device, &address, 0, nullptr, &size) != noErr || size < sizeof(UInt32))
    return {};
  // Sized at least for one buffer, so reading mNumberBuffers and the first entry stays inside the
  // storage.
  std::vector<UInt8> storage(std::max<size_t>(size, AudioBufferListSize(1)));
  if (AudioObjectGetPropertyData(device, &address, 0, nullptr, &size, storage.data()) != noErr) return {};
  const auto* list = reinterpret_cast<const AudioBufferList*>(storage.data());
  // Refuses a list whose stated buffer count would reach past the bytes returned. Example: a
  // device with two stereo streams yields {2, 2}.
  if (AudioBufferListSize(list->mNumberBuffers) > storage.size()) return {};
  std::vector<UInt32> channels;
  for (UInt32 i = 0; i < list->mNumberBuffers; ++i) channels.push_back(list->mBuffers[i].mNumberChannels);
  return channels;
}

bool ValidElement(AudioUnitElement element) { return element == kInputElement || element == kOutputElement; }

}  // namespace

// Binds the system's default output device. If there is none, mDevice stays unknown and start
// answers kAudioHardwareBadDeviceError.
HALOutputUnit::HALOutputUnit(const AudioComponentDescription& description)
    : OpaqueAudioComponentInstance(description) {
  AudioDeviceID device = kAudioObjectUnknown;
  ReadDeviceProperty(kAudioObjectSystemObject, kAudioHardwarePropertyDefaultOutputDevice,
                     kAudioObjectPropertyScopeGlobal, device);
  if (device != kAudioObjectUnknown) bindDevice(device);
}

// Stops first so the device no longer calls IOProc with a pointer to a destroyed unit.
HALOutputUnit::~HALOutputUnit() { stop(); }

// A failed rate read returns before any member changes, so the previous binding stays whole. Maps
// the client set are kept across a rebind.
OSStatus HALOutputUnit::bindDevice(AudioDeviceID device) {
  Float64 rate = 0;
  const OSStatus status = ReadDeviceProperty(device, kAudioDevicePropertyNominalSampleRate,
                                             kAudioObjectPropertyScopeGlobal, rate);
  if (status != noErr) return status;
  mDevice = device;
  mDeviceRate = rate;
  mDeviceInput.streamChannels = StreamChannels(device, kAudioObjectPropertyScopeInput);
  mDeviceOutput.streamChannels = StreamChannels(device, kAudioObjectPropertyScopeOutput);
  for (DeviceSide* side : {&mDeviceInput, &mDeviceOutput}) {
    side->channels = 0;
    // A side's channel count is the sum over its streams, e.g. {2, 2} gives 4.
    for (UInt32 channels : side->streamChannels) side->channels += channels;
  }
  // Zeroed first so a failed read leaves no value from an earlier device.
  mDeviceBufferFrames = 0;
  ReadDeviceProperty(device, kAudioDevicePropertyBufferFrameSize, kAudioObjectPropertyScopeGlobal,
                     mDeviceBufferFrames);
  AudioValueRange range{};
  ReadDeviceProperty(device, kAudioDevicePropertyBufferFrameSizeRange, kAudioObjectPropertyScopeGlobal,
                     range);
  mDeviceMaximumFrames = UInt32(std::max<Float64>(range.mMaximum, 0));
  // At least one channel, so a side the device lacks still has a usable client format.
  mInputClientFormat = CanonicalFormat(rate, std::max<UInt32>(mDeviceInput.channels, 1));
  mOutputClientFormat = CanonicalFormat(rate, std::max<UInt32>(mDeviceOutput.channels, 1));
  // An initialized unit reallocates its buffers for the new device's channels and sizes.
  return initialized() ? doInitialize() : noErr;
}

// Example: buffer size 512 and range maximum 8192 give 8192; if both reads failed, 4096.
UInt32 HALOutputUnit::maximumFrames() const {
  return std::max({mDeviceBufferFrames, mDeviceMaximumFrames, kFallbackMaximumFrames});
}

OSStatus HALOutputUnit::doInitialize() {
  // Capture buffers follow the device's input channels. Render buffers follow the client's output
  // channels, since that is what the source fills.
  mCaptured.allocate(mDeviceInput.channels, maximumFrames());
  mRendered.allocate(mOutputClientFormat.mChannelsPerFrame, maximumFrames());
  return noErr;
}

void HALOutputUnit::doUninitialize() {
  // Stops before freeing, so the I/O thread is not left reading the buffers.
  stop();
  mCaptured.allocate(0, 0);
  mRendered.allocate(0, 0);
}

// Input maps are indexed by client channel and name a device channel; they are empty when the
// device has no input. Output maps are indexed by device channel and name a client channel or -1.
// Example: 4 device outputs, 2 client channels, no stored map gives {0, 1, -1, -1}. A shorter
// stored map is padded with these defaults; a longer one is cut.
std::vector<SInt32> HALOutputUnit::channelMap(AudioUnitScope scope) const {
  std::vector<SInt32> map;
  if (scope == kAudioUnitScope_Input) {
    map.resize(mDeviceInput.channels ? mInputClientFormat.mChannelsPerFrame : 0);
    for (size_t i = 0; i < map.size(); ++i) map[i] = i < mInputMap.size() ? mInputMap[i] : SInt32(i);
  } else {
    map.resize(mDeviceOutput.channels);
    for (size_t i = 0; i < map.size(); ++i) {
      const SInt32 identity = i < mOutputClientFormat.mChannelsPerFrame ? SInt32(i) : -1;
      map[i] = i < mOutputMap.size() ? mOutputMap[i] : identity;
    }
  }
  return map;
}

OSStatus HALOutputUnit::getPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                        AudioUnitElement element, UInt32& size, bool& writable) {
  writable = true;
  switch (id) {
    case kAudioUnitProperty_StreamFormat:
      if (scope != kAudioUnitScope_Input && scope != kAudioUnitScope_Output)
        return kAudioUnitErr_InvalidScope;
      if (!ValidElement(element)) return kAudioUnitErr_InvalidElement;
      size = sizeof(AudioStreamBasicDescription);
      // Only the client sides are writable: input scope of element 0 and output scope of element
      // 1. The device sides are read-only.
      writable = (scope == kAudioUnitScope_Input) == (element == kOutputElement);
      return noErr;
    case kAudioOutputUnitProperty_ChannelMap:
      if (scope != kAudioUnitScope_Input && scope != kAudioUnitScope_Output)
        return kAudioUnitErr_InvalidScope;
      // The size follows the current formats and device, so it can change after a format or device
      // change.
      size = UInt32(channelMap(scope).size() * sizeof(SInt32));
      return noErr;
    case kAudioOutputUnitProperty_CurrentDevice:
    case kAudioOutputUnitProperty_EnableIO:
    case kAudioOutputUnitProperty_StartTimestampsAtZero:
      size = sizeof(UInt32);
      return noErr;
    case kAudioOutputUnitProperty_IsRunning:
    case kAudioUnitProperty_MaximumFramesPerSlice:
    case kAudioDevicePropertyBufferFrameSize:
      size = sizeof(UInt32);
      writable = false;
      return noErr;
    case kAudioOutputUnitProperty_SetInputCallback:
      size = sizeof(AURenderCallbackStruct);
      return noErr;
    default:
      // Render-callback and connection properties fall through here for any scope and element.
      // getProperty answers them with kAudioUnitErr_InvalidProperty.
      return sourcePropertySize(id, size);
  }
}

OSStatus HALOutputUnit::getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                    void* data, UInt32& size) {
  switch (id) {
    case kAudioUnitProperty_StreamFormat: {
      if (scope != kAudioUnitScope_Input && scope != kAudioUnitScope_Output)
        return kAudioUnitErr_InvalidScope;
      if (!ValidElement(element)) return kAudioUnitErr_InvalidElement;
      // The device side is the input scope of element 1 or the output scope of element 0. It is
      // built from the device's rate and its channel count.
      const bool deviceSide = (scope == kAudioUnitScope_Input) == (element == kInputElement);
      if (!deviceSide)
        return answer(element == kInputElement ? mInputClientFormat : mOutputClientFormat, data, size);
      const UInt32 channels = element == kInputElement ? mDeviceInput.channels : mDeviceOutput.channels;
      return answer(CanonicalFormat(mDeviceRate, channels), data, size);
    }
    case kAudioOutputUnitProperty_ChannelMap: {
      if (scope != kAudioUnitScope_Input && scope != kAudioUnitScope_Output)
        return kAudioUnitErr_InvalidScope;
      const std::vector<SInt32> map = channelMap(scope);
      const UInt32 bytes = UInt32(map.size() * sizeof(SInt32));
      // Even an empty map needs a non-null buffer; it is then answered with size 0.
      if (!data || size < bytes) return kAudio_ParamError;
      if (bytes) memcpy(data, map.data(), bytes);
      size = bytes;
      return noErr;
    }
    case kAudioOutputUnitProperty_CurrentDevice:
      return answer(mDevice, data, size);
    case kAudioOutputUnitProperty_EnableIO:
      if (scope == kAudioUnitScope_Input && element == kInputElement)
        return answer(UInt32(mEnableInput), data, size);
      if (scope == kAudioUnitScope_Output && element == kOutputElement)
        return answer(UInt32(mEnableOutput), data, size);
      return kAudioUnitErr_InvalidElement;
    case kAudioOutputUnitProperty_StartTimestampsAtZero:
      return answer(mStartTimestampsAtZero, data, size);
    case kAudioOutputUnitProperty_IsRunning:
      return answer(UInt32(isRunning()), data, size);
    case kAudioUnitProperty_MaximumFramesPerSlice:
      return answer(maximumFrames(), data, size);
    // Read from the device on each call rather than from the value cached by bindDevice.
    case kAudioDevicePropertyBufferFrameSize: {
      UInt32 frames = 0;
      const OSStatus status = ReadDeviceProperty(mDevice, kAudioDevicePropertyBufferFrameSize,
                                                 kAudioObjectPropertyScopeGlobal, frames);
      return status != noErr ? status : answer(frames, data, size);
    }
    case kAudioOutputUnitProperty_SetInputCallback:
      return answer(mInputCallback, data, size);
    default:
      return kAudioUnitErr_InvalidProperty;
  }
}

OSStatus HALOutputUnit::setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                    const void* data, UInt32 size) {
  UInt32 size0 = 0;
  bool writable = false;
  // getPropertyInfo checks scope, element and writability for every property before any value is
  // taken.
  OSStatus status = getPropertyInfo(id, scope, element, size0, writable);
  if (status != noErr) return status;
  if (!writable) return kAudioUnitErr_PropertyNotWritable;
  // What the I/O thread reads changes only while it does not run.
  if (isRunning() && id != kAudioOutputUnitProperty_StartTimestampsAtZero)
    return kAudioUnitErr_CannotDoInCurrentContext;
  switch (id) {
    case kAudioUnitProperty_StreamFormat: {
      AudioStreamBasicDescription format{};
      if ((status = take(format, data, size)) != noErr) return status;
      // No rate conversion happens here, so a client format must use the device's nominal rate.
      if (!IsCanonicalFormat(format) || format.mSampleRate != mDeviceRate)
        return kAudioUnitErr_FormatNotSupported;
      (element == kInputElement ? mInputClientFormat : mOutputClientFormat) = format;
      return initialized() ? doInitialize() : noErr;
    }
    case kAudioOutputUnitProperty_ChannelMap: {
      // Any whole number of entries is accepted. An empty map falls back to the defaults of
      // channelMap. The map takes effect at the next start, which snapshots it.
      if (!data || size % sizeof(SInt32)) return kAudio_ParamError;
      std::vector<SInt32>& map = scope == kAudioUnitScope_Input ? mInputMap : mOutputMap;
      map.assign(static_cast<const SInt32*>(data), static_cast<const SInt32*>(data) + size / sizeof(SInt32));
      return noErr;
    }
    case kAudioOutputUnitProperty_CurrentDevice: {
      AudioDeviceID device = kAudioObjectUnknown;
      if ((status = take(device, data, size)) != noErr) return status;
      // If bindDevice fails, the unit stays on its previous device.
      return device == kAudioObjectUnknown ? kAudioHardwareBadDeviceError : bindDevice(device);
    }
    case kAudioOutputUnitProperty_EnableIO: {
      UInt32 enable = 0;
      if ((status = take(enable, data, size)) != noErr) return status;
      if (scope == kAudioUnitScope_Input && element == kInputElement) {
        mEnableInput = enable != 0;
      } else if (scope == kAudioUnitScope_Output && element == kOutputElement) {
        mEnableOutput = enable != 0;
      } else {
        return kAudioUnitErr_InvalidElement;
      }
      return noErr;
    }
    case kAudioOutputUnitProperty_StartTimestampsAtZero:
      return take(mStartTimestampsAtZero, data, size);
    case kAudioOutputUnitProperty_SetInputCallback:
      return take(mInputCallback, data, size);
    default:
      // A callback or connection always feeds element 0, whatever element was named.
      return takeSource(mOutputSource, kOutputElement, id, data, size);
  }
}

// Scope and element are ignored; the volume parameter, ranged 0 to 1, is the only one.
OSStatus HALOutputUnit::getParameter(AudioUnitParameterID id, AudioUnitScope, AudioUnitElement,
                                     AudioUnitParameterValue& value) {
  return mVolume.get(id, value);
}

OSStatus HALOutputUnit::setParameter(AudioUnitParameterID id, AudioUnitScope, AudioUnitElement,
                                     AudioUnitParameterValue value) {
  return mVolume.set(id, value);
}

OSStatus HALOutputUnit::start() {
  // Initialization allocates the buffers the I/O cycle writes into.
  if (!initialized()) return kAudioUnitErr_Uninitialized;
  if (isRunning()) return noErr;
  if (mDevice == kAudioObjectUnknown) return kAudioHardwareBadDeviceError;
  mHasZeroTime = false;
  mCapturedFrames = 0;
  // Snapshots taken while stopped, so the I/O thread reads copies that setProperty cannot reach.
  mCaptureMap = channelMap(kAudioUnitScope_Input);
  mPlayMap = channelMap(kAudioUnitScope_Output);
  OSStatus status = AudioDeviceCreateIOProcID(mDevice, IOProc, this, &mIOProcID);
  if (status != noErr) return status;
  // Set before the device starts, so setProperty already refuses changes when the first cycle
  // runs. Cleared again if starting fails.
  mRunning.store(true);
  status = AudioDeviceStart(mDevice, mIOProcID);
  if (status != noErr) {
    mRunning.store(false);
    AudioDeviceDestroyIOProcID(mDevice, mIOProcID);
    mIOProcID = nullptr;
  }
  return status;
}

OSStatus HALOutputUnit::stop() {
  if (!isRunning()) return noErr;
  // The IOProc is stopped before it is destroyed. mRunning is cleared last, so changes are refused
  // until the device can no longer call in.
  AudioDeviceStop(mDevice, mIOProcID);
  AudioDeviceDestroyIOProcID(mDevice, mIOProcID);
  mIOProcID = nullptr;
  mRunning.store(false);
  return noErr;
}

OSStatus HALOutputUnit::IOProc(AudioObjectID, const AudioTimeStamp*, const AudioBufferList* input,
                               const AudioTimeStamp* inputTime, AudioBufferList* output,
                               const AudioTimeStamp* outputTime, void* context) {
  // `context` is the `this` registered in start.
  static_cast<HALOutputUnit*>(context)->ioCycle(input, *inputTime, output, *outputTime);
  return noErr;
}

// With the flag set, the first stamp after start becomes sample time zero. Example: 1000 then 1512
// give 0 and 512. Input and output share one origin, set by whichever is shifted first. Fields
// other than mSampleTime pass through unchanged.
AudioTimeStamp HALOutputUnit::unitTime(const AudioTimeStamp& deviceTime) {
  if (!mStartTimestampsAtZero) return deviceTime;
  if (!mHasZeroTime) {
    mZeroSampleTime = deviceTime.mSampleTime;
    mHasZeroTime = true;
  }
  AudioTimeStamp time = deviceTime;
  time.mSampleTime -= mZeroSampleTime;
  return time;
}

void HALOutputUnit::ioCycle(const AudioBufferList* input, const AudioTimeStamp& inputTime,
                            AudioBufferList* output, const AudioTimeStamp& outputTime) {
  UInt32 frames = 0;
  // Frames come from the first output stream, or from the first input stream when there is no
  // output. Device samples are treated as interleaved floats. Example: 4096 bytes on a stereo
  // stream give 4096 / (4 × 2) = 512 frames.
  if (output && output->mNumberBuffers && mDeviceOutput.streamChannels.size())
    frames = output->mBuffers[0].mDataByteSize /
             UInt32(sizeof(Float32) * std::max<UInt32>(mDeviceOutput.streamChannels[0], 1));
  else if (input && input->mNumberBuffers && mDeviceInput.streamChannels.size())
    frames = input->mBuffers[0].mDataByteSize /
             UInt32(sizeof(Float32) * std::max<UInt32>(mDeviceInput.streamChannels[0], 1));
  // A cycle larger than the buffers made for the device is not rendered rather than overrun.
  if (frames == 0 || frames > mCaptured.capacityFrames() || frames > mRendered.capacityFrames()) return;
  // Captures before calling back, with no buffer list. The client fetches the samples by rendering
  // element 1 during that call.
  if (mEnableInput && input && mInputCallback.inputProc) {
    capture(*input, frames);
    AudioUnitRenderActionFlags flags = 0;
    const AudioTimeStamp time = unitTime(inputTime);
    mInputCallback.inputProc(mInputCallback.inputProcRefCon, &flags, &time, kInputElement, frames, nullptr);
  }
  if (mEnableOutput && output && mOutputSource.connected()) play(*output, outputTime, frames);
}

void HALOutputUnit::capture(const AudioBufferList& input, UInt32 frames) {
  UInt32 deviceChannel = 0;
  // Device channels are numbered across streams in order. With streams {2, 2}, stream 1's channel
  // 0 is device channel 2. A missing or short stream yields silence, and channels beyond the
  // capture buffers are dropped.
  for (UInt32 s = 0; s < input.mNumberBuffers && s < mDeviceInput.streamChannels.size(); ++s) {
    const UInt32 stride = mDeviceInput.streamChannels[s];
    const auto* samples = static_cast<const Float32*>(input.mBuffers[s].mData);
    const bool whole = samples && input.mBuffers[s].mDataByteSize >= frames * stride * sizeof(Float32);
    for (UInt32 c = 0; c < stride && deviceChannel < mCaptured.channels(); ++c, ++deviceChannel) {
      Float32* into = mCaptured.channel(deviceChannel);
      for (UInt32 i = 0; i < frames; ++i) into[i] = whole ? samples[i * stride + c] : 0.0f;
    }
  }
  // render refuses requests longer than this.
  mCapturedFrames = frames;
}

void HALOutputUnit::play(AudioBufferList& output, const AudioTimeStamp& outputTime, UInt32 frames) {
  AudioBufferList& rendered = mRendered.list(frames);
  AudioUnitRenderActionFlags flags = 0;
  const AudioTimeStamp time = unitTime(outputTime);
  // A failed pull silences every device channel for the cycle.
  const bool heard = mOutputSource.pull(&flags, time, kOutputElement, frames, rendered) == noErr;
  const std::vector<SInt32>& map = mPlayMap;
  const Float32 volume = mVolume.value();
  UInt32 deviceChannel = 0;
  for (UInt32 s = 0; s < output.mNumberBuffers && s < mDeviceOutput.streamChannels.size(); ++s) {
    const UInt32 stride = mDeviceOutput.streamChannels[s];
    auto* samples = static_cast<Float32*>(output.mBuffers[s].mData);
    // A missing or short stream is left untouched. Its channels still count, so later streams keep
    // their device channel numbers.
    if (!samples || output.mBuffers[s].mDataByteSize < frames * stride * sizeof(Float32)) {
      deviceChannel += stride;
      continue;
    }
    for (UInt32 c = 0; c < stride; ++c, ++deviceChannel) {
      const SInt32 source = deviceChannel < map.size() ? map[deviceChannel] : -1;
      // A device channel sounds only if its map entry names a rendered buffer that holds the whole
      // cycle. Unmapped or out-of-range entries write silence.
      const bool mapped = heard && source >= 0 && UInt32(source) < rendered.mNumberBuffers &&
                          rendered.mBuffers[source].mData &&
                          rendered.mBuffers[source].mDataByteSize >= frames * sizeof(Float32);
      const auto* from = mapped ? static_cast<const Float32*>(rendered.mBuffers[source].mData) : nullptr;
      for (UInt32 i = 0; i < frames; ++i) samples[i * stride + c] = from ? from[i] * volume : 0.0f;
    }
  }
}

OSStatus HALOutputUnit::render(AudioUnitRenderActionFlags*, const AudioTimeStamp&, UInt32 bus, UInt32 frames,
                               AudioBufferList& data) {
  // Only element 1 renders; it serves the captured input, normally from inside the input callback.
  if (bus != kInputElement) return kAudioUnitErr_InvalidElement;
  if (!mEnableInput) return kAudioUnitErr_NoConnection;
  if (frames > mCapturedFrames) return kAudioUnitErr_TooManyFramesToProcess;
  const std::vector<SInt32>& map = mCaptureMap;
  // Every buffer is checked before any is written, so a failure leaves `data` untouched.
  for (UInt32 i = 0; i < data.mNumberBuffers; ++i) {
    AudioBuffer& buffer = data.mBuffers[i];
    if (!buffer.mData) return kAudio_ParamError;
    if (buffer.mDataByteSize < frames * sizeof(Float32)) return kAudioUnitErr_TooManyFramesToProcess;
  }
  for (UInt32 i = 0; i < data.mNumberBuffers; ++i) {
    AudioBuffer& buffer = data.mBuffers[i];
    // Client buffer i copies the device channel its map entry names. -1 or a channel that was not
    // captured gives silence.
    const SInt32 source = i < map.size() ? map[i] : -1;
    auto* into = static_cast<Float32*>(buffer.mData);
    if (source >= 0 && UInt32(source) < mCaptured.channels())
      memcpy(into, mCaptured.channel(UInt32(source)), frames * sizeof(Float32));
    else
      memset(into, 0, frames * sizeof(Float32));
    buffer.mDataByteSize = frames * sizeof(Float32);
  }
  return noErr;
}

}  // namespace AudioToolboxBackend
