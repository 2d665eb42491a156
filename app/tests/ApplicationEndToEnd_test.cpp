// The application as users run it, in a process of its own on a loopback of its own: three
// synthetic cameras with keyable scenes on channels 1 to 3, the rest without a camera. A UDP
// subscriber and a camera host see the output channel's keyed picture; selecting channel 2
// changes it, and so do Ctrl+2 pressed on its main window on an X server and a note played
// from another MIDI program, unless MIDI is switched off in the settings; its menu bar opens
// the installer window, whose rows show their texts on the screen; a channel's video controls
// pick its camera and move its key; SIGTERM saves every channel's settings, and a restart
// restores them.
#include <AppKit/NSGraphicsContext.h>
#include <AppKit/NSTextField.h>
#include <CFPlatform/CFPlatformRoot.h>
#include <CameraRoot.h>
#include <ChildProcess.h>
#include <CoreGraphics/CGBitmapContext.h>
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
// Xlib's macros come last: they would break the headers above.
#include <XTestServer.h>

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

const char* g_CoreMachDebug_LogPrefix = "ApplicationEndToEndTest";
const char* g_CoreMachDebug_LogFileName = "ApplicationEndToEndTest.log";

// MIDI on the bus, also where the machine has a sequencer: the test's processes meet only each other.
[[maybe_unused]] const int gMIDIOnTheBus = setenv("MOXICAM_MIDI", "bus", 1);

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using moxicam::test::RunningChild;

namespace {

// Listed first, so that a channel that forgot its camera would fall back to it.
const char* const kCameras =
    "name=Key Red,pattern=key:FF0000,rate=30;name=Key Blue,pattern=key:0000FF,rate=30;"
    "name=Key Magenta,pattern=key:FF00FF,rate=30";

std::string defaultsPath(const moxicam::test::CameraRoot& root) {
  return root.root.home() + "/Library/Preferences/com.quillfen.Moxicam.plist";
}

enum class MIDI { On, Off };

// Channel 1 on "Key Blue", channel 2 on "Key Red", channel 3 on "Key Magenta", the rest on no
// camera; MIDI on (as by default) or switched off.
void seedDefaults(const std::string& path, MIDI midi = MIDI::On) {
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
NSDictionary* savedRecord(NSDictionary* defaults, int channel, const char* object = "KeyChannelController") {
  auto* data = NSDynamicCast<NSData>(
      defaults->objectForKey(NSString::stringWithFormat(NSSTR("%s.%d"), object, channel)));
  return data ? NSDictionary_PropertyListArchiving::dictionaryWithPropertyListData_andKey(
                    data, NSSTR("UPersistentObjectsController"))
              : nullptr;
}

std::string text(NSObject* value) {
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
KeyedPicture pictureOfSurface(uint32_t id) {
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
std::set<uint32_t> castSurfaces(const std::string& probe) {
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

bool everySurfaceShows(const std::set<uint32_t>& ids, Subject subject) {
  if (ids.empty()) return false;
  for (uint32_t id : ids)
    if (!pictureOfSurface(id).shows(subject)) return false;
  return true;
}

// What each surface shows, for a failure's message.
std::string describe(const std::set<uint32_t>& ids) {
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

bool everySurfaceIs(const std::set<uint32_t>& ids, size_t KeyedPicture::*what) {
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
std::vector<KeyedPicture> cameraFrames(const moxicam::test::CameraRoot& root, int count) {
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
int playNote(const std::vector<std::string>& arguments) {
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
std::set<uint32_t> ringShowingChannelOne(Application& app) {
  if (!app.running()) return {};
  const std::set<uint32_t> ring = castSurfaces(UDP_PROBE);
  if (ring.empty() ||
      !moxicam::test::pollUntil([&] { return everySurfaceShows(ring, Subject::Blue); }, 20s, 50ms))
    return {};
  return ring;
}

// The pixels of part of a window on the X server, 0xRRGGBB, rows from the top.
struct ServerPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  // Text: darker than light grey (grey text of disabled items too).
  bool isText(int x, int y) const {
    const uint32_t p = at(x, y);
    return (int((p >> 16) & 0xFF) * 3 + int((p >> 8) & 0xFF) * 6 + int(p & 0xFF)) / 10 < 200;
  }
};

ServerPicture pictureOf(Display* display, Window window, int x, int y, int width, int height) {
  ServerPicture picture;
  XImage* image = XGetImage(display, window, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (!image) return picture;
  picture.width = width;
  picture.height = height;
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column)
      picture.pixels.push_back(uint32_t(XGetPixel(image, column, row) & 0xFFFFFF));
  XDestroyImage(image);
  return picture;
}

XWindowAttributes attributesOf(Display* display, Window window) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  return attributes;
}

// The mapped top-level window of the title, or the mapped menu (an override-redirect window
// without a title) for none; 0 while there is none.
Window shownWindow(Display* display, const char* title) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    const XWindowAttributes attributes = attributesOf(display, children[i]);
    if (attributes.map_state != IsViewable) continue;
    char* name = nullptr;
    XFetchName(display, children[i], &name);
    const bool named = name && *name;
    if (title ? named && std::string(name) == title : attributes.override_redirect && !named)
      found = children[i];
    if (name) XFree(name);
  }
  if (children) XFree(children);
  return found;
}

Window waitForWindow(Display* display, const char* title) {
  Window found = 0;
  moxicam::test::pollUntil([&] { return (found = shownWindow(display, title)) != 0; }, 30s, 50ms);
  return found;
}

// The mapped windows without a title that the window manager leaves alone: menus and popovers.
std::set<Window> shownUntitled(Display* display) {
  std::set<Window> shown;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return shown;
  for (unsigned i = 0; i < count; ++i) {
    const XWindowAttributes attributes = attributesOf(display, children[i]);
    char* name = nullptr;
    XFetchName(display, children[i], &name);
    if (attributes.map_state == IsViewable && attributes.override_redirect && !(name && *name))
      shown.insert(children[i]);
    if (name) XFree(name);
  }
  if (children) XFree(children);
  return shown;
}

// The first such window shown that was not before; 0 when none comes.
Window waitForNewUntitled(Display* display, const std::set<Window>& before) {
  Window found = 0;
  moxicam::test::pollUntil(
      [&] {
        for (Window window : shownUntitled(display))
          if (!before.count(window)) found = window;
        return found != 0;
      },
      30s, 50ms);
  return found;
}

// Where a point of the window is on the screen.
std::pair<int, int> onScreen(Display* display, Window window, int x, int y) {
  int rootX = 0, rootY = 0;
  Window child;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
  return {rootX, rootY};
}

void clickAt(Display* display, Window window, int x, int y) {
  const auto [rootX, rootY] = onScreen(display, window, x, y);
  XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
}

// The middles of the runs of rows (or, across, of columns) of the picture that hold text
// between `from` and `to` of the other axis.
std::vector<int> textRuns(const ServerPicture& picture, bool across, int from, int to, int gap) {
  std::vector<int> middles;
  int start = -1, last = -1;
  const int length = across ? picture.width : picture.height;
  for (int i = 0; i <= length; ++i) {
    bool text = false;
    for (int j = from; i < length && j < to && !text; ++j)
      text = across ? picture.isText(i, j) : picture.isText(j, i);
    if (text && start >= 0 && i - last > gap) {
      middles.push_back((start + last) / 2);
      start = -1;
    }
    if (text) {
      if (start < 0) start = i;
      last = i;
    } else if (i == length && start >= 0) {
      middles.push_back((start + last) / 2);
    }
  }
  return middles;
}

// A label of the size showing the text on the colour, as the application's AppKit draws it.
ServerPicture labelPicture(int width, int height, const std::string& text, uint32_t background) {
  ServerPicture picture;
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGContextRef context = CGBitmapContextCreate(nullptr, size_t(width), size_t(height), 8, 0, space,
                                               kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  CGColorSpaceRelease(space);
  if (!context) return picture;
  CGContextSetRGBFillColor(context, ((background >> 16) & 0xFF) / 255.0, ((background >> 8) & 0xFF) / 255.0,
                           (background & 0xFF) / 255.0, 1);
  CGContextFillRect(context, CGRectMake(0, 0, width, height));
  RefPtr<NSTextField> label =
      adopt(static_cast<NSTextField*>(NSTextField::alloc()->initWithFrame(NSMakeRect(0, 0, width, height))));
  label->setStringValue(NSString::stringWithUTF8String(text.c_str()));
  NSGraphicsContext::classSaveGraphicsState();
  NSGraphicsContext::setCurrentContext(
      NSGraphicsContext::graphicsContextWithCGContext_flipped(context, false));
  label->drawRect(label->bounds());
  NSGraphicsContext::classRestoreGraphicsState();
  const auto* data = static_cast<const uint8_t*>(CGBitmapContextGetData(context));
  picture.width = width;
  picture.height = height;
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column) {
      uint32_t pixel;
      std::memcpy(&pixel, data + size_t(row) * CGBitmapContextGetBytesPerRow(context) + size_t(column) * 4,
                  4);
      picture.pixels.push_back(pixel & 0xFFFFFF);
    }
  CGContextRelease(context);
  return picture;
}

bool samePicture(const ServerPicture& a, const ServerPicture& b) {
  if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return false;
  for (size_t i = 0; i < a.pixels.size(); ++i)
    for (int shift : {0, 8, 16})
      if (std::abs(int((a.pixels[i] >> shift) & 0xFF) - int((b.pixels[i] >> shift) & 0xFF)) > 3) return false;
  return true;
}

// The installer's text fields that show what the application carries ("Source") and what is
// installed ("System"), as its nib places them under the column heads: column and rectangle
// (y up).
struct RowField {
  std::string column;
  int x, y, width, height;
};

std::vector<RowField> installerRowFields() {
  const std::string nib = moxicam::test::readFile(moxicam::test::productsPath() +
                                                  "/Moxicam.app/Contents/Resources/AuthDittoInstaller.nib");
  const std::regex field(
      "<object id=\"(?!head)\\w+(Source|System)\" class=\"NSTextField\">\\s*"
      "<string key=\"frame\">\\{\\{(\\d+), (\\d+)\\}, \\{(\\d+), (\\d+)\\}\\}</string>");
  std::vector<RowField> fields;
  for (std::sregex_iterator it(nib.begin(), nib.end(), field), end; it != end; ++it)
    fields.push_back(
        {(*it)[1], std::stoi((*it)[2]), std::stoi((*it)[3]), std::stoi((*it)[4]), std::stoi((*it)[5])});
  return fields;
}

// What the installer's fields say (the application's "installer rows" lines): column and text,
// in the order of the fields in the window, which is their order in the nib.
std::vector<std::pair<std::string, std::string>> installerRowTexts(RunningChild& app) {
  std::vector<std::pair<std::string, std::string>> texts;
  if (!app.send("installer rows")) return texts;
  const std::regex row("row \\S+ payload(Source|System)Summary \"(.*)\"");
  app.lineWhere(
      [&](const std::string& line) {
        std::smatch match;
        if (std::regex_match(line, match, row)) texts.emplace_back(match[1], match[2]);
        return line == "done installer rows";
      },
      20s);
  return texts;
}

// A view's frame in one of the application's nibs, as the nib gives it (y up).
struct NibFrame {
  int x = 0, y = 0, width = 0, height = 0;
};

NibFrame nibFrame(const std::string& nib, const std::string& id) {
  const std::string text = moxicam::test::readFile(moxicam::test::productsPath() +
                                                   "/Moxicam.app/Contents/Resources/" + nib + ".nib");
  const std::regex frame("<object id=\"" + id +
                         "\" class=\"\\w+\">\\s*<string key=\"frame\">\\{\\{(\\d+), (\\d+)\\}, \\{(\\d+), "
                         "(\\d+)\\}\\}</string>");
  std::smatch match;
  if (!std::regex_search(text, match, frame)) {
    ADD_FAILURE() << "no frame of " << id << " in " << nib;
    return {};
  }
  return {std::stoi(match[1]), std::stoi(match[2]), std::stoi(match[3]), std::stoi(match[4])};
}

// What the application says a channel's controls show ("controls" lines): the value of the
// control bound to each key path, and the items of the pop-up buttons.
struct ChannelControls {
  std::map<std::string, std::string> values;
  std::map<std::string, std::vector<std::string>> items;
};

ChannelControls channelControls(RunningChild& app, int channel) {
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
bool allShow(const std::vector<KeyedPicture>& frames, Subject subject) {
  if (frames.empty()) return false;
  for (const KeyedPicture& frame : frames)
    if (!frame.shows(subject)) return false;
  return true;
}

TEST(ApplicationEndToEnd, PublishesTheKeyedOutputChannelAndKeepsItsSettings) {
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
TEST(ApplicationEndToEnd, TheSelectionBindingPicksTheOutputChannel) {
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

  app.process().signal(SIGTERM);
  EXPECT_EQ(app.process().wait(30s), 0);
}

// A camera that goes away while its channel shows it leaves that channel on the no-camera
// frame (black), while the output goes on and the other channels go on.
TEST(ApplicationEndToEnd, ACameraThatGoesAwayLeavesItsChannelOnTheNoCameraFrame) {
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
TEST(ApplicationEndToEnd, AMIDINoteSelectsTheOutputChannel) {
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

// A defaults file that is no property list is kept aside, untouched, and the application starts
// with its defaults and saves them anew.
TEST(ApplicationEndToEnd, KeepsAnUnreadableDefaultsFileAsideAndStarts) {
  moxicam::test::CameraRoot root(MOXICAM_CMIO_BUNDLE);
  const std::string defaults = defaultsPath(root);
  fs::create_directories(fs::path(defaults).parent_path());
  const std::string damaged = "<plist><dict><key>KeyChannelController.0</key>";
  {
    FILE* file = std::fopen(defaults.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs(damaged.c_str(), file);
    std::fclose(file);
  }
  Application app;
  ASSERT_TRUE(app.running());
  EXPECT_FALSE(castSurfaces(UDP_PROBE).empty()) << "the output is published";
  app.process().signal(SIGTERM);
  EXPECT_EQ(app.process().wait(30s), 0);
  EXPECT_EQ(moxicam::test::readFile(defaults + ".unreadable"), damaged);
  NSDictionary* saved =
      NSDictionary::dictionaryWithContentsOfFile(NSString::stringWithUTF8String(defaults.c_str()));
  ASSERT_NE(saved, nullptr);
  EXPECT_NE(saved->objectForKey(NSSTR("KeyChannelMonitorView.0")), nullptr);
}

// A defaults file that holds the application's settings in the wrong types (a string where a
// channel's archive should be, bytes that are no archive, a number for a camera's name) is kept
// aside as it was; the application restores what it can read (channel 1's camera) and saves
// every channel's settings anew.
TEST(ApplicationEndToEnd, KeepsADefaultsFileOfTheWrongTypesAsideAndRestoresTheRest) {
  moxicam::test::CameraRoot root(MOXICAM_CMIO_BUNDLE);
  const std::string defaults = defaultsPath(root);
  fs::create_directories(fs::path(defaults).parent_path());
  NSMutableDictionary* seeded = NSMutableDictionary::dictionary();
  auto record = [](NSObject* camera) {
    return NSDictionary_PropertyListArchiving::propertyListData(
        NSDictionary::dictionaryWithObject_forKey(camera, NSSTR("selectedInputCameraName")),
        NSSTR("UPersistentObjectsController"));
  };
  seeded->setObject_forKey(record(NSSTR("Key Blue")), NSSTR("KeyChannelController.0"));
  seeded->setObject_forKey(NSSTR("Key Red"), NSSTR("KeyChannelController.1"));
  seeded->setObject_forKey(NSData::dataWithBytes_length("no archive", 10), NSSTR("KeyChannelController.2"));
  seeded->setObject_forKey(record(NSNumber::numberWithInt(3)), NSSTR("KeyChannelController.3"));
  ASSERT_TRUE(seeded->writeToFile_atomically(NSString::stringWithUTF8String(defaults.c_str()), true));
  const std::string written = moxicam::test::readFile(defaults);

  Application app;
  ASSERT_TRUE(app.running());
  const std::set<uint32_t> ring = castSurfaces(UDP_PROBE);
  EXPECT_TRUE(moxicam::test::pollUntil([&] { return everySurfaceShows(ring, Subject::Blue); }, 20s, 50ms))
      << describe(ring);
  app.process().signal(SIGTERM);
  EXPECT_EQ(app.process().wait(30s), 0);

  EXPECT_EQ(moxicam::test::readFile(defaults + ".unreadable"), written);
  NSDictionary* saved =
      NSDictionary::dictionaryWithContentsOfFile(NSString::stringWithUTF8String(defaults.c_str()));
  ASSERT_NE(saved, nullptr);
  for (int channel = 0; channel < 8; ++channel) EXPECT_NE(savedRecord(saved, channel), nullptr) << channel;
  NSDictionary* first = savedRecord(saved, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(text(first->objectForKey(NSSTR("selectedInputCameraName"))), "Key Blue");
}

// Every file the application makes in the runtime folder to be found by other programs (its
// Mach service name, its surfaces' entries and owner socket, its MIDI port, its announcement
// of the camera) goes with it when it ends on SIGTERM: the folder is left as it was found, but
// for the registries' folders and the surface id counter, which are there for good once made.
TEST(ApplicationEndToEnd, LeavesTheRuntimeFolderAsItFoundItAfterSIGTERM) {
  moxicam::test::CameraRoot root(MOXICAM_CMIO_BUNDLE);
  seedDefaults(defaultsPath(root));
  const std::string runtime = CFPlatform::runtimePath();
  auto files = [&] {
    std::set<std::string> found;
    std::error_code error;
    for (auto item = fs::recursive_directory_iterator(runtime, error); !error && item != fs::end(item);
         item.increment(error))
      if (!item->is_directory()) found.insert(fs::relative(item->path(), runtime).string());
    return found;
  };
  const std::set<std::string> before = files();
  Application app;
  ASSERT_TRUE(app.running());
  EXPECT_FALSE(castSurfaces(UDP_PROBE).empty()) << "the output is published";
  // The test looks where the application registers.
  EXPECT_TRUE(
      files().count("bootstrap." + std::to_string(geteuid()) + "/com.quillfen.Moxicam.IOSurfaceSharing"));
  app.process().signal(SIGTERM);
  ASSERT_EQ(app.process().wait(30s), 0);
  for (const std::string& left : files())
    EXPECT_TRUE(before.count(left) || left == "IOSurface/next-id") << "left behind: " << left;
}

// On an X server of its own, as a user works it there: Ctrl+2 pressed on the main window picks
// channel 2, the menu bar at the top of the main window opens the Moxicam menu, whose
// "Install Plug-Ins…" opens the installer window, and every row of that window shows on the
// screen what the application carries and what is installed; channel 2's video controls pick
// its camera and move its key, and the application keeps both.
TEST(ApplicationEndToEnd, OnAnXServerItsKeysMenusInstallerRowsAndChannelControlsWork) {
  moxicam::test::XTestServer server;
  if (!server.isRunning()) GTEST_SKIP() << server.problem();
  moxicam::test::CameraRoot root(MOXICAM_CMIO_BUNDLE);
  seedDefaults(defaultsPath(root));
  Application app;
  const std::set<uint32_t> ring = ringShowingChannelOne(app);
  ASSERT_FALSE(ring.empty()) << "the application did not come up showing channel 1";

  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const Window main = waitForWindow(display, "Moxicam");
  ASSERT_NE(main, 0u) << "no main window on the server";
  XSetInputFocus(display, main, RevertToPointerRoot, CurrentTime);
  const KeyCode control = XKeysymToKeycode(display, XK_Control_L), two = XKeysymToKeycode(display, XK_2);
  XTestFakeKeyEvent(display, control, True, CurrentTime);
  XTestFakeKeyEvent(display, two, True, CurrentTime);
  XTestFakeKeyEvent(display, two, False, CurrentTime);
  XTestFakeKeyEvent(display, control, False, CurrentTime);
  XSync(display, False);
  EXPECT_TRUE(moxicam::test::pollUntil([&] { return everySurfaceShows(ring, Subject::Red); }, 20s, 50ms))
      << describe(ring);

  // The menu bar, a strip 22 pixels high at the top of the main window: its first title is the
  // Moxicam menu, whose items are "About Moxicam…" (it opens the About panel), "Install
  // Plug-Ins…" and "Quit Moxicam". The pictures leave the strip's and the menu's edges out.
  const int width = attributesOf(display, main).width;
  std::vector<int> titles;
  ASSERT_TRUE(moxicam::test::pollUntil(
      [&] {
        titles = textRuns(pictureOf(display, main, 0, 3, width, 16), true, 0, 16, 6);
        return titles.size() == 4;
      },
      20s, 50ms))
      << titles.size() << " titles, not Moxicam, File, Channel and Window";
  clickAt(display, main, titles[0], 11);
  const Window menu = waitForWindow(display, nullptr);
  ASSERT_NE(menu, 0u) << "the Moxicam menu did not open";
  const XWindowAttributes menuSize = attributesOf(display, menu);
  std::vector<int> rows;
  ASSERT_TRUE(moxicam::test::pollUntil(
      [&] {
        rows = textRuns(pictureOf(display, menu, 2, 2, menuSize.width - 4, menuSize.height - 4), false, 20,
                        menuSize.width - 24, 2);
        return rows.size() == 3;
      },
      20s, 50ms))
      << rows.size() << " rows, not About, Install Plug-Ins and Quit";
  clickAt(display, menu, menuSize.width / 2, 2 + rows[1]);
  const Window installer = waitForWindow(display, "Moxicam Plug-Ins");
  ASSERT_NE(installer, 0u) << "the installer window did not open";

  // Each row's fields show, pixel for pixel, what the row says (the rows refresh once a second).
  const std::vector<RowField> fields = installerRowFields();
  ASSERT_EQ(fields.size(), 10u) << "two fields in each of five rows";
  const int windowHeight = attributesOf(display, installer).height;
  std::string mismatch;
  const auto rowsShowWhatTheySay = [&] {
    const std::vector<std::pair<std::string, std::string>> texts = installerRowTexts(app.process());
    if (texts.size() != fields.size()) {
      mismatch = std::to_string(texts.size()) + " rows said";
      return false;
    }
    for (size_t i = 0; i < fields.size(); ++i) {
      const RowField& field = fields[i];
      const auto& [column, text] = texts[i];
      if (column != field.column || text.empty()) {
        mismatch = "field " + std::to_string(i) + " says \"" + text + "\" for " + column;
        return false;
      }
      const ServerPicture shown = pictureOf(display, installer, field.x,
                                            windowHeight - field.y - field.height, field.width, field.height);
      if (shown.pixels.empty()) return false;
      const uint32_t background = shown.at(field.width - 1, field.height / 2);
      if (!samePicture(shown, labelPicture(field.width, field.height, text, background))) {
        mismatch = "field " + std::to_string(i) + " does not show \"" + text + "\"";
        return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(moxicam::test::pollUntil(rowsShowWhatTheySay, 30s, 200ms)) << mismatch;

  // The Video button under channel 2's monitor opens its video controls. Their camera menu
  // puts the channel on another camera at once (the output, channel 2, shows it), and a click
  // on the key's threshold slider moves it; both are saved when the application quits.
  const int mainHeight = attributesOf(display, main).height;
  const NibFrame channel = nibFrame("MainWindowController", "channel2");
  const NibFrame video = nibFrame("KeyChannelControllerViewNibbler", "videoButton");
  // The installer window is key: a first click on the main window's background makes the main
  // window key, as a click on a window that is not key only does.
  clickAt(display, main, channel.x - 4, mainHeight - (channel.y + channel.height / 2));
  std::set<Window> shown = shownUntitled(display);
  clickAt(display, main, channel.x + video.x + video.width / 2,
          mainHeight - (channel.y + video.y + video.height / 2));
  const Window popover = waitForNewUntitled(display, shown);
  ASSERT_NE(popover, 0u) << "channel 2's video controls did not open";
  const int popoverHeight = attributesOf(display, popover).height;
  const auto clickInPopover = [&](const char* id, double along) {
    const NibFrame control = nibFrame("KeyChannelControllerViewNibbler", id);
    clickAt(display, popover, control.x + int(control.width * along),
            popoverHeight - (control.y + control.height / 2));
  };
  const std::vector<std::string> cameras = channelControls(app.process(), 2).items["selectedVideoDeviceName"];
  const auto magenta = std::find(cameras.begin(), cameras.end(), "Key Magenta");
  ASSERT_NE(magenta, cameras.end()) << cameras.size() << " cameras in the menu";
  shown = shownUntitled(display);
  clickInPopover("cameraMenu", 0.5);
  const Window cameraMenu = waitForNewUntitled(display, shown);
  ASSERT_NE(cameraMenu, 0u) << "the camera menu did not open";
  const XWindowAttributes cameraMenuSize = attributesOf(display, cameraMenu);
  std::vector<int> cameraRows;
  ASSERT_TRUE(moxicam::test::pollUntil(
      [&] {
        cameraRows = textRuns(
            pictureOf(display, cameraMenu, 2, 2, cameraMenuSize.width - 4, cameraMenuSize.height - 4), false,
            20, cameraMenuSize.width - 24, 2);
        return cameraRows.size() == cameras.size();
      },
      20s, 50ms))
      << cameraRows.size() << " rows for " << cameras.size() << " cameras";
  clickAt(display, cameraMenu, cameraMenuSize.width / 2, 2 + cameraRows[size_t(magenta - cameras.begin())]);
  EXPECT_TRUE(moxicam::test::pollUntil([&] { return everySurfaceShows(ring, Subject::Magenta); }, 20s, 50ms))
      << describe(ring);

  clickInPopover("keyThreshold", 0.8);
  std::string threshold;
  EXPECT_TRUE(moxicam::test::pollUntil(
      [&] {
        threshold = channelControls(app.process(), 2).values["keyThreshold"];
        return !threshold.empty() && threshold != "0.5";
      },
      20s, 50ms))
      << "the threshold slider shows " << threshold;
  XCloseDisplay(display);

  app.process().signal(SIGTERM);
  EXPECT_EQ(app.process().wait(30s), 0);
  NSDictionary* saved =
      NSDictionary::dictionaryWithContentsOfFile(NSString::stringWithUTF8String(defaultsPath(root).c_str()));
  ASSERT_NE(saved, nullptr);
  NSDictionary* controller = savedRecord(saved, 1);
  NSDictionary* monitor = savedRecord(saved, 1, "KeyChannelMonitorView");
  ASSERT_TRUE(controller && monitor);
  EXPECT_EQ(text(controller->objectForKey(NSSTR("selectedInputCameraName"))), "Key Magenta");
  auto* savedThreshold =
      NSDynamicCast<NSNumber>(monitor->objectForKey(NSSTR("chromaKeyFilter.keyThreshold")));
  ASSERT_NE(savedThreshold, nullptr);
  EXPECT_NEAR(savedThreshold->doubleValue(), std::atof(threshold.c_str()), 1e-5);
}

}  // namespace
