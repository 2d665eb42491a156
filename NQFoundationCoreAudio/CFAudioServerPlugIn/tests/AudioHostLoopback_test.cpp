// The audio host against the audio server program and the I/O device: it lists the device
// with its streams and rates, and a tone it plays into "Moxicam:I/O:2" comes back in what it
// records from the device, saved as a WAV file.
#include <ChildProcess.h>
#include <CoreFoundation/CFPlatformRoot.h>
#include <PollUntil.h>
#include <RunningChild.h>
#include <TemporaryRoot.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <filesystem>

#include "Server.h"
#include "backend/AudioServerProtocol.h"
#include "host/WaveFile.h"
#include "tests/AudioProbeClient.h"

using moxicam::test::pollUntil;
using moxicam::test::runChild;
using moxicam::test::RunningChild;

namespace {

// The amplitude of a tone in one channel of the samples (Goertzel).
double ToneLevel(const AudioHost::WaveData& wave, double frequency, size_t from) {
  const double w = 2 * M_PI * frequency / wave.sampleRate;
  double s1 = 0, s2 = 0;
  size_t count = 0;
  for (size_t frame = from; frame < wave.frames(); ++frame, ++count) {
    const double s = wave.samples[frame * wave.channels] + 2 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  if (count == 0) return 0;
  return 2 * std::sqrt(s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2) / double(count);
}

TEST(AudioHostLoopback, ListsTheDeviceAndRecordsBackTheToneItPlays) {
  const std::string host = moxicam::test::productsPath() + "/usr/bin/audio-host";
  AudioServerTest::LinkBundle(AudioServer::Server::defaultPlugInFolder(), "MoxicamAudioIO");
  std::filesystem::remove(AudioServerProtocol::pidFilePath());
  RunningChild server(moxicam::test::productsPath() + "/usr/bin/moxicam-audiod", {"--no-alsa"});
  ASSERT_TRUE(pollUntil([] { return !moxicam::test::readFile(AudioServerProtocol::pidFilePath()).empty(); }));

  const auto listed = runChild(host, {"list"});
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  for (const char* expected :
       {"1 audio device\n",
        "Moxicam:I/O:2 (uid DEV_Moxicam:I/O_AE7592B7-12F0-4793-B5EB-A8218FD395C2_2x2_UUID)\n",
        "    rate 44100 Hz", "    input stream ", "    output stream ",
        ": 2 channels, 44100 Hz, 32-bit float\n"}) {
    EXPECT_NE(listed.out.find(expected), std::string::npos) << expected << " in\n" << listed.out;
  }

  RunningChild player(host, {"play", "--device", "Moxicam:I/O:2", "--tone", "440"});
  EXPECT_EQ(player.nextLine(), "playing 440 Hz into Moxicam:I/O:2 at 44100 Hz");
  const std::string recording = CFPlatform::rootPath() + "/loopback.wav";
  const auto recorded =
      runChild(host, {"record", "--device=Moxicam:I/O:2", "--out=" + recording, "--seconds=1"});
  EXPECT_EQ(recorded.exitCode, 0) << recorded.err;
  EXPECT_EQ(recorded.out,
            "recording Moxicam:I/O:2 at 44100 Hz\nrecorded 44100 frames into " + recording + "\n");
  player.stop(SIGINT);

  AudioHost::WaveData wave;
  std::string error;
  ASSERT_TRUE(AudioHost::ReadWave(recording, wave, error)) << error;
  EXPECT_EQ(wave.sampleRate, 44100u);
  EXPECT_EQ(wave.channels, 2u);
  ASSERT_EQ(wave.frames(), 44100u);
  // The second half: well past the time the loopback takes to bring the tone round.
  EXPECT_GT(ToneLevel(wave, 440, wave.frames() / 2), AudioServerTest::kHeard);
  EXPECT_LT(ToneLevel(wave, 1000, wave.frames() / 2), AudioServerTest::kNotHeard);
  server.stop(SIGTERM);
}

}  // namespace
