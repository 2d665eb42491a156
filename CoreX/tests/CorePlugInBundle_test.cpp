/*
 * Tests CorePlugInBundle::InstallOrRemoveSymbolicLink, which puts a symbolic link to a component
 * from an application's built-in PlugIns folder into a user components folder, or takes that link
 * away. Most cases must run inside an application bundle. FromAFakeApplicationBundle copies this
 * program into a temporary Moxicam.app, adds an empty component folder, and runs the copy with
 * MOXICAM_IN_FAKE_APPLICATION set and a filter for the PlugInLinkInApplication tests, which skip
 * in any other run. Inside the bundle, the fixture points at ~/Library/QuickTime under the
 * temporary home and at the component in the bundle's own contents. Removal cases compare folder
 * snapshots to show that anything other than a link to that component is left alone, and its
 * reason is reported on standard error.
 */
#include "CorePlugInBundle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "CFBaseDLL.h"
#include "CaptureOutput.h"
#include "ChildProcess.h"
#include "FakeApplication.h"
#include "TemporaryRoot.h"

const char* g_CoreMachDebug_LogPrefix = "CorePlugInBundleTest";
const char* g_CoreMachDebug_LogFileName = "CorePlugInBundleTest.log";

namespace fs = std::filesystem;

namespace {

// The fixture expects this location to be the ~/Library/QuickTime folder under the temporary home.
constexpr SInt32 kUserComponents = CFBaseDLL::kLocation_UserQuickTimeComponents;

// Every path below a folder with its kind, target and contents, for telling that nothing was
// touched.
std::map<std::string, std::string> snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  // The default iterator options do not follow directory links, so a link to another component is
  // listed but not entered.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // symlink_status describes the link itself rather than its target, so a dangling link is
    // recorded too.
    const fs::file_status status = fs::symlink_status(entry.path());
    // Each entry starts as the file type's number; a link adds its target text and a regular file
    // adds its contents, so any change to the target or the contents shows up as a different map.
    std::string& seen = entries[entry.path()] = std::to_string(int(status.type()));
    if (fs::is_symlink(status)) seen += ":" + fs::read_symlink(entry.path()).string();
    if (fs::is_regular_file(status)) seen += ":" + moxicam::test::readFile(entry.path());
  }
  return entries;
}

// Runs inside a copy of this program placed in a fake application bundle, whose built-in
// plug-ins folder holds the component.
class PlugInLinkInApplication : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("MOXICAM_IN_FAKE_APPLICATION")) GTEST_SKIP() << "runs inside the fake application only";
    mComponents = mRoot.home() + "/Library/QuickTime";
    fs::create_directories(mComponents);
    mLink = mComponents + "/Moxicam.VDIG.component";
    // An empty result means this program is not running from an application bundle.
    const std::string contents = moxicam::test::ownBundleContents();
    ASSERT_FALSE(contents.empty());
    mSource = contents + "/PlugIns/Moxicam.VDIG.component";
    // The outer test creates this component as an empty folder, so it must be a directory here.
    ASSERT_TRUE(fs::is_directory(mSource));
  }
  std::string linkTarget() const {
    char target[PATH_MAX] = {};
    // readlink writes no terminator, so the buffer starts zeroed and one byte is kept free;
    // anything that is not a readable link gives an empty string.
    return readlink(mLink.c_str(), target, sizeof target - 1) > 0 ? std::string(target) : std::string();
  }

  moxicam::test::TemporaryRoot mRoot;
  std::string mComponents;
  std::string mLink;
  std::string mSource;
};

TEST_F(PlugInLinkInApplication, BaseClassInstallOverAnExistingLinkFails) {
  CorePlugInBundle plain(CFSTR("Moxicam.VDIG.component"), "Moxicam.VDIG");
  // The second install meets the link made by the first and fails, leaving it pointing at the
  // built-in component.
  ASSERT_TRUE(plain.InstallOrRemoveSymbolicLink(true, kUserComponents));
  EXPECT_FALSE(plain.InstallOrRemoveSymbolicLink(true, kUserComponents));
  EXPECT_EQ(linkTarget(), mSource);
}

// Removal takes the link to the application's own component however it is written, and
// leaves anything else of the name as it was, reported.
TEST_F(PlugInLinkInApplication, RemovalTakesOnlyALinkToTheBuiltInComponent) {
  CorePlugInBundle plain(CFSTR("Moxicam.VDIG.component"), "Moxicam.VDIG");
  const std::string other = mRoot.path() + "/Other.component";
  fs::create_directories(other);
  // Each of these leaves the component's name taken by something that is not a link to mSource.
  const struct {
    const char* what;
    std::function<void()> make;
  } kept[] = {
      {"a folder", [&] { fs::create_directories(mLink + "/Contents"); }},
      {"a file", [&] { mRoot.writeFile("home/Library/QuickTime/Moxicam.VDIG.component", "kept"); }},
      {"a link to another component", [&] { fs::create_directory_symlink(other, mLink); }},
      {"a link whose target has gone", [&] { fs::create_symlink(mRoot.path() + "/gone", mLink); }},
  };
  for (const auto& c : kept) {
    SCOPED_TRACE(c.what);
    c.make();
    const auto before = snapshot(mComponents);
    const std::string reports = moxicam::test::captureStandardError(
        [&] { EXPECT_FALSE(plain.InstallOrRemoveSymbolicLink(false, kUserComponents)); });
    EXPECT_NE(reports.find(" code : linksToBuiltInComponent"), std::string::npos) << reports;
    // The snapshot shows that nothing in the components folder was touched.
    EXPECT_EQ(snapshot(mComponents), before);
    // remove_all removes a link without following it, so the other component and the folder stay
    // for the next case.
    fs::remove_all(mLink);
  }

  // All three target spellings lead to the built-in component, so each must be removed.
  const struct {
    const char* what;
    std::string target;
  } removed[] = {
      {"the link install makes", mSource},
      {"a relative link", fs::relative(mSource, mComponents).string()},
      {"a link with a trailing slash", mSource + "/"},
  };
  for (const auto& c : removed) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(symlink(c.target.c_str(), mLink.c_str()), 0);
    EXPECT_TRUE(plain.InstallOrRemoveSymbolicLink(false, kUserComponents));
    // Checking the link's own status proves the link is gone, not only that its target cannot be
    // reached.
    EXPECT_FALSE(fs::exists(fs::symlink_status(mLink)));
  }

  // Nothing to remove, and a real item is never linked over either.
  EXPECT_FALSE(plain.InstallOrRemoveSymbolicLink(false, kUserComponents));
  // A real folder at the name blocks install, and the folder stays a folder rather than being
  // replaced by a link.
  fs::create_directories(mLink);
  EXPECT_FALSE(plain.InstallOrRemoveSymbolicLink(true, kUserComponents));
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(mLink)));
}

TEST_F(PlugInLinkInApplication, InstallOverAnItemThatCannotBeWrittenIsTriedAndFails) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes everything";
  // The name is taken by a read-only file before install is tried.
  mRoot.writeFile("home/Library/QuickTime/Moxicam.VDIG.component", "kept");
  ASSERT_EQ(chmod(mLink.c_str(), 0444), 0);
  CorePlugInBundle plain(CFSTR("Moxicam.VDIG.component"), "Moxicam.VDIG");
  std::string reports = moxicam::test::captureStandardError(
      [&] { EXPECT_FALSE(plain.InstallOrRemoveSymbolicLink(true, kUserComponents)); });
  // The failure is reported from MakeSymbolicLinkFromTo, and the file keeps its contents.
  EXPECT_NE(reports.find(" code : result == 0 in "), std::string::npos) << reports;
  EXPECT_NE(reports.find("(MakeSymbolicLinkFromTo)"), std::string::npos) << reports;
  EXPECT_EQ(moxicam::test::readFile(mLink), "kept");
}

TEST_F(PlugInLinkInApplication, LocationsOutsideTheTableFindNothing) {
  CorePlugInBundle plain(CFSTR("Moxicam.VDIG.component"), "Moxicam.VDIG");
  // 11 and -1 fall outside the table of locations, so neither install nor removal finds a folder.
  EXPECT_FALSE(plain.InstallOrRemoveSymbolicLink(true, 11));
  EXPECT_FALSE(plain.InstallOrRemoveSymbolicLink(true, -1));
  EXPECT_FALSE(plain.InstallOrRemoveSymbolicLink(false, 11));
}

TEST(PlugInLink, MissingComponentIsNotLinked) {
  moxicam::test::TemporaryRoot root;
  fs::create_directories(root.home() + "/Library/QuickTime");
  // The second argument names nothing present, so install fails and the folder stays empty.
  CorePlugInBundle plain(CFSTR("Moxicam.VDIG.component"), "NoSuchBundle");
  EXPECT_FALSE(plain.InstallOrRemoveSymbolicLink(true, kUserComponents));
  EXPECT_TRUE(fs::is_empty(root.home() + "/Library/QuickTime"));
}

TEST(PlugInLink, FromAFakeApplicationBundle) {
  // The copy runs with the variable set, and skipping here keeps it from starting yet another
  // copy.
  if (getenv("MOXICAM_IN_FAKE_APPLICATION")) GTEST_SKIP() << "already inside";
  moxicam::test::TemporaryRoot root;
  const std::string contents = root.path() + "/Moxicam.app/Contents";
  moxicam::test::copyThisProgramInto(contents);
  // The empty component folder satisfies the fixture's is_directory check inside the bundle.
  fs::create_directories(contents + "/PlugIns/Moxicam.VDIG.component/Contents");
  auto result = moxicam::test::runFakeApplication(contents, "PlugInLinkInApplication.*",
                                                  {{"MOXICAM_IN_FAKE_APPLICATION", "1"}});
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  // Run as root, the test of an item that cannot be written has nothing to test.
  EXPECT_TRUE(result.out.find("[  PASSED  ] 4 tests") != std::string::npos ||
              (result.out.find("[  PASSED  ] 3 tests") != std::string::npos &&
               result.out.find("[  SKIPPED ] 1 test") != std::string::npos))
      << result.out;
}

}  // namespace
