// The component and its devices in a host process of their own, beside the application's
// sharing server in another: what the host gets with no server, with one, and after it quits;
// a sandboxed host through the server's message window, on a private X server.
// First: it brings GoogleTest in before Xlib, whose macros would break it.
#include <ChildProcess.h>
#include <CoreFoundation/MacTypes.h>
#include <PNGImage.h>
#include <RunningChild.h>
#include <TemporaryRoot.h>
#include <XTestServer.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using moxicam::test::RunningChild;

namespace fs = std::filesystem;

namespace {

// The server writes each surface of its ring again two frames after announcing it, and a copy
// that a write overlaps is dropped: an unoptimised, instrumented host copies too slowly for a
// 30 Hz server. The road is the same at 5 Hz.
const std::vector<std::string> kServerRate = {"--rate", "5"};

// What the host of the component prints when the component loaded and refused the generic open,
// as it does when it works: the status and what it means.
const std::string kLoadedAndRefused =
    "register 0\nfound 1\nopen -50 instance 0\nopen -50 (paramErr) is the component's answer when it loaded "
    "and works: it opens no device through the generic open; \"VDIGHost frames\" drives its devices\n";

struct HostFrame {
  int number = -1;
  std::string kind;
  long size = 0;
  unsigned format = 0;
  unsigned long long time = 0;
  unsigned first = 0;
  int uniform = 0;
  std::string file;
};

bool parseFrame(const std::string& line, HostFrame& frame) {
  char kind[16] = {}, file[1024] = {};
  if (sscanf(line.c_str(), "frame %d kind %15s size %ld format %x time %llu first %x uniform %d file %1023s",
             &frame.number, kind, &frame.size, &frame.format, &frame.time, &frame.first, &frame.uniform,
             file) != 8)
    return false;
  frame.kind = kind;
  frame.file = file;
  return true;
}

std::vector<HostFrame> framesOf(const std::vector<std::string>& lines) {
  std::vector<HostFrame> frames;
  for (const std::string& line : lines) {
    HostFrame frame;
    if (parseFrame(line, frame)) frames.push_back(frame);
  }
  return frames;
}

// The frame numbers the server drew, by the time it stamped them with.
std::map<unsigned long long, long> serverFrames(const RunningChild& server) {
  std::map<unsigned long long, long> frames;
  for (const std::string& line : server.lines()) {
    long number = 0;
    unsigned surface = 0;
    unsigned long long time = 0;
    int open = 0;
    if (sscanf(line.c_str(), "frame %ld surface %u time %llu open %d", &number, &surface, &time, &open) == 4)
      frames[time] = number;
  }
  return frames;
}

// Whether a saved ARGB message frame holds the name in its lower third only.
void expectNameInLowerThird(const std::string& path) {
  moxicam::test::RGBAImage image;
  ASSERT_TRUE(moxicam::test::readPNG(path, image)) << path;
  ASSERT_EQ(image.width, 1280u);
  ASSERT_EQ(image.height, 720u);
  const png_byte* background = image.rgba.data();
  int inkTop = 720, inkBottom = -1;
  for (int y = 0; y < 720; ++y)
    for (int x = 0; x < 1280; ++x)
      if (memcmp(&image.rgba[(size_t(y) * 1280 + size_t(x)) * 4], background, 4) != 0)
        inkTop = std::min(inkTop, y), inkBottom = std::max(inkBottom, y);
  ASSERT_GE(inkBottom, 0) << "no name drawn";
  EXPECT_GE(inkTop, 480);
}

class DigitizerEndToEnd : public ::testing::Test {
 protected:
  DigitizerEndToEnd() { fs::create_directories(mFrames); }
  std::vector<std::string> hostArguments(const char* device, const char* want) {
    return {"frames", "--device", device, "--out", mFrames, "--want", want};
  }
  moxicam::test::TemporaryRoot mRoot;
  std::string mFrames = mRoot.root() + "/frames";
};

TEST_F(DigitizerEndToEnd, TheComponentLoadsThroughItsLinkAndOpensNoDevice) {
  const fs::path folder = mRoot.home() + "/Library/QuickTime";
  fs::create_directories(folder);
  fs::create_symlink(VDIG_COMPONENT, folder / "Moxicam.VDIG.component");
  const moxicam::test::ChildResult host =
      moxicam::test::runChild(VDIG_HOST, {"component"}, {{"HOME", mRoot.home()}});
  ASSERT_EQ(host.exitCode, 0) << host.err;
  EXPECT_EQ(host.out, kLoadedAndRefused);
  // Loaded for the open that it refused, ended with the host, each noted in its log.
  const size_t init = host.err.find("Moxicam.VDIG::ComponentInitFunc");
  const size_t term = host.err.find("Moxicam.VDIG::ComponentTermFunc");
  ASSERT_NE(init, std::string::npos) << host.err;
  ASSERT_NE(term, std::string::npos) << host.err;
  EXPECT_LT(init, term);
}

// Each call, its exit status and the first line it prints: on standard output when it did its
// job or was asked for help, on standard error otherwise.
TEST_F(DigitizerEndToEnd, TheHostFollowsTheCommandLineConventions) {
  const std::string missing = mRoot.root() + "/no-such-folder";
  const std::string want =
      "KIND:COUNT\\[,KIND:COUNT\\.\\.\\.\\] with KIND shared or message and COUNT from 1 to 1000";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string firstLine;  // a regular expression
  };
  const std::vector<Case> cases = {
      {{"--help"}, 0, "usage: VDIGHost component"},
      {{"frames", "-h"}, 0, "usage: VDIGHost component"},
      {{"--version"}, 0, "VDIGHost [0-9]+\\.[0-9]+"},
      {{}, 2, "VDIGHost: no command: it takes component or frames"},
      {{"grab"}, 2, "VDIGHost: unknown command \"grab\": it takes component or frames"},
      {{"component", "--port", "1"}, 2, "VDIGHost: unknown option --port \\(it takes no option here\\)"},
      {{"frames", "--out", mFrames, "--device", "foo"},
       2,
       "VDIGHost: --device \"foo\" is not allowed: it takes one of raw, 2vuy"},
      {{"frames", "--out", mFrames, "--want", "bogus"},
       2,
       "VDIGHost: --want \"bogus\" is not allowed: it takes " + want},
      {{"frames", "--out", mFrames, "--want", "shared:1,message:0"},
       2,
       "VDIGHost: --want \"shared:1,message:0\" .*"},
      {{"frames", "--out", mFrames, "--want", "shared:1,"}, 2, "VDIGHost: --want \"shared:1,\" .*"},
      {{"frames", "--out", mFrames, "--port", "99999"},
       2,
       "VDIGHost: --port \"99999\" is not allowed: it takes a whole number from 1 to 65535"},
      {{"frames", "--out", mFrames, "--port=0x10"}, 2, "VDIGHost: --port \"0x10\" .*"},
      {{"frames", "--out", mFrames, "--colour", "red"},
       2,
       "VDIGHost: unknown option --colour \\(it takes --device, --out, --want, --port, --sandboxed, "
       "--timeout\\)"},
      {{"frames", "--out", mFrames, "--sandboxed=yes"}, 2, "VDIGHost: --sandboxed takes no value"},
      {{"frames", "--out", missing},
       2,
       "VDIGHost: --out \"" + missing + "\" is not allowed: it takes a folder that exists"},
      {{"frames", "--device", "raw"}, 2, "VDIGHost: frames needs --out FOLDER"},
      {{"frames", "--device=raw", "--out=" + mFrames, "--want=message:1"}, 0, "source udp"},
      {{"frames", "--out", mFrames, "--want", "shared:1", "--timeout", "0.3"},
       1,
       "VDIGHost: 0 of the 1 shared frames wanted came within 0.3 seconds \\(is a sharing server sending on "
       "the device's port\\?\\)"},
  };
  for (const Case& c : cases) {
    std::string call;
    for (const std::string& argument : c.arguments) call += " " + argument;
    SCOPED_TRACE("VDIGHost" + call);
    const moxicam::test::ChildResult host = moxicam::test::runChild(VDIG_HOST, c.arguments);
    EXPECT_EQ(host.exitCode, c.status) << host.err;
    const std::string& printed = c.status == 0 ? host.out : host.err;
    const std::string firstLine = printed.substr(0, printed.find('\n'));
    EXPECT_TRUE(std::regex_match(firstLine, std::regex(c.firstLine))) << firstLine;
  }
}

TEST_F(DigitizerEndToEnd, ARealCopyInTheUserDomainLoadsAndABrokenOneIsReported) {
  const fs::path folder = mRoot.home() + "/Library/QuickTime";
  fs::create_directories(folder);
  fs::copy(VDIG_COMPONENT, folder / "Moxicam.VDIG.component", fs::copy_options::recursive);
  moxicam::test::ChildResult host =
      moxicam::test::runChild(VDIG_HOST, {"component"}, {{"HOME", mRoot.home()}});
  ASSERT_EQ(host.exitCode, 0) << host.err;
  EXPECT_EQ(host.out, kLoadedAndRefused);

  // An executable that is no shared object: the open fails with the loader's own words.
  const fs::path executable = folder / "Moxicam.VDIG.component/Contents/MacOS/Moxicam.VDIG";
  fs::resize_file(executable, 16);
  host = moxicam::test::runChild(VDIG_HOST, {"component"}, {{"HOME", mRoot.home()}});
  EXPECT_EQ(host.exitCode, 1);
  EXPECT_EQ(host.out, "register 0\nfound 1\nopen -2091 instance 0\n");
  const size_t loader = host.err.find("Moxicam.VDIG: file too short");
  EXPECT_NE(loader, std::string::npos) << host.err;
  EXPECT_NE(host.err.find("VDIGHost: the code of ", loader), std::string::npos) << host.err;
}

// The host looks in the user's, the system's and the local QuickTime components folder, in that
// order, and takes the component from the first that holds one.
TEST_F(DigitizerEndToEnd, TheHostTakesTheComponentFromTheFirstFolderThatHoldsOne) {
  const std::string user = mRoot.home() + "/Library/QuickTime";
  const std::string system = mRoot.root() + "/System/Library/QuickTime";
  const std::string local = mRoot.root() + "/Library/QuickTime";
  auto link = [](const std::string& folder) {
    fs::create_directories(folder);
    fs::create_symlink(VDIG_COMPONENT, folder + "/Moxicam.VDIG.component");
  };
  auto plainFile = [](const std::string& folder) {
    fs::create_directories(folder);
    std::ofstream(folder + "/Moxicam.VDIG.component") << "x";
  };
  struct Case {
    std::string what;
    std::function<void()> make;
    int status;
    std::string reason;  // of a failure: the item the host took, as a regular expression
  };
  const std::vector<Case> cases = {
      {"the system's folder", [&] { link(system); }, 0, ""},
      {"the local folder", [&] { link(local); }, 0, ""},
      {"the user's before the others",
       [&] {
         plainFile(user);
         link(system);
       },
       1, user},
      {"the system's before the local one",
       [&] {
         plainFile(system);
         link(local);
       },
       1, system},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& folder : {user, system, local}) fs::remove_all(folder);
    c.make();
    const moxicam::test::ChildResult host =
        moxicam::test::runChild(VDIG_HOST, {"component"}, {{"HOME", mRoot.home()}});
    EXPECT_EQ(host.exitCode, c.status) << host.err;
    if (c.status == 0) {
      EXPECT_EQ(host.out, kLoadedAndRefused);
    } else {
      EXPECT_NE(host.err.find("VDIGHost: " + c.reason + "/Moxicam.VDIG.component is no component bundle"),
                std::string::npos)
          << host.err;
    }
  }
  for (const std::string& folder : {user, system, local}) fs::remove_all(folder);
}

// Without a component it can open, the host says in one line why (on standard error, last) and
// fails, whatever it found in the folder it searched.
TEST_F(DigitizerEndToEnd, TheHostSaysWhyItHasNoComponent) {
  const fs::path folder = mRoot.home() + "/Library/QuickTime";
  const fs::path component = folder / "Moxicam.VDIG.component";
  const std::string info = "<plist><dict><key>CFBundleExecutable</key><string>X</string>";
  struct Case {
    std::string what;
    std::function<void()> make;
    std::string reason;  // a regular expression
  };
  const std::vector<Case> cases = {
      {"nothing", [] {},
       "no video digitizer component found: searched " + folder.string() + ", " + mRoot.root() +
           "/System/Library/QuickTime and " + mRoot.root() +
           "/Library/QuickTime, which hold no Moxicam\\.VDIG\\.component \\(link .* into one of them\\)"},
      {"a link to nothing", [&] { fs::create_symlink(mRoot.path() + "/gone", component); },
       "no video digitizer component found: .*"},
      {"a plain file", [&] { mRoot.writeFile("home/Library/QuickTime/Moxicam.VDIG.component", "x"); },
       ".*Moxicam\\.VDIG\\.component is no component bundle whose Info\\.plist describes a component "
       "\\(error -50\\)"},
      {"a bundle without a component type",
       [&] {
         mRoot.writeFile("home/Library/QuickTime/Moxicam.VDIG.component/Contents/Info.plist",
                         info + "</dict></plist>");
       },
       ".* is no component bundle whose Info\\.plist describes a component \\(error -3000\\)"},
      {"another kind of component",
       [&] {
         mRoot.writeFile("home/Library/QuickTime/Moxicam.VDIG.component/Contents/Info.plist",
                         info +
                             "<key>ComponentType</key><string>imdc</string><key>ComponentSubType</key>"
                             "<string>mxcm</string><key>ComponentManufacturer</key><string>Qfln</string>"
                             "<key>ComponentEntryPoint</key><string>Entry</string></dict></plist>");
       },
       ".*Moxicam\\.VDIG\\.component is a component, but no video digitizer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder);
    fs::create_directories(folder);
    c.make();
    const moxicam::test::ChildResult host =
        moxicam::test::runChild(VDIG_HOST, {"component"}, {{"HOME", mRoot.home()}});
    EXPECT_EQ(host.exitCode, 1);
    std::string last = host.err;
    while (!last.empty() && last.back() == '\n') last.pop_back();
    last = last.substr(last.rfind('\n') + 1);
    EXPECT_TRUE(std::regex_match(last, std::regex("VDIGHost: " + c.reason))) << host.err;
  }
}

TEST_F(DigitizerEndToEnd, WithoutAServerTheHostGetsTheMessageFrame) {
  for (const char* device : {"raw", "2vuy"}) {
    const moxicam::test::ChildResult host =
        moxicam::test::runChild(VDIG_HOST, hostArguments(device, "message:1"));
    ASSERT_EQ(host.exitCode, 0) << host.err;
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = host.out.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(host.out.substr(at, end - at));
    const std::vector<HostFrame> frames = framesOf(lines);
    ASSERT_EQ(frames.size(), 1u) << host.out;
    EXPECT_EQ(frames[0].kind, "message");
    if (std::string(device) == "raw") {
      EXPECT_EQ(frames[0].size, 1280 * 720 * 4);
      EXPECT_EQ(frames[0].format, unsigned(FOUR_CHAR_CODE("raw ")));
      expectNameInLowerThird(frames[0].file);
    } else {
      EXPECT_EQ(frames[0].size, 1280 * 720 * 2);
      EXPECT_EQ(frames[0].format, unsigned(FOUR_CHAR_CODE("2vuy")));
      EXPECT_EQ(fs::file_size(frames[0].file), 1280u * 720 * 2);
    }
  }
}

TEST_F(DigitizerEndToEnd, TheHostGetsTheServersFramesUntilTheServerQuits) {
  for (const char* device : {"raw", "2vuy"}) {
    RunningChild server(SHARING_SERVER, kServerRate);
    ASSERT_TRUE(server.lineWhere([](const std::string& line) { return line.rfind("surfaces ", 0) == 0; }));
    RunningChild host(VDIG_HOST, hostArguments(device, "shared:12,message:1"));
    std::vector<HostFrame> shared;
    while (shared.size() < 12) {
      auto line = host.lineWhere(
          [](const std::string& l) { return l.find("kind shared") != std::string::npos; }, 30s);
      ASSERT_TRUE(line) << device << ": no shared frame";
      HostFrame frame;
      ASSERT_TRUE(parseFrame(*line, frame));
      shared.push_back(frame);
    }
    // The server's surfaces go with it: the host shows its message frame again.
    server.kill();
    server.wait();
    ASSERT_EQ(host.wait(30s), 0) << device;
    const std::vector<HostFrame> all = framesOf(host.lines());
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back().kind, "message");

    const std::map<unsigned long long, long> drawn = serverFrames(server);
    unsigned long long lastTime = 0;
    for (const HostFrame& frame : shared) {
      EXPECT_EQ(frame.size, 1280 * 720 * 4);
      EXPECT_EQ(frame.uniform, 1) << "every pixel of a frame is the server's one colour";
      // B,G,R,A = n low, n high, 0x80, 0xFF in the surface: A,R,G,B in the frame.
      EXPECT_EQ(frame.first >> 16, 0xFF80u) << std::hex << frame.first;
      const long number = long(frame.first & 0xFFFF);
      auto stamped = drawn.find(frame.time);
      ASSERT_NE(stamped, drawn.end()) << "a frame at a time the server never stamped";
      // The copy is taken when the frame is asked for: the surface may hold a later picture of
      // the ring by then, never an earlier one.
      EXPECT_GE(number, stamped->second);
      EXPECT_EQ(number % 2, stamped->second % 2) << "each picture stays in its surface of the ring";
      EXPECT_GT(frame.time, lastTime);
      lastTime = frame.time;
    }
    moxicam::test::RGBAImage image;
    ASSERT_TRUE(moxicam::test::readPNG(shared.back().file, image));
    EXPECT_EQ(image.rgba[0], 0x80);
    EXPECT_EQ(image.rgba[3], 0xFF);
    EXPECT_EQ(image.rgba[size_t(1280 * 720 - 1) * 4 + 2], shared.back().first & 0xFF);
  }
}

// A host without the network client right reads the announcements out of the server's message
// window, found by the title the server gives it, and shows the frames of the surfaces they
// name; once the server quits, its message frame.
TEST_F(DigitizerEndToEnd, ASandboxedHostGetsTheServersFramesThroughTheMessageWindow) {
  moxicam::test::XTestServer display(320, 240);
  if (!display.isRunning()) GTEST_SKIP() << display.problem();
  RunningChild server(SHARING_SERVER, {"--window", kServerRate[0], kServerRate[1]});
  ASSERT_TRUE(server.lineWhere([](const std::string& line) { return line.rfind("window ", 0) == 0; }));
  std::vector<std::string> arguments = hostArguments("raw", "shared:8,message:1");
  arguments.push_back("--sandboxed");
  RunningChild host(VDIG_HOST, arguments);
  EXPECT_EQ(host.nextLine(), "source window");
  std::vector<HostFrame> shared;
  while (shared.size() < 8) {
    auto line =
        host.lineWhere([](const std::string& l) { return l.find("kind shared") != std::string::npos; }, 30s);
    ASSERT_TRUE(line) << "no shared frame";
    HostFrame frame;
    ASSERT_TRUE(parseFrame(*line, frame));
    shared.push_back(frame);
  }
  server.kill();
  server.wait();
  ASSERT_EQ(host.wait(30s), 0);
  const std::vector<HostFrame> all = framesOf(host.lines());
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back().kind, "message");

  const std::map<unsigned long long, long> drawn = serverFrames(server);
  unsigned long long lastTime = 0;
  // The pictures themselves are the UDP test's concern: this one follows the announcements.
  for (const HostFrame& frame : shared) {
    EXPECT_EQ(frame.first >> 16, 0xFF80u) << std::hex << frame.first;
    auto stamped = drawn.find(frame.time);
    ASSERT_NE(stamped, drawn.end()) << "a frame at a time the server never stamped";
    EXPECT_GE(long(frame.first & 0xFFFF), stamped->second);
    EXPECT_GT(frame.time, lastTime);
    lastTime = frame.time;
  }
}

}  // namespace
