#include <CaptureOutput.h>
#include <ChildProcess.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSUserDefaults.h>
#include <Foundation/NSValue.h>
#include <TemporaryRoot.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

// Runs in a child copy of this program (see SettingsSurviveARestart): one run writes, the next reads.
TEST(UserDefaultsChild, WriteOrRead) {
  const char* phase = std::getenv("USER_DEFAULTS_PHASE");
  if (!phase) GTEST_SKIP() << "only run as a child";
  // Every test program runs under a HOME of its own: both runs take the parent's instead.
  setenv("HOME", std::getenv("USER_DEFAULTS_HOME"), 1);
  objc::AutoreleasePool pool;
  NSUserDefaults* defaults = NSUserDefaults::standardUserDefaults();
  if (std::string(phase) == "write") {
    defaults->setObject_forKey(NSSTR("Key & <Fill>"), NSSTR("title"));
    defaults->setDouble_forKey(0.5, NSSTR("threshold"));
    defaults->setObject_forKey(NSData::dataWithBytes_length("\x00\x01\x02", 3), NSSTR("archive"));
    defaults->setBool_forKey(true, NSSTR("cleared"));
    ASSERT_TRUE(defaults->synchronize());
    defaults->removeObjectForKey(NSSTR("cleared"));
    defaults->setInteger_forKey(42, NSSTR("unsynchronized"));  // written when the program exits
  } else {
    std::printf("title=%s threshold=%g archive=%lu cleared=%d unsynchronized=%ld\n",
                defaults->stringForKey(NSSTR("title"))->UTF8String(),
                defaults->doubleForKey(NSSTR("threshold")),
                static_cast<unsigned long>(defaults->dataForKey(NSSTR("archive"))->length()),
                defaults->objectForKey(NSSTR("cleared")) != nullptr,
                long(defaults->integerForKey(NSSTR("unsynchronized"))));
  }
}

TEST(UserDefaults, SettingsSurviveARestart) {
  moxicam::test::TemporaryRoot root;
  std::map<std::string, std::string> environment{{"USER_DEFAULTS_HOME", root.home()}};
  std::vector<std::string> arguments{"--gtest_filter=UserDefaultsChild.*"};
  environment["USER_DEFAULTS_PHASE"] = "write";
  auto written = moxicam::test::runChild("/proc/self/exe", arguments, environment);
  ASSERT_EQ(written.exitCode, 0) << written.out << written.err;
  environment["USER_DEFAULTS_PHASE"] = "read";
  auto read = moxicam::test::runChild("/proc/self/exe", arguments, environment);
  ASSERT_EQ(read.exitCode, 0) << read.out << read.err;
  EXPECT_NE(read.out.find("title=Key & <Fill> threshold=0.5 archive=3 cleared=0 unsynchronized=42"),
            std::string::npos)
      << read.out;

  // One file per application, a property list that other tools read.
  std::string folder = root.home() + "/Library/Preferences/";
  auto check = moxicam::test::runChild(
      "/usr/bin/python3",
      {"-c",
       "import plistlib,glob,sys; files=glob.glob(sys.argv[1]+'*.plist'); assert len(files)==1, files; "
       "d=plistlib.load(open(files[0],'rb')); print(sorted(d))",
       folder});
  EXPECT_EQ(check.exitCode, 0) << check.err << " signal " << check.signal << " timed out " << check.timedOut;
  EXPECT_NE(check.out.find("['archive', 'threshold', 'title', 'unsynchronized']"), std::string::npos)
      << check.out;
}

TEST(UserDefaults, RegisteredDefaultsAnswerUntilAValueIsSet) {
  moxicam::test::TemporaryRoot root;
  objc::AutoreleasePool pool;
  NSUserDefaults::resetStandardUserDefaults();
  NSUserDefaults* defaults = NSUserDefaults::standardUserDefaults();
  defaults->registerDefaults(
      NSDictionary::dictionaryWithObject_forKey(NSNumber::numberWithInt(30), NSSTR("rate")));
  EXPECT_EQ(defaults->integerForKey(NSSTR("rate")), 30);
  defaults->setInteger_forKey(60, NSSTR("rate"));
  EXPECT_EQ(defaults->integerForKey(NSSTR("rate")), 60);
  defaults->removeObjectForKey(NSSTR("rate"));
  EXPECT_EQ(defaults->integerForKey(NSSTR("rate")), 30);
  // Values are copies, and only property lists are accepted.
  NSMutableDictionary* settings = NSMutableDictionary::dictionary();
  defaults->setObject_forKey(settings, NSSTR("settings"));
  settings->setObject_forKey(NSSTR("late"), NSSTR("change"));
  EXPECT_EQ(defaults->dictionaryForKey(NSSTR("settings"))->count(), 0u);
  RefPtr<NSObject> notAPropertyList = adopt(new NSObject());
  EXPECT_THROW(defaults->setObject_forKey(notAPropertyList.get(), NSSTR("bad")), NSException::Raised);
  NSUserDefaults::resetStandardUserDefaults();
}

TEST(UserDefaults, AnUnreadableFileIsKeptAsideNotOverwritten) {
  moxicam::test::TemporaryRoot root;
  objc::AutoreleasePool pool;
  NSUserDefaults::resetStandardUserDefaults();
  std::string path = NSUserDefaults::standardUserDefaults()->path();
  NSUserDefaults::resetStandardUserDefaults();
  std::string folder = path.substr(0, path.rfind('/'));
  root.writeFile(path.substr(root.path().size() + 1), "not a property list");
  NSUserDefaults* defaults = NSUserDefaults::standardUserDefaults();
  EXPECT_EQ(defaults->objectForKey(NSSTR("anything")), nullptr);
  defaults->setBool_forKey(true, NSSTR("fresh"));
  EXPECT_TRUE(defaults->synchronize());
  EXPECT_EQ(moxicam::test::readFile(path + ".unreadable"), "not a property list");
  NSUserDefaults::resetStandardUserDefaults();
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->boolForKey(NSSTR("fresh")));
  NSUserDefaults::resetStandardUserDefaults();
}

// Values their readers cannot use are forgotten and the file they came from is kept aside, as
// it was, at the next write, which is said once; the file's other values stay. Once kept aside,
// the file at the path is the process's own, and a later discard leaves the kept file alone.
TEST(UserDefaults, ValuesOfTheWrongTypeKeepTheFileAsideAndTheRestStays) {
  moxicam::test::TemporaryRoot root;
  objc::AutoreleasePool pool;
  NSUserDefaults::resetStandardUserDefaults();
  const std::string path = NSUserDefaults::standardUserDefaults()->path();
  NSUserDefaults::resetStandardUserDefaults();
  NSDictionary* file = NSDictionary::dictionaryWithObjects_forKeys(
      {NSSTR("a name"), NSNumber::numberWithInt(3), NSSTR("kept")},
      {NSSTR("camera"), NSSTR("archive"), NSSTR("other")});
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  ASSERT_TRUE(file->writeToFile_atomically(NSString::stringWithUTF8String(path.c_str()), true));
  const std::string written = moxicam::test::readFile(path);

  NSUserDefaults* defaults = NSUserDefaults::standardUserDefaults();
  const std::string said = moxicam::test::captureStandardError([&] {
    defaults->discardUnreadableObjectForKey(NSSTR("archive"));
    defaults->discardUnreadableObjectForKey(NSSTR("camera"));
    defaults->discardUnreadableObjectForKey(NSSTR("never there"));
  });
  EXPECT_NE(said.find(path + ".unreadable"), std::string::npos) << said;
  EXPECT_EQ(said.find(path + ".unreadable"), said.rfind(path + ".unreadable")) << "said once: " << said;
  EXPECT_EQ(defaults->objectForKey(NSSTR("archive")), nullptr);
  EXPECT_EQ(defaults->objectForKey(NSSTR("camera")), nullptr);
  EXPECT_STREQ(defaults->stringForKey(NSSTR("other"))->UTF8String(), "kept");

  ASSERT_TRUE(defaults->synchronize());
  EXPECT_EQ(moxicam::test::readFile(path + ".unreadable"), written);
  NSDictionary* saved =
      NSDictionary::dictionaryWithContentsOfFile(NSString::stringWithUTF8String(path.c_str()));
  ASSERT_NE(saved, nullptr);
  EXPECT_TRUE(
      saved->isEqualToDictionary(NSDictionary::dictionaryWithObject_forKey(NSSTR("kept"), NSSTR("other"))));

  const std::string later =
      moxicam::test::captureStandardError([&] { defaults->discardUnreadableObjectForKey(NSSTR("other")); });
  EXPECT_EQ(later, "");
  ASSERT_TRUE(defaults->synchronize());
  EXPECT_EQ(moxicam::test::readFile(path + ".unreadable"), written);
  NSUserDefaults::resetStandardUserDefaults();
}

void writeAt(const std::string& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
}

// The path of the shared defaults under a fresh root, with its folder made and nothing in it.
std::string settingsPath() {
  NSUserDefaults::resetStandardUserDefaults();
  std::string path = NSUserDefaults::standardUserDefaults()->path();
  NSUserDefaults::resetStandardUserDefaults();
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  return path;
}

// Whatever stands at the settings path that is not a regular XML property list is said once
// (with what it is), leaves usable empty defaults without blocking or reading without end, and
// is kept aside, itself and not what a link names, at the first save.
TEST(UserDefaults, WhatCannotBeReadAsSettingsIsKeptAsideAndTheDefaultsStartEmpty) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    const char* said;
    mode_t keptType;
  };
  const std::string xml =
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>old</key><true/></dict></plist>";
  const Case cases[] = {
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
       "not a regular file", S_IFIFO},
      {"a link to /dev/zero",
       [](const std::string& path) { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); }, "is a link",
       S_IFLNK},
      {"a link to good settings",
       [&](const std::string& path) {
         writeAt(path + ".elsewhere", xml);
         ASSERT_EQ(symlink((path + ".elsewhere").c_str(), path.c_str()), 0);
       },
       "is a link", S_IFLNK},
      {"a folder", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); },
       "not a regular file", S_IFDIR},
      {"a file too large",
       [](const std::string& path) {
         int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(ftruncate(fd, off_t(65) << 20), 0);  // sparse: takes no room
         close(fd);
       },
       "larger than settings can be", S_IFREG},
      {"a binary property list",
       [](const std::string& path) { writeAt(path, std::string("bplist00\x08", 9)); },
       "binary property lists are not read", S_IFREG},
      {"a damaged document", [](const std::string& path) { writeAt(path, "<plist><dict><key>"); },
       "is not a property list", S_IFREG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    moxicam::test::TemporaryRoot root;
    objc::AutoreleasePool pool;
    const std::string path = settingsPath();
    c.make(path);
    NSUserDefaults* defaults = nullptr;
    const std::string said =
        moxicam::test::captureStandardError([&] { defaults = NSUserDefaults::standardUserDefaults(); });
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_EQ(defaults->objectForKey(NSSTR("old")), nullptr);
    // Said once, however often the settings are read again.
    const std::string again = moxicam::test::captureStandardError([&] {
      EXPECT_TRUE(defaults->synchronize());
      EXPECT_EQ(NSUserDefaults::standardUserDefaults(), defaults);
    });
    EXPECT_EQ(again, "");
    defaults->setBool_forKey(true, NSSTR("fresh"));
    EXPECT_TRUE(defaults->synchronize());
    struct stat kept {};
    ASSERT_EQ(lstat((path + ".unreadable").c_str(), &kept), 0);
    EXPECT_EQ(kept.st_mode & S_IFMT, c.keptType);
    NSUserDefaults::resetStandardUserDefaults();
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->boolForKey(NSSTR("fresh")));
    NSUserDefaults::resetStandardUserDefaults();
  }
}

// A second file that cannot be read is kept aside beside the first, never over it.
TEST(UserDefaults, ASecondUnreadableFileDoesNotReplaceTheFirstKeptAside) {
  moxicam::test::TemporaryRoot root;
  objc::AutoreleasePool pool;
  const std::string path = settingsPath();
  const char* damaged[] = {"first damaged", "second damaged", "third damaged"};
  for (const char* contents : damaged) {
    writeAt(path, contents);
    moxicam::test::captureStandardError([] {
      NSUserDefaults::standardUserDefaults()->setBool_forKey(true, NSSTR("fresh"));
      NSUserDefaults::resetStandardUserDefaults();
    });
  }
  EXPECT_EQ(moxicam::test::readFile(path + ".unreadable"), "first damaged");
  EXPECT_EQ(moxicam::test::readFile(path + ".unreadable.2"), "second damaged");
  EXPECT_EQ(moxicam::test::readFile(path + ".unreadable.3"), "third damaged");
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->boolForKey(NSSTR("fresh")));
  NSUserDefaults::resetStandardUserDefaults();
}

// What a save killed before its rename left is removed when the settings are next read; a
// temporary that a save in another process may still be renaming, and files of other names,
// stay.
TEST(UserDefaults, TemporariesOfAKilledSaveAreRemovedAtStart) {
  moxicam::test::TemporaryRoot root;
  objc::AutoreleasePool pool;
  const std::string path = settingsPath();
  const std::string stale = path + ".Ab3xZ9", recent = path + ".Qw8rT2", other = path + ".notes";
  for (const std::string& file : {stale, recent, other}) writeAt(file, "partial");
  const timespec longAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, stale.c_str(), longAgo, 0), 0);
  ASSERT_EQ(utimensat(AT_FDCWD, other.c_str(), longAgo, 0), 0);
  NSUserDefaults::standardUserDefaults()->setBool_forKey(true, NSSTR("saved"));
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->synchronize());
  NSUserDefaults::resetStandardUserDefaults();
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(recent));
  EXPECT_TRUE(std::filesystem::exists(other));
  // A save leaves nothing of its own beside the file.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 3u);  // the settings, the recent temporary and the other file
}

}  // namespace
