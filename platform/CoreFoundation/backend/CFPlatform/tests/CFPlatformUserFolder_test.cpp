// Where a user's own registries lie: in the user's own runtime folder when the environment
// names one that is the user's alone, else in the shared runtime folder under the user's id.
#include <CFPlatform/CFPlatformRoot.h>
#include <CFPlatform/CFPlatformUserFolder.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "OwnRuntimeFolder.h"
#include "TemporaryRoot.h"

namespace fs = std::filesystem;

namespace {

TEST(CFPlatformUserFolder, LiesInTheUsersOwnRuntimeFolderOnlyWhenThatIsTheUsersAlone) {
  moxicam::test::TemporaryRoot root;
  const std::string shared = CFPlatform::runtimePath() + "/notify." + std::to_string(geteuid());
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
    if (c.ownFolder) {
      EXPECT_EQ(path.rfind(own + "/moxicam/", 0), 0u) << path;
      EXPECT_EQ(fs::path(path).filename(), "notify");
    } else {
      EXPECT_EQ(path, shared);
    }
    ASSERT_TRUE(CFPlatform::makeUserFolder("notify"));
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
  }
  unsetenv("XDG_RUNTIME_DIR");
  struct stat status;
  ASSERT_EQ(stat(CFPlatform::runtimePath().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 01777u) << "the shared runtime folder is everyone's, like /tmp";
}

// Each system root has its own registries in the user's own runtime folder too.
TEST(CFPlatformUserFolder, EveryRootHasItsOwnInTheUsersRuntimeFolder) {
  moxicam::test::TemporaryRoot first;
  moxicam::test::OwnRuntimeFolder own(first);
  const std::string inFirst = CFPlatform::userFolderPath("bootstrap");
  setenv("MOXICAM_ROOT", (first.path() + "/another-root").c_str(), 1);
  const std::string inSecond = CFPlatform::userFolderPath("bootstrap");
  setenv("MOXICAM_ROOT", first.root().c_str(), 1);
  EXPECT_NE(inFirst, inSecond);
  EXPECT_EQ(inFirst.rfind(own.path() + "/moxicam/", 0), 0u) << inFirst;
  EXPECT_EQ(inSecond.rfind(own.path() + "/moxicam/", 0), 0u) << inSecond;
}

}  // namespace
