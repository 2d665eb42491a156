/*
 * Implements an audio unit instance's lifecycle and its shared helpers: inputs, one ranged
 * parameter, the canonical stream format and per-channel buffers. initialize runs doInitialize
 * once until uninitialize resets it. takeSource stores a render callback or a connection into an
 * InputSource, whose pull prefers the callback when rendering. ChannelBuffers owns one float array
 * per channel plus bytes laid out as an AudioBufferList, which list() refills before each use.
 */
#include "AudioUnitInstance.h"

OSStatus OpaqueAudioComponentInstance::initialize() {
  // A repeated call returns noErr without redoing the work; a failed doInitialize leaves
  // mInitialized false, so a later call tries again.
  if (mInitialized) return noErr;
  const OSStatus status = doInitialize();
  mInitialized = status == noErr;
  return status;
}

OSStatus OpaqueAudioComponentInstance::uninitialize() {
  // doUninitialize runs only after a successful initialize, and the call reports noErr either way.
  if (mInitialized) doUninitialize();
  mInitialized = false;
  return noErr;
}

OSStatus OpaqueAudioComponentInstance::sourcePropertySize(AudioUnitPropertyID id, UInt32& size) {
  switch (id) {
    case kAudioUnitProperty_SetRenderCallback:
      size = sizeof(AURenderCallbackStruct);
      return noErr;
    case kAudioUnitProperty_MakeConnection:
      size = sizeof(AudioUnitConnection);
      return noErr;
    default:
      return kAudioUnitErr_InvalidProperty;
  }
}

OSStatus OpaqueAudioComponentInstance::takeSource(AudioToolboxBackend::InputSource& source,
                                                  AudioUnitElement element, AudioUnitPropertyID id,
                                                  const void* data, UInt32 size) {
  OSStatus status = noErr;
  if (id == kAudioUnitProperty_SetRenderCallback) {
    AURenderCallbackStruct callback{};
    // On a failed take the error is returned before the source is touched.
    if ((status = take(callback, data, size)) != noErr) return status;
    source.setCallback(callback);
    return noErr;
  }
  if (id != kAudioUnitProperty_MakeConnection) return kAudioUnitErr_InvalidProperty;
  AudioUnitConnection connection{};
  if ((status = take(connection, data, size)) != noErr) return status;
  // The connection must name the element it is set on as its destination input: destInputNumber 1
  // set on element 0 is refused.
  if (connection.destInputNumber != element) return kAudioUnitErr_InvalidElement;
  source.setConnection(connection);
  return noErr;
}

namespace AudioToolboxBackend {

OSStatus InputSource::pull(AudioUnitRenderActionFlags* flags, const AudioTimeStamp& timeStamp, UInt32 element,
                           UInt32 frames, AudioBufferList& data) const {
  // A callback wins over a connection; with neither set, pull fails with
  // kAudioUnitErr_NoConnection.
  if (mCallback.inputProc)
    return mCallback.inputProc(mCallback.inputProcRefCon, flags, &timeStamp, element, frames, &data);
  if (mConnection.sourceAudioUnit)
    return mConnection.sourceAudioUnit->render(flags, timeStamp, mConnection.sourceOutputNumber, frames,
                                               data);
  return kAudioUnitErr_NoConnection;
}

OSStatus RangedParameter::get(AudioUnitParameterID id, AudioUnitParameterValue& value) const {
  if (id != mID) return kAudioUnitErr_InvalidParameter;
  value = mValue.load();
  return noErr;
}

OSStatus RangedParameter::set(AudioUnitParameterID id, AudioUnitParameterValue value) {
  if (id != mID) return kAudioUnitErr_InvalidParameter;
  // The negated check also refuses NaN, which fails both comparisons.
  if (!(value >= mMinimum && value <= mMaximum)) return kAudioUnitErr_InvalidPropertyValue;
  mValue.store(value);
  return noErr;
}

bool IsCanonicalFormat(const AudioStreamBasicDescription& format) {
  // Accepts only non-interleaved 32-bit float linear PCM that is not big-endian, one Float32 per
  // frame, with at least one channel and a positive rate.
  return format.mFormatID == kAudioFormatLinearPCM && (format.mFormatFlags & kAudioFormatFlagIsFloat) &&
         (format.mFormatFlags & kAudioFormatFlagIsNonInterleaved) &&
         !(format.mFormatFlags & kAudioFormatFlagIsBigEndian) && format.mBitsPerChannel == 32 &&
         format.mBytesPerFrame == sizeof(Float32) && format.mChannelsPerFrame > 0 && format.mSampleRate > 0;
}

AudioStreamBasicDescription CanonicalFormat(Float64 sampleRate, UInt32 channels) {
  AudioStreamBasicDescription format{};
  format.mSampleRate = sampleRate;
  format.mFormatID = kAudioFormatLinearPCM;
  format.mFormatFlags = kAudioFormatFlagsNativeFloatPacked | kAudioFormatFlagIsNonInterleaved;
  format.mBytesPerPacket = sizeof(Float32);
  format.mFramesPerPacket = 1;
  format.mBytesPerFrame = sizeof(Float32);
  format.mChannelsPerFrame = channels;
  format.mBitsPerChannel = 32;
  return format;
}

void ChannelBuffers::allocate(UInt32 channels, UInt32 frames) {
  mSamples.assign(channels, std::vector<Float32>(frames));
  // AudioBufferListSize gives room for the list's trailing mBuffers entries, one per channel.
  mListStorage.assign(AudioBufferListSize(channels), 0);
  mFrames = frames;
}

AudioBufferList& ChannelBuffers::list(UInt32 frames) {
  auto* list = reinterpret_cast<AudioBufferList*>(mListStorage.data());
  list->mNumberBuffers = channels();
  for (UInt32 i = 0; i < channels(); ++i)
    list->mBuffers[i] = {1, UInt32(std::min(frames, mFrames) * sizeof(Float32)), mSamples[i].data()};
  return *list;
}

}  // namespace AudioToolboxBackend
