// The broadcast switch and the installer window of the application as users run it, in a
// process of its own under a private root: the switch links the digitizer component into the
// user's QuickTime components folder, where the digitizer test host finds it and reads the
// application's frames, and takes the link away; the installer rows install a plug-in with the
// real install helper where its host loads it, show when the installed copy is not the
// application's, and remove it.
#include <ChildProcess.h>
#include <PollUntil.h>
#include <RunningChild.h>
#include <TemporaryRoot.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

const char* g_CoreMachDebug_LogPrefix = "BroadcastAndInstallerEndToEndTest";
const char* g_CoreMachDebug_LogFileName = "BroadcastAndInstallerEndToEndTest.log";

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using moxicam::test::RunningChild;

namespace {

const char* const kCameras = "name=Key Red,pattern=key:FF0000,rate=30";

std::string applicationContents() { return moxicam::test::productsPath() + "/Moxicam.app/Contents"; }

class Application {
 public:
  Application()
      : mProcess(applicationContents() + "/MacOS/Moxicam", {},
                 {{"MOXICAM_SYNTHETIC_CAMERAS", kCameras},
                  {"MOXICAM_APP_COMMANDS", "1"},
                  {"MOXICAM_AUTHORIZATION", "granted"}},
                 RunningChild::Input::Open) {}
  bool running() {
    if (mProcess.lineWhere(
            [](const std::string& line) { return line.find("is running") != std::string::npos; }, 180s))
      return true;
    std::fprintf(stderr, "the application ended with status %d\n", mProcess.wait(5s));
    return false;
  }
  // Sends a command and waits until the application says it was done.
  bool command(const std::string& line, std::chrono::milliseconds deadline = 60s) {
    const bool done =
        mProcess.send(line) &&
        mProcess.lineWhere([&](const std::string& said) { return said == "done " + line; }, deadline)
            .has_value();
    if (!done) {
      std::fprintf(stderr, "\"%s\" was not done; the application %s; it said last:\n", line.c_str(),
                   mProcess.isRunning() ? "runs" : "has ended");
      const auto& lines = mProcess.lines();
      for (size_t i = lines.size() > 10 ? lines.size() - 10 : 0; i < lines.size(); ++i)
        std::fprintf(stderr, "  %s\n", lines[i].c_str());
    }
    return done;
  }
  // What the installer row of the payload shows for the key ("payloadSystemSummary", ...).
  std::string rowText(const std::string& fileName, const std::string& key) {
    if (!mProcess.send("installer rows")) return {};
    std::string text;
    const std::regex row("row " + fileName + " " + key + " \"(.*)\"");
    mProcess.lineWhere(
        [&](const std::string& line) {
          std::smatch match;
          if (std::regex_match(line, match, row)) text = match[1];
          return line == "done installer rows";
        },
        20s);
    return text;
  }
  // Until the row shows the text (it refreshes once a second).
  bool rowShows(const std::string& fileName, const std::string& key, const std::string& text) {
    return moxicam::test::pollUntil([&] { return rowText(fileName, key) == text; }, 30s, 200ms);
  }
  bool quit() {
    mProcess.signal(SIGTERM);
    return mProcess.wait(60s) == 0;
  }

 private:
  RunningChild mProcess;
};

std::string canonical(const std::string& path) {
  std::error_code error;
  const fs::path resolved = fs::canonical(path, error);
  return error ? std::string() : resolved.string();
}

TEST(BroadcastEndToEnd, TheDigitizerHostReadsTheApplicationsFramesThroughTheLink) {
  moxicam::test::TemporaryRoot root;
  const std::string link = root.home() + "/Library/QuickTime/Moxicam.VDIG.component";
  Application app;
  ASSERT_TRUE(app.running()) << "the application did not come up";
  EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "the switch starts off";

  ASSERT_TRUE(app.command("broadcast on"));
  ASSERT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_EQ(canonical(link), canonical(applicationContents() + "/PlugIns/Moxicam.VDIG.component"));

  // A QuickTime host of this user finds the component through the link and loads it.
  auto found = moxicam::test::runChild(VDIG_HOST, {"component"}, {}, 60s);
  EXPECT_EQ(found.exitCode, 0) << found.out << found.err;
  EXPECT_NE(found.out.find("register 0\nfound 1\n"), std::string::npos) << found.out;
  // Its device reads the frames the application shares.
  const fs::path frames = fs::path(root.path()) / "frames";
  fs::create_directories(frames);
  auto read = moxicam::test::runChild(
      VDIG_HOST,
      {"frames", "--device", "raw", "--out", frames.string(), "--want", "shared:3", "--timeout", "60"}, {},
      120s);
  EXPECT_EQ(read.exitCode, 0) << read.out << read.err;
  EXPECT_NE(read.out.find("kind shared size 3686400"), std::string::npos) << read.out;

  ASSERT_TRUE(app.command("broadcast off"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));

  // Quitting with the switch on takes the link away too.
  ASSERT_TRUE(app.command("broadcast on"));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_TRUE(app.quit());
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

TEST(InstallerEndToEnd, InstallsAPlugInWhereItsHostLoadsItAndRemovesIt) {
  moxicam::test::TemporaryRoot root;
  const std::string installed = root.root() + "/Library/CoreMediaIO/Plug-Ins/DAL/MoxicamCMIO.plugin";
  Application app;
  ASSERT_TRUE(app.running()) << "the application did not come up";
  ASSERT_TRUE(app.command("installer show"));
  const std::string carried = app.rowText("MoxicamCMIO.plugin", "payloadSourceSummary");
  EXPECT_EQ(carried, "Installed Version 1.0");
  EXPECT_TRUE(app.rowShows("MoxicamCMIO.plugin", "payloadSystemSummary", "NOT INSTALLED"));

  // The camera plug-in: installed by the helper, then a camera host lists its camera.
  ASSERT_TRUE(app.command("installer install MoxicamCMIO.plugin"));
  ASSERT_TRUE(fs::is_directory(installed));
  EXPECT_TRUE(app.rowShows("MoxicamCMIO.plugin", "payloadSystemSummary", carried + " (IS UP TO DATE)"));
  auto listed = moxicam::test::runChild(CAMERA_HOST_PROGRAM, {"list", "--wait", "5"}, {}, 60s);
  EXPECT_NE(listed.out.find("name \"Webcam"), std::string::npos) << listed.out << listed.err;

  // An installed copy of another version needs updating.
  const std::string plist = installed + "/Contents/Info.plist";
  std::string info = moxicam::test::readFile(plist);
  const std::regex version("(<key>CFBundleVersion</key>\\s*<string>)[^<]*(</string>)");
  ASSERT_TRUE(std::regex_search(info, version)) << info;
  info = std::regex_replace(info, version, "$010.0.1$2");
  {
    FILE* file = std::fopen(plist.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs(info.c_str(), file);
    std::fclose(file);
  }
  EXPECT_TRUE(
      app.rowShows("MoxicamCMIO.plugin", "payloadSystemSummary", "Installed Version 0.0.1 (NEEDS UPDATING)"));

  ASSERT_TRUE(app.command("installer remove MoxicamCMIO.plugin"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(installed)));
  EXPECT_TRUE(app.rowShows("MoxicamCMIO.plugin", "payloadSystemSummary", "NOT INSTALLED"));

  // An audio driver: installed, then the audio server offers its device.
  ASSERT_TRUE(app.command("installer install MoxicamAudioIO.driver"));
  ASSERT_TRUE(fs::is_directory(root.root() + "/Library/Audio/Plug-Ins/HAL/MoxicamAudioIO.driver"));
  {
    const std::string pidFile = root.root() + "/private/var/run/moxicam/CoreAudio/moxicam-audiod.pid";
    RunningChild server(moxicam::test::productsPath() + "/usr/bin/moxicam-audiod", {}, {},
                        RunningChild::Input::Open);
    ASSERT_TRUE(
        moxicam::test::pollUntil([&] { return !moxicam::test::readFile(pidFile).empty(); }, 30s, 50ms));
    auto devices =
        moxicam::test::runChild(moxicam::test::productsPath() + "/usr/bin/audio-host", {"list"}, {}, 60s);
    EXPECT_NE(devices.out.find("Moxicam"), std::string::npos) << devices.out << devices.err;
    server.signal(SIGTERM);
    EXPECT_TRUE(server.finish());
  }
  ASSERT_TRUE(app.command("installer remove MoxicamAudioIO.driver"));
  EXPECT_FALSE(fs::exists(root.root() + "/Library/Audio/Plug-Ins/HAL/MoxicamAudioIO.driver"));

  // The digitizer component, in the local QuickTime folder: a QuickTime host loads it from there.
  const std::string component = root.root() + "/Library/QuickTime/Moxicam.VDIG.component";
  ASSERT_TRUE(app.command("installer install Moxicam.VDIG.component"));
  ASSERT_TRUE(fs::is_directory(component));
  EXPECT_TRUE(app.rowShows("Moxicam.VDIG.component", "payloadSystemSummary",
                           "Installed Version 1.0 (IS UP TO DATE)"));
  // The test host registers what the user's folder names; here that is the installed copy.
  fs::create_directories(root.home() + "/Library/QuickTime");
  fs::create_directory_symlink(component, root.home() + "/Library/QuickTime/Moxicam.VDIG.component");
  auto found = moxicam::test::runChild(VDIG_HOST, {"component"}, {}, 60s);
  EXPECT_EQ(found.exitCode, 0) << found.out << found.err;
  EXPECT_NE(found.out.find("register 0\nfound 1\n"), std::string::npos) << found.out;
  fs::remove(root.home() + "/Library/QuickTime/Moxicam.VDIG.component");
  ASSERT_TRUE(app.command("installer remove Moxicam.VDIG.component"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(component)));
  EXPECT_TRUE(app.quit());
}

}  // namespace
