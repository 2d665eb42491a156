// The audio server core in the test's process, on a manual clock, with simulated devices:
// object ids, the properties it answers above its drivers, clients' I/O cycles and times,
// configuration changes, and devices that come and go.
#include <AudioServerClient.h>

#include <cmath>

using namespace AudioServer;
using namespace AudioServerTest;

namespace {

// Nanoseconds per second, matching what Advance adds to clock.now(); for example, kSecond / 2 is
// half a second.
constexpr uint64_t kSecond = 1'000'000'000;

// A one-channel input device at 48000 Hz. The fixture passes micRateScalar, so a derived fixture
// can make its clock drift.
SimulatedDeviceSpec Mic(Float64 rateScalar = 1.0) {
  SimulatedDeviceSpec spec;
  spec.name = "Simulated Mic";
  spec.uid = "sim-mic";
  spec.inputChannels = 1;
  spec.outputChannels = 0;
  spec.sampleRate = 48000;
  spec.rateScalar = rateScalar;
  spec.toneFrequency = 997;
  return spec;
}

// A two-channel output device at 44100 Hz with no inputs.
SimulatedDeviceSpec Speaker() {
  SimulatedDeviceSpec spec;
  spec.name = "Simulated Speaker";
  spec.uid = "sim-speaker";
  spec.inputChannels = 0;
  spec.outputChannels = 2;
  spec.sampleRate = 44100;
  return spec;
}

class AudioServerTest : public ::testing::Test {
 protected:
  // Devices are added in SetUp rather than in the constructor, so a derived fixture's constructor
  // can change micRateScalar before the mic is built.
  void SetUp() override {
    simulated.addDevice(Mic(micRateScalar));
    simulated.addDevice(Speaker());
    server.addDriver(simulated.driver());
  }

  // Passes the CFStringRef itself as the qualifier, by address and with the size of a pointer. The
  // status is ignored, so the result is whatever the server wrote, or 0 if it wrote nothing. The
  // RefPtr keeps the string alive until the call returns.
  AudioObjectID Translate(HALClient::Connection& connection, const char* uid) {
    RefPtr<const __CFString> text = adopt(CFStringCreateWithCString(nullptr, uid, kCFStringEncodingUTF8));
    CFStringRef qualifier = text.get();
    AudioObjectID device = 0;
    UInt32 size = sizeof device;
    const AudioObjectPropertyAddress address = Address(kAudioHardwarePropertyTranslateUIDToDevice);
    connection.getPropertyData(kAudioObjectSystemObject, address, sizeof qualifier, &qualifier, &size,
                               &device);
    return device;
  }

  void Advance(uint64_t nanoseconds) { server.advanceClock(clock.now() + nanoseconds); }

  // Read only in SetUp. It is 1.0 unless a derived fixture's constructor changes it.
  Float64 micRateScalar = 1.0;
  ManualHostClock clock;
  SimulatedDriver simulated;
  Server server{clock};
  // Records the notifications the server sends to the connections built with it; count(object,
  // selector) tells how many arrived.
  RecordingEvents events;
};

TEST_F(AudioServerTest, GivesDriverObjectsIdsOfItsOwnAndTranslatesAnswers) {
  InProcessConnection client(server, nullptr, events);
  const std::vector<AudioObjectID> devices =
      ReadIDs(client, kAudioObjectSystemObject, Address(kAudioHardwarePropertyDevices));
  ASSERT_EQ(devices.size(), 2u);
  const AudioObjectID mic = Translate(client, "sim-mic");
  const AudioObjectID speaker = Translate(client, "sim-speaker");
  // The device list follows the order in which SetUp added the devices: the mic, then the speaker.
  EXPECT_EQ(devices, (std::vector<AudioObjectID>{mic, speaker}));
  EXPECT_EQ(Translate(client, "no-such-device"), kAudioObjectUnknown);
  EXPECT_EQ(ReadString(client, mic, kAudioObjectPropertyName), "Simulated Mic");

  // Ids inside answers are the server's: streams, owners, the plug-in.
  const std::vector<AudioObjectID> streams = ReadIDs(client, mic, Address(kAudioDevicePropertyStreams));
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_NE(streams[0], 3u) << "the driver's own number of the stream";
  // A stream direction of 1 marks an input stream, as the mic has only input.
  EXPECT_EQ(Read<UInt32>(client, streams[0], Address(kAudioStreamPropertyDirection)), 1u);
  EXPECT_EQ(Read<AudioObjectID>(client, streams[0], Address(kAudioObjectPropertyOwner)), mic);
  // Ownership climbs from the stream to the mic, to the plug-in, and to the system object, all in
  // server ids.
  const AudioObjectID plugIn = Read<AudioObjectID>(client, mic, Address(kAudioObjectPropertyOwner));
  EXPECT_EQ(ReadIDs(client, kAudioObjectSystemObject, Address(kAudioHardwarePropertyPlugInList)),
            std::vector<AudioObjectID>{plugIn});
  EXPECT_EQ(Read<AudioObjectID>(client, plugIn, Address(kAudioObjectPropertyOwner)),
            AudioObjectID(kAudioObjectSystemObject));
  EXPECT_EQ(Read<AudioClassID>(client, kAudioObjectSystemObject, Address(kAudioObjectPropertyClass)),
            AudioClassID(kAudioSystemObjectClassID));

  OSStatus status = noErr;
  // The status pointer receives the error for an object id the server does not know.
  Read<AudioClassID>(client, 9999, Address(kAudioObjectPropertyClass), &status);
  EXPECT_EQ(status, kAudioHardwareBadObjectError);
  EXPECT_FALSE(client.hasProperty(9999, Address(kAudioObjectPropertyClass)));
}

TEST_F(AudioServerTest, AnswersStreamLayoutBufferSizeAndDefaultsAboveTheDriver) {
  InProcessConnection client(server, nullptr, events);
  const AudioObjectID mic = Translate(client, "sim-mic");
  const AudioObjectID speaker = Translate(client, "sim-speaker");

  struct Layout {
    AudioObjectID device;
    AudioObjectPropertyScope scope;
    UInt32 buffers;
    UInt32 channels;
  };
  // Each case gives a device, a scope, and the expected number of buffers and channels. The mic's
  // output scope has no buffers at all.
  for (const Layout& expected :
       {Layout{mic, kAudioObjectPropertyScopeInput, 1, 1}, Layout{mic, kAudioObjectPropertyScopeOutput, 0, 0},
        Layout{speaker, kAudioObjectPropertyScopeOutput, 1, 2}}) {
    // The data size is asked first because an AudioBufferList grows with its number of buffers.
    UInt32 size = 0;
    const AudioObjectPropertyAddress address =
        Address(kAudioDevicePropertyStreamConfiguration, expected.scope);
    ASSERT_EQ(client.getPropertyDataSize(expected.device, address, 0, nullptr, &size), noErr);
    std::vector<UInt8> data(size);
    ASSERT_EQ(client.getPropertyData(expected.device, address, 0, nullptr, &size, data.data()), noErr);
    const auto* list = reinterpret_cast<const AudioBufferList*>(data.data());
    EXPECT_EQ(list->mNumberBuffers, expected.buffers);
    // mBuffers[0] is read only when at least one buffer exists.
    if (expected.buffers) {
      EXPECT_EQ(list->mBuffers[0].mNumberChannels, expected.channels);
    }
  }
  const auto format = Read<AudioStreamBasicDescription>(
      client, mic, Address(kAudioDevicePropertyStreamFormat, kAudioObjectPropertyScopeInput));
  EXPECT_EQ(format.mSampleRate, 48000.0);
  EXPECT_EQ(format.mChannelsPerFrame, 1u);

  // The buffer size starts at 512 frames; the cycle tests below depend on this.
  EXPECT_EQ(Read<UInt32>(client, speaker, Address(kAudioDevicePropertyBufferFrameSize)), 512u);
  Boolean settable = false;
  ASSERT_EQ(client.isPropertySettable(speaker, Address(kAudioDevicePropertyBufferFrameSize), &settable),
            noErr);
  EXPECT_TRUE(settable);
  UInt32 frames = 256;
  EXPECT_EQ(client.setPropertyData(speaker, Address(kAudioDevicePropertyBufferFrameSize), 0, nullptr,
                                   sizeof frames, &frames),
            noErr);
  EXPECT_EQ(Read<UInt32>(client, speaker, Address(kAudioDevicePropertyBufferFrameSize)), 256u);
  // A successful set gives exactly one notification for that property.
  EXPECT_EQ(events.count(speaker, kAudioDevicePropertyBufferFrameSize), 1u);
  frames = 5;
  EXPECT_EQ(client.setPropertyData(speaker, Address(kAudioDevicePropertyBufferFrameSize), 0, nullptr,
                                   sizeof frames, &frames),
            kAudioHardwareIllegalOperationError);
  // The value is still 5, yet a 2-byte size gives a size error, so the size is checked before the
  // value.
  EXPECT_EQ(
      client.setPropertyData(speaker, Address(kAudioDevicePropertyBufferFrameSize), 0, nullptr, 2, &frames),
      kAudioHardwareBadPropertySizeError);

  EXPECT_EQ(Read<AudioObjectID>(client, kAudioObjectSystemObject,
                                Address(kAudioHardwarePropertyDefaultInputDevice)),
            mic);
  EXPECT_EQ(Read<AudioObjectID>(client, kAudioObjectSystemObject,
                                Address(kAudioHardwarePropertyDefaultOutputDevice)),
            speaker);
  // A device with no outputs cannot become the default output.
  AudioObjectID noOutputs = mic;
  EXPECT_EQ(
      client.setPropertyData(kAudioObjectSystemObject, Address(kAudioHardwarePropertyDefaultOutputDevice), 0,
                             nullptr, sizeof noOutputs, &noOutputs),
      kAudioHardwareBadDeviceError);
}

TEST_F(AudioServerTest, RunsEachCycleWithTheDeviceTimesAndItsInput) {
  InProcessConnection client(server, nullptr, events);
  const AudioObjectID mic = Translate(client, "sim-mic");
  const SimulatedDeviceSpec spec = Mic();
  std::vector<Float64> nowTimes;
  int wrongSamples = 0;
  CycleHandler handler([&](const AudioTimeStamp& now, const AudioBufferList* input,
                           const AudioTimeStamp& inputTime, AudioBufferList*,
                           const AudioTimeStamp& outputTime) {
    nowTimes.push_back(now.mSampleTime);
    // Input lies one buffer (512 frames) behind now, and output one buffer ahead.
    EXPECT_EQ(inputTime.mSampleTime, now.mSampleTime - 512);
    EXPECT_EQ(outputTime.mSampleTime, now.mSampleTime + 512);
    EXPECT_EQ(now.mFlags, kAudioTimeStampSampleHostTimeValid | kAudioTimeStampRateScalarValid);
    ASSERT_EQ(input->mNumberBuffers, 1u);
    ASSERT_EQ(input->mBuffers[0].mDataByteSize, 512 * sizeof(Float32));
    const auto* samples = static_cast<const Float32*>(input->mBuffers[0].mData);
    for (UInt32 i = 0; i < 512; ++i)
      wrongSamples += samples[i] != SimulatedDriver::inputSample(spec, inputTime.mSampleTime + i);
  });
  AudioTimeStamp time{};
  EXPECT_EQ(client.getCurrentTime(mic, &time), kAudioHardwareNotRunningError);
  const uint64_t start = clock.now();
  ASSERT_EQ(client.startIO(mic, &handler), noErr);
  EXPECT_EQ(Read<UInt32>(client, mic, Address(kAudioDevicePropertyDeviceIsRunning)), 1u);
  Advance(kSecond);

  // The first cycle comes once a whole buffer lies before it; then one every 512 frames.
  ASSERT_EQ(nowTimes.size(), 93u);
  for (size_t i = 0; i < nowTimes.size(); ++i) EXPECT_EQ(nowTimes[i], 512.0 * (i + 1));
  EXPECT_EQ(wrongSamples, 0);
  ASSERT_EQ(client.getCurrentTime(mic, &time), noErr);
  // Zero time stamps fall on whole host ticks: the time is exact to a tick.
  EXPECT_NEAR(time.mSampleTime, 48000.0, 1e-3);
  // The host time is exactly one second after the start, with no rounding.
  EXPECT_EQ(time.mHostTime, start + kSecond);

  ASSERT_EQ(client.stopIO(mic), noErr);
  Advance(kSecond);
  // After stopIO, a further second of clock runs no cycles, and the device reports no current
  // time.
  EXPECT_EQ(nowTimes.size(), 93u) << "no cycle after the client stopped";
  EXPECT_EQ(client.getCurrentTime(mic, &time), kAudioHardwareNotRunningError);
}

class AudioServerFastClockTest : public AudioServerTest {
 protected:
  // Runs before SetUp, so the mic's clock runs at 0.9998 of nominal.
  AudioServerFastClockTest() { micRateScalar = 1.0 - 200e-6; }
};

TEST_F(AudioServerFastClockTest, MeasuresAClockErrorAsTheRateScalar) {
  InProcessConnection client(server, nullptr, events);
  const AudioObjectID mic = Translate(client, "sim-mic");
  AudioTimeStamp last{};
  CycleHandler handler([&](const AudioTimeStamp& now, const AudioBufferList*, const AudioTimeStamp&,
                           AudioBufferList*, const AudioTimeStamp&) { last = now; });
  const uint64_t start = clock.now();
  ASSERT_EQ(client.startIO(mic, &handler), noErr);
  Advance(2 * kSecond);
  EXPECT_NEAR(last.mRateScalar, 1.0 - 200e-6, 1e-9);
  // A clock that runs fast gives more frames per second of host time.
  const Float64 framesPerSecond = last.mSampleTime / (Float64(last.mHostTime - start) / kSecond);
  EXPECT_NEAR(framesPerSecond, 48000 / (1.0 - 200e-6), 0.01);
  client.stopIO(mic);
}

TEST_F(AudioServerTest, MixesWhatClientsPlayAtTheirOutputTime) {
  InProcessConnection first(server, nullptr, events);
  InProcessConnection second(server, CFSTR("com.example.second"), events);
  const AudioObjectID speaker = Translate(first, "sim-speaker");
  auto ramp = [](Float32 scale) {
    // Each client writes scale × (output sample time + i) into both interleaved channels of frame
    // i, for 512 frames.
    return [scale](const AudioTimeStamp&, const AudioBufferList*, const AudioTimeStamp&,
                   AudioBufferList* output, const AudioTimeStamp& outputTime) {
      auto* samples = static_cast<Float32*>(output->mBuffers[0].mData);
      for (UInt32 i = 0; i < 512; ++i)
        samples[2 * i] = samples[2 * i + 1] = scale * Float32(outputTime.mSampleTime + i);
    };
  };
  CycleHandler one(ramp(1.0f)), two(ramp(2.0f));
  ASSERT_EQ(first.startIO(speaker, &one), noErr);
  ASSERT_EQ(second.startIO(speaker, &two), noErr);
  Advance(kSecond / 2);
  ASSERT_GT(one.cycles.load(), 10);
  // The first cycle plays at sample 512 + 512: both clients' frames add up there.
  const std::vector<Float32> played = simulated.played("sim-speaker", 1024, 4096);
  // The clients' scales of 1 and 2 add to 3 times the frame's sample time.
  for (UInt32 i = 0; i < played.size(); ++i) ASSERT_EQ(played[i], 3.0f * Float32(1024 + i)) << i;
  // Nothing is played before the first cycle's output time, so the first 1024 values are silent.
  EXPECT_EQ(simulated.played("sim-speaker", 0, 1024), std::vector<Float32>(1024, 0.0f));
  first.stopIO(speaker);
  second.stopIO(speaker);
}

TEST_F(AudioServerTest, AConfigurationChangeRestartsIOAndIsTold) {
  InProcessConnection client(server, nullptr, events);
  const AudioObjectID speaker = Translate(client, "sim-speaker");
  const std::vector<AudioObjectID> streams = ReadIDs(client, speaker, Address(kAudioDevicePropertyStreams));
  ASSERT_EQ(streams.size(), 1u);
  std::vector<Float64> nowTimes;
  CycleHandler handler([&](const AudioTimeStamp& now, const AudioBufferList*, const AudioTimeStamp&,
                           AudioBufferList*, const AudioTimeStamp&) { nowTimes.push_back(now.mSampleTime); });
  ASSERT_EQ(client.startIO(speaker, &handler), noErr);
  Advance(kSecond / 2);
  const size_t before = nowTimes.size();

  Float64 rate = 48000;
  // Changing the speaker from 44100 to 48000 Hz is a configuration change; it is waited for before
  // the new state is read.
  ASSERT_EQ(client.setPropertyData(speaker, Address(kAudioDevicePropertyNominalSampleRate), 0, nullptr,
                                   sizeof rate, &rate),
            noErr);
  server.waitForConfigurationChanges();
  EXPECT_EQ(Read<Float64>(client, speaker, Address(kAudioDevicePropertyNominalSampleRate)), 48000.0);
  EXPECT_EQ(events.count(speaker, kAudioDevicePropertyNominalSampleRate), 1u);
  // The stream's virtual format is also told once, with the new rate.
  EXPECT_EQ(events.count(streams[0], kAudioStreamPropertyVirtualFormat), 1u);
  EXPECT_EQ(Read<AudioStreamBasicDescription>(client, streams[0], Address(kAudioStreamPropertyVirtualFormat))
                .mSampleRate,
            48000.0);

  // A new time line: the cycles start again from its beginning, at the new rate.
  Advance(kSecond);
  // One second at 48000 Hz gives 93 cycles, so more than 90 new cycles show that I/O restarted.
  ASSERT_GT(nowTimes.size(), before + 90);
  // The first cycle after the change is at 512 again, so the time line began afresh from zero.
  EXPECT_EQ(nowTimes[before], 512.0);
  // The last cycle is 512 times the number of cycles since the restart, so the new time line has
  // no gaps.
  EXPECT_EQ(nowTimes.back(), 512.0 * (nowTimes.size() - before));
  client.stopIO(speaker);
}

TEST_F(AudioServerTest, DevicesThatComeAndGoAreToldAndTheirIOStops) {
  InProcessConnection client(server, nullptr, events);
  const AudioObjectID speaker = Translate(client, "sim-speaker");
  CycleHandler handler([](const AudioTimeStamp&, const AudioBufferList*, const AudioTimeStamp&,
                          AudioBufferList*, const AudioTimeStamp&) {});
  ASSERT_EQ(client.startIO(speaker, &handler), noErr);
  Advance(kSecond / 10);

  SimulatedDeviceSpec headphones = Speaker();
  headphones.name = "Simulated Headphones";
  headphones.uid = "sim-headphones";
  simulated.addDevice(headphones);
  // Waiting for the change makes the added device visible before the list is read.
  server.waitForConfigurationChanges();
  EXPECT_EQ(ReadIDs(client, kAudioObjectSystemObject, Address(kAudioHardwarePropertyDevices)).size(), 3u);
  const AudioObjectID added = Translate(client, "sim-headphones");
  EXPECT_NE(added, kAudioObjectUnknown);

  simulated.removeDevice("sim-speaker");
  server.waitForConfigurationChanges();
  // At least two device-list changes: one for the added headphones and one for the removed
  // speaker.
  EXPECT_GE(events.count(kAudioObjectSystemObject, kAudioHardwarePropertyDevices), 2u);
  EXPECT_EQ(ReadIDs(client, kAudioObjectSystemObject, Address(kAudioHardwarePropertyDevices)).size(), 2u);
  OSStatus status = noErr;
  Read<AudioClassID>(client, speaker, Address(kAudioObjectPropertyClass), &status);
  EXPECT_EQ(status, kAudioHardwareBadObjectError);
  // With the speaker gone, the headphones are the only device with outputs, and they become the
  // default output.
  EXPECT_EQ(Read<AudioObjectID>(client, kAudioObjectSystemObject,
                                Address(kAudioHardwarePropertyDefaultOutputDevice)),
            added);
  EXPECT_GE(events.count(kAudioObjectSystemObject, kAudioHardwarePropertyDefaultOutputDevice), 1u);
  const int cycles = handler.cycles.load();
  Advance(kSecond / 10);
  EXPECT_EQ(handler.cycles.load(), cycles) << "a device that went away runs no more cycles";
}

TEST_F(AudioServerTest, AClientThatLeavesStopsItsIO) {
  // Held in a unique_ptr so the connection can be destroyed partway through the test, while a
  // second connection observes.
  auto client = std::make_unique<InProcessConnection>(server, nullptr, events);
  InProcessConnection observer(server, nullptr, events);
  const AudioObjectID mic = Translate(observer, "sim-mic");
  CycleHandler handler([](const AudioTimeStamp&, const AudioBufferList*, const AudioTimeStamp&,
                          AudioBufferList*, const AudioTimeStamp&) {});
  ASSERT_EQ(client->startIO(mic, &handler), noErr);
  EXPECT_EQ(Read<UInt32>(observer, mic, Address(kAudioDevicePropertyDeviceIsRunning)), 1u);
  client.reset();
  // Read straight after destruction without waiting, so leaving stops the client's I/O at once, on
  // this device and everywhere.
  EXPECT_EQ(Read<UInt32>(observer, mic, Address(kAudioDevicePropertyDeviceIsRunning)), 0u);
  EXPECT_EQ(Read<UInt32>(observer, mic, Address(kAudioDevicePropertyDeviceIsRunningSomewhere)), 0u);
}

}  // namespace
