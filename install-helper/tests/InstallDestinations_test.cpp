// Where the helper installs: under the machine's root unless the request names another one,
// and only through folders that belong to root and that nobody else may write.
#include <functional>

#include "HelperFixture.h"
#include "InstallActions.h"

using namespace installhelpertest;

namespace {

// The first line of the privileged process's log that begins with `prefix`.
std::string privilegedLine(const ChildResult& result, const std::string& prefix) {
  // The log is grouped by process id in the order in which processes first logged. The last group,
  // from the process that began logging last, is the one searched.
  std::vector<std::vector<std::string>> processes = textsByProcess(result.err);
  // With no records at all, the loop runs over an empty list instead of taking back() of an empty
  // vector.
  for (const std::string& text : processes.empty() ? std::vector<std::string>() : processes.back()) {
    if (text.rfind(prefix, 0) == 0) return text;
  }
  // A missing line yields a readable placeholder, so the equality check fails and shows which
  // prefix was absent.
  return "(no line " + prefix + ")";
}

TEST_F(MoxicamInstallHelper, RefusesFoldersReachedThroughALinkOrThatOthersMayWrite) {
  const std::string library = mRoot.root() + "/Library";
  const std::string quickTime = library + "/QuickTime";
  const std::string elsewhere = mRoot.path() + "/elsewhere";
  // Something to delete at the destination, and where a planted link would lead.
  fs::create_directories(elsewhere + "/Test.driver");
  // The destination already holds an empty Test.driver, so a delete that got past the checks would
  // change the snapshot.
  fs::create_directories(quickTime + "/Test.driver");
  struct Case {
    const char* what;
    std::function<void()> make;
    std::function<void()> undo;
    std::string refusal;
  };
  // Each make plants one fault, and its undo puts the folder back as a root-owned 0755 folder
  // before the next case; the comma operator runs both steps of a lambda in order. The sticky bit
  // of 01777 does not make a world-writable folder acceptable, and group write on 0775 is refused
  // like world write. The refusal is the text that follows the prefix in the privileged copy's
  // log.
  const Case cases[] = {
      {"a location folder is a link",
       [&] { fs::remove_all(quickTime), fs::create_directory_symlink(elsewhere, quickTime); },
       [&] { fs::remove(quickTime), fs::create_directories(quickTime + "/Test.driver"); },
       quickTime + " is a symbolic link"},
      {"a folder others may write", [&] { chmod(library.c_str(), 0777); },
       [&] { chmod(library.c_str(), 0755); }, library + " may be written by users other than root"},
      {"a shared folder below the root", [&] { chmod(library.c_str(), 01777); },
       [&] { chmod(library.c_str(), 0755); }, library + " may be written by users other than root"},
      {"a folder of the group", [&] { chmod(quickTime.c_str(), 0775); },
       [&] { chmod(quickTime.c_str(), 0755); }, quickTime + " may be written by users other than root"},
      {"a folder of another user", [&] { ASSERT_EQ(chown(library.c_str(), 65534, 0), 0); },
       [&] { ASSERT_EQ(chown(library.c_str(), 0, 0), 0); }, library + " belongs to uid 65534, not root"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fault is made before the snapshot, so the comparison after each run sees only what the
    // helper itself did.
    c.make();
    const std::map<std::string, std::string> before = snapshot(mRoot.path());
    // Both commands must be stopped by the same check, before anything is copied or removed.
    for (const char* command : {"install", "delete"}) {
      ChildResult result = start(command, "Library.QuickTime", mPayload);
      EXPECT_EQ(result.exitCode, InstallActions::kRefused) << result.err;
      EXPECT_EQ(privilegedLine(result, "MoxicamInstallHelper refused: "),
                "MoxicamInstallHelper refused: " + c.refusal);
      EXPECT_EQ(snapshot(mRoot.path()), before) << command;
    }
    c.undo();
  }
  // The checks begin at "/": a root named through a link is refused as well.
  const std::string linkedRoot = mRoot.path() + "/linked-root";
  // The link leads to the real temporary root, so the link itself is the only thing that can cause
  // the refusal.
  fs::create_directory_symlink(mRoot.root(), linkedRoot);
  ChildResult result = runPrivileged(
      {mHelper, "--self-repair", "install", "Library.QuickTime", mPayload, "--root=" + linkedRoot});
  EXPECT_EQ(result.exitCode, InstallActions::kRefused) << result.err;
  EXPECT_EQ(privilegedLine(result, "MoxicamInstallHelper refused: "),
            "MoxicamInstallHelper refused: " + linkedRoot + " is a symbolic link");
  // The destination's Test.driver stays empty, so nothing was copied through the linked root.
  EXPECT_TRUE(fs::is_empty(quickTime + "/Test.driver"));
}

TEST_F(MoxicamInstallHelper, TheRootIsTheSystemRootUnlessTheRequestNamesAnother) {
  // A payload nobody has installed, so that the runs against "/" find nothing to delete.
  const std::string name = "MoxicamNeverInstalled" + std::to_string(getpid()) + ".driver";
  const std::string payload = mApp + "/Contents/PlugIns/" + name;
  mRoot.writeFile("root/Applications/Moxicam.app/Contents/PlugIns/" + name + "/Contents/Info.plist",
                  "<plist/>");
  // The runs below really resolve against /, so the test stops if the name is already present
  // there.
  ASSERT_FALSE(fs::exists("/Library/QuickTime/" + name));
  // The trailing space matches the form in which the helper logs each value.
  const std::string systemDestination = "MoxicamInstallHelper destination:/Library/QuickTime/" + name + " ";

  // The privileged copy does not take the root from its environment, which its caller sets.
  ChildResult result = runPrivileged({mHelper, "--self-repair", "delete", "Library.QuickTime", payload});
  // A delete with nothing at the destination still exits 0, so the runs against / change nothing.
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(privilegedLine(result, "MoxicamInstallHelper destination:"), systemDestination);
  // Without MOXICAM_ROOT the unprivileged start names no root either.
  result = moxicam::test::runChild(mHelper, {"--verbose", mHelper, "delete", "Library.QuickTime", payload},
                                   {{"MOXICAM_AUTHORIZATION", "granted"},
                                    {"MOXICAM_ROOT", ""},
                                    {"LD_LIBRARY_PATH", moxicam::test::platformLibraryPath()}});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(privilegedLine(result, "MoxicamInstallHelper destination:"), systemDestination);

  // An explicit root wins over MOXICAM_ROOT and is passed on.
  const std::string other = mRoot.path() + "/other-root";
  fs::create_directories(other);
  // run puts --verbose first; --root and its folder come before the tool word.
  result = run({"--root", other, mHelper, "install", "Library.QuickTime", mPayload});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(fs::exists(other + "/Library/QuickTime/Test.driver/Contents/Info.plist"));
  // Nothing appears under the fixture's own root, which shows that the payload went only to the
  // named folder.
  EXPECT_FALSE(fs::exists(mRoot.root() + "/Library/QuickTime/Test.driver"));
}

TEST_F(MoxicamInstallHelper, RefusesARootThatIsNotAPlainPathOrLiesInItsOwnBundle) {
  // The first two roots are refused for their spelling alone: one is relative and one contains
  // "..". The last two are the application bundle itself and a folder below it.
  const std::pair<std::string, std::string> cases[] = {
      {"relative/root", "is not an absolute path without . or .."},
      {mRoot.root() + "/../root", "is not an absolute path without . or .."},
      {mApp, "is inside the helper's own bundle " + mApp},
      {mApp + "/Contents/Helpers", "is inside the helper's own bundle " + mApp},
  };
  const std::map<std::string, std::string> before = snapshot(mRoot.path());
  for (const auto& [root, refusal] : cases) {
    SCOPED_TRACE(root);
    // Each root is tried through both routes: MOXICAM_ROOT for the unprivileged start and --root=
    // for the privileged form. Both must log the same refusal.
    ChildResult results[] = {
        moxicam::test::runChild(mHelper, {"--verbose", mHelper, "install", "Library.QuickTime", mPayload},
                                {{"MOXICAM_AUTHORIZATION", "granted"},
                                 {"MOXICAM_ROOT", root},
                                 {"LD_LIBRARY_PATH", moxicam::test::platformLibraryPath()}}),
        runPrivileged({mHelper, "--self-repair", "install", "Library.QuickTime", mPayload, "--root=" + root}),
    };
    for (const ChildResult& result : results) {
      EXPECT_EQ(result.exitCode, InstallActions::kRefused) << result.err;
      EXPECT_EQ(privilegedLine(result, "MoxicamInstallHelper refused: "),
                "MoxicamInstallHelper refused: the install root " + root + " " + refusal);
    }
  }
  // A single snapshot taken around all eight runs shows that no refusal left anything behind.
  EXPECT_EQ(snapshot(mRoot.path()), before);
}

}  // namespace
