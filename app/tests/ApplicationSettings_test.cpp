// The application's settings and runtime files: a defaults file it cannot read, or that holds
// the wrong types, is kept aside and the application starts; what it made in the runtime folder
// goes with it on SIGTERM.
#include <CFPlatform/CFPlatformUserFolder.h>
#include <gtest/gtest.h>
#include <signal.h>

#include "ApplicationEndToEnd.h"

const char* g_CoreMachDebug_LogPrefix = "ApplicationSettingsTest";
const char* g_CoreMachDebug_LogFileName = "ApplicationSettingsTest.log";

using namespace apptest::endtoend;

namespace {

// A defaults file that is no property list is kept aside, untouched, and the application starts
// with its defaults and saves them anew.
TEST(ApplicationSettings, KeepsAnUnreadableDefaultsFileAsideAndStarts) {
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
TEST(ApplicationSettings, KeepsADefaultsFileOfTheWrongTypesAsideAndRestoresTheRest) {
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

// Every file the application makes in the user's registry folders to be found by other programs
// (its Mach service name, its surfaces' entries and owner socket, its MIDI port, its
// announcement of the camera) goes with it when it ends on SIGTERM: the folders are left as they
// were found, but for the registries' folders and the surface id counter, which are there for
// good once made.
TEST(ApplicationSettings, LeavesTheRuntimeFolderAsItFoundItAfterSIGTERM) {
  moxicam::test::CameraRoot root(MOXICAM_CMIO_BUNDLE);
  seedDefaults(defaultsPath(root));
  const std::string runtime = fs::path(CFPlatform::userFolderPath("IOSurface")).parent_path().string();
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
  EXPECT_TRUE(files().count("bootstrap/com.quillfen.Moxicam.IOSurfaceSharing"));
  app.process().signal(SIGTERM);
  ASSERT_EQ(app.process().wait(30s), 0);
  for (const std::string& left : files())
    EXPECT_TRUE(before.count(left) || left == "IOSurface/next-id") << "left behind: " << left;
}

}  // namespace
