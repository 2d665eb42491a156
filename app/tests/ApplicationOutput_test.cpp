// The application as users run it, in a process of its own on a loopback of its own: three
// synthetic cameras with keyable scenes on channels 1 to 3, the rest without a camera. A UDP
// subscriber and a camera host see the output channel's keyed picture; selecting channel 2
// changes it, and so does a note played from another MIDI program, unless MIDI is switched off
// in the settings; a camera that goes away leaves its channel black; SIGTERM saves every
// channel's settings, and a restart restores them. The command input says how many frames each
// channel has keyed.
#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>

#include "ApplicationEndToEnd.h"

const char* g_CoreMachDebug_LogPrefix = "ApplicationOutputTest";
const char* g_CoreMachDebug_LogFileName = "ApplicationOutputTest.log";

using namespace apptest::endtoend;

namespace {

TEST(ApplicationOutput, PublishesTheKeyedOutputChannelAndKeepsItsSettings) {
  moxicam::test::CameraRoot root(MOXICAM_CMIO_BUNDLE);
  const std::string defaults = defaultsPath(root);
  seedDefaults(defaults, MIDI::Off);

  std::set<uint32_t> ring;
  {
    Application app;
    ASSERT_TRUE(app.running()) << "the application did not come up";

    // The UDP subscriber's surfaces hold channel 1's keyed picture: the blue subject opaque,
    // the green screen keyed away.
    ring = castSurfaces(UDP_PROBE);
    ASSERT_EQ(ring.size(), 2u) << "a ring of two surfaces";
    EXPECT_TRUE(moxicam::test::pollUntil([&] { return everySurfaceShows(ring, Subject::Blue); }, 20s, 50ms));

    // The camera host shows the application's camera, and its frames are the same picture.
    auto listed = moxicam::test::runChild(CAMERA_HOST_PROGRAM, {"list", "--wait", "5"}, {}, 60s);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(listed.out, match, std::regex("uid \"([^\"]+)\" name \"Webcam [^\"]*\"")))
        << listed.out;
    const fs::path out = fs::path(root.root.path()) / "frames";
    auto captured = moxicam::test::runChild(
        CAMERA_HOST_PROGRAM,
        {"capture", "--device", match[1].str(), "--frames", "3", "--out", out.string(), "--timeout", "20"},
        {}, 60s);
    ASSERT_EQ(captured.exitCode, 0) << captured.err;
    moxicam::test::RGBAImage image;
    ASSERT_TRUE(moxicam::test::readPNG((out / "frame-0003.png").string(), image));
    KeyedPicture seen;
    for (size_t at = 0; at + 3 < image.rgba.size(); at += 4 * 7)
      seen.add(image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]);
    EXPECT_TRUE(seen.shows(Subject::Blue))
        << "blue " << seen.blue << " red " << seen.red << " keyed " << seen.keyedAway;

    // Channel 2, as its menu item selects it: its red subject replaces channel 1's picture.
    ASSERT_TRUE(app.process().send("channel 2"));
    EXPECT_TRUE(moxicam::test::pollUntil([&] { return everySurfaceShows(ring, Subject::Red); }, 20s, 50ms));

    // Channel 1's key threshold, moved as its slider moves.
    EXPECT_TRUE(app.command("control 1 keyThreshold 0.6"));

    app.process().signal(SIGTERM);
    EXPECT_EQ(app.process().wait(30s), 0);
  }

  // Every channel's settings are saved under its number. No audio server ran: the audio output
  // the channels ask for stays the application's own device, and no name that stands for no
  // device is kept as if it were a choice.
  NSDictionary* saved =
      NSDictionary::dictionaryWithContentsOfFile(NSString::stringWithUTF8String(defaults.c_str()));
  ASSERT_NE(saved, nullptr) << "the defaults file is a property list";
  for (int channel = 0; channel < 8; ++channel) {
    for (const char* key : {"KeyChannelMonitorView", "KeyChannelController"}) {
      NSString* name = NSString::stringWithFormat(NSSTR("%s.%d"), key, channel);
      EXPECT_NE(NSDynamicCast<NSData>(saved->objectForKey(name)), nullptr) << name->UTF8String();
    }
    NSDictionary* record = savedRecord(saved, channel);
    ASSERT_NE(record, nullptr) << channel;
    EXPECT_EQ(text(record->objectForKey(NSSTR("selectedOutputAudioName"))), "Moxicam:I/O:2") << channel;
    EXPECT_EQ(record->objectForKey(NSSTR("selectedInputAudioName")), nullptr) << channel;
  }
  EXPECT_NE(NSDynamicCast<NSData>(saved->objectForKey(NSSTR("VMIDIController"))), nullptr);
  NSDictionary* firstMonitor = savedRecord(saved, 0, "KeyChannelMonitorView");
  ASSERT_NE(firstMonitor, nullptr);
  auto* threshold =
      NSDynamicCast<NSNumber>(firstMonitor->objectForKey(NSSTR("chromaKeyFilter.keyThreshold")));
  ASSERT_NE(threshold, nullptr);
  EXPECT_NEAR(threshold->doubleValue(), 0.6, 1e-6);

  // A restart shows channel 1's saved camera again (the blue subject), not the first camera,
  // and its threshold slider where it was left.
  Application again(Application::Log::AmongLines);
  ASSERT_TRUE(again.running());
  const std::set<uint32_t> ringAgain = castSurfaces(UDP_PROBE);
  EXPECT_TRUE(
      moxicam::test::pollUntil([&] { return everySurfaceShows(ringAgain, Subject::Blue); }, 20s, 50ms));
  EXPECT_EQ(channelControls(again.process(), 1).values["keyThreshold"], "0.6");

  // MIDI stays switched off: channel 3's note reaches the application, which logs it and the
  // control change after it, and changes nothing.
  ASSERT_EQ(playNote({"--hex", "90 40 64 B0 07 64"}), 0);
  ASSERT_TRUE(again.process().lineWhere(
      [](const std::string& line) {
        return line.find("midiMessageData:messageType:b0") != std::string::npos;
      },
      30s));
  // A selection the note had posted to the main thread would have been made before a second
  // command there is done; frames published after it show the output then.
  ASSERT_TRUE(again.command("installer rows"));
  ASSERT_TRUE(again.command("installer rows"));
  const std::set<uint32_t> afterNote = castSurfaces(UDP_PROBE);
  EXPECT_TRUE(everySurfaceShows(afterNote, Subject::Blue)) << describe(afterNote);
  EXPECT_TRUE(allShow(cameraFrames(root, 3), Subject::Blue));
  again.process().signal(SIGTERM);
  EXPECT_EQ(again.process().wait(30s), 0);
}

// Channel 2 as a control bound to the selection picks it: from then on only channel 2's frames
// go out, and channel 3's never did.
TEST(ApplicationOutput, TheSelectionBindingPicksTheOutputChannel) {
  moxicam::test::CameraRoot root(MOXICAM_CMIO_BUNDLE);
  seedDefaults(defaultsPath(root));
  Application app;
  const std::set<uint32_t> ring = ringShowingChannelOne(app);
  ASSERT_FALSE(ring.empty()) << "the application did not come up showing channel 1";

  SubjectWatcher watcher(ring);
  ASSERT_TRUE(app.process().send("bind channel 2"));
  EXPECT_TRUE(moxicam::test::pollUntil([&] { return everySurfaceShows(ring, Subject::Red); }, 20s, 50ms));
  // Each surface went from channel 1's picture to channel 2's, once (the watcher may first look
  // after the switch), never showed channel 3's, and stays on channel 2's.
  const std::set<uint32_t> later = castSurfaces(UDP_PROBE);
  EXPECT_TRUE(everySurfaceShows(later, Subject::Red));
  for (const auto& [surface, seen] : watcher.stop()) {
    const bool once = seen == std::vector<Subject>{Subject::Blue, Subject::Red} ||
                      seen == std::vector<Subject>{Subject::Red};
    EXPECT_TRUE(once) << "surface " << surface << " showed " << seen.size() << " pictures";
  }

  // Every channel keys its camera's frames for its monitor, the output and the others alike:
  // the counts a benchmark reads the monitors' rates from grow on each channel with a camera.
  const auto keyedFrames = [&app] {
    std::vector<uint64_t> counts;
    app.process().send("keyed frames");
    const std::string line =
        app.process()
            .lineWhere([](const std::string& said) { return said.rfind("keyed frames", 0) == 0; }, 20s)
            .value_or("");
    std::istringstream numbers(line.substr(std::min(line.size(), sizeof "keyed frames" - 1)));
    for (uint64_t count = 0; numbers >> count;) counts.push_back(count);
    return counts;
  };
  const std::vector<uint64_t> first = keyedFrames();
  ASSERT_EQ(first.size(), 8u) << "a count for each channel";
  EXPECT_TRUE(moxicam::test::pollUntil(
      [&] {
        const std::vector<uint64_t> now = keyedFrames();
        return now.size() == 8 && now[0] > first[0] && now[1] > first[1] && now[2] > first[2];
      },
      20s, 100ms));

  app.process().signal(SIGTERM);
  EXPECT_EQ(app.process().wait(30s), 0);
}

// A camera that goes away while its channel shows it leaves that channel on the no-camera
// frame (black), while the output goes on and the other channels go on.
TEST(ApplicationOutput, ACameraThatGoesAwayLeavesItsChannelOnTheNoCameraFrame) {
  moxicam::test::CameraRoot root(MOXICAM_CMIO_BUNDLE);
  seedDefaults(defaultsPath(root));
  RunningChild announcer(SURFACE_ANNOUNCER, {"--frames", "1000000"});
  const std::optional<std::string> service = announcer.nextLine();
  ASSERT_TRUE(service && service->rfind("service ", 0) == 0);
  const std::string camera = "Webcam " + service->substr(8);

  Application app;
  ASSERT_TRUE(app.running()) << "the application did not come up";
  const std::set<uint32_t> ring = castSurfaces(UDP_PROBE);
  ASSERT_FALSE(ring.empty());

  // Channel 3 on the publisher's camera, once the application has found it.
  const std::string picked = "channel 3 camera " + camera;
  ASSERT_TRUE(moxicam::test::pollUntil(
      [&] {
        app.process().send("camera 3 " + camera);
        return app.process()
                   .lineWhere(
                       [&](const std::string& line) { return line.rfind("channel 3 camera ", 0) == 0; }, 10s)
                   .value_or("") == picked;
      },
      60s, 200ms))
      << camera;
  ASSERT_TRUE(app.process().send("channel 3"));
  ASSERT_TRUE(
      moxicam::test::pollUntil([&] { return everySurfaceIs(ring, &KeyedPicture::published); }, 20s, 50ms))
      << describe(ring);

  // The publisher goes while channel 3 goes out: the channel turns to the no-camera frame, not
  // the publisher's last frame, and the output is published on.
  announcer.kill();
  announcer.wait();
  EXPECT_TRUE(moxicam::test::pollUntil(
      [&] {
        for (uint32_t id : ring)
          if (pictureOfSurface(id).black > pictureOfSurface(id).samples * 9 / 10) return true;
        return false;
      },
      20s, 50ms))
      << describe(ring);
  // Other programs' camera goes on, showing that frame.
  const std::vector<KeyedPicture> frames = cameraFrames(root, 3);
  EXPECT_EQ(frames.size(), 3u);
  for (const KeyedPicture& frame : frames) EXPECT_GT(frame.black, frame.samples * 9 / 10);

  // The other channels go on with their cameras.
  ASSERT_TRUE(app.process().send("channel 2"));
  EXPECT_TRUE(moxicam::test::pollUntil([&] { return everySurfaceShows(ring, Subject::Red); }, 20s, 50ms))
      << describe(ring);
  ASSERT_TRUE(app.process().send("channel 1"));
  EXPECT_TRUE(moxicam::test::pollUntil([&] { return everySurfaceShows(ring, Subject::Blue); }, 20s, 50ms))
      << describe(ring);

  app.process().signal(SIGTERM);
  EXPECT_EQ(app.process().wait(30s), 0);
}

// A note-on from another MIDI program selects the channel of its note (64 is channel 3's by
// default); a note-off of a channel's note, or a note that is no channel's, changes nothing.
TEST(ApplicationOutput, AMIDINoteSelectsTheOutputChannel) {
  moxicam::test::CameraRoot root(MOXICAM_CMIO_BUNDLE);
  seedDefaults(defaultsPath(root));
  Application app;
  const std::set<uint32_t> ring = ringShowingChannelOne(app);
  ASSERT_FALSE(ring.empty()) << "the application did not come up showing channel 1";

  ASSERT_EQ(playNote({"--note", "64"}), 0);
  EXPECT_TRUE(moxicam::test::pollUntil([&] { return everySurfaceShows(ring, Subject::Magenta); }, 20s, 50ms));
  // Other programs' camera shows channel 3 as well, once its frames have caught up with the
  // switch (on a loaded machine, later than the surfaces).
  EXPECT_TRUE(
      moxicam::test::pollUntil([&] { return allShow(cameraFrames(root, 3), Subject::Magenta); }, 60s, 100ms));

  // Channel 2's note released, and a note no channel has; then channel 1's note, whose blue
  // subject must be the only change seen.
  SubjectWatcher watcher(ring);
  playNote({"--note", "62", "--off"});
  playNote({"--note", "61"});
  playNote({"--note", "60"});
  EXPECT_TRUE(moxicam::test::pollUntil([&] { return everySurfaceShows(ring, Subject::Blue); }, 20s, 50ms));
  for (const auto& [surface, seen] : watcher.stop())
    EXPECT_EQ(seen, (std::vector<Subject>{Subject::Magenta, Subject::Blue})) << "surface " << surface;

  app.process().signal(SIGTERM);
  EXPECT_EQ(app.process().wait(30s), 0);
}

}  // namespace
