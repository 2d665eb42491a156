// The helper as a user meets it: one line on how it went, the usual options, and its log in a
// file rather than on the terminal.
#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "AnotherUser.h"
#include "HelperFixture.h"
#include "InstallActions.h"

using namespace installhelpertest;

namespace {

// With no newline, find yields npos and substr returns the whole text.
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// This counts newline characters, so a single line ending in a newline counts as 1.
size_t lineCount(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

TEST_F(MoxicamInstallHelper, AnswersEachCommandLineWithAStatusAndOneLine) {
  const std::string destination = mRoot.root() + "/Library/QuickTime/Test.driver";
  struct Case {
    std::vector<std::string> arguments;
    const char* authorization;
    int status;
    bool onStandardOutput;
    std::string line;  // the beginning of the first line
  };
  // The cases run in order against one tree. The final four delete with nothing there, install,
  // install again over the first copy, and delete, each relying on the state the one before left.
  // Status 0 answers on standard output; refusal (2), cancellation (154) and denial (155) answer
  // on standard error. --help is answered even when it follows positional words.
  const Case cases[] = {
      {{"--help"},
       "granted",
       0,
       true,
       "usage: MoxicamInstallHelper [--verbose] [--root <folder>] <tool> install"},
      {{"-h"}, "granted", 0, true, "usage: MoxicamInstallHelper "},
      {{mHelper, "--help", "install"}, "granted", 0, true, "usage: MoxicamInstallHelper "},
      {{"--version"}, "granted", 0, true, "MoxicamInstallHelper 1.0"},
      {{},
       "granted",
       2,
       false,
       "MoxicamInstallHelper: refused: expected <tool> install|delete <location> <payload> (see --help)"},
      {{mHelper, "install", "Library.QuickTime"},
       "granted",
       2,
       false,
       "MoxicamInstallHelper: refused: expected <tool> install|delete <location> <payload>"},
      {{"--force", mHelper, "install", "Library.QuickTime", mPayload},
       "granted",
       2,
       false,
       "MoxicamInstallHelper: refused: unknown option --force (see --help)"},
      {{mHelper, "install", "Library.QuickTime", mPayload, "--root"},
       "granted",
       2,
       false,
       "MoxicamInstallHelper: refused: --root needs a folder (see --help)"},
      // Only the privileged copy's own form is taken for it: six words without "--self-repair"
      // in its place, or that word anywhere else, are refused like any bad command line.
      {{mHelper, "install", "Library.QuickTime", mPayload, "extra"},
       "granted",
       2,
       false,
       "MoxicamInstallHelper: refused: expected <tool> install|delete <location> <payload> (see --help)"},
      {{mHelper, mHelper, "--self-repair", "install", "Library.QuickTime", mPayload},
       "granted",
       2,
       false,
       "MoxicamInstallHelper: refused: unknown option --self-repair (see --help)"},
      {{mHelper, "--self-repair", "install", "Library.QuickTime", mPayload, "--verbose"},
       "granted",
       2,
       false,
       "MoxicamInstallHelper: refused: unknown option --self-repair (see --help)"},
      {{mHelper, "--self-repair", "install", "Library.QuickTime", mPayload, "--root=" + mRoot.root(),
        "extra"},
       "granted",
       2,
       false,
       "MoxicamInstallHelper: refused: unknown option --self-repair (see --help)"},
      {{mHelper, "copy", "Library.QuickTime", mPayload},
       "granted",
       2,
       false,
       "MoxicamInstallHelper: refused: unknown command copy (expected install or delete)"},
      {{mHelper, "install", "Library.Nowhere", mPayload},
       "granted",
       2,
       false,
       "MoxicamInstallHelper: refused: no install location is named Library.Nowhere"},
      {{mHelper, "install", "Library.QuickTime", mHelper},
       "granted",
       2,
       false,
       "MoxicamInstallHelper: refused: the payload " + mHelper + " is not a plug-in bundle"},
      {{mHelper, "install", "Library.QuickTime", mPayload},
       "cancelled",
       154,
       false,
       "MoxicamInstallHelper: cancelled: the administrator right was not given"},
      {{mHelper, "install", "Library.QuickTime", mPayload},
       "denied",
       155,
       false,
       "MoxicamInstallHelper: denied: the administrator right was refused"},
      {{mHelper, "delete", "Library.QuickTime", mPayload},
       "granted",
       0,
       true,
       "MoxicamInstallHelper: nothing to delete at " + destination},
      {{mHelper, "install", "Library.QuickTime", mPayload},
       "granted",
       0,
       true,
       "MoxicamInstallHelper: installed " + destination},
      // Installed already: replaced.
      {{mHelper, "install", "Library.QuickTime", mPayload},
       "granted",
       0,
       true,
       "MoxicamInstallHelper: installed " + destination},
      {{mHelper, "delete", "Library.QuickTime", mPayload},
       "granted",
       0,
       true,
       "MoxicamInstallHelper: deleted " + destination},
  };
  // This is the helper's log file under the test home; each case searches only the text appended
  // after its own run began.
  const std::string log = mRoot.home() + "/Library/Logs/MoxicamInstallHelper.log";
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& argument : c.arguments) shown += argument + " ";
    SCOPED_TRACE(shown + c.authorization);
    // The log's length before the run marks where this run's text begins.
    const size_t logged = moxicam::test::readFile(log).size();
    ChildResult result = moxicam::test::runChild(mHelper, c.arguments,
                                                 {{"MOXICAM_AUTHORIZATION", c.authorization},
                                                  {"LD_LIBRARY_PATH", moxicam::test::platformLibraryPath()}});
    EXPECT_EQ(result.exitCode, c.status) << result.err;
    // This picks the stream that should carry the answer; the other stream must stay empty.
    const std::string& said = c.onStandardOutput ? result.out : result.err;
    // Only the beginning of the first line is compared, so details such as a full path may follow
    // it.
    EXPECT_EQ(firstLine(said).substr(0, c.line.size()), c.line) << said;
    EXPECT_EQ((c.onStandardOutput ? result.err : result.out), "");
    // Only user-facing lines are checked for being a single line and for having sent the tracing
    // to the file; the usage text may run over several lines.
    if (c.line.rfind("MoxicamInstallHelper: ", 0) == 0) {
      EXPECT_EQ(lineCount(said), 1u) << said;
      // The tracing went to the log file.
      EXPECT_NE(moxicam::test::readFile(log).find("MoxicamInstallHelper started BUILD", logged),
                std::string::npos);
    }
  }
}

// The helper at the top of the products ships the plug-in bundles beside it, and nothing else
// there: the application is no payload.
TEST(MoxicamInstallHelperInTheProducts, InstallsThePlugInsBesideItButNotTheApplication) {
  // A fresh temporary root, separate from any fixture, is used for installing straight from the
  // products folder.
  moxicam::test::TemporaryRoot root;
  const std::string products = moxicam::test::productsPath();
  const struct {
    std::string payload;
    int status;
    std::string line;
  } cases[] = {
      {products + "/Moxicam.app", 2,
       "MoxicamInstallHelper: refused: the payload " + products + "/Moxicam.app is not a plug-in bundle"},
      {products + "/MoxicamCMIO.plugin", 0,
       "MoxicamInstallHelper: installed " + root.root() + "/Library/QuickTime/MoxicamCMIO.plugin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    // The helper runs from the products folder with no library path of its own, and the root is
    // given with --root.
    const ChildResult result = moxicam::test::runChild(
        INSTALL_HELPER_PATH,
        {"--root", root.root(), INSTALL_HELPER_PATH, "install", "Library.QuickTime", c.payload},
        {{"MOXICAM_AUTHORIZATION", "granted"}});
    EXPECT_EQ(result.exitCode, c.status) << result.err;
    // A refusal answers on standard error and an install on standard output, each in one line.
    const std::string& said = c.status == 0 ? result.out : result.err;
    EXPECT_EQ(firstLine(said).substr(0, c.line.size()), c.line) << said;
    EXPECT_EQ(lineCount(said), 1u) << said;
  }
  // Refusing the application leaves nothing named after it under the root.
  EXPECT_FALSE(fs::exists(root.root() + "/Library/QuickTime/Moxicam.app"));
}

// The privileged copy tells its parent how it went, and a failure reaches the user as it was
// told.
TEST_F(MoxicamInstallHelper, TellsTheUserWhyTheCopyAsRootDidNotInstall) {
  const std::string library = mRoot.root() + "/Library";
  // A world-writable Library makes the privileged copy refuse.
  chmod(library.c_str(), 0777);
  ChildResult result = moxicam::test::runChild(
      mHelper, {mHelper, "install", "Library.QuickTime", mPayload},
      {{"MOXICAM_AUTHORIZATION", "granted"}, {"LD_LIBRARY_PATH", moxicam::test::platformLibraryPath()}});
  // The mode is restored right after the run and before the expectations, so the fixture's tree is
  // sound again whatever they find.
  chmod(library.c_str(), 0755);
  EXPECT_EQ(result.exitCode, InstallActions::kRefused);
  // Without --verbose the tracing goes to the log file, so standard error holds exactly the one
  // refusal line relayed from the privileged copy.
  EXPECT_EQ(result.err,
            "MoxicamInstallHelper: refused: " + library + " may be written by users other than root\n");
  EXPECT_EQ(result.out, "");
}

// A user who is not root on a machine without sudo or pkexec is told that nobody can be asked,
// and, when the test switch grants the right, that the helper could not run itself as root.
TEST_F(MoxicamInstallHelper, TellsAUserWithoutAWayToRootWhy) {
  // The expected messages hold only where neither tool exists at these paths.
  if (access("/usr/bin/sudo", X_OK) == 0 || access("/usr/bin/pkexec", X_OK) == 0)
    GTEST_SKIP() << "this machine has sudo or pkexec";
  MOXICAM_SKIP_WITHOUT_OTHER_USER(moxicam::test::whyNoOtherUser());
  // The other user must reach the helper, its payload and a home of its own.
  chmod(mRoot.path().c_str(), 0755);
  // The home belongs to the other user, so its log has a place that user may write.
  const std::string home = mRoot.path() + "/nobody";
  fs::create_directories(home);
  ASSERT_EQ(chown(home.c_str(), moxicam::test::otherUserID(), moxicam::test::otherGroupID()), 0);
  // There are two settings of the test switch: the first leads to status 153 with the line that
  // nobody can be asked, and the granted one leads to status 3 with the line that the helper could
  // not run itself as root.
  const std::pair<const char*, std::pair<int, std::string>> cases[] = {
      {"", {153, "MoxicamInstallHelper: cannot ask for the administrator right: there is no sudo or pkexec"}},
      {"granted",
       {3, "MoxicamInstallHelper: could not run itself as root: only root can, without sudo or pkexec"}},
  };
  for (const auto& [authorization, expected] : cases) {
    SCOPED_TRACE(authorization);
    ChildResult result = moxicam::test::runChild(
        moxicam::test::kSwitchUser,
        moxicam::test::asOtherUser(mHelper, {mHelper, "install", "Library.QuickTime", mPayload}),
        {{"MOXICAM_AUTHORIZATION", authorization},
         {"HOME", home},
         {"LD_LIBRARY_PATH", moxicam::test::platformLibraryPath()}});
    EXPECT_EQ(result.exitCode, expected.first) << result.err;
    EXPECT_EQ(firstLine(result.err).substr(0, expected.second.size()), expected.second) << result.err;
    EXPECT_EQ(lineCount(result.err), 1u) << result.err;
  }
  // Neither run created the location folder under the root.
  EXPECT_FALSE(fs::exists(mRoot.root() + "/Library/QuickTime"));
}

// The log lies in the home of whoever started the helper, which may be root with another
// user's home: root writes no file through a folder another user may change, follows no link on
// the way, and a FIFO in the log's place does not hold it.
TEST_F(MoxicamInstallHelper, WritesItsLogOnlyThroughFoldersNoOtherUserMayChange) {
  // This is where the planted links lead; its Logs folder must stay empty in every case.
  const std::string elsewhere = mRoot.path() + "/elsewhere";
  fs::create_directories(elsewhere + "/Logs");
  struct Case {
    const char* what;
    std::function<std::string()> home;  // makes the home, answers its path
  };
  // Each home gets a fresh numbered folder, so the cases share no state.
  int made = 0;
  // The owner is given to the home with chown: 65534 for a home of another user, 0 for one of
  // root's own.
  const auto newHome = [&](uid_t owner) {
    const std::string home = mRoot.path() + "/home" + std::to_string(++made);
    fs::create_directories(home);
    EXPECT_EQ(chown(home.c_str(), owner, owner), 0);
    return home;
  };
  // The first three cases give root a home of another user, where nothing at all may be written.
  // The next three plant something in root's own home: a link on the way, a link at the log, or a
  // FIFO in its place. The last makes a folder of root's writable by all.
  const Case cases[] = {
      {"a home of another user", [&] { return newHome(65534); }},
      {"a home of another user with its folders made",
       [&] {
         const std::string home = newHome(65534);
         fs::create_directories(home + "/Library/Logs");
         for (const std::string& folder : {home + "/Library", home + "/Library/Logs"})
           EXPECT_EQ(chown(folder.c_str(), 65534, 65534), 0);
         return home;
       }},
      {"a link to a folder of root's in another user's home",
       [&] {
         const std::string home = newHome(65534);
         fs::create_directory_symlink(elsewhere, home + "/Library");
         return home;
       }},
      {"a link in root's own home",
       [&] {
         const std::string home = newHome(0);
         fs::create_directory_symlink(elsewhere, home + "/Library");
         return home;
       }},
      {"a link at the log",
       [&] {
         const std::string home = newHome(0);
         fs::create_directories(home + "/Library/Logs");
         fs::create_symlink(elsewhere + "/Logs/MoxicamInstallHelper.log",
                            home + "/Library/Logs/MoxicamInstallHelper.log");
         return home;
       }},
      {"a FIFO at the log",
       [&] {
         const std::string home = newHome(0);
         fs::create_directories(home + "/Library/Logs");
         // Opening a FIFO for writing waits for a reader, so the ten-second limit on the run and
         // the timedOut check catch a helper held up by it.
         EXPECT_EQ(mkfifo((home + "/Library/Logs/MoxicamInstallHelper.log").c_str(), 0600), 0);
         return home;
       }},
      {"a folder of root's others may write",
       [&] {
         const std::string home = newHome(0);
         fs::create_directories(home + "/Library/Logs");
         chmod((home + "/Library").c_str(), 0777);
         return home;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string home = c.home();
    const auto before = snapshot(home);
    // The payload does not exist, so the helper refuses early; the final run below shows that it
    // still tries to write the log on that path.
    ChildResult result = moxicam::test::runChild(
        mHelper, {mHelper, "install", "Library.QuickTime", mApp + "/Contents/PlugIns/Missing.driver"},
        {{"HOME", home}, {"LD_LIBRARY_PATH", moxicam::test::platformLibraryPath()}},
        std::chrono::seconds(10));
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, InstallActions::kRefused) << result.err;
    EXPECT_EQ(firstLine(result.err), "MoxicamInstallHelper: refused: the payload " + mApp +
                                         "/Contents/PlugIns/Missing.driver does not exist");
    // The home is unchanged: no log and no folder was made.
    EXPECT_EQ(snapshot(home), before);
    // Nothing reached the target of the links.
    EXPECT_TRUE(fs::is_empty(elsewhere + "/Logs"));
  }
  // Root's own home, root's alone, gets the log.
  const std::string home = newHome(0);
  // The same refused run in a home that root alone owns does create the log. This shows that the
  // cases above were kept from writing it, not spared by the early refusal.
  ChildResult result = moxicam::test::runChild(
      mHelper, {mHelper, "install", "Library.QuickTime", mApp + "/Contents/PlugIns/Missing.driver"},
      {{"HOME", home}, {"LD_LIBRARY_PATH", moxicam::test::platformLibraryPath()}});
  EXPECT_EQ(result.exitCode, InstallActions::kRefused) << result.err;
  EXPECT_NE(moxicam::test::readFile(home + "/Library/Logs/MoxicamInstallHelper.log").find("started BUILD"),
            std::string::npos);
}

}  // namespace
