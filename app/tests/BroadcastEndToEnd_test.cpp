// The broadcast switch of the application as users run it, under a private root: the switch
// links the digitizer component into the user's QuickTime components folder, where the
// digitizer test host finds it and reads the application's frames; turning it off, or
// quitting, leaves the link, as the component is not loaded in the application itself.
#include <ChildProcess.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ApplicationUnderTest.h"

const char* g_CoreMachDebug_LogPrefix = "BroadcastEndToEndTest";
const char* g_CoreMachDebug_LogFileName = "BroadcastEndToEndTest.log";

namespace fs = std::filesystem;
using namespace apptest;

namespace {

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
  // Its device reads the frames the application shares (slowly drawn in a sanitizer build).
  const fs::path frames = fs::path(root.path()) / "frames";
  fs::create_directories(frames);
  auto read = moxicam::test::runChild(
      VDIG_HOST,
      {"frames", "--device", "raw", "--out", frames.string(), "--want", "shared:2", "--timeout", "240"}, {},
      300s);
  EXPECT_EQ(read.exitCode, 0) << read.out << read.err;
  EXPECT_NE(read.out.find("kind shared size 3686400"), std::string::npos) << read.out;

  ASSERT_TRUE(app.command("broadcast off"));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));

  // Quitting with the switch on leaves the link for the user's QuickTime hosts.
  ASSERT_TRUE(app.command("broadcast on"));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_TRUE(app.quit());
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
}

}  // namespace
