// The installer window of the application as users run it, under a private root: its rows
// install a plug-in with the real install helper where its host loads it, show when the
// installed copy is not the application's, and remove it.
#include <CFPlatform/CFPlatformUserFolder.h>
#include <ChildProcess.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ApplicationUnderTest.h"

const char* g_CoreMachDebug_LogPrefix = "InstallerEndToEndTest";
const char* g_CoreMachDebug_LogFileName = "InstallerEndToEndTest.log";

namespace fs = std::filesystem;
using namespace apptest;

namespace {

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
  // The camera shows once the plug-in has found the application's frames.
  moxicam::test::ChildResult listed;
  EXPECT_TRUE(moxicam::test::pollUntil(
      [&] {
        listed = moxicam::test::runChild(CAMERA_HOST_PROGRAM, {"list", "--wait", "2"}, {}, 60s);
        return listed.out.find("name \"Webcam") != std::string::npos;
      },
      120s, 100ms))
      << listed.out << listed.err;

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

  // The three audio drivers: installed, then the audio server offers each one's device; removed.
  const std::string hal = root.root() + "/Library/Audio/Plug-Ins/HAL/";
  const char* const drivers[] = {"MoxicamAudioIO.driver", "MoxicamAudioIN.driver", "MoxicamAudioOUT.driver"};
  for (const char* driver : drivers) {
    ASSERT_TRUE(app.command(std::string("installer install ") + driver));
    ASSERT_TRUE(fs::is_directory(hal + driver)) << driver;
  }
  {
    const std::string pidFile = CFPlatform::userFolderPath("CoreAudio") + "/moxicam-audiod.pid";
    RunningChild server(moxicam::test::productsPath() + "/usr/bin/moxicam-audiod", {}, {},
                        RunningChild::Input::Open);
    ASSERT_TRUE(
        moxicam::test::pollUntil([&] { return !moxicam::test::readFile(pidFile).empty(); }, 30s, 50ms));
    auto devices =
        moxicam::test::runChild(moxicam::test::productsPath() + "/usr/bin/audio-host", {"list"}, {}, 60s);
    for (const char* device : {"Moxicam:I/O:2 ", "Moxicam:IN:2 ", "Moxicam:OUT:2 "})
      EXPECT_NE(devices.out.find(device), std::string::npos) << device << "\n" << devices.out << devices.err;
    server.signal(SIGTERM);
    EXPECT_TRUE(server.finish());
  }
  for (const char* driver : drivers) {
    ASSERT_TRUE(app.command(std::string("installer remove ") + driver));
    EXPECT_FALSE(fs::exists(fs::symlink_status(hal + driver))) << driver;
    EXPECT_TRUE(app.rowShows(driver, "payloadSystemSummary", "NOT INSTALLED")) << driver;
  }

  // The digitizer component, in the local QuickTime folder: a QuickTime host loads it from there.
  const std::string component = root.root() + "/Library/QuickTime/Moxicam.VDIG.component";
  ASSERT_TRUE(app.command("installer install Moxicam.VDIG.component"));
  ASSERT_TRUE(fs::is_directory(component));
  EXPECT_TRUE(app.rowShows("Moxicam.VDIG.component", "payloadSystemSummary",
                           "Installed Version 1.0 (IS UP TO DATE)"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root.home() + "/Library/QuickTime/Moxicam.VDIG.component")));
  auto found = moxicam::test::runChild(VDIG_HOST, {"component"}, {}, 60s);
  EXPECT_EQ(found.exitCode, 0) << found.out << found.err;
  EXPECT_NE(found.out.find("register 0\nfound 1\n"), std::string::npos) << found.out;
  ASSERT_TRUE(app.command("installer remove Moxicam.VDIG.component"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(component)));
  EXPECT_TRUE(app.quit());
}

}  // namespace
