// The audio units on simulated devices under a manual clock: the hardware unit's input and
// output elements, its formats and channel maps, the varispeed converter in a graph, and the
// graph's life.
#include <AudioServerClient.h>
#include <AudioToolbox/AudioToolbox.h>
#include <DeviceWithUID.h>
#include <ToneFrequency.h>

#include <cmath>

using namespace AudioServer;
using namespace AudioServerTest;

namespace {

// Advance and the clock count nanoseconds, so this is one second on the manual clock.
constexpr uint64_t kSecond = 1'000'000'000;
constexpr AudioComponentDescription kHALOutput{kAudioUnitType_Output, kAudioUnitSubType_HALOutput,
                                               kAudioUnitManufacturer_Apple, 0, 0};
constexpr AudioComponentDescription kVarispeed{kAudioUnitType_FormatConverter, kAudioUnitSubType_Varispeed,
                                               kAudioUnitManufacturer_Apple, 0, 0};
constexpr AudioComponentDescription kDefaultOutput{kAudioUnitType_Output, kAudioUnitSubType_DefaultOutput,
                                                   kAudioUnitManufacturer_Apple, 0, 0};

// The capture test checks samples against SimulatedDriver::inputSample(Mic(), time), so this spec
// must stay the same as the one added to the driver: two input channels, no output, 48 kHz, a 1000
// Hz tone.
SimulatedDeviceSpec Mic() {
  SimulatedDeviceSpec spec;
  spec.name = "Mic";
  spec.uid = "sim-mic";
  spec.inputChannels = 2;
  spec.outputChannels = 0;
  spec.sampleRate = 48000;
  spec.toneFrequency = 1000;
  return spec;
}

// The speaker's rate comes from the fixture: 48 kHz by default, 44.1 kHz in the varispeed tests,
// so the device rate differs from the tone's.
SimulatedDeviceSpec Speaker(Float64 rate) {
  SimulatedDeviceSpec spec;
  spec.name = "Speaker";
  spec.uid = "sim-speaker";
  spec.inputChannels = 0;
  spec.outputChannels = 2;
  spec.sampleRate = rate;
  return spec;
}

// Instantiates the first component matching the description. A failure is only recorded by
// EXPECT_EQ, so the test goes on with a null unit.
AudioUnit NewUnit(const AudioComponentDescription& description) {
  AudioUnit unit = nullptr;
  EXPECT_EQ(AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &description), &unit), noErr);
  return unit;
}

// The property size is sizeof the argument, so the argument's type decides what is sent: UInt32(1)
// sends four bytes, where a bare 1 would send an int.
template <class T>
OSStatus Set(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
             const T& value) {
  return AudioUnitSetProperty(unit, id, scope, element, &value, sizeof value);
}

// Value-initialises the result and passes its size in, so a failed get still returns zeros after
// the expectation fails.
template <class T>
T Get(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element) {
  T value{};
  UInt32 size = sizeof value;
  EXPECT_EQ(AudioUnitGetProperty(unit, id, scope, element, &value, &size), noErr);
  return value;
}

class AudioUnitsTest : public ::testing::Test {
 protected:
  // Both devices are added before the driver is handed to the server, so the server sees them from
  // the start.
  explicit AudioUnitsTest(Float64 speakerRate = 48000) {
    simulated.addDevice(Mic());
    simulated.addDevice(Speaker(speakerRate));
    server.addDriver(simulated.driver());
  }
  ~AudioUnitsTest() override { AudioHardwareUnload(); }

  // Moves the server's clock to the given nanoseconds past the manual clock's current time.
  void Advance(uint64_t nanoseconds) { server.advanceClock(clock.now() + nanoseconds); }

  // Where the speaker's played audio begins, and the second after it.
  std::vector<Float32> PlayedSecond(Float64 rate) {
    // Reads twice the rate in samples, skips the leading silence before output began, and keeps at
    // most one rate's worth. At 44100 it reads 88200 and returns up to 44100, fewer if playback
    // began late.
    const std::vector<Float32> all = simulated.played("sim-speaker", 0, UInt32(rate * 2));
    size_t start = 0;
    while (start < all.size() && all[start] == 0.0f) ++start;
    const size_t end = std::min(all.size(), start + size_t(rate));
    return std::vector<Float32>(all.begin() + long(start), all.begin() + long(end));
  }

  ManualHostClock clock;
  SimulatedDriver simulated;
  Server server{clock};
  InProcessHAL hal{server, CFSTR("com.example.units")};
};

// State shared between a test and CaptureInput: the unit to render from, the left channel
// collected in order, each callback's sample time, and the status of the latest render.
struct Captured {
  AudioUnit unit = nullptr;
  std::vector<Float32> left;
  std::vector<Float64> times;
  OSStatus status = noErr;
};

// Input callback: it renders the announced frames from the unit into two non-interleaved Float32
// buffers of frames * 4 bytes each. It keeps only the left channel, records the sample time, and
// returns the render's status, so a failure stops the I/O.
OSStatus CaptureInput(void* context, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time,
                      UInt32 bus, UInt32 frames, AudioBufferList*) {
  auto* captured = static_cast<Captured*>(context);
  std::vector<Float32> left(frames), right(frames);
  // AudioBufferList declares a single buffer, so room for two is allocated as raw bytes and cast.
  std::vector<UInt8> storage(AudioBufferListSize(2));
  auto* list = reinterpret_cast<AudioBufferList*>(storage.data());
  list->mNumberBuffers = 2;
  list->mBuffers[0] = {1, frames * 4, left.data()};
  list->mBuffers[1] = {1, frames * 4, right.data()};
  captured->status = AudioUnitRender(captured->unit, flags, time, bus, frames, list);
  captured->left.insert(captured->left.end(), left.begin(), left.end());
  captured->times.push_back(time->mSampleTime);
  return captured->status;
}

TEST_F(AudioUnitsTest, TheHardwareUnitCapturesItsDeviceWithDeviceTimes) {
  Captured captured;
  captured.unit = NewUnit(kHALOutput);
  const AudioDeviceID mic = DeviceWithUID("sim-mic");
  // Enables capture on input element 1 and turns off output element 0, so only the device's input
  // drives the unit.
  ASSERT_EQ(Set(captured.unit, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input, 1, UInt32(1)),
            noErr);
  ASSERT_EQ(Set(captured.unit, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Output, 0, UInt32(0)),
            noErr);
  ASSERT_EQ(Set(captured.unit, kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, mic),
            noErr);
  // With start-at-zero off, the callback's times are the device's own sample times, which the
  // sample check below relies on.
  ASSERT_EQ(Set(captured.unit, kAudioOutputUnitProperty_StartTimestampsAtZero, kAudioUnitScope_Global, 0,
                UInt32(0)),
            noErr);
  ASSERT_EQ(Set(captured.unit, kAudioOutputUnitProperty_SetInputCallback, kAudioUnitScope_Global, 0,
                AURenderCallbackStruct{CaptureInput, &captured}),
            noErr);
  ASSERT_EQ(AudioUnitInitialize(captured.unit), noErr);
  EXPECT_EQ(Get<UInt32>(captured.unit, kAudioOutputUnitProperty_IsRunning, kAudioUnitScope_Global, 0), 0u);
  ASSERT_EQ(AudioOutputUnitStart(captured.unit), noErr);
  EXPECT_EQ(Get<UInt32>(captured.unit, kAudioOutputUnitProperty_IsRunning, kAudioUnitScope_Global, 0), 1u);
  // A tenth of a second on the clock, several I/O cycles of input.
  Advance(kSecond / 10);
  // What runs is not reconfigured under the I/O thread.
  EXPECT_EQ(Set(captured.unit, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input, 1, UInt32(0)),
            kAudioUnitErr_CannotDoInCurrentContext);
  ASSERT_EQ(AudioOutputUnitStop(captured.unit), noErr);

  ASSERT_GT(captured.times.size(), 2u);
  EXPECT_EQ(captured.status, noErr);
  const Float64 firstTime = captured.times[0];
  // Every 31st of the first 512 captured samples must equal the mic's sample at its device time:
  // frame i of the capture lies at firstTime + i.
  for (size_t i = 0; i < 512; i += 31)
    EXPECT_FLOAT_EQ(captured.left[i], SimulatedDriver::inputSample(Mic(), firstTime + Float64(i))) << i;
  // The step between the first two times must equal the average frames per callback. That average
  // holds when every callback has the same size: for example, 10 callbacks of 512 give 5120
  // samples, so the step is 512.
  EXPECT_EQ(captured.times[1] - captured.times[0], Float64(captured.left.size() / captured.times.size()));
  AudioComponentInstanceDispose(captured.unit);
}

TEST_F(AudioUnitsTest, AnswersFormatsAndMapsAndRefusesWhatItCannotDo) {
  AudioUnit unit = NewUnit(kHALOutput);
  ASSERT_EQ(Set(unit, kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0,
                DeviceWithUID("sim-speaker")),
            noErr);
  // The device side is answered, the client side is set.
  struct Writability {
    AudioUnitScope scope;
    AudioUnitElement element;
    bool writable;
  };
  // Element 0 plays and element 1 captures. Input scope of 0 and output scope of 1 are the
  // client's sides; the other two face the device.
  for (const Writability& c : {Writability{kAudioUnitScope_Input, 0, true},
                               {kAudioUnitScope_Output, 0, false},
                               {kAudioUnitScope_Input, 1, false},
                               {kAudioUnitScope_Output, 1, true}}) {
    UInt32 size = 0;
    // Starts from the opposite of the expected answer, so a call that never writes the flag fails
    // the check.
    Boolean writable = !c.writable;
    ASSERT_EQ(
        AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_StreamFormat, c.scope, c.element, &size, &writable),
        noErr);
    EXPECT_EQ(size, sizeof(AudioStreamBasicDescription));
    EXPECT_EQ(bool(writable), c.writable) << c.scope << "/" << c.element;
  }
  const auto device =
      Get<AudioStreamBasicDescription>(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0);
  EXPECT_EQ(device.mSampleRate, 48000);
  EXPECT_EQ(device.mChannelsPerFrame, 2u);

  AudioStreamBasicDescription mono = device;
  mono.mChannelsPerFrame = 1;
  // A mono client format at the device's rate is accepted on the client side of the output
  // element.
  EXPECT_EQ(Set(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, mono), noErr);
  // One client channel plays on the first device channel only.
  UInt32 size = 0;
  ASSERT_EQ(AudioUnitGetPropertyInfo(unit, kAudioOutputUnitProperty_ChannelMap, kAudioUnitScope_Output, 0,
                                     &size, nullptr),
            noErr);
  // Eight bytes hold two SInt32 entries, one per device channel. Entry 0 takes client channel 0,
  // and -1 leaves the second channel silent.
  ASSERT_EQ(size, 8u);
  SInt32 map[2] = {};
  ASSERT_EQ(
      AudioUnitGetProperty(unit, kAudioOutputUnitProperty_ChannelMap, kAudioUnitScope_Output, 0, map, &size),
      noErr);
  EXPECT_EQ(map[0], 0);
  EXPECT_EQ(map[1], -1);

  // The hardware unit does not convert rates here, and it does not accept interleaved client
  // formats either.
  AudioStreamBasicDescription otherRate = device;
  otherRate.mSampleRate = 44100;
  EXPECT_EQ(Set(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, otherRate),
            kAudioUnitErr_FormatNotSupported);
  AudioStreamBasicDescription interleaved = device;
  interleaved.mFormatFlags &= ~kAudioFormatFlagIsNonInterleaved;
  EXPECT_EQ(Set(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, interleaved),
            kAudioUnitErr_FormatNotSupported);
  // The device side is read-only, and the stream format has no global scope.
  EXPECT_EQ(Set(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, device),
            kAudioUnitErr_PropertyNotWritable);
  EXPECT_EQ(Set(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Global, 0, device),
            kAudioUnitErr_InvalidScope);
  // 9999 names no device, so the current device is left as it was.
  EXPECT_EQ(Set(unit, kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, UInt32(9999)),
            kAudioHardwareBadObjectError);
  // A volume of 2.0 is outside the parameter's range.
  EXPECT_EQ(AudioUnitSetParameter(unit, kHALOutputParam_Volume, kAudioUnitScope_Output, 0, 2.0f, 0),
            kAudioUnitErr_InvalidPropertyValue);
  // The unit was never initialised, so it cannot start.
  EXPECT_EQ(AudioOutputUnitStart(unit), kAudioUnitErr_Uninitialized);
  // The device's buffer size reads through the unit.
  EXPECT_EQ(Get<UInt32>(unit, kAudioDevicePropertyBufferFrameSize, kAudioUnitScope_Global, 0), 512u);
  AudioComponentInstanceDispose(unit);

  // Rendering the input element asks for no more frames than were captured.
  AudioUnit input = NewUnit(kHALOutput);
  // Input is enabled, but the unit is not initialised or started, so nothing is captured and even
  // one frame is too many.
  ASSERT_EQ(Set(input, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input, 1, UInt32(1)), noErr);
  Float32 sample = 0;
  AudioBufferList list{1, {{1, 4, &sample}}};
  AudioTimeStamp time{};
  EXPECT_EQ(AudioUnitRender(input, nullptr, &time, 1, 1, &list), kAudioUnitErr_TooManyFramesToProcess);
  AudioComponentInstanceDispose(input);
}

// Context for RenderTone: the tone's frequency, the rate it is generated at, and the sample time
// of each pull.
struct Tone {
  Float64 frequency;
  Float64 rate;
  std::vector<Float64> times;
};

// Fills every buffer with the same sine at amplitude 0.5, taken from the requested sample time.
// Successive pulls continue the tone without a jump only if their times advance by the frames
// taken. It assumes non-interleaved Float32 buffers.
OSStatus RenderTone(void* context, AudioUnitRenderActionFlags*, const AudioTimeStamp* time, UInt32,
                    UInt32 frames, AudioBufferList* data) {
  auto* tone = static_cast<Tone*>(context);
  tone->times.push_back(time->mSampleTime);
  for (UInt32 c = 0; c < data->mNumberBuffers; ++c) {
    auto* samples = static_cast<Float32*>(data->mBuffers[c].mData);
    for (UInt32 i = 0; i < frames; ++i)
      samples[i] = Float32(0.5 * std::sin(2 * M_PI * tone->frequency * (time->mSampleTime + i) / tone->rate));
  }
  return noErr;
}

class VarispeedGraphTest : public AudioUnitsTest {
 protected:
  VarispeedGraphTest() : AudioUnitsTest(44100) {}
};

TEST_F(VarispeedGraphTest, AGraphConvertsTheRateOnTheWayToTheDevice) {
  AUGraph graph = nullptr;
  ASSERT_EQ(NewAUGraph(&graph), noErr);
  ASSERT_EQ(AUGraphOpen(graph), noErr);
  AUNode varispeedNode = 0, outputNode = 0;
  ASSERT_EQ(AUGraphAddNode(graph, &kVarispeed, &varispeedNode), noErr);
  ASSERT_EQ(AUGraphAddNode(graph, &kDefaultOutput, &outputNode), noErr);
  AudioUnit varispeed = nullptr, output = nullptr;
  ASSERT_EQ(AUGraphNodeInfo(graph, varispeedNode, nullptr, &varispeed), noErr);
  ASSERT_EQ(AUGraphNodeInfo(graph, outputNode, nullptr, &output), noErr);
  // The varispeed's output bus 0 feeds the output unit's input bus 0. Node 77 was never added to
  // the graph.
  ASSERT_EQ(AUGraphConnectNodeInput(graph, varispeedNode, 0, outputNode, 0), noErr);
  EXPECT_EQ(AUGraphConnectNodeInput(graph, varispeedNode, 0, 77, 0), kAUGraphErr_NodeNotFound);

  // The output unit's device side gives 44.1 kHz. That rate is set on the output unit's client
  // side and the varispeed's output, and 48 kHz on the varispeed's input, so the varispeed does
  // the conversion.
  AudioStreamBasicDescription format =
      Get<AudioStreamBasicDescription>(output, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0);
  ASSERT_EQ(format.mSampleRate, 44100);
  ASSERT_EQ(Set(output, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, format), noErr);
  ASSERT_EQ(Set(varispeed, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, format), noErr);
  format.mSampleRate = 48000;
  ASSERT_EQ(Set(varispeed, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, format), noErr);
  Tone tone{1000, 48000, {}};
  ASSERT_EQ(Set(varispeed, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Global, 0,
                AURenderCallbackStruct{RenderTone, &tone}),
            noErr);
  // Rate 1.0, so only the formats change the speed, not the playback rate.
  ASSERT_EQ(
      AudioUnitSetParameter(varispeed, kVarispeedParam_PlaybackRate, kAudioUnitScope_Global, 0, 1.0f, 0),
      noErr);
  ASSERT_EQ(AUGraphInitialize(graph), noErr);
  ASSERT_EQ(AUGraphStart(graph), noErr);
  Boolean running = false;
  AUGraphIsRunning(graph, &running);
  EXPECT_TRUE(running);
  // Three seconds of playback on the manual clock.
  Advance(3 * kSecond);
  ASSERT_EQ(AUGraphStop(graph), noErr);
  AUGraphIsRunning(graph, &running);
  EXPECT_FALSE(running);

  // 48 kHz in, 44.1 kHz out: the tone keeps its pitch, and the input's times count the
  // input frames taken.
  EXPECT_NEAR(Frequency(PlayedSecond(44100), 44100), 1000, 1);
  // Each pull is 128 frames after the one before it, the varispeed's input chunk, whatever the
  // device's buffer size.
  ASSERT_GT(tone.times.size(), 10u);
  for (size_t i = 1; i < tone.times.size(); ++i) ASSERT_EQ(tone.times[i] - tone.times[i - 1], 128) << i;
  // Over three seconds the input frames taken should be about 48000 per second, within 2000.
  const Float64 taken = tone.times.back() - tone.times.front();
  EXPECT_NEAR(taken / 3.0, 48000, 2000);
  ASSERT_EQ(DisposeAUGraph(graph), noErr);
}

TEST_F(VarispeedGraphTest, ThePlaybackRateChangesThePitch) {
  // A single unit with mono 48 kHz on both sides, so only the playback rate changes the pitch.
  AudioUnit varispeed = NewUnit(kVarispeed);
  AudioStreamBasicDescription format =
      Get<AudioStreamBasicDescription>(varispeed, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0);
  format.mSampleRate = 48000;
  format.mChannelsPerFrame = 1;
  ASSERT_EQ(Set(varispeed, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, format), noErr);
  ASSERT_EQ(Set(varispeed, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, format), noErr);
  Tone tone{1000, 48000, {}};
  ASSERT_EQ(Set(varispeed, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                AURenderCallbackStruct{RenderTone, &tone}),
            noErr);
  ASSERT_EQ(AudioUnitInitialize(varispeed), noErr);
  // Zero is below the range's floor of a quarter.
  EXPECT_EQ(
      AudioUnitSetParameter(varispeed, kVarispeedParam_PlaybackRate, kAudioUnitScope_Global, 0, 0.0f, 0),
      kAudioUnitErr_InvalidPropertyValue);
  // At 1.25 the 1000 Hz tone is read 1.25 times as fast, so it comes out at 1250 Hz.
  ASSERT_EQ(
      AudioUnitSetParameter(varispeed, kVarispeedParam_PlaybackRate, kAudioUnitScope_Global, 0, 1.25f, 0),
      noErr);
  std::vector<Float32> out;
  std::vector<Float32> block(512);
  // One mono buffer of 512 frames. Its byte size is reset before each render, since a render may
  // change it.
  AudioBufferList list{1, {{1, 512 * 4, block.data()}}};
  AudioTimeStamp time{};
  // Rendering starts at sample time 1000, and the first pull must carry that same time.
  time.mSampleTime = 1000;
  // 200 renders of 512 frames give 102400 frames, a little over two seconds at 48 kHz.
  for (int i = 0; i < 200; ++i, time.mSampleTime += 512) {
    list.mBuffers[0].mDataByteSize = 512 * 4;
    ASSERT_EQ(AudioUnitRender(varispeed, nullptr, &time, 0, 512, &list), noErr);
    out.insert(out.end(), block.begin(), block.end());
  }
  EXPECT_EQ(tone.times.front(), 1000);
  // The first 4096 samples are skipped so the resampler's start does not disturb the frequency
  // measurement.
  EXPECT_NEAR(Frequency(std::vector<Float32>(out.begin() + 4096, out.end()), 48000), 1250, 2);
  AudioComponentInstanceDispose(varispeed);
}

}  // namespace
