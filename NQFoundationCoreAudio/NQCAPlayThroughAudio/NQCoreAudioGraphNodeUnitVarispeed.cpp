/*
 * Couples the input device's clock to the output's through a varispeed format-converter unit and a
 * ring buffer. The input side stores each captured block under its sample time. The varispeed's
 * render callback fetches frames at the output's sample time minus an offset. The first input and
 * first output sample times anchor that offset so the output trails the input by the two devices'
 * total latency; until both are set the output is silence. Each render also sets the playback rate
 * from the two clocks' rate scalars, and it moves the offset when the read range keeps falling
 * outside the buffer.
 */
#include "NQCoreAudioGraphNodeUnitVarispeed.h"

#include <URequirements.h>

#include <cmath>
#include <cstring>

#include "NQCoreAudioProperties.h"
#include "NQCoreAudioStatus.h"

namespace NQCoreAudio {

namespace {

constexpr AudioComponentDescription kVarispeedDescription{
    kAudioUnitType_FormatConverter, kAudioUnitSubType_Varispeed, kAudioUnitManufacturer_Apple, 0, 0};
// Two clocks never differ by more than this; a ratio outside it is a bad reading.
constexpr Float64 kLowestRate = 0.5;
constexpr Float64 kHighestRate = 2.0;

// Silences every buffer of the list in place; a null list, or a buffer without data, is skipped.
void ZeroList(AudioBufferList* list) {
  if (!list) return;
  for (UInt32 i = 0; i < list->mNumberBuffers; ++i)
    if (list->mBuffers[i].mData) memset(list->mBuffers[i].mData, 0, list->mBuffers[i].mDataByteSize);
}

}  // namespace

// The interfaces are kept by address, so both must outlive this node.
GraphNodeUnitVarispeed::GraphNodeUnitVarispeed(InputInterface& input, OutputInterface& output)
    : GraphNodeUnit(kVarispeedDescription), mInputInterface(&input), mOutputInterface(&output) {}

GraphNodeUnitVarispeed::~GraphNodeUnitVarispeed() { mRingBuffer.Deallocate(); }

OSStatus GraphNodeUnitVarispeed::ConstructWithDescriptionInGraph(AUGraph graph) {
  OSStatus err = noErr;
  CAPLAYTHROUGH_CHECK(GraphNodeUnit::ConstructWithDescriptionInGraph(graph));
  // The callback feeds the varispeed's source, so each pull the unit makes for input samples runs
  // RenderOutput on this node.
  const AURenderCallbackStruct callback{sAURenderInput, this};
  CAPLAYTHROUGH_CHECK(
      UnitSetProperty(mAudioUnit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Global, 0, callback));
  return noErr;
}

OSStatus GraphNodeUnitVarispeed::Destruct() {
  mRingBuffer.Deallocate();
  return GraphNodeUnit::Destruct();
}

OSStatus GraphNodeUnitVarispeed::CreateInputBufferWithFormatAndBufferSizeInFrames(
    const AudioStreamBasicDescription& format, UInt32 bufferSizeInFrames) {
  if (!REQUIREMENT(format.mChannelsPerFrame > 0) || !REQUIREMENT(format.mBytesPerFrame > 0) ||
                                                                 !REQUIREMENT(bufferSizeInFrames > 0))
    return kAudio_ParamError;
  try {
    // The buffer holds twenty device buffers of history, e.g. 512-frame buffers give 10240 frames
    // for the read range to move within.
    mRingBuffer.Allocate(SInt32(format.mChannelsPerFrame), format.mBytesPerFrame, bufferSizeInFrames * 20);
  } catch (const std::bad_alloc&) {
    return kAudio_MemFullError;
  }
  return noErr;
}

void GraphNodeUnitVarispeed::SetFirstInputSampleTime(Float64 time) {
  // Only the first call after a reset stores a time; later calls fail the requirement and leave
  // it.
  if (REQUIREMENT(IsFirstSampleTimeNotSet(mFirstInputSampleTime.load()))) mFirstInputSampleTime.store(time);
}

void GraphNodeUnitVarispeed::SetFirstOutputSampleTime(Float64 time) {
  if (REQUIREMENT(IsFirstSampleTimeNotSet(mFirstOutputSampleTime.load()))) mFirstOutputSampleTime.store(time);
}

void GraphNodeUnitVarispeed::ResetFirstSampleTimes() {
  mFirstInputSampleTime.store(-1.0);
  mFirstOutputSampleTime.store(-1.0);
}

// After this, the next input block and the next output render anchor the offset anew. A rate of 0
// makes the next measured rate differ, so it is sent to the unit.
void GraphNodeUnitVarispeed::ResetRenderState() {
  ResetFirstSampleTimes();
  mInToOutSampleOffset = 0;
  PublishOffset();
  mVarispeedRate.store(0);
}

CARingBufferError GraphNodeUnitVarispeed::StoreInputSamples(const AudioBufferList* list, UInt32 frames,
                                                            const AudioTimeStamp& time) {
  return mRingBuffer.Store(list, frames, SampleTime(time.mSampleTime));
}

// Frames between capture and playout: e.g. safety offsets of 32 and buffers of 512 on both sides
// give 32+512+32+512 = 1088.
UInt32 GraphNodeUnitVarispeed::TotalLatency() {
  const AudioDeviceClock& input = mInputInterface->GetClockInterface();
  const AudioDeviceClock& output = mOutputInterface->GetClockInterface();
  return input.mSafetyOffsetInFrames + input.mBufferSizeInFrames + output.mSafetyOffsetInFrames +
         output.mBufferSizeInFrames;
}

void GraphNodeUnitVarispeed::PublishOffset() {
  // The offset is mirrored, truncated to whole frames, into an atomic that can be read without
  // touching the Float64.
  mInToOutSampleOffsetAtomic.store(SInt64(mInToOutSampleOffset));
}

void GraphNodeUnitVarispeed::ComputeInToOutSampleOffset(Float64 difference) {
  // The difference is first input time minus first output time. E.g. latency 1088, input first at
  // 5000, output first at 3000: offset = 1088 - 2000 = -912, so output time 3000 reads input time
  // 3912, which is 1088 frames before 5000.
  mInToOutSampleOffset = Float64(TotalLatency()) - difference;
  PublishOffset();
}

// The varispeed plays the input faster when the input's clock runs faster than the output's:
// a rate scalar counts host ticks per frame, so the rate is the output's scalar over the
// input's.
OSStatus GraphNodeUnitVarispeed::SetNewVarispeedRateWithIOClocks(const AudioTimeStamp& inputTime,
                                                                 const AudioTimeStamp& outputTime) {
  // E.g. an output scalar of 1.0 and an input scalar of 0.999 give a rate of about 1.001.
  const Float64 rate = outputTime.mRateScalar / inputTime.mRateScalar;
  // A reading out of range, including infinity or NaN from a zero input scalar, keeps the last
  // rate and still reports success.
  if (!(rate >= kLowestRate && rate <= kHighestRate)) {
    REQUIREMENT(!"newVarispeedRate in range");
    return noErr;
  }
  // The parameter is only set when the rate changes, since this runs on every render.
  if (rate == mVarispeedRate.load()) return noErr;
  mVarispeedRate.store(rate);
  return AudioUnitSetParameter(mAudioUnit, kVarispeedParam_PlaybackRate, kAudioUnitScope_Global, 0,
                               Float32(rate), 0);
}

Float64 GraphNodeUnitVarispeed::GetVarispeedRate() const { return mVarispeedRate.load(); }

// Gives power in decibels from the first buffer, read as Float32 samples, squaring every eighth
// sample. The divisor counts those samples, e.g. 2048 bytes hold 512 samples, of which 64 are
// summed, and 2048/32 = 64.
bool GraphNodeUnitVarispeed::MeasureLevel(const AudioBufferList* list, UInt32 frames, Float32& outLevel) {
  if (!REQUIREMENT(frames > 0) || !list || list->mNumberBuffers == 0) return false;
  const AudioBuffer& buffer = list->mBuffers[0];
  if (!REQUIRED_NOT_NULL(buffer.mData)) return false;
  const auto* samples = static_cast<const Float32*>(buffer.mData);
  const UInt32 count = buffer.mDataByteSize / UInt32(sizeof(Float32));
  Float64 sum = 0;
  for (UInt32 i = 0; i < count; i += 8) sum += Float64(samples[i]) * samples[i];
  const UInt32 summed = buffer.mDataByteSize / 32;
  // A block too short to measure, or silence, shows as the floor rather than as a division
  // by zero.
  if (summed == 0 || !(sum > 0)) {
    outLevel = kSilenceLevel;
    return true;
  }
  // E.g. a mean square of 0.01 gives -20 dB; anything quieter than kSilenceLevel is clamped to it.
  outLevel = std::max(kSilenceLevel, Float32(10.0 * std::log10(sum / Float64(summed))));
  return true;
}

OSStatus GraphNodeUnitVarispeed::RenderInputSamples(const AudioBufferList* list, UInt32 frames,
                                                    const AudioTimeStamp& time, std::atomic<Float32>& level) {
  // The first block's time anchors the input side. The level is stored before the samples, so it
  // is updated even when the store fails.
  if (IsFirstSampleTimeNotSet(mFirstInputSampleTime.load())) SetFirstInputSampleTime(time.mSampleTime);
  Float32 measured = 0;
  if (MeasureLevel(list, frames, measured)) level.store(measured);
  return StoreInputSamples(list, frames, time);
}

// With no context or no timestamp the list is left as it is and success is returned.
OSStatus GraphNodeUnitVarispeed::sAURenderInput(void* context, AudioUnitRenderActionFlags*,
                                                const AudioTimeStamp* time, UInt32, UInt32 frames,
                                                AudioBufferList* list) {
  if (!REQUIRED_NOT_NULL(context) || !time) return noErr;
  return static_cast<GraphNodeUnitVarispeed*>(context)->RenderOutput(*time, frames, list);
}

// Counts the consecutive renders whose read range lies wholly outside the buffered frames. It
// reports the window lost only after kLostWindowCycles such renders, and only when the buffer
// holds at least a latency's worth of frames. The buffer's end is handed back for the re-sync.
bool GraphNodeUnitVarispeed::ReadWindowLost(SampleTime readTime, UInt32 frames, SampleTime& outEnd) {
  SampleTime start = 0, end = 0;
  if (mRingBuffer.ReadTimeBounds(start, end) != kCARingBufferError_OK) return false;
  const bool outside = readTime >= end || readTime + SampleTime(frames) <= start;
  mMissedCycles = outside ? mMissedCycles + 1 : 0;
  outEnd = end;
  // Once found again, the window is only looked for anew after the writer has moved on, so a
  // stopped input is not replayed over and over.
  return mMissedCycles >= kLostWindowCycles && end != mWindowEndAtLastFind &&
         end - start >= SampleTime(TotalLatency());
}

OSStatus GraphNodeUnitVarispeed::RenderOutput(const AudioTimeStamp& time, UInt32 frames,
                                              AudioBufferList* list) {
  // Until input has arrived there is nothing to read, so the output is silence.
  if (IsFirstSampleTimeNotSet(mFirstInputSampleTime.load())) {
    ZeroList(list);
    return noErr;
  }
  AudioTimeStamp inputUnitTimeStamp{};
  OSStatus err = mInputInterface->GetClockInterface().GetCurrentTime(inputUnitTimeStamp);
  // A stopped input clock gives silence. A stopped output clock below is returned as an error
  // instead.
  if (err == kAudioHardwareNotRunningError) {
    ZeroList(list);
    return noErr;
  }
  if (err != noErr) {
    CAPLAYTHROUGH_PRINT(err, "err");
    return err;
  }
  AudioTimeStamp varispeedUnitTimeStamp{};
  err = mOutputInterface->GetClockInterface().GetCurrentTime(varispeedUnitTimeStamp);
  if (err == kAudioHardwareNotRunningError) return err;
  if (err != noErr) {
    CAPLAYTHROUGH_PRINT(err, "err");
    return err;
  }
  err = SetNewVarispeedRateWithIOClocks(inputUnitTimeStamp, varispeedUnitTimeStamp);
  if (err != noErr) {
    CAPLAYTHROUGH_PRINT(err,
                        "err = SetNewVarispeedRateWithIOClocks(inputUnitTimeStamp,varispeedUnitTimeStamp)");
    return err;
  }
  // On the first output render the offset is anchored, the lost-window state is cleared, and this
  // cycle plays silence.
  if (IsFirstSampleTimeNotSet(mFirstOutputSampleTime.load())) {
    SetFirstOutputSampleTime(time.mSampleTime);
    ComputeInToOutSampleOffset(mFirstInputSampleTime.load() - mFirstOutputSampleTime.load());
    mMissedCycles = 0;
    mWindowEndAtLastFind = -1;
    ZeroList(list);
    return noErr;
  }

  SampleTime readTime = SampleTime(time.mSampleTime - mInToOutSampleOffset);
  SampleTime windowEnd = 0;
  if (ReadWindowLost(readTime, frames, windowEnd)) {
    // Read the latency's worth behind the newest frame again.
    mInToOutSampleOffset = time.mSampleTime - Float64(windowEnd - SampleTime(TotalLatency()));
    PublishOffset();
    mMissedCycles = 0;
    mWindowEndAtLastFind = windowEnd;
    readTime = SampleTime(time.mSampleTime - mInToOutSampleOffset);
  }
  if (mRingBuffer.Fetch(list, frames, readTime) == kCARingBufferError_OK) return noErr;

  // The range could not be read: silence now, and read from the oldest frame on. When even
  // that cannot be read the offset stays, rather than jumping to the start of time.
  ZeroList(list);
  SampleTime start = 0, end = 0;
  if (mRingBuffer.ReadTimeBounds(start, end) == kCARingBufferError_OK)
    mInToOutSampleOffset = time.mSampleTime - Float64(start);
  return noErr;
}

}  // namespace NQCoreAudio
