/*
 * Resamples audio pulled from an input source by a playback-rate parameter, using libsamplerate's
 * callback API. render asks the converter for output frames. The converter calls pullInput
 * whenever it needs input, which renders fixed chunks from the element-0 source and interleaves
 * them. The converted interleaved frames are then split into the caller's per-channel buffers. The
 * converter and buffers are rebuilt when formats or the maximum frames change while initialized,
 * and only when both sides have the same channel count.
 */
#include "VarispeedUnit.h"

#include <algorithm>
#include <cmath>

namespace AudioToolboxBackend {

VarispeedUnit::VarispeedUnit(const AudioComponentDescription& description)
    : OpaqueAudioComponentInstance(description),
      mInputFormat(CanonicalFormat(44100, 2)),
      mOutputFormat(CanonicalFormat(44100, 2)) {}

// Frees the converter.
VarispeedUnit::~VarispeedUnit() { doUninitialize(); }

// One converter serves both sides, so they must agree on channel count.
OSStatus VarispeedUnit::doInitialize() {
  if (mInputFormat.mChannelsPerFrame != mOutputFormat.mChannelsPerFrame)
    return kAudioUnitErr_FormatNotSupported;
  // Frees any earlier converter before building a new one.
  doUninitialize();
  const UInt32 channels = mInputFormat.mChannelsPerFrame;
  int error = 0;
  mResampler = src_callback_new(PullInput, SRC_SINC_FASTEST, int(channels), &error, this);
  if (!mResampler) return kAudioUnitErr_FailedInitialization;
  mInput.allocate(channels, kInputChunkFrames);
  mInterleavedInput.assign(size_t(kInputChunkFrames) * channels, 0.0f);
  // Holds mMaximumFrames interleaved frames, the most one render may ask for.
  mInterleavedOutput.assign(size_t(mMaximumFrames) * channels, 0.0f);
  // The next render seeds the input time again.
  mHasInputTime = false;
  return noErr;
}

void VarispeedUnit::doUninitialize() {
  if (mResampler) src_delete(mResampler);
  mResampler = nullptr;
}

OSStatus VarispeedUnit::getPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                        AudioUnitElement element, UInt32& size, bool& writable) {
  writable = true;
  switch (id) {
    case kAudioUnitProperty_StreamFormat:
      if (scope != kAudioUnitScope_Input && scope != kAudioUnitScope_Output)
        return kAudioUnitErr_InvalidScope;
      if (element != 0) return kAudioUnitErr_InvalidElement;
      size = sizeof(AudioStreamBasicDescription);
      return noErr;
    case kAudioUnitProperty_MaximumFramesPerSlice:
      size = sizeof(UInt32);
      return noErr;
    default:
      return sourcePropertySize(id, size);
  }
}

OSStatus VarispeedUnit::getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                    void* data, UInt32& size) {
  switch (id) {
    case kAudioUnitProperty_StreamFormat:
      if (scope != kAudioUnitScope_Input && scope != kAudioUnitScope_Output)
        return kAudioUnitErr_InvalidScope;
      if (element != 0) return kAudioUnitErr_InvalidElement;
      return answer(scope == kAudioUnitScope_Input ? mInputFormat : mOutputFormat, data, size);
    case kAudioUnitProperty_MaximumFramesPerSlice:
      return answer(mMaximumFrames, data, size);
    default:
      return kAudioUnitErr_InvalidProperty;
  }
}

OSStatus VarispeedUnit::setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                    const void* data, UInt32 size) {
  UInt32 expected = 0;
  bool writable = false;
  OSStatus status = getPropertyInfo(id, scope, element, expected, writable);
  if (status != noErr) return status;
  switch (id) {
    case kAudioUnitProperty_StreamFormat: {
      AudioStreamBasicDescription format{};
      if ((status = take(format, data, size)) != noErr) return status;
      if (!IsCanonicalFormat(format)) return kAudioUnitErr_FormatNotSupported;
      (scope == kAudioUnitScope_Input ? mInputFormat : mOutputFormat) = format;
      // A mismatch is accepted here, so each side can be changed in turn. The converter is rebuilt
      // once they agree.
      if (!initialized() || mInputFormat.mChannelsPerFrame != mOutputFormat.mChannelsPerFrame) return noErr;
      return doInitialize();
    }
    case kAudioUnitProperty_MaximumFramesPerSlice: {
      UInt32 frames = 0;
      if ((status = take(frames, data, size)) != noErr) return status;
      if (frames == 0) return kAudioUnitErr_InvalidPropertyValue;
      mMaximumFrames = frames;
      return initialized() ? doInitialize() : noErr;
    }
    default:
      // A callback or connection always feeds element 0.
      return takeSource(mSource, 0, id, data, size);
  }
}

OSStatus VarispeedUnit::getParameter(AudioUnitParameterID id, AudioUnitScope, AudioUnitElement,
                                     AudioUnitParameterValue& value) {
  return mPlaybackRate.get(id, value);
}

OSStatus VarispeedUnit::setParameter(AudioUnitParameterID id, AudioUnitScope, AudioUnitElement,
                                     AudioUnitParameterValue value) {
  return mPlaybackRate.set(id, value);
}

// `context` is the `this` passed to src_callback_new.
long VarispeedUnit::PullInput(void* context, float** data) {
  return static_cast<VarispeedUnit*>(context)->pullInput(data);
}

// Always hands the converter a full chunk. A failed pull gives silence and is kept in mPullStatus
// for render. The input time advances by a chunk whatever the outcome.
long VarispeedUnit::pullInput(float** data) {
  const UInt32 channels = mInput.channels();
  AudioBufferList& list = mInput.list(kInputChunkFrames);
  AudioUnitRenderActionFlags flags = 0;
  const OSStatus status = mSource.pull(&flags, mInputTime, 0, kInputChunkFrames, list);
  mInputTime.mSampleTime += kInputChunkFrames;
  for (UInt32 c = 0; c < channels; ++c) {
    const auto* from = static_cast<const Float32*>(list.mBuffers[c].mData);
    const bool whole =
        status == noErr && from && list.mBuffers[c].mDataByteSize >= kInputChunkFrames * sizeof(Float32);
    for (UInt32 i = 0; i < kInputChunkFrames; ++i)
      mInterleavedInput[i * channels + c] = whole ? from[i] : 0.0f;
  }
  if (status != noErr) mPullStatus = status;
  *data = mInterleavedInput.data();
  return kInputChunkFrames;
}

OSStatus VarispeedUnit::render(AudioUnitRenderActionFlags*, const AudioTimeStamp& timeStamp, UInt32 bus,
                               UInt32 frames, AudioBufferList& data) {
  if (bus != 0) return kAudioUnitErr_InvalidElement;
  if (!initialized() || !mResampler) return kAudioUnitErr_Uninitialized;
  if (frames > mMaximumFrames) return kAudioUnitErr_TooManyFramesToProcess;
  const UInt32 channels = mOutputFormat.mChannelsPerFrame;
  for (UInt32 c = 0; c < data.mNumberBuffers; ++c)
    if (!data.mBuffers[c].mData || data.mBuffers[c].mDataByteSize < frames * sizeof(Float32))
      return kAudioUnitErr_TooManyFramesToProcess;
  // The first render after initialization starts the input clock at the caller's sample time.
  // After that it advances only by pulled chunks.
  if (!mHasInputTime) {
    mInputTime = AudioTimeStamp{};
    mInputTime.mSampleTime = timeStamp.mSampleTime;
    mInputTime.mFlags = kAudioTimeStampSampleTimeValid;
    mHasInputTime = true;
  }
  mPullStatus = noErr;
  // libsamplerate's ratio is output frames per input frame. Example: output 48000, input 44100 and
  // rate 2 give about 0.544, so about 1.84 input frames are used per output frame.
  const double ratio = (mOutputFormat.mSampleRate / mInputFormat.mSampleRate) / double(mPlaybackRate.value());
  long produced = 0;
  // Stops early if the converter yields nothing; the remaining frames become silence.
  while (produced < long(frames)) {
    const long got = src_callback_read(mResampler, ratio, long(frames) - produced,
                                       mInterleavedOutput.data() + size_t(produced) * channels);
    if (got <= 0) break;
    produced += got;
  }
  for (UInt32 c = 0; c < data.mNumberBuffers; ++c) {
    auto* into = static_cast<Float32*>(data.mBuffers[c].mData);
    for (UInt32 i = 0; i < frames; ++i)
      into[i] = c < channels && long(i) < produced ? mInterleavedOutput[size_t(i) * channels + c] : 0.0f;
    data.mBuffers[c].mDataByteSize = frames * sizeof(Float32);
  }
  // Reports a failed input pull from this render after the output has been filled.
  return mPullStatus;
}

}  // namespace AudioToolboxBackend
