#pragma once
// A server in the test's process on a manual clock with a simulated microphone and speaker,
// reached through the client library as the application reaches the audio server.
#include <AudioServerClient.h>
#include <DeviceWithUID.h>
#include <ToneFrequency.h>

#include <cmath>
#include <vector>

namespace PlayThroughTest {

using namespace AudioServer;
using namespace AudioServerTest;

constexpr uint64_t kSecond = 1'000'000'000;

inline SimulatedDeviceSpec Microphone(UInt32 channels = 2, Float64 rateScalar = 1.0) {
  SimulatedDeviceSpec spec;
  spec.name = "Microphone";
  spec.uid = "sim-mic";
  spec.inputChannels = channels;
  spec.outputChannels = 0;
  spec.sampleRate = 48000;
  spec.rateScalar = rateScalar;
  spec.toneFrequency = 997;
  return spec;
}

inline SimulatedDeviceSpec Speaker(UInt32 channels = 2, Float64 rate = 44100) {
  SimulatedDeviceSpec spec;
  spec.name = "Speaker";
  spec.uid = "sim-speaker";
  spec.inputChannels = 0;
  spec.outputChannels = channels;
  spec.sampleRate = rate;
  return spec;
}

// The longest run of samples that are all but silent.
inline size_t LongestSilence(const std::vector<Float32>& samples) {
  size_t longest = 0, run = 0;
  for (Float32 sample : samples) {
    run = std::fabs(sample) < 1e-4f ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

class SimulatedDevicesTest : public ::testing::Test {
 protected:
  void AddDevices(const SimulatedDeviceSpec& microphone, const SimulatedDeviceSpec& speaker) {
    simulated.addDevice(microphone);
    simulated.addDevice(speaker);
    server.addDriver(simulated.driver());
  }
  ~SimulatedDevicesTest() override { AudioHardwareUnload(); }

  void Advance(uint64_t nanoseconds) { server.advanceClock(clock.now() + nanoseconds); }

  ManualHostClock clock;
  SimulatedDriver simulated;
  Server server{clock};
  InProcessHAL hal{server, CFSTR("com.quillfen.Moxicam")};
};

}  // namespace PlayThroughTest
