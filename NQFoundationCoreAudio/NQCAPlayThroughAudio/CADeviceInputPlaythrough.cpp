/*
 * Builds and runs an audio play-through. An input I/O unit captures samples from one device, hands
 * them to a varispeed node in an AUGraph, and the varispeed node feeds an output unit bound to a
 * second device. CADeviceInputWithVarispeedOutput owns the input unit, the graph and the varispeed
 * node, and gets its output side through an OutputInterface. CADeviceInputPlaythrough supplies
 * CAVarispeedOutputDelegate as that output side and adds a two-phase factory. The calls must come
 * in this order: InitConstructBegin, which builds the input unit, opens the graph, makes the nodes
 * and binds the output device. Then InitConstructEnd, which fixes formats and buffers, connects
 * and initializes the graph. Only after that come Start, Stop and Destruct.
 */
#include "CADeviceInputPlaythrough.h"

#include <URequirements.h>

#include <algorithm>

#include "NQCoreAudioProperties.h"
#include "NQCoreAudioStatus.h"

using NQCoreAudio::UnitGetProperty;

namespace {

// On the HAL I/O unit, element 1 is the input bus and element 0 the output bus, so the input
// side's formats are read on element 1 and the output unit's on element 0.
constexpr AudioUnitElement kElement0 = 0;
constexpr AudioUnitElement kElement1 = 1;

OSStatus UnitGetInputStreamFormatForElement(AudioUnit unit, AudioStreamBasicDescription& format,
                                            AudioUnitElement element) {
  return UnitGetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, element, format);
}

OSStatus UnitGetOutputStreamFormatForElement(AudioUnit unit, AudioStreamBasicDescription& format,
                                             AudioUnitElement element) {
  return UnitGetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, element, format);
}

}  // namespace

// ----- The input side and the graph -----

CADeviceInputWithVarispeedOutput::CADeviceInputWithVarispeedOutput(
    GraphNodeUnitVarispeed::OutputInterface& output)
    : mVarispeedNodeUnit(*this, output), mVarispeedOutput(output) {}

CADeviceInputWithVarispeedOutput::~CADeviceInputWithVarispeedOutput() = default;

OSStatus CADeviceInputWithVarispeedOutput::InitConstructBegin(AudioDeviceID inputDeviceID) {
  OSStatus err = noErr;
  // Each captured cycle passes its buffer list, frame count and time stamp, together with
  // mInputLevel, straight to the varispeed node. The time stamp is dereferenced, so the unit must
  // always supply one.
  CAPLAYTHROUGH_CHECK(mInputUnit.ConstructWithDeviceIDAndRenderSamplesBlock(
      inputDeviceID, [this](const AudioBufferList* list, UInt32 frames, const AudioTimeStamp* time) { return mVarispeedNodeUnit.RenderInputSamples(list, frames, *time, mInputLevel);
      }));
  return noErr;
}

// The nodes are made through the virtual InitSetupGraphMakeAudioUnitNodes once the graph is open,
// so the subclass decides which units the graph holds. Nothing is connected or initialized yet.
OSStatus CADeviceInputWithVarispeedOutput::InitSetupGraphBegin() {
  OSStatus err = noErr;
  CAPLAYTHROUGH_CHECK(NewAUGraph(&mGraph));
  CAPLAYTHROUGH_CHECK(AUGraphOpen(mGraph));
  CAPLAYTHROUGH_CHECK(InitSetupGraphMakeAudioUnitNodes(mGraph));
  return noErr;
}

// This reads the output unit's format and its device's rate, so it must run after the output unit
// is bound to its device in InitConstructBegin. The in-to-out offset is computed, from 0, only
// once the graph is initialized.
OSStatus CADeviceInputWithVarispeedOutput::InitConstructEnd() {
  OSStatus err = noErr;
  CAPLAYTHROUGH_CHECK(InitSetupGraphEnd());
  mVarispeedNodeUnit.ComputeInToOutSampleOffset(0);
  return noErr;
}

// Formats and buffers are settled before the varispeed node is connected to the output node and
// before AUGraphInitialize.
OSStatus CADeviceInputWithVarispeedOutput::InitSetupGraphEnd() {
  OSStatus err = noErr;
  CAPLAYTHROUGH_CHECK(InitSetupGraphAudioFormatsAndAudioBuffers());
  CAPLAYTHROUGH_CHECK(
      AUGraphConnectNodeInput(mGraph, mVarispeedNodeUnit.GetAUNode(), 0, mVarispeedOutput.GetAUNode(), 0));
  CAPLAYTHROUGH_CHECK(AUGraphInitialize(mGraph));
  return noErr;
}

OSStatus CADeviceInputWithVarispeedOutput::InitSetupGraphAudioFormatsAndAudioBuffers() {
  OSStatus err = noErr;
  UInt32 bufferSizeFrames = 0;
  CAPLAYTHROUGH_CHECK(mInputUnit.GetAudioBufferListSizeInFramesForElement(bufferSizeFrames, kElement0));
  AudioStreamBasicDescription asbd_dev1_in{}, asbd{}, asbd_dev2_out{};
  const AudioUnit inputUnit = mInputUnit.GetAudioUnit();
  const AudioUnit outputUnit = mVarispeedOutput.GetAudioUnit();
  // The input scope of element 1 is the device's own format. The output scope is the format the
  // unit delivers to its client; only the latter is changed below, and the rest of it is kept as
  // read.
  CAPLAYTHROUGH_CHECK(UnitGetInputStreamFormatForElement(inputUnit, asbd_dev1_in, kElement1));
  CAPLAYTHROUGH_CHECK(UnitGetOutputStreamFormatForElement(inputUnit, asbd, kElement1));
  CAPLAYTHROUGH_CHECK(UnitGetOutputStreamFormatForElement(outputUnit, asbd_dev2_out, kElement0));
  Float64 inputDeviceNominalSampleRate = 0;
  CAPLAYTHROUGH_CHECK(mInputUnit.AudioDeviceGetNominalSampleRate(inputDeviceNominalSampleRate));

  asbd.mSampleRate = inputDeviceNominalSampleRate;
  // Only channels both devices have are carried. For example, a 2-channel input with an 8-channel
  // output gives 2.
  asbd.mChannelsPerFrame = std::min(asbd_dev1_in.mChannelsPerFrame, asbd_dev2_out.mChannelsPerFrame);
  CAPLAYTHROUGH_CHECK(mInputUnit.SetOutputStreamFormatForElement(asbd, kElement1));
  CAPLAYTHROUGH_CHECK(mVarispeedNodeUnit.SetInputStreamFormatForElement(asbd, kElement0));

  Float64 outputNominalSampleRate = 0;
  CAPLAYTHROUGH_CHECK(
      mVarispeedOutput.GetOutputDesiredSampleRate(inputDeviceNominalSampleRate, outputNominalSampleRate));
  // The varispeed node takes samples in at the input device's rate and puts them out at this rate.
  // For example, with 44100 in and 48000 out it converts between the two.
  asbd.mSampleRate = outputNominalSampleRate;
  CAPLAYTHROUGH_CHECK(SetInputOutputUnitsAudioStreamFormat(asbd));

  // The captured blocks are held for the largest cycle the device may run, not only its
  // present one.
  const UInt32 sampleBufferFrames = std::max(bufferSizeFrames, mInputUnit.GetMaximumBufferSizeInFrames());
  // The byte size is frames times one Float32. For example, a present size of 512 frames with a
  // maximum of 4096 gives 4096 × 4 = 16384 bytes.
  CAPLAYTHROUGH_CHECK(mInputUnit.ConstructSampleOutputBuffer(asbd.mChannelsPerFrame,
                                                             sampleBufferFrames * UInt32(sizeof(Float32))));
  // The varispeed node's input buffer is sized for the present cycle, not the maximum.
  CAPLAYTHROUGH_CHECK(
      mVarispeedNodeUnit.CreateInputBufferWithFormatAndBufferSizeInFrames(asbd, bufferSizeFrames));
  return noErr;
}

OSStatus CADeviceInputWithVarispeedOutput::SetInputOutputUnitsAudioStreamFormat(
    const AudioStreamBasicDescription& format) {
  OSStatus err = noErr;
  // mStreamFormat keeps the last format applied both to the varispeed node's output and to the
  // output unit's input.
  mStreamFormat = format;
  CAPLAYTHROUGH_CHECK(mVarispeedNodeUnit.SetOutputStreamFormatForElement(format, kElement0));
  CAPLAYTHROUGH_CHECK(NQCoreAudio::UnitSetProperty(mVarispeedOutput.GetAudioUnit(),
                                                   kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input,
                                                   kElement0, format));
  return noErr;
}

// Either part running counts as running: a running input unit gives true even if the graph is
// stopped. Having no graph, or a failed query, gives false.
bool CADeviceInputWithVarispeedOutput::IsRunning() {
  if (mInputUnit.IsRunning()) return true;
  if (!mGraph) return false;
  Boolean running = false;
  if (!REQUIRED_COREAUDIO(AUGraphIsRunning(mGraph, &running))) return false;
  return running;
}

OSStatus CADeviceInputWithVarispeedOutput::Start() {
  if (IsRunning()) return noErr;
  OSStatus err = noErr;
  CAPLAYTHROUGH_CHECK(mInputUnit.StartRunning());
  CAPLAYTHROUGH_CHECK(AUGraphStart(mGraph));
  // The first sample times are reset only after both the input unit and the graph have started,
  // and again after both have stopped.
  mVarispeedNodeUnit.ResetFirstSampleTimes();
  return noErr;
}

OSStatus CADeviceInputWithVarispeedOutput::Stop() {
  if (!IsRunning()) return noErr;
  OSStatus err = noErr;
  CAPLAYTHROUGH_CHECK(mInputUnit.StopRunning());
  CAPLAYTHROUGH_CHECK(AUGraphStop(mGraph));
  mVarispeedNodeUnit.ResetFirstSampleTimes();
  return noErr;
}

// Stop comes first. Then the output, varispeed and input units are torn down, and the graph is
// closed and disposed last. mGraph is cleared so that IsRunning afterwards reports false.
OSStatus CADeviceInputWithVarispeedOutput::Destruct() {
  Stop();
  mVarispeedOutput.Destruct();
  mVarispeedNodeUnit.Destruct();
  mInputUnit.Destruct();
  if (REQUIRED_NOT_NULL(mGraph)) {
    AUGraphClose(mGraph);
    DisposeAUGraph(mGraph);
  }
  mGraph = nullptr;
  return noErr;
}

// ----- The output side -----

OSStatus CAVarispeedOutputDelegate::GetOutputDesiredSampleRate(Float64 inputNominalRate, Float64& outRate) {
  // `!(outRate > 0)` also rejects zero, negative and NaN rates. For example, if the output rate
  // cannot be read and the input runs at 48000, the output is given 48000 as well.
  if (mVarispeedOutput.AudioDeviceGetNominalSampleRate(outRate) != noErr || !(outRate > 0))
    outRate = inputNominalRate;
  return noErr;
}

OSStatus CAVarispeedOutputDelegate::InitWithDeviceID(AudioDeviceID deviceID) {
  OSStatus err = noErr;
  mVarispeedOutput.SetActiveDeviceID(deviceID);
  CAPLAYTHROUGH_CHECK(mVarispeedOutput.SetActiveDeviceToAudioUnitCurrentDevice());
  CAPLAYTHROUGH_CHECK(mVarispeedOutput.SetStartTimestampsToHALDeviceIfPossible());
  return noErr;
}

// ----- The play-through -----

CADeviceInputPlaythrough::CADeviceInputPlaythrough()
    : CADeviceInputWithVarispeedOutput(mVarispeedOutputDelegate) {}

CADeviceInputPlaythrough::~CADeviceInputPlaythrough() { Destruct(); }

// On failure, the status goes to outStatus (when one is given) and nullptr is returned. The
// half-built object is then destroyed through its unique_ptr, whose destructor runs Destruct.
std::unique_ptr<CADeviceInputPlaythrough> CADeviceInputPlaythrough::CreateInstance(
    AudioDeviceID inputDeviceID, AudioDeviceID outputDeviceID, OSStatus* outStatus) {
  std::unique_ptr<CADeviceInputPlaythrough> playThrough(new CADeviceInputPlaythrough);
  OSStatus status = playThrough->InitConstructBegin(inputDeviceID, outputDeviceID);
  if (status == noErr) status = playThrough->InitConstructEnd();
  if (outStatus) *outStatus = status;
  if (status != noErr) {
    CAPLAYTHROUGH_PRINT(status,
                        "err = CADeviceInputPlaythrough::CreateInstance(inInputDeviceID,inOutputDeviceID)");
    return nullptr;
  }
  return playThrough;
}

// The output unit is bound to its device last, after the graph and its nodes exist, because the
// output node is made in InitSetupGraphMakeAudioUnitNodes.
OSStatus CADeviceInputPlaythrough::InitConstructBegin(AudioDeviceID inputDeviceID,
                                                      AudioDeviceID outputDeviceID) {
  OSStatus err = noErr;
  CAPLAYTHROUGH_CHECK(CADeviceInputWithVarispeedOutput::InitConstructBegin(inputDeviceID));
  CAPLAYTHROUGH_CHECK(InitSetupGraphBegin());
  CAPLAYTHROUGH_CHECK(InitSetupGraphVarispeedOutputUnitWithDeviceID(outputDeviceID));
  return noErr;
}

OSStatus CADeviceInputPlaythrough::InitSetupGraphMakeAudioUnitNodes(AUGraph graph) {
  OSStatus err = noErr;
  CAPLAYTHROUGH_CHECK(mVarispeedNodeUnit.ConstructWithDescriptionInGraph(graph));
  CAPLAYTHROUGH_CHECK(mVarispeedOutputDelegate.ConstructWithAUGraph(graph));
  return noErr;
}

OSStatus CADeviceInputPlaythrough::InitSetupGraphVarispeedOutputUnitWithDeviceID(
    AudioDeviceID outputDeviceID) {
  // The given id is passed through GetValidOutputDeviceFromDeviceID. Only kAudioObjectUnknown
  // coming back stops the build, with kAudioHardwareBadDeviceError.
  const AudioDeviceID deviceID = NQCoreAudio::GetValidOutputDeviceFromDeviceID(outputDeviceID);
  if (deviceID == kAudioObjectUnknown) return kAudioHardwareBadDeviceError;
  mOutputDevice = NQCoreAudio::Device(deviceID, kAudioObjectPropertyScopeOutput);
  return mVarispeedOutputDelegate.InitWithDeviceID(deviceID);
}
