// Where a user's own registries lie: in the user's own runtime folder when the environment
// names one that is the user's alone, else under the user's home folder; never in a folder that
// others may change, and never through a link or a folder another user made.
#include <CFPlatform/CFPlatformRoot.h>
#include <CFPlatform/CFPlatformUserFolder.h>
#include <CaptureOutput.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "AnotherUser.h"
#include "OwnRuntimeFolder.h"
#include "TemporaryRoot.h"

namespace fs = std::filesystem;

namespace {

TEST(CFPlatformUserFolder, LiesInTheUsersOwnRuntimeFolderOnlyWhenThatIsTheUsersAlone) {
  moxicam::test::TemporaryRoot root;
  const std::string home = root.home() + "/.moxicam/";
  const std::string own = root.path() + "/own";
  fs::create_directories(own);
  fs::create_directory_symlink(own, root.path() + "/link");
  struct Case {
    const char* name;
    const char* environment;  // null: unset
    mode_t mode;
    bool ownFolder;
  };
  const Case cases[] = {
      {"none", nullptr, 0700, false},
      {"empty", "", 0700, false},
      {"relative", "own", 0700, false},
      {"missing", "/nonexistent/run-user", 0700, false},
      {"others may enter", "<own>", 0711, false},
      {"others may write", "<own>", 0733, false},
      {"a link to it", "<link>", 0700, false},
      {"the user's alone", "<own>", 0700, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chmod(own.c_str(), c.mode);
    std::string value = c.environment ? c.environment : "";
    if (value == "<own>") value = own;
    if (value == "<link>") value = root.path() + "/link";
    if (c.environment) {
      setenv("XDG_RUNTIME_DIR", value.c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    const std::string path = CFPlatform::userFolderPath("notify");
    EXPECT_EQ(path.rfind(c.ownFolder ? own + "/moxicam/" : home, 0), 0u) << path;
    EXPECT_EQ(fs::path(path).filename(), "notify");
    ASSERT_TRUE(CFPlatform::makeUserFolder("notify"));
    // Every folder from the runtime or home folder down is the user's alone.
    for (fs::path folder = path; folder.string().size() > (c.ownFolder ? own : root.home()).size();
         folder = folder.parent_path()) {
      struct stat status;
      ASSERT_EQ(lstat(folder.c_str(), &status), 0) << folder;
      EXPECT_TRUE(S_ISDIR(status.st_mode)) << folder;
      EXPECT_EQ(status.st_mode & 07777, 0700u) << folder;
    }
  }
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_FALSE(fs::exists(CFPlatform::runtimePath())) << "no registry lies in a folder shared between users";
}

// Each system root has its own registries in the user's own folder too.
TEST(CFPlatformUserFolder, EveryRootHasItsOwnInTheUsersFolder) {
  moxicam::test::TemporaryRoot first;
  for (bool ownRuntime : {false, true}) {
    SCOPED_TRACE(ownRuntime ? "own runtime folder" : "home folder");
    std::unique_ptr<moxicam::test::OwnRuntimeFolder> own;
    if (ownRuntime) own = std::make_unique<moxicam::test::OwnRuntimeFolder>(first);
    const std::string base = ownRuntime ? own->path() + "/moxicam/" : first.home() + "/.moxicam/";
    const std::string inFirst = CFPlatform::userFolderPath("bootstrap");
    setenv("MOXICAM_ROOT", (first.path() + "/another-root").c_str(), 1);
    const std::string inSecond = CFPlatform::userFolderPath("bootstrap");
    setenv("MOXICAM_ROOT", first.root().c_str(), 1);
    EXPECT_NE(inFirst, inSecond);
    EXPECT_EQ(inFirst.rfind(base, 0), 0u) << inFirst;
    EXPECT_EQ(inSecond.rfind(base, 0), 0u) << inSecond;
    // A root named by value reaches its own folder, whatever the environment names.
    const int folder = CFPlatform::openUserFolderOfRoot(first.path() + "/another-root/", "bootstrap", true);
    ASSERT_GE(folder, 0);
    struct stat opened, named;
    EXPECT_EQ(fstat(folder, &opened), 0);
    close(folder);
    ASSERT_EQ(stat(inSecond.c_str(), &named), 0) << inSecond;
    EXPECT_EQ(opened.st_ino, named.st_ino);
    EXPECT_STREQ(getenv("MOXICAM_ROOT"), first.root().c_str());
    EXPECT_EQ(CFPlatform::openUserFolderOfRoot("relative/root", "bootstrap", true), -1);
  }
}

// A folder on the way that is a link, that others may change or enter, or that another user
// owns is refused, in one line that names it; nothing is made through it.
TEST(CFPlatformUserFolder, RefusesLinksFoldersOfOthersAndFoldersOthersMayChange) {
  struct Case {
    const char* name;
    const char* folder;  // relative to the home folder; "" for the home folder itself
    std::function<void(const std::string& path)> spoil;
    bool needsRoot;
  };
  const Case cases[] = {
      {"a link", ".moxicam",
       [](const std::string& path) {
         fs::remove_all(path);
         fs::create_directory(path + "-elsewhere");
         fs::create_directory_symlink(path + "-elsewhere", path);
       },
       false},
      {"others may change it", ".moxicam", [](const std::string& path) { chmod(path.c_str(), 0777); }, false},
      {"others may enter it", "<kind>", [](const std::string& path) { chmod(path.c_str(), 0711); }, false},
      {"not a folder", "<kind>",
       [](const std::string& path) {
         fs::remove_all(path);
         std::ofstream(path) << "";
       },
       false},
      {"a home others may change", "", [](const std::string& path) { chmod(path.c_str(), 0777); }, false},
      {"of another user", "<kind>",
       [](const std::string& path) {
         ASSERT_EQ(chown(path.c_str(), moxicam::test::otherUserID(), moxicam::test::otherGroupID()), 0);
       },
       true},
      {"a home of another user", "",
       [](const std::string& path) {
         ASSERT_EQ(chown(path.c_str(), moxicam::test::otherUserID(), moxicam::test::otherGroupID()), 0);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && !moxicam::test::whyNoOtherUser().empty()) {
      EXPECT_FALSE(moxicam::test::otherUserTestsMustRun()) << moxicam::test::whyNoOtherUser();
      continue;
    }
    moxicam::test::TemporaryRoot root;
    unsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(CFPlatform::makeUserFolder("midi"));
    const std::string kind = CFPlatform::userFolderPath("midi");
    const std::string folder = std::string(c.folder) == "<kind>" ? kind
                               : *c.folder                       ? root.home() + "/" + c.folder
                                                                 : root.home();
    c.spoil(folder);
    bool made = true;
    const std::string said =
        moxicam::test::captureStandardError([&] { made = CFPlatform::makeUserFolder("midi"); });
    EXPECT_FALSE(made);
    EXPECT_NE(said.find(folder), std::string::npos) << said;
    EXPECT_NE(said.find("refused"), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
    int opened = 0;
    moxicam::test::captureStandardError([&] { opened = CFPlatform::openUserFolder("midi", false); });
    EXPECT_LT(opened, 0);
    if (opened >= 0) close(opened);
    EXPECT_FALSE(fs::exists(folder + "-elsewhere/" + fs::path(kind).parent_path().filename().string()))
        << "nothing is made through a link";
  }
}

}  // namespace
