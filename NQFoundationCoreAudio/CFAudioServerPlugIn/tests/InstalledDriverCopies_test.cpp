// The audio server with real copies of a driver bundle, as the install helper makes them, in a
// domain far from the build: a whole copy loads, and a copy whose code cannot be loaded is
// reported with the loader's own message.
#include <TemporaryRoot.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "HostClock.h"
#include "Server.h"

namespace fs = std::filesystem;

namespace {

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(InstalledDriverCopies, ACopyInTheUserDomainLoadsAndABrokenCopyIsReportedWithTheLoadersMessage) {
  const fs::path folder = fs::path(std::getenv("HOME")) / "Library/Audio/Plug-Ins/HAL";
  // A repeated run starts from an empty domain, as the first did.
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::copy(moxicam::test::productsPath() + "/MoxicamAudioIO.driver", folder / "MoxicamAudioIO.driver",
           fs::copy_options::recursive);
  fs::copy(moxicam::test::productsPath() + "/MoxicamAudioOUT.driver", folder / "MoxicamAudioOUT.driver",
           fs::copy_options::recursive);
  fs::resize_file(folder / "MoxicamAudioOUT.driver/Contents/MacOS/MoxicamAudioOUT", 16);

  AudioServer::ManualHostClock clock;
  AudioServer::Server server{clock};
  server.scanPlugInFolder(folder.string());
  const std::vector<std::string> problems = server.problems();
  ASSERT_EQ(problems.size(), 1u) << joined(problems);
  EXPECT_EQ(problems[0].rfind((folder / "MoxicamAudioOUT.driver").string() + ": cannot be loaded: ", 0), 0u)
      << problems[0];
  EXPECT_NE(problems[0].find("MoxicamAudioOUT: file too short"), std::string::npos) << problems[0];
  // The whole copy serves its device.
  const std::vector<std::string> devices = server.deviceDescriptions();
  ASSERT_EQ(devices.size(), 1u) << joined(devices);
  EXPECT_EQ(devices[0].rfind("Moxicam:I/O:2 (", 0), 0u) << devices[0];
}

}  // namespace
