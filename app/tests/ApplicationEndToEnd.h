#pragma once
// What the tests of the application as users run it share: the keyable cameras, the settings
// they start from and read back, what the output channel's surfaces and the camera host show,
// a MIDI program playing a note, and the application's own command lines for its controls.
#include <CameraRoot.h>
#include <ChildProcess.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSValue.h>
#include <IOSurface/IOSurface.h>
#include <PNGImage.h>
#include <PollUntil.h>
#include <RunningChild.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ApplicationUnderTest.h"
#include "NSDictionary_PropertyListArchiving.h"

// MIDI on the bus, also where the machine has a sequencer: the test's processes meet only each
// other. Set as the test program starts, before any application or MIDI program is started.
[[maybe_unused]] inline const int gMIDIOnTheBus = setenv("MOXICAM_MIDI", "bus", 1);

namespace apptest::endtoend {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using moxicam::test::RunningChild;

// Listed first, so that a channel that forgot its camera would fall back to it.
inline const char* const kCameras =
    "name=Key Red,pattern=key:FF0000,rate=30;name=Key Blue,pattern=key:0000FF,rate=30;"
    "name=Key Magenta,pattern=key:FF00FF,rate=30";

inline std::string defaultsPath(const moxicam::test::CameraRoot& root) {
  return root.root.home() + "/Library/Preferences/com.quillfen.Moxicam.plist";
}

enum class MIDI { On, Off };

// Channel 1 on "Key Blue", channel 2 on "Key Red", channel 3 on "Key Magenta", the rest on no
// camera; MIDI on (as by default) or switched off.
inline void seedDefaults(const std::string& path, MIDI midi = MIDI::On) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  NSMutableDictionary* defaults = NSMutableDictionary::dictionary();
  for (int channel = 0; channel < 8; ++channel) {
    const char* camera = channel == 0   ? "Key Blue"
                         : channel == 1 ? "Key Red"
                         : channel == 2 ? "Key Magenta"
                                        : "No Camera";
    NSDictionary* record = NSDictionary::dictionaryWithObject_forKey(NSString::stringWithUTF8String(camera),
                                                                     NSSTR("selectedInputCameraName"));
    NSData* data =
        NSDictionary_PropertyListArchiving::propertyListData(record, NSSTR("UPersistentObjectsController"));
    defaults->setObject_forKey(data, NSString::stringWithFormat(NSSTR("KeyChannelController.%d"), channel));
  }
  if (midi == MIDI::Off) {
    NSDictionary* record =
        NSDictionary::dictionaryWithObject_forKey(NSNumber::numberWithBool(false), NSSTR("midiEnabled"));
    defaults->setObject_forKey(
        NSDictionary_PropertyListArchiving::propertyListData(record, NSSTR("UPersistentObjectsController")),
        NSSTR("VMIDIController"));
  }
  ASSERT_TRUE(defaults->writeToFile_atomically(NSString::stringWithUTF8String(path.c_str()), true));
}

// The settings of a channel's controller (or of another of its objects, by class) in a defaults
// dictionary.
inline NSDictionary* savedRecord(NSDictionary* defaults, int channel,
                                 const char* object = "KeyChannelController") {
  auto* data = NSDynamicCast<NSData>(
      defaults->objectForKey(NSString::stringWithFormat(NSSTR("%s.%d"), object, channel)));
  return data ? NSDictionary_PropertyListArchiving::dictionaryWithPropertyListData_andKey(
                    data, NSSTR("UPersistentObjectsController"))
              : nullptr;
}

inline std::string text(NSObject* value) {
  auto* string = NSDynamicCast<NSString>(value);
  return string ? string->UTF8String() : "<no text>";
}

// The cameras' subjects, each of its own colour.
enum class Subject { Red, Blue, Magenta };

// What a picture shows: pixels of the subject's colour that are opaque, and pixels where the
// green screen was keyed away.
struct KeyedPicture {
  size_t red = 0, blue = 0, magenta = 0, keyedAway = 0, greenLeft = 0, samples = 0;
  // The test publisher's frames (red 0x80, the frame number in green and blue), and black.
  size_t published = 0, black = 0;
  void add(int r, int g, int b, int a) {
    ++samples;
    if (a == 255 && r > 0x60 && r < 0xA0) ++published;
    if (a == 255 && r < 30 && g < 30 && b < 30) ++black;
    if (a == 255 && r > 200 && g < 60 && b < 60) ++red;
    if (a == 255 && b > 200 && g < 60 && r < 60) ++blue;
    if (a == 255 && r > 200 && b > 200 && g < 60) ++magenta;
    if (a <= 26) ++keyedAway;  // at or below the key's alpha floor (0.1)
    if (a > 26 && g > 200 && r < 60 && b < 60) ++greenLeft;
  }
  size_t count(Subject subject) const {
    return subject == Subject::Red ? red : subject == Subject::Blue ? blue : magenta;
  }
  bool shows(Subject wanted) const {
    const size_t others = red + blue + magenta - count(wanted);
    // The subject covers an eighth of the picture, the keyed-away screen most of the rest.
    return count(wanted) > samples / 20 && others == 0 && keyedAway > samples / 2 && greenLeft == 0;
  }
};

// A ring surface of the application, looked up by its id as another process does ('BGRA').
inline KeyedPicture pictureOfSurface(uint32_t id) {
  KeyedPicture picture;
  IOSurfaceRef surface = IOSurfaceLookup(id);
  if (!surface) return picture;
  IOSurfaceLock(surface, kIOSurfaceLockReadOnly, nullptr);
  const auto* base = static_cast<const uint8_t*>(IOSurfaceGetBaseAddress(surface));
  const size_t rowBytes = IOSurfaceGetBytesPerRow(surface);
  for (size_t y = 0; y < IOSurfaceGetHeight(surface); y += 7)
    for (size_t x = 0; x < IOSurfaceGetWidth(surface); x += 7) {
      const uint8_t* p = base + y * rowBytes + x * 4;
      picture.add(p[2], p[1], p[0], p[3]);
    }
  IOSurfaceUnlock(surface, kIOSurfaceLockReadOnly, nullptr);
  CFRelease(surface);
  return picture;
}

// The surfaces the UDP subscriber was told of, over a few frames.
inline std::set<uint32_t> castSurfaces(const std::string& probe) {
  RunningChild subscriber(probe, {"--frames", "6"});
  EXPECT_EQ(subscriber.wait(60s), 0);
  std::set<uint32_t> ids;
  for (const std::string& line : subscriber.lines()) {
    unsigned bytes = 0, type = 0;
    unsigned long long id = 0;
    if (std::sscanf(line.c_str(), "cast %u %u id %llu", &bytes, &type, &id) == 3) ids.insert(uint32_t(id));
  }
  return ids;
}

inline bool everySurfaceShows(const std::set<uint32_t>& ids, Subject subject) {
  if (ids.empty()) return false;
  for (uint32_t id : ids)
    if (!pictureOfSurface(id).shows(subject)) return false;
  return true;
}

// What each surface shows, for a failure's message.
inline std::string describe(const std::set<uint32_t>& ids) {
  std::string text;
  for (uint32_t id : ids) {
    const KeyedPicture p = pictureOfSurface(id);
    text += "surface " + std::to_string(id) + ": red " + std::to_string(p.red) + " blue " +
            std::to_string(p.blue) + " magenta " + std::to_string(p.magenta) + " published " +
            std::to_string(p.published) + " black " + std::to_string(p.black) + " keyed away " +
            std::to_string(p.keyedAway) + " of " + std::to_string(p.samples) + "\n";
  }
  return text;
}

inline bool everySurfaceIs(const std::set<uint32_t>& ids, size_t KeyedPicture::*what) {
  if (ids.empty()) return false;
  for (uint32_t id : ids) {
    const KeyedPicture picture = pictureOfSurface(id);
    if (picture.*what < picture.samples * 9 / 10) return false;
  }
  return true;
}

// The subjects each surface of the ring shows, in the order they appear, sampled until stopped:
// a selection that lasted a few frames is among them.
class SubjectWatcher {
 public:
  explicit SubjectWatcher(const std::set<uint32_t>& ring)
      : mRing(ring), mThread([this] {
          while (!mStop) sample();
        }) {}
  // Stops sampling; answers what was seen, up to what the surfaces show now.
  std::map<uint32_t, std::vector<Subject>> stop() {
    mStop = true;
    mThread.join();
    sample();
    return mSeen;
  }

 private:
  void sample() {
    for (uint32_t id : mRing) {
      const KeyedPicture picture = pictureOfSurface(id);
      std::vector<Subject>& seen = mSeen[id];
      for (Subject subject : {Subject::Red, Subject::Blue, Subject::Magenta})
        if (picture.shows(subject) && (seen.empty() || seen.back() != subject)) seen.push_back(subject);
    }
  }

  const std::set<uint32_t> mRing;
  std::atomic<bool> mStop{false};
  std::map<uint32_t, std::vector<Subject>> mSeen;
  std::thread mThread;
};

// Frames of the application's camera as another program sees it (through the camera host).
inline std::vector<KeyedPicture> cameraFrames(const moxicam::test::CameraRoot& root, int count) {
  std::vector<KeyedPicture> pictures;
  auto listed = moxicam::test::runChild(CAMERA_HOST_PROGRAM, {"list", "--wait", "5"}, {}, 60s);
  std::smatch match;
  if (!std::regex_search(listed.out, match, std::regex("uid \"([^\"]+)\" name \"Webcam [^\"]*\""))) {
    ADD_FAILURE() << "no camera of the application: " << listed.out;
    return pictures;
  }
  const fs::path out = fs::path(root.root.path()) / ("frames-" + std::to_string(count));
  auto captured = moxicam::test::runChild(CAMERA_HOST_PROGRAM,
                                          {"capture", "--device", match[1].str(), "--frames",
                                           std::to_string(count), "--out", out.string(), "--timeout", "20"},
                                          {}, 60s);
  EXPECT_EQ(captured.exitCode, 0) << captured.err;
  for (int frame = 1; frame <= count; ++frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04d.png", frame);
    moxicam::test::RGBAImage image;
    if (!moxicam::test::readPNG((out / name).string(), image)) continue;
    KeyedPicture seen;
    for (size_t at = 0; at + 3 < image.rgba.size(); at += 4 * 7)
      seen.add(image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]);
    pictures.push_back(seen);
  }
  return pictures;
}

// Plays from a MIDI source of its own, as a keyboard does; exits 0 once the application heard it.
inline int playNote(const std::vector<std::string>& arguments) {
  std::vector<std::string> command{"send", "--wait", "30"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const auto played = moxicam::test::runChild(MOXICAM_MIDI_PROGRAM, command, {}, 60s);
  EXPECT_EQ(played.exitCode, 0) << played.err;
  return played.exitCode;
}

// The three keyable cameras, as the test's application has them.
class Application : public apptest::Application {
 public:
  explicit Application(Log log = Log::Apart) : apptest::Application(kCameras, log) {}
};

// The ring of surfaces of a started application once every one shows channel 1's blue subject;
// empty when the application did not come up so.
inline std::set<uint32_t> ringShowingChannelOne(Application& app) {
  if (!app.running()) return {};
  const std::set<uint32_t> ring = castSurfaces(UDP_PROBE);
  if (ring.empty() ||
      !moxicam::test::pollUntil([&] { return everySurfaceShows(ring, Subject::Blue); }, 20s, 50ms))
    return {};
  return ring;
}

// What the application says a channel's controls show ("controls" lines): the value of the
// control bound to each key path, and the items of the pop-up buttons.
struct ChannelControls {
  std::map<std::string, std::string> values;
  std::map<std::string, std::vector<std::string>> items;
};

inline ChannelControls channelControls(RunningChild& app, int channel) {
  ChannelControls controls;
  const std::string command = "controls " + std::to_string(channel);
  if (!app.send(command)) return controls;
  const std::regex line("(control|item) " + std::to_string(channel) + " (\\S+) (.*)");
  app.lineWhere(
      [&](const std::string& said) {
        std::smatch match;
        if (std::regex_match(said, match, line)) {
          if (match[1] == "control") {
            controls.values[match[2]] = match[3];
          } else {
            controls.items[match[2]].push_back(match[3]);
          }
        }
        return said == "done " + command;
      },
      20s);
  return controls;
}

// Whether every frame shows the subject.
inline bool allShow(const std::vector<KeyedPicture>& frames, Subject subject) {
  if (frames.empty()) return false;
  for (const KeyedPicture& frame : frames)
    if (!frame.shows(subject)) return false;
  return true;
}

}  // namespace apptest::endtoend
