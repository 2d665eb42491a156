/*
 * Checks that CoreNumberedFilename picks the lowest unused number for a printf-style name pattern
 * and extension in one folder, and that CoreUserFolder finds or makes a user subfolder. The
 * NumberedNames fixture resolves a temporary root with realpath and constructs the finder on it.
 * take() marks a number as used by writing the same file that candidate() names. A number the
 * finder returns is also claimed, so the next search in the same object goes past it. A missing
 * folder, a folder that cannot be written, or names too long for kPathSize all end with no number
 * found.
 */
#include "CoreNumberedFilename.h"

#include <Carbon/Folders.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "CoreUserFolder.h"
#include "TemporaryRoot.h"

// Each test program names its own CoreMachDebug log prefix and log file.
const char* g_CoreMachDebug_LogPrefix = "CoreNumberedFilenameTest";
const char* g_CoreMachDebug_LogFileName = "CoreNumberedFilenameTest.log";

namespace {

class NumberedNames : public ::testing::Test {
 protected:
  void SetUp() override {
    char resolved[PATH_MAX];
    // Resolving the root keeps the paths built by candidate() spelled the same as the ones the
    // finder returns, even when the temporary root lies behind a symbolic link.
    ASSERT_NE(realpath(mRoot.path().c_str(), resolved), nullptr);
    mFolder = resolved;
    ASSERT_TRUE(mNames.Construct(mFolder.c_str()));
  }
  std::string candidate(int n) const {
    char name[64];
    // The format matches the pattern "Moxicam_%03d" plus extension "mov" used by the tests; for
    // example, n = 2 gives mFolder + "/Moxicam_002.mov".
    snprintf(name, sizeof name, "/Moxicam_%03d.mov", n);
    return mFolder + name;
  }
  // writeFile takes a path relative to the temporary root, so the folder and its slash are cut
  // off, leaving for example "Moxicam_001.mov".
  void take(int n) const { mRoot.writeFile(candidate(n).substr(mFolder.size() + 1), "taken"); }

  moxicam::test::TemporaryRoot mRoot;
  std::string mFolder;
  CoreNumberedFilename mNames;
};

TEST_F(NumberedNames, TakesTheFirstFreeNumber) {
  take(0);
  take(1);
  take(3);
  char path[CoreNumberedFilename::kPathSize];
  int number = -1;
  // The named-path variant fills the path buffer and the number together; with 0, 1 and 3 taken,
  // the answer is 2.
  ASSERT_TRUE(mNames.FindFirstAvailableNamedPathNumber(path, "Moxicam_%03d", "mov", number));
  EXPECT_EQ(number, 2);
  EXPECT_EQ(std::string(path), candidate(2));
  // The answer is claimed: the next search goes on past it.
  ASSERT_TRUE(mNames.FindFirstAvailableNumber("Moxicam_%03d", "mov", number));
  EXPECT_EQ(number, 4);
}

TEST_F(NumberedNames, AGapAtOneIsFound) {
  // The search does not stop at the first taken number: with 0 and 2 taken, 1 is still found.
  take(0);
  take(2);
  int number = -1;
  ASSERT_TRUE(mNames.FindFirstAvailableNumber("Moxicam_%03d", "mov", number));
  EXPECT_EQ(number, 1);
}

TEST_F(NumberedNames, DanglingLinkCountsAsTaken) {
  // A link whose target is missing still occupies the name, so 0 counts as taken even though its
  // target cannot be found.
  ASSERT_EQ(symlink((mFolder + "/nowhere").c_str(), candidate(0).c_str()), 0);
  int number = -1;
  ASSERT_TRUE(mNames.FindFirstAvailableNumber("Moxicam_%03d", "mov", number));
  EXPECT_EQ(number, 1);
}

TEST_F(NumberedNames, AllThousandTaken) {
  // With each of 000 to 999 taken, the search fails rather than going on to 1000, and the path
  // buffer is left empty.
  for (int n = 0; n < 1000; ++n) take(n);
  char path[CoreNumberedFilename::kPathSize];
  EXPECT_FALSE(mNames.FindFirstAvailableNamedPath(path, "Moxicam_%03d", "mov"));
  EXPECT_EQ(path[0], '\0');
}

TEST_F(NumberedNames, UnwritableFolderIsNotTakenAsFree) {
  // The root user ignores the folder's permission bits, so nothing here would fail.
  if (geteuid() == 0) GTEST_SKIP() << "root writes everywhere";
  // With mode 0555, names can be checked but not created, and a free name that cannot be created
  // must not be reported.
  ASSERT_EQ(chmod(mFolder.c_str(), 0555), 0);
  int number = -1;
  EXPECT_FALSE(mNames.FindFirstAvailableNumber("Moxicam_%03d", "mov", number));
  // Write permission is restored so the temporary root can be removed afterwards.
  chmod(mFolder.c_str(), 0755);
}

TEST_F(NumberedNames, CandidatesThatDoNotFitAreNotAvailable) {
  // The 1100-character pattern is long enough that no candidate fits the path buffer.
  std::string longName(1100, 'n');
  int number = -1;
  EXPECT_FALSE(mNames.FindFirstAvailableNumber((longName + "%d").c_str(), "mov", number));
}

TEST(NumberedNamesConstruction, UnconstructedOrMissingFolder) {
  CoreNumberedFilename names;
  char path[CoreNumberedFilename::kPathSize];
  // A finder that was never constructed has no folder to search.
  EXPECT_FALSE(names.FindFirstAvailableNamedPath(path, "x%d", "mov"));
  EXPECT_FALSE(names.Construct("/nonexistent/folder"));
  moxicam::test::TemporaryRoot root;
  // The int constructor only succeeds once the folder it looks for exists under the temporary
  // home.
  EXPECT_FALSE(CoreNumberedFilename(4).IsConstructed());  // ~/Movies is not made
  mkdir((root.home() + "/Movies").c_str(), 0755);
  CoreNumberedFilename movies(4);
  ASSERT_TRUE(movies.IsConstructed());
  char resolved[PATH_MAX];
  ASSERT_NE(realpath((root.home() + "/Movies").c_str(), resolved), nullptr);
  EXPECT_STREQ(movies.GetUnixPath(), resolved);
}

TEST(CoreUserFolder, SubFolderIsMadeOnFirstUseAndFoundAfterwards) {
  moxicam::test::TemporaryRoot root;
  CoreUserFolder folder("Moxicam", kApplicationSupportFolderType, kUserDomain);
  CoreUnixPath path;
  // The first request makes the Application Support subfolder under the temporary home.
  ASSERT_TRUE(folder.GetUnixPath(path));
  char resolved[PATH_MAX];
  ASSERT_NE(realpath((root.home() + "/Library/Application Support/Moxicam").c_str(), resolved), nullptr);
  EXPECT_EQ(path.Path(), resolved);
  FSRef first;
  FSRef second;
  ASSERT_TRUE(folder.GetFileRef(first));
  // A second CoreUserFolder for the same name finds that folder; FSCompareFSRefs returns noErr
  // when the two refs name the same item.
  ASSERT_TRUE(CoreUserFolder("Moxicam", kApplicationSupportFolderType, kUserDomain).GetFileRef(second));
  EXPECT_EQ(FSCompareFSRefs(&first, &second), noErr);

  // A plain file where the subfolder is expected is not reported as a found folder.
  root.writeFile("home/Library/Preferences/plainfile", "not a folder");
  FSRef none;
  EXPECT_FALSE(CoreUserFolder::FSRefOfFoundFolder(none, kPreferencesFolderType, kUserDomain, "plainfile"));
}

}  // namespace
