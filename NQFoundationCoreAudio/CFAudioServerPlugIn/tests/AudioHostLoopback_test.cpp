// The audio host against the audio server program and the I/O device: it lists the device
// with its streams and rates, and a tone it plays into "Moxicam:I/O:2" comes back in what it
// records from the device, saved as a WAV file.
#include <AudioProbeClient.h>
#include <CFPlatform/CFPlatformRoot.h>
#include <ChildProcess.h>
#include <PollUntil.h>
#include <RunningChild.h>
#include <TemporaryRoot.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <filesystem>

#include "Server.h"
#include "WaveFile.h"
#include "backend/AudioServerProtocol.h"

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

std::string Host() { return moxicam::test::productsPath() + "/usr/bin/audio-host"; }

// What audio-host records from the device for a second while another audio-host plays into it.
AudioHost::WaveData RecordWhilePlaying(const std::vector<std::string>& play, const std::string& playing) {
  RunningChild player(Host(), play);
  EXPECT_EQ(player.nextLine(), playing);
  const std::string recording = CFPlatform::rootPath() + "/loopback.wav";
  const auto recorded =
      runChild(Host(), {"record", "--device=Moxicam:I/O:2", "--out=" + recording, "--seconds=1"});
  EXPECT_EQ(recorded.exitCode, 0) << recorded.err;
  EXPECT_EQ(recorded.out,
            "recording Moxicam:I/O:2 at 44100 Hz\nrecorded 44100 frames into " + recording + "\n");
  player.stop(SIGINT);
  AudioHost::WaveData wave;
  std::string error;
  EXPECT_TRUE(AudioHost::ReadWave(recording, wave, error)) << error;
  EXPECT_EQ(wave.sampleRate, 44100u);
  EXPECT_EQ(wave.channels, 2u);
  EXPECT_EQ(wave.frames(), 44100u);
  return wave;
}

TEST(AudioHostLoopback, ListsTheDeviceAndRecordsBackTheToneOrFileItPlays) {
  AudioServerTest::LinkBundle(AudioServer::Server::defaultPlugInFolder(), "MoxicamAudioIO");
  std::filesystem::remove(AudioServerProtocol::pidFilePath());
  RunningChild server(moxicam::test::productsPath() + "/usr/bin/moxicam-audiod", {"--no-alsa"});
  ASSERT_TRUE(pollUntil([] { return !moxicam::test::readFile(AudioServerProtocol::pidFilePath()).empty(); }));

  const auto listed = runChild(Host(), {"list"});
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  for (const char* expected :
       {"1 audio device\n",
        "Moxicam:I/O:2 (uid DEV_Moxicam:I/O_AE7592B7-12F0-4793-B5EB-A8218FD395C2_2x2_UUID)\n",
        "    rate 44100 Hz", "    input stream ", "    output stream ",
        ": 2 channels, 44100 Hz, 32-bit float\n"}) {
    EXPECT_NE(listed.out.find(expected), std::string::npos) << expected << " in\n" << listed.out;
  }

  // The second half of each recording: well past the time the loopback takes to bring it round.
  AudioHost::WaveData heard = RecordWhilePlaying({"play", "--device", "Moxicam:I/O:2", "--tone", "440"},
                                                 "playing 440 Hz into Moxicam:I/O:2 at 44100 Hz");
  EXPECT_GT(ToneLevel(heard, 440, heard.frames() / 2), AudioServerTest::kHeard);
  EXPECT_LT(ToneLevel(heard, 1000, heard.frames() / 2), AudioServerTest::kNotHeard);

  // A mono file at 48 kHz is heard at its own pitch on the 44.1 kHz device, on both channels.
  AudioHost::WaveData file;
  file.sampleRate = 48000;
  file.channels = 1;
  for (int i = 0; i < 48000; ++i)
    file.samples.push_back(0.25f * float(std::sin(2 * M_PI * 1000 * i / 48000.0)));
  const std::string path = CFPlatform::rootPath() + "/tone.wav";
  std::string error;
  ASSERT_TRUE(AudioHost::WriteWave(path, file, error)) << error;
  heard = RecordWhilePlaying({"play", "--device", "Moxicam:I/O:2", "--wav", path, "--seconds", "60"},
                             "playing " + path + " into Moxicam:I/O:2 at 44100 Hz");
  EXPECT_GT(ToneLevel(heard, 1000, heard.frames() / 2), AudioServerTest::kHeard);
  EXPECT_LT(ToneLevel(heard, 919, heard.frames() / 2), AudioServerTest::kNotHeard)
      << "the file's rate converted";
  server.stop(SIGTERM);
}

}  // namespace
