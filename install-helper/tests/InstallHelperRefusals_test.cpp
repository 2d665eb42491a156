// What the helper refuses or leaves alone: authorizations it does not get, too few arguments,
// requests outside its table, commands it does not know, names that would print as more than
// one line, and running as root code that someone else may change.
#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "HelperFixture.h"
#include "InstallActions.h"

using namespace installhelpertest;

namespace {

TEST_F(MoxicamInstallHelper, ACancelledOrDeniedAuthorizationEndsWithItsStatusAndCopiesNothing) {
  const std::map<std::string, std::string> before = snapshot(mRoot.path());
  // The authorization status is the exit status, cut to its low byte.
  const std::pair<const char*, int> cases[] = {{"cancelled", -60006 & 0xff}, {"denied", -60005 & 0xff}};
  for (const auto& [answer, status] : cases) {
    ChildResult result = start("install", "Library.Audio.PlugIns.HAL", mPayload, answer);
    EXPECT_EQ(result.exitCode, status) << answer;
    std::vector<std::vector<std::string>> processes = textsByProcess(result.err);
    ASSERT_EQ(processes.size(), 1u) << result.err;
    expectTexts(processes[0],
                {"MoxicamInstallHelper started BUILD ", "MoxicamInstallHelper (argc == ARGUMENT_COUNT)",
                 "MoxicamInstallHelper executing self-repair"},
                result.err);
  }
  EXPECT_EQ(snapshot(mRoot.path()), before);
}

// Too few arguments ask for nothing that could be done: a status of 0 would tell the caller
// that it was done.
TEST_F(MoxicamInstallHelper, TooFewArgumentsAreRefused) {
  const std::vector<std::string> cases[] = {
      {}, {mHelper}, {mHelper, "install"}, {mHelper, "install", "Library.QuickTime"}};
  for (const std::vector<std::string>& arguments : cases) {
    ChildResult result = run(arguments);
    EXPECT_EQ(result.exitCode, InstallActions::kRefused) << result.err;
    std::vector<std::vector<std::string>> processes = textsByProcess(result.err);
    ASSERT_EQ(processes.size(), 1u) << result.err;
    expectTexts(processes[0],
                {"MoxicamInstallHelper started BUILD ", "MoxicamInstallHelper (argc > ARGUMENT_COUNT)",
                 "REQUIREMENT - SRC>>argc > 5 in main:133 (AuthDittoToolCocoaMain)",
                 "MoxicamInstallHelper refused: expected <tool> install|delete <location> <payload>",
                 "MoxicamInstallHelper exiting"},
                result.err);
  }
}

TEST_F(MoxicamInstallHelper, RefusesWhatIsNotInItsTableAndTouchesNothing) {
  const std::string plugIns = mApp + "/Contents/PlugIns";
  const std::string hal = "Library.Audio.PlugIns.HAL";
  // The destination of "/x/.." would be the HAL folder's parent, which a removal would wipe.
  fs::create_directories(mRoot.root() + "/Library/Audio/Plug-Ins/HAL");
  mRoot.writeFile("root/Applications/Moxicam.app/Contents/PlugIns/Loose.txt", "text");
  fs::create_directories(plugIns + "/Empty.driver/Contents");
  fs::create_directory_symlink("Test.driver", plugIns + "/Link.driver");
  struct Case {
    std::string tool;
    std::string location;
    std::string payload;
    const char* refusal;
  };
  const Case cases[] = {
      {mHelper, "Library.Audio.Plugins.HAL", mPayload,
       "no install location is named Library.Audio.Plugins.HAL"},
      {mHelper, "", mPayload, "no install location is named"},
      {mHelper, hal, "", "does not end in a file name"},
      {mHelper, hal, ".", "does not end in a file name"},
      {mHelper, hal, "..", "does not end in a file name"},
      {mHelper, hal, plugIns + "/..", "does not end in a file name"},
      {mHelper, hal, "/", "does not end in a file name"},
      {mHelper, hal, plugIns + "/Missing.driver", "does not exist"},
      {mHelper, hal, mOutside, "is not inside the application bundle"},
      {mHelper, hal, plugIns + "/../../../outside/Evil.driver", "is not inside the application bundle"},
      {mHelper, hal, mPayload + "/Contents", "is not inside the application bundle"},
      // Only plug-in bundles: not the helper itself, nor any other file of the application.
      {mHelper, hal, mHelper, "is not a plug-in bundle"},
      {mHelper, hal, plugIns + "/Loose.txt", "is not a plug-in bundle"},
      {mHelper, hal, plugIns + "/Empty.driver", "is not a plug-in bundle"},
      {mHelper, hal, plugIns + "/Link.driver", "is not a plug-in bundle"},
      {"/bin/sh", hal, mPayload, "is not this helper"},
      {INSTALL_HELPER_PATH, hal, mPayload, "is not this helper"},
  };
  const std::map<std::string, std::string> before = snapshot(mRoot.path());
  // The checks do not depend on the command; a removal is where a bad name would do most harm.
  for (const Case& c : cases) {
    for (const char* command : {"install", "delete"}) {
      if (std::string(command) == "delete" && c.payload != plugIns + "/..") continue;
      for (bool privileged : {false, true}) {
        SCOPED_TRACE(std::string(command) + (privileged ? " privileged " : " ") + c.tool + " " + c.location +
                     " " + c.payload);
        ChildResult result = privileged ? runPrivileged({c.tool, "--self-repair", command, c.location,
                                                         c.payload, "--root=" + mRoot.root()})
                                        : run({c.tool, command, c.location, c.payload});
        EXPECT_EQ(result.exitCode, InstallActions::kRefused) << result.err;
        std::vector<std::vector<std::string>> processes = textsByProcess(result.err);
        ASSERT_EQ(processes.size(), 1u) << result.err;
        ASSERT_GE(processes[0].size(), 2u);
        const std::string& refusal = processes[0][processes[0].size() - 2];
        EXPECT_EQ(refusal.rfind("MoxicamInstallHelper refused: ", 0), 0u) << refusal;
        EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
        EXPECT_EQ(processes[0].back(), "MoxicamInstallHelper exiting");
      }
    }
  }
  EXPECT_EQ(snapshot(mRoot.path()), before);
}

TEST_F(MoxicamInstallHelper, UnknownCommandsAreRefusedOnBothSides) {
  const std::map<std::string, std::string> before = snapshot(mRoot.path());
  for (const char* command : {"copy", "Install", ""}) {
    for (bool privileged : {false, true}) {
      SCOPED_TRACE(std::string(command) + (privileged ? " privileged" : ""));
      ChildResult result = privileged ? startPrivileged(command, "Library.QuickTime", mPayload)
                                      : start(command, "Library.QuickTime", mPayload);
      EXPECT_EQ(result.exitCode, InstallActions::kRefused) << result.err;
      std::vector<std::vector<std::string>> processes = textsByProcess(result.err);
      ASSERT_EQ(processes.size(), 1u) << result.err;
      ASSERT_GE(processes[0].size(), 2u);
      EXPECT_EQ(processes[0][processes[0].size() - 2], "MoxicamInstallHelper refused: unknown command " +
                                                           std::string(command) +
                                                           " (expected install or delete)");
    }
  }
  EXPECT_EQ(snapshot(mRoot.path()), before);
}

TEST_F(MoxicamInstallHelper, DeletingWhatIsNotThereRunsNoTool) {
  const std::map<std::string, std::string> before = snapshot(mRoot.path());
  ChildResult result = startPrivileged("delete", "Library.QuickTime", mPayload);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  std::vector<std::string> expected =
      privilegedTexts("delete", "Library.QuickTime", mRoot.root() + "/Library/QuickTime/Test.driver");
  expected.push_back("MoxicamInstallHelper completed delete: ?");
  expected.push_back("MoxicamInstallHelper exiting");
  std::vector<std::vector<std::string>> processes = textsByProcess(result.err);
  ASSERT_EQ(processes.size(), 1u) << result.err;
  expectTexts(processes[0], expected, result.err);
  EXPECT_EQ(snapshot(mRoot.path()), before);
}

// A bundle name holding a line break would forge a line of the report, and an escape sequence
// would rewrite the terminal: such names are refused, and shown escaped in the one line.
TEST_F(MoxicamInstallHelper, RefusesNamesWithControlCharactersAndShowsThemEscaped) {
  const std::pair<std::string, std::string> names[] = {
      {"Evil\nMoxicamInstallHelper: installed Fake.driver",
       "Evil\\nMoxicamInstallHelper: installed Fake.driver"},
      {"Evil\r.driver", "Evil\\r.driver"},
      {"Evil\t.driver", "Evil\\t.driver"},
      {"Evil\x1b[2K.driver", "Evil\\x1B[2K.driver"},
      {"Evil\x7f.driver", "Evil\\x7F.driver"},
  };
  for (const auto& [name, shown] : names) {
    const std::string plugIns = mApp + "/Contents/PlugIns/";
    fs::create_directories(plugIns + name + "/Contents");
    mRoot.writeFile("root/Applications/Moxicam.app/Contents/PlugIns/" + name + "/Contents/Info.plist",
                    "<plist/>");
    const std::map<std::string, std::string> before = snapshot(mRoot.root() + "/Library");
    for (bool privileged : {false, true}) {
      SCOPED_TRACE(shown + (privileged ? " privileged" : ""));
      ChildResult result = privileged ? startPrivileged("install", "Library.QuickTime", plugIns + name)
                                      : start("install", "Library.QuickTime", plugIns + name);
      EXPECT_EQ(result.exitCode, InstallActions::kRefused) << result.err;
      const std::string expected = "MoxicamInstallHelper: refused: the payload " + plugIns + shown +
                                   " has a control character in its name\n";
      std::string userLines;
      std::istringstream lines(result.out + result.err);
      for (std::string line; std::getline(lines, line);)
        if (isUserLine(line)) userLines += line + "\n";
      EXPECT_EQ(userLines, expected) << result.out << result.err;
      // Every log record is one line.
      for (const LogRecord& record : recordsOf(result.err))
        EXPECT_EQ(record.text.find('\n'), std::string::npos) << record.text;
    }
    EXPECT_EQ(snapshot(mRoot.root() + "/Library"), before);
    fs::remove_all(plugIns + name);
  }
}

// Root runs the privileged copy from wherever the application lies: when its executable, a
// library it loads or a folder above them may be changed by someone else (the caller owning
// the application), it refuses to run, with one line saying why.
TEST_F(MoxicamInstallHelper, RefusesToRunAsRootCodeOthersMayChange) {
  // A copy of the platform libraries, for a case in a folder another user owns.
  const std::string libraries = mRoot.path() + "/libraries";
  std::string copiedPath;
  std::istringstream folders(moxicam::test::platformLibraryPath());
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string copy = libraries + "/" + std::to_string(copiedPath.size());
    fs::create_directories(copy);
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file()) fs::copy_file(entry.path(), fs::path(copy) / entry.path().filename());
    copiedPath += (copiedPath.empty() ? "" : ":") + copy;
  }
  const std::string contents = mApp + "/Contents";
  struct Case {
    const char* what;
    std::function<void()> make;
    std::function<void()> undo;
    std::string why;
    std::string libraryPath;  // empty for the platform libraries as built
  };
  const Case cases[] = {
      {"the application belongs to the caller", [&] { ASSERT_EQ(chown(mApp.c_str(), 65534, 65534), 0); },
       [&] { ASSERT_EQ(chown(mApp.c_str(), 0, 0), 0); }, mApp + " belongs to uid 65534, not root", ""},
      {"the helper belongs to the caller", [&] { ASSERT_EQ(chown(mHelper.c_str(), 65534, 65534), 0); },
       [&] { ASSERT_EQ(chown(mHelper.c_str(), 0, 0), 0); }, mHelper + " belongs to uid 65534, not root", ""},
      {"a folder above may be written by the group", [&] { chmod(contents.c_str(), 0775); },
       [&] { chmod(contents.c_str(), 0755); }, contents + " may be written by users other than its owner",
       ""},
      {"the helper may be written by anyone", [&] { chmod(mHelper.c_str(), 0757); },
       [&] { chmod(mHelper.c_str(), 0711); }, mHelper + " may be written by users other than its owner", ""},
      {"its libraries lie in a folder of the caller's",
       [&] { ASSERT_EQ(chown(libraries.c_str(), 65534, 65534), 0); },
       [&] { ASSERT_EQ(chown(libraries.c_str(), 0, 0), 0); }, libraries + " belongs to uid 65534, not root",
       copiedPath},
  };
  const std::map<std::string, std::string> before = snapshot(mRoot.root() + "/Library");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    const std::string libraryPath =
        c.libraryPath.empty() ? moxicam::test::platformLibraryPath() : c.libraryPath;
    ChildResult result = moxicam::test::runChild(
        mHelper,
        {mHelper, "--self-repair", "install", "Library.QuickTime", mPayload, "--root=" + mRoot.root()},
        {{"LD_LIBRARY_PATH", libraryPath}});
    c.undo();
    EXPECT_EQ(result.exitCode, InstallActions::kRefused) << result.err;
    EXPECT_EQ(result.out, "MoxicamInstallHelper: refused: " + c.why +
                              ", so root does not run this helper: install the application owned by root\n");
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1);
  }
  EXPECT_EQ(snapshot(mRoot.root() + "/Library"), before);
  // The same helper and libraries, root's alone, do run.
  ChildResult result = moxicam::test::runChild(
      mHelper, {mHelper, "--self-repair", "install", "Library.QuickTime", mPayload, "--root=" + mRoot.root()},
      {{"LD_LIBRARY_PATH", copiedPath}});
  EXPECT_EQ(result.exitCode, 0) << result.err;
}

}  // namespace
