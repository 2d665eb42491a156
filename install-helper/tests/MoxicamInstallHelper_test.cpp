// Installing and deleting with the helper as a program.
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFPropertyList.h>
#include <grp.h>
#include <sys/stat.h>

#include <functional>

#include "HelperFixture.h"
#include "InstallActions.h"
#include "InstallLocations.h"

using namespace installhelpertest;

namespace {

// For each location in kInstallLocations, runs the helper to install and then to delete the
// payload, checks the files, modes and owners on disk, and checks the messages of exactly two
// processes each time.
TEST_F(MoxicamInstallHelper, InstallsAndDeletesInEveryLocation) {
  // The group id that every installed entry must carry.
  const gid_t admins = getgrnam(InstallActions::administratorsGroup())->gr_gid;
  // Keys start with '/', because an installed file's key is its path with the destination cut off
  // the front, so ".../Test.driver/Contents/MacOS/Test" becomes "/Contents/MacOS/Test".
  const std::map<std::string, std::string> payloadFiles = {{"/Contents/Info.plist", "<plist/>"},
                                                           {"/Contents/MacOS/Test", "code"},
                                                           {"/Contents/Resources/Sound.wav", "RIFF"}};
  for (const InstallLocation& location : kInstallLocations) {
    SCOPED_TRACE(location.name);
    // The helper must install under the fixture's root, in the location's folder, keeping the
    // payload's name Test.driver.
    const std::string destination = mRoot.root() + location.folder + "/Test.driver";
    ChildResult result = start("install", location.name, mPayload);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::map<std::string, std::string> installedFiles;
    std::error_code error;
    // The error_code form means a missing destination gives an empty loop instead of an exception,
    // and the comparison below then fails against an empty map.
    for (const auto& entry : fs::recursive_directory_iterator(destination, error)) {
      struct stat info;
      // lstat reads the entry itself, so a link is judged by its own mode and owner, not by what
      // it points at.
      lstat(entry.path().c_str(), &info);
      if (entry.is_regular_file()) {
        installedFiles[entry.path().string().substr(destination.size())] =
            moxicam::test::readFile(entry.path());
      }
      // The mask keeps the setuid, setgid and sticky bits as well as the permissions, so folders
      // and files alike must be exactly 0755 with none of those bits set.
      EXPECT_EQ(info.st_mode & 07777, 0755u) << entry.path();
      EXPECT_EQ(info.st_uid, 0u) << entry.path();
      EXPECT_EQ(info.st_gid, admins) << entry.path();
    }
    EXPECT_EQ(installedFiles, payloadFiles);
    // Messages from stderr are grouped by the process that wrote them: the first group is compared
    // with the unprivileged texts, the second with the privileged ones.
    std::vector<std::vector<std::string>> processes = textsByProcess(result.err);
    // ASSERT ends the test before either group is indexed when the count is wrong.
    ASSERT_EQ(processes.size(), 2u) << result.err;
    expectTexts(processes[0], kUnprivilegedTexts, result.err);
    std::vector<std::string> expected = privilegedTexts("install", location.name, destination);
    expected.push_back("MoxicamInstallHelper completed install: ?");
    expected.push_back("MoxicamInstallHelper exiting");
    expectTexts(processes[1], expected, result.err);

    result = start("delete", location.name, mPayload);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Delete removes only Test.driver; the next line requires the location's folder to stay.
    EXPECT_FALSE(fs::exists(destination));
    EXPECT_TRUE(fs::is_directory(mRoot.root() + location.folder));
    processes = textsByProcess(result.err);
    ASSERT_EQ(processes.size(), 2u) << result.err;
    expectTexts(processes[0], kUnprivilegedTexts, result.err);
    expected = privilegedTexts("delete", location.name, destination);
    expected.push_back("MoxicamInstallHelper completed delete: ?");
    expected.push_back("MoxicamInstallHelper exiting");
    expectTexts(processes[1], expected, result.err);
  }
}

// A payload the copy cannot take whole: the installed plug-in stays as it was, and nothing of
// the attempt is left beside it.
TEST_F(MoxicamInstallHelper, AFailedCopyLeavesTheInstalledPlugInAsItWas) {
  // The folder is snapshotted after a good install, so that the failed install that follows can be
  // compared with it.
  const std::string folder = mRoot.root() + "/Library/Audio/Plug-Ins/HAL";
  ASSERT_EQ(start("install", "Library.Audio.PlugIns.HAL", mPayload).exitCode, 0);
  const std::map<std::string, std::string> installed = snapshot(folder);
  // A FIFO is an entry the copy refuses, so a second install of the same payload must fail.
  ASSERT_EQ(mkfifo((mPayload + "/Contents/Resources/pipe").c_str(), 0600), 0);
  ChildResult result = start("install", "Library.Audio.PlugIns.HAL", mPayload);
  EXPECT_EQ(result.exitCode, InstallActions::kFailed) << result.err;
  std::vector<std::vector<std::string>> processes = textsByProcess(result.err);
  ASSERT_EQ(processes.size(), 2u) << result.err;
  // The unprivileged process reports only the privileged copy's exit status, 1, and none of its
  // reasons.
  expectTexts(
      processes[0],
      {"MoxicamInstallHelper started BUILD ", "MoxicamInstallHelper (argc == ARGUMENT_COUNT)",
       "MoxicamInstallHelper executing self-repair", "MoxicamInstallHelper called AEWP",
       "MoxicamInstallHelper the privileged copy ended with status 1", "MoxicamInstallHelper exiting"},
      result.err);
  std::vector<std::string> expected =
      privilegedTexts("install", "Library.Audio.PlugIns.HAL", folder + "/Test.driver");
  // The failure names the FIFO by its full path inside the payload.
  expected.push_back("MoxicamInstallHelper failed install: " + mPayload +
                     "/Contents/Resources/pipe is neither a folder, a file nor a link");
  expected.push_back("MoxicamInstallHelper exiting");
  expectTexts(processes[1], expected, result.err);
  // The same names and contents as before: the old install is untouched and nothing from the
  // failed copy is left beside it.
  EXPECT_EQ(snapshot(folder), installed);
}

// A file inside the payload may be named anything: a failure that names it stays one line for
// the user and one record in the log.
TEST_F(MoxicamInstallHelper, AFailureNamingAFileOfThePayloadStaysOneLine) {
  // The name holds a newline followed by text shaped like a helper success line.
  const std::string name = "pipe\nMoxicamInstallHelper: installed Fake.driver";
  ASSERT_EQ(mkfifo((mPayload + "/Contents/Resources/" + name).c_str(), 0600), 0);
  ChildResult result = start("install", "Library.QuickTime", mPayload);
  EXPECT_EQ(result.exitCode, InstallActions::kFailed) << result.err;
  // Nothing goes to stdout; every message is on stderr.
  EXPECT_EQ(result.out, "");
  std::string userLines;
  std::istringstream lines(result.err);
  for (std::string line; std::getline(lines, line);)
    if (isUserLine(line)) userLines += line + "\n";
  // The newline comes out as the two characters backslash and n, so the forged text stays inside
  // the one failure line and cannot pass for a line of its own.
  EXPECT_EQ(userLines, "MoxicamInstallHelper: could not install: " + mPayload +
                           "/Contents/Resources/pipe\\nMoxicamInstallHelper: installed Fake.driver "
                           "is neither a folder, a file nor a link\n");
  for (const LogRecord& record : recordsOf(result.err))
    EXPECT_EQ(record.text.find('\n'), std::string::npos) << record.text;
}

// What is at the destination is replaced: an earlier copy, a file, or a link to the payload
// itself (as a developer links a plug-in into place), which must neither be written through
// nor reported as a failure.
TEST_F(MoxicamInstallHelper, ReplacesWhatIsAtTheDestinationWithoutFollowingIt) {
  const std::string folder = mRoot.root() + "/Library/QuickTime";
  const std::string destination = folder + "/Test.driver";
  fs::create_directories(folder);
  const std::map<std::string, std::string> payload = snapshot(mPayload);
  // Three things to replace: a folder link to the payload itself, a plain file, and an older copy
  // holding a file the payload lacks.
  const std::function<void()> setups[] = {
      [&] { fs::create_directory_symlink(mPayload, destination); },
      [&] { mRoot.writeFile("root/Library/QuickTime/Test.driver", "old"); },
      [&] { mRoot.writeFile("root/Library/QuickTime/Test.driver/Contents/Stale", "old"); },
  };
  for (const auto& setup : setups) {
    setup();
    ChildResult result = start("install", "Library.QuickTime", mPayload);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The installed copy must be a real folder, not a link that was written through.
    EXPECT_FALSE(fs::is_symlink(destination));
    EXPECT_TRUE(fs::is_regular_file(destination + "/Contents/Info.plist"));
    EXPECT_FALSE(fs::exists(destination + "/Contents/Stale"));
    EXPECT_EQ(snapshot(mPayload), payload) << "the payload was changed through the link";
    // Exactly one entry in the folder: no temporary or set-aside copy is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    // Clears the destination so that the next setup starts from nothing.
    fs::remove_all(destination);
  }
  // A link at the destination is removed itself, never what it leads to.
  fs::create_directory_symlink(mPayload, destination);
  ChildResult result = start("delete", "Library.QuickTime", mPayload);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // symlink_status does not follow the link, so this fails even if a dangling link is left behind.
  EXPECT_FALSE(fs::exists(fs::symlink_status(destination)));
  EXPECT_EQ(snapshot(mPayload), payload);
}

// Links inside a payload are copied as links: neither their targets' contents nor their modes
// or owners are touched.
TEST_F(MoxicamInstallHelper, CopiesLinksInsideThePayloadAsLinks) {
  // A file in the fixture, outside the payload, that a payload link points at.
  const std::string secret = mRoot.writeFile("secret", "root only");
  chmod(secret.c_str(), 0600);
  // It is given to another owner with mode 0600, so any change made by following the link would
  // show.
  ASSERT_EQ(chown(secret.c_str(), 65534, 65534), 0);
  fs::create_symlink(secret, mPayload + "/Contents/Resources/secret");
  fs::create_directory_symlink(mRoot.path(), mPayload + "/Contents/Resources/everything");
  ChildResult result = start("install", "Library.QuickTime", mPayload);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  const std::string resources = mRoot.root() + "/Library/QuickTime/Test.driver/Contents/Resources";
  // Link targets are copied as they stand, absolute paths included.
  EXPECT_EQ(fs::read_symlink(resources + "/secret"), secret);
  EXPECT_EQ(fs::read_symlink(resources + "/everything"), mRoot.path());
  struct stat info;
  ASSERT_EQ(lstat((resources + "/secret").c_str(), &info), 0);
  // The copied link itself belongs to root.
  EXPECT_EQ(info.st_uid, 0u);
  // stat follows the link to the original file, whose mode and owner must be unchanged.
  ASSERT_EQ(stat(secret.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(info.st_uid, 65534u);
}

TEST_F(MoxicamInstallHelper, CarriesItsInformationPropertyList) {
  const std::string plist = mRoot.path() + "/info.plist";
  // objcopy writes the helper binary's __info_plist section to a file.
  ChildResult dump = moxicam::test::runChild(
      "/usr/bin/objcopy", {"-O", "binary", "--only-section=__info_plist", INSTALL_HELPER_PATH, plist});
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  std::string bytes = moxicam::test::readFile(plist);
  while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
  // The bytes are parsed once the section's trailing NUL padding has been dropped.
  CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), CFIndex(bytes.size()));
  auto info = static_cast<CFDictionaryRef>(
      CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, nullptr));
  CFRelease(data);
  // A parse failure yields null, and the raw bytes are printed.
  ASSERT_NE(info, nullptr) << bytes;
  const std::pair<CFStringRef, CFStringRef> expected[] = {
      {CFSTR("CFBundleDevelopmentRegion"), CFSTR("English")},
      {CFSTR("CFBundleIdentifier"), CFSTR("com.quillfen.MoxicamInstallHelper")},
      {CFSTR("CFBundleInfoDictionaryVersion"), CFSTR("6.0")},
      {CFSTR("CFBundleName"), CFSTR("MoxicamInstallHelper")},
      {CFSTR("CFBundleDisplayName"), CFSTR("Moxicam PlugIn Install Helper")},
      {CFSTR("CFBundleVersion"), CFSTR("1.0")},
  };
  // The count must equal the six expected keys, so no extra key passes.
  EXPECT_EQ(CFDictionaryGetCount(info), CFIndex(std::size(expected)));
  for (const auto& [key, value] : expected) {
    CFTypeRef found = CFDictionaryGetValue(info, key);
    EXPECT_TRUE(found && CFEqual(found, value));
  }
  CFRelease(info);
}

}  // namespace
