// An ordinary user installing under a system root of its own: the helper works as that user,
// without the administrator right, and still refuses folders others may write. A root the user
// does not own goes the way of the administrator right.
#include <sys/stat.h>
#include <unistd.h>

#include "AnotherUser.h"
#include "HelperFixture.h"

using namespace installhelpertest;

namespace {

class InstallHelperAsCaller : public MoxicamInstallHelper {
 protected:
  void SetUp() override {
    // The skip comes before the base setup, so nothing is built when no second user is available.
    MOXICAM_SKIP_WITHOUT_OTHER_USER(moxicam::test::whyNoOtherUser());
    MoxicamInstallHelper::SetUp();
    mOtherUser = moxicam::test::otherUserID();
    mOtherGroup = moxicam::test::otherGroupID();
    // The second user must reach the helper, its frameworks and every file of the payload.
    for (const std::string& folder : {mRoot.path(), mRoot.root()}) chmod(folder.c_str(), 0755);
    chmod(mHelper.c_str(), 0755);
    // Folders get 0755 and files 0644, so the other user can read the whole payload.
    for (const auto& entry : fs::recursive_directory_iterator(mPayload))
      chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
    mCallerRoot = mRoot.path() + "/caller-root";
    fs::create_directory(mCallerRoot);
    chmod(mCallerRoot.c_str(), 0755);
    // The caller's root belongs to the other user, which is the case in which the helper must work
    // without the right.
    chown(mCallerRoot.c_str(), mOtherUser, mOtherGroup);
    // As the expected paths show, the location word Library.CoreMediaIO resolves under the root to
    // Library/CoreMediaIO/Plug-Ins/DAL.
    mDestination = mCallerRoot + "/Library/CoreMediaIO/Plug-Ins/DAL/Test.driver";
  }

  // The unprivileged start as nobody, under `root`; the administrator right is always denied.
  ChildResult startAsNobody(const std::string& command, const std::string& root) {
    // The right is always denied, so any run that tried to get it would end with status 155
    // instead of installing.
    return moxicam::test::runChild(
        moxicam::test::kSwitchUser,
        moxicam::test::asOtherUser(
            mHelper, {"--verbose", "--root", root, mHelper, command, "Library.CoreMediaIO", mPayload}),
        {{"MOXICAM_AUTHORIZATION", "denied"}, {"LD_LIBRARY_PATH", moxicam::test::platformLibraryPath()}});
  }

  // These hold sentinel values until SetUp reads the real ids.
  uid_t mOtherUser = uid_t(-1);
  gid_t mOtherGroup = gid_t(-1);
  std::string mCallerRoot;
  std::string mDestination;
};

// Either log text shows that the helper asked for the administrator right or was told about it.
bool asksForTheRight(const ChildResult& result) {
  return result.err.find("called AEWP") != std::string::npos ||
         result.err.find("administrator right") != std::string::npos;
}

TEST_F(InstallHelperAsCaller, InstallsAndDeletesUnderItsOwnRootWithoutTheRight) {
  ChildResult installed = startAsNobody("install", mCallerRoot);
  ASSERT_EQ(installed.exitCode, 0) << installed.err;
  EXPECT_EQ(installed.out, "MoxicamInstallHelper: installed " + mDestination + "\n");
  EXPECT_FALSE(asksForTheRight(installed)) << installed.err;
  // The intermediate folder, the bundle and a file inside it must all belong to the caller with
  // mode 0755, even though SetUp left that file at 0644 in the payload.
  for (const std::string& path : {mDestination, mDestination + "/Contents/MacOS/Test",
                                  mCallerRoot + "/Library/CoreMediaIO/Plug-Ins/DAL"}) {
    struct stat info;
    ASSERT_EQ(lstat(path.c_str(), &info), 0) << path;
    EXPECT_EQ(info.st_uid, mOtherUser) << path;
    EXPECT_EQ(info.st_mode & 07777, 0755u) << path;
  }
  EXPECT_EQ(moxicam::test::readFile(mDestination + "/Contents/MacOS/Test"), "code");

  ChildResult deleted = startAsNobody("delete", mCallerRoot);
  ASSERT_EQ(deleted.exitCode, 0) << deleted.err;
  EXPECT_EQ(deleted.out, "MoxicamInstallHelper: deleted " + mDestination + "\n");
  EXPECT_FALSE(asksForTheRight(deleted)) << deleted.err;
  // symlink_status also catches a dangling link left at the destination.
  EXPECT_FALSE(fs::exists(fs::symlink_status(mDestination)));
}

TEST_F(InstallHelperAsCaller, RefusesAFolderOthersMayWriteInItsOwnRoot) {
  const std::string library = mCallerRoot + "/Library";
  fs::create_directory(library);
  chown(library.c_str(), mOtherUser, mOtherGroup);
  // A folder that the caller owns but whose group may write is refused in the caller's root just
  // as under the system root, with refusal status 2.
  chmod(library.c_str(), 0775);
  const auto before = snapshot(mCallerRoot);

  ChildResult result = startAsNobody("install", mCallerRoot);
  EXPECT_EQ(result.exitCode, 2) << result.err;
  EXPECT_NE(result.err.find("MoxicamInstallHelper: refused: " + library + " may be written by users other"),
            std::string::npos)
      << result.err;
  EXPECT_FALSE(asksForTheRight(result)) << result.err;
  EXPECT_EQ(snapshot(mCallerRoot), before);
}

TEST_F(InstallHelperAsCaller, ARootTheCallerDoesNotOwnNeedsTheRight) {
  const std::string rootOwned = mRoot.path() + "/root-owned";
  const std::string otherOwned = mRoot.path() + "/other-owned";
  const std::string link = mRoot.path() + "/link-to-callers";
  // A root owned by root, one owned by uid 1, and a link to the caller's own root all count as not
  // the caller's. Each therefore needs the right and ends with the denied status 155.
  for (const std::string& folder : {rootOwned, otherOwned}) {
    fs::create_directory(folder);
    chmod(folder.c_str(), 0755);
  }
  chown(otherOwned.c_str(), 1, 1);
  fs::create_directory_symlink(mCallerRoot, link);

  for (const std::string& root : {rootOwned, otherOwned, link}) {
    ChildResult result = startAsNobody("install", root);
    EXPECT_EQ(result.exitCode, 155) << root << "\n" << result.err;
    EXPECT_NE(result.err.find("denied: the administrator right was refused"), std::string::npos)
        << root << "\n"
        << result.err;
  }
  // Nothing was written into any of them, not even through the link.
  EXPECT_TRUE(fs::is_empty(rootOwned));
  EXPECT_TRUE(fs::is_empty(otherOwned));
  EXPECT_TRUE(fs::is_empty(mCallerRoot));
}

}  // namespace
