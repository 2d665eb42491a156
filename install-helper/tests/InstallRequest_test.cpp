/*
 * Tests the checks InstallRequest makes before anything is copied, partly on plain strings and
 * partly on real files under a TemporaryRoot: which bundle a tool belongs to, which install roots
 * and tool paths are accepted, and how a location name and a payload turn into a destination or a
 * refusal. For each request, destination sets exactly one of its result and its refusal. The last
 * tests pass the CheckedPayload that destination fills into InstallActions::install and remove.
 * They then swap files or links after the check, to show that the copy reads what was checked.
 * Each test that handles NSString results opens an objc::AutoreleasePool first.
 */
#include "InstallRequest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "InstallActions.h"
#include "TemporaryRoot.h"

namespace fs = std::filesystem;

namespace {

// A null NSString becomes "(null)", so an absent refusal or destination can be compared as a
// std::string; the accepted-root cases depend on that word.
std::string text(NSString* string) { return string ? string->UTF8String() : "(null)"; }
NSString* ns(const std::string& text) { return NSString::stringWithUTF8String(text.c_str()); }

// The nearest enclosing .app wins, so Inner.app is chosen over Outer.app. With no .app anywhere in
// the path, the tool's own folder is the bundle, as in a build's products folder. A bare ".app"
// name still counts.
TEST(InstallRequest, TheApplicationBundleIsTheNearestAppAroundTheTool) {
  const std::pair<const char*, const char*> cases[] = {
      {"/Applications/Moxicam.app/Contents/Helpers/MoxicamInstallHelper", "/Applications/Moxicam.app"},
      {"/A/Outer.app/Contents/PlugIns/Inner.app/Contents/MacOS/tool",
       "/A/Outer.app/Contents/PlugIns/Inner.app"},
      {"/build/Products/MoxicamInstallHelper", "/build/Products"},
      {"/build/.app/tool", "/build/.app"},
  };
  for (const auto& [tool, bundle] : cases)
    EXPECT_EQ(InstallRequest::applicationBundleOfTool(tool), bundle) << tool;
}

// refusalOfRoot returns null to accept a root, or the reason for refusing it.
TEST(InstallRequest, RootsAreAbsolutePlainPathsOutsideTheApplicationBundle) {
  objc::AutoreleasePool pool;
  struct Case {
    const char* root;
    const char* bundle;
    const char* refusal;  // null when accepted
  };
  // The cases show that a root equal to the .app bundle is refused, while one equal to a products
  // folder is accepted. A root below either one is refused. Dot segments make a path count as not
  // absolute, even when it begins with a slash.
  const Case cases[] = {
      {"/", "/Applications/Moxicam.app", nullptr},
      {"/srv/root/", "/Applications/Moxicam.app", nullptr},
      {"/build/Products", "/build/Products", nullptr},
      {"", "/Applications/Moxicam.app", "is not an absolute path"},
      {"srv/root", "/Applications/Moxicam.app", "is not an absolute path"},
      {"/srv/../root", "/Applications/Moxicam.app", "is not an absolute path"},
      {"/srv/./root", "/Applications/Moxicam.app", "is not an absolute path"},
      {"/Applications/Moxicam.app", "/Applications/Moxicam.app", "is inside the helper's own bundle"},
      {"/Applications/Moxicam.app/Contents/Helpers", "/Applications/Moxicam.app",
       "is inside the helper's own bundle"},
      {"/build/Products/Library", "/build/Products", "is inside the helper's own bundle"},
  };
  for (const Case& c : cases) {
    const std::string refusal = text(InstallRequest::refusalOfRoot(c.root, c.bundle));
    if (c.refusal) {
      EXPECT_NE(refusal.find(c.refusal), std::string::npos) << c.root << ": " << refusal;
    } else {
      EXPECT_EQ(refusal, "(null)") << c.root;
    }
  }
  // Trailing slashes are dropped, but the lone "/" stays as it is.
  EXPECT_EQ(InstallRequest::normalizedRoot("/srv/root//"), "/srv/root");
  EXPECT_EQ(InstallRequest::normalizedRoot("/"), "/");
}

// The helper's own path is accepted, and so is a symlink to it. Anything else is refused with the
// same words, including a null, an empty or a missing path.
TEST(InstallRequest, OnlyTheHelperItselfRunsPrivileged) {
  objc::AutoreleasePool pool;
  moxicam::test::TemporaryRoot root;
  const std::string self = InstallRequest::selfPath();
  ASSERT_FALSE(self.empty());
  fs::create_symlink(self, root.path() + "/link");
  EXPECT_EQ(InstallRequest::refusalOfToolPath(self.c_str(), self), nullptr);
  EXPECT_EQ(InstallRequest::refusalOfToolPath((root.path() + "/link").c_str(), self), nullptr);
  for (const char* other : {"/bin/sh", "/nonexistent/tool", "", static_cast<const char*>(nullptr)}) {
    NSString* refusal = InstallRequest::refusalOfToolPath(other, self);
    EXPECT_NE(text(refusal).find("is not this helper"), std::string::npos) << (other ? other : "null");
  }
  // An empty self path refuses even the real helper.
  EXPECT_NE(InstallRequest::refusalOfToolPath(self.c_str(), ""), nullptr);
}

// The fixture builds a bundle with a good plug-in, a bare one without Info.plist, and links
// pointing both out of the bundle and into it. It also has compositions that are a file, a folder,
// a link to another composition, and a link pointing outside.
TEST(InstallRequest, RefusesWhatIsNotInItsTable) {
  objc::AutoreleasePool pool;
  moxicam::test::TemporaryRoot root;
  const std::string app = root.path() + "/Moxicam.app";
  const std::string plugIns = app + "/Contents/PlugIns";
  root.writeFile("Moxicam.app/Contents/PlugIns/Good.driver/Contents/Info.plist", "<plist/>");
  root.writeFile("Moxicam.app/Contents/Resources/Sound.bundle/Contents/Info.plist", "<plist/>");
  root.writeFile("Moxicam.app/Contents/Helpers/MoxicamInstallHelper", "code");
  fs::create_directories(plugIns + "/Bare.driver/Contents");
  fs::create_directories(root.path() + "/outside/Evil.driver");
  fs::create_symlink(root.path() + "/outside/Evil.driver", plugIns + "/Link.driver");
  fs::create_symlink("Good.driver", plugIns + "/Inner.driver");
  const std::string resources = app + "/Contents/Resources";
  root.writeFile("Moxicam.app/Contents/Resources/Scene.qtz", "composition");
  root.writeFile("Moxicam.app/Contents/Resources/Notes.txt", "text");
  root.writeFile("outside/Evil.qtz", "composition");
  fs::create_directories(resources + "/Folder.qtz");
  fs::create_symlink(root.path() + "/outside/Evil.qtz", resources + "/Link.qtz");
  fs::create_symlink("Scene.qtz", resources + "/Inner.qtz");
  const std::string hal = root.root() + "/Library/Audio/Plug-Ins/HAL";
  const std::string compositions = root.root() + "/Library/Compositions";

  struct Case {
    const char* location;
    std::string payload;
    std::string expected;  // the destination, or a piece of the refusal
  };
  // A trailing slash on the payload still names Good.driver. Links are followed before the checks,
  // so Link.driver fails as outside the bundle. Inner.driver resolves to Good.driver, yet it is
  // refused as a plug-in bundle. The app and its Contents folder do not count as inside. A bundle
  // under Resources is accepted. Only Library.Compositions takes a .qtz regular file, and it takes
  // bundles as well.
  const Case cases[] = {
      {"Library.Audio.PlugIns.HAL", plugIns + "/Good.driver", hal + "/Good.driver"},
      {"Library.Audio.PlugIns.HAL", plugIns + "/Good.driver/", hal + "/Good.driver"},
      {"System.Library.KEXT", plugIns + "/Good.driver",
       root.root() + "/System/Library/Extensions/Good.driver"},
      {"Library.Audio.Plugins.HAL", plugIns + "/Good.driver", "no install location is named"},
      {"(NULL)", plugIns + "/Good.driver", "no install location is named"},
      {"Library.Audio.PlugIns.HAL", "", "does not end in a file name"},
      {"Library.Audio.PlugIns.HAL", ".", "does not end in a file name"},
      {"Library.Audio.PlugIns.HAL", "..", "does not end in a file name"},
      {"Library.Audio.PlugIns.HAL", "/", "does not end in a file name"},
      {"Library.Audio.PlugIns.HAL", plugIns + "/..", "does not end in a file name"},
      {"Library.Audio.PlugIns.HAL", plugIns + "/Missing.driver", "does not exist"},
      {"Library.Audio.PlugIns.HAL", root.path() + "/outside/Evil.driver",
       "is not inside the application bundle"},
      {"Library.Audio.PlugIns.HAL", plugIns + "/../../../outside/Evil.driver",
       "is not inside the application bundle"},
      {"Library.Audio.PlugIns.HAL", plugIns + "/Link.driver", "is not inside the application bundle"},
      {"Library.Audio.PlugIns.HAL", plugIns + "/Inner.driver", "is not a plug-in bundle"},
      {"Library.Audio.PlugIns.HAL", app, "is not inside the application bundle"},
      {"Library.Audio.PlugIns.HAL", plugIns + "/Good.driver/Contents",
       "is not inside the application bundle"},
      {"Library.Audio.PlugIns.HAL", app + "/Contents/Resources/Sound.bundle", hal + "/Sound.bundle"},
      {"Library.Audio.PlugIns.HAL", app + "/Contents/Helpers/MoxicamInstallHelper",
       "is not a plug-in bundle"},
      {"Library.Audio.PlugIns.HAL", plugIns + "/Bare.driver", "is not a plug-in bundle"},
      // Compositions are files, and only their location takes a file.
      {"Library.Compositions", resources + "/Scene.qtz", compositions + "/Scene.qtz"},
      {"Library.Compositions", plugIns + "/Good.driver", compositions + "/Good.driver"},
      {"Library.QuartzComposer", resources + "/Scene.qtz", "is not a plug-in bundle"},
      {"Library.Compositions", resources + "/Notes.txt", "nor a composition file"},
      {"Library.Compositions", resources + "/Folder.qtz", "nor a composition file"},
      {"Library.Compositions", resources + "/Inner.qtz", "nor a composition file"},
      {"Library.Compositions", resources + "/Link.qtz", "is not inside the application bundle"},
      {"Library.Compositions", root.path() + "/outside/Evil.qtz", "is not inside the application bundle"},
  };
  for (const Case& c : cases) {
    NSString* refusal = nullptr;
    NSString* destination =
        InstallRequest::destination(ns(c.location), ns(c.payload), app, root.root(), &refusal);
    const std::string answer = destination ? text(destination) : text(refusal);
    EXPECT_NE(answer.find(c.expected), std::string::npos) << c.location << " " << c.payload << ": " << answer;
    // For every case, exactly one of destination and refusal is set.
    EXPECT_TRUE(!destination != !refusal) << c.payload;
  }
  // Without an application around it, the tool's own folder (the build's products) ships the
  // plug-in bundles that lie in it, but the application beside them is no plug-in.
  root.writeFile("Products/Camera.plugin/Contents/Info.plist", "<plist/>");
  // This Moxicam.app has its own Contents/Info.plist, so its refusal shows that an .app is not
  // taken as a plug-in bundle.
  root.writeFile("Products/Moxicam.app/Contents/Info.plist", "<plist/>");
  const std::string products = root.path() + "/Products";
  NSString* refusal = nullptr;
  EXPECT_EQ(text(InstallRequest::destination(ns("Library.CoreMediaIO"), ns(products + "/Camera.plugin"),
                                             products, root.root(), &refusal)),
            root.root() + "/Library/CoreMediaIO/Plug-Ins/DAL/Camera.plugin");
  // The refusal variable is reused from the loop, and this call overwrites it with the new reason.
  EXPECT_EQ(InstallRequest::destination(ns("Library.QuickTime"), ns(products + "/Moxicam.app"), products,
                                        root.root(), &refusal),
            nullptr);
  EXPECT_NE(text(refusal).find("is not a plug-in bundle"), std::string::npos) << text(refusal);
  // The payload checked is handed over open, named as it is without links.
  CheckedPayload checked;
  ASSERT_NE(
      InstallRequest::destination(ns("Library.Audio.PlugIns.HAL"), ns(plugIns + "/../PlugIns/Good.driver"),
                                  app, root.root(), &refusal, &checked),
      nullptr);
  EXPECT_TRUE(checked.isOpen());
  EXPECT_EQ(checked.path(), plugIns + "/Good.driver");
}

// The root travels as a value: the destination lies under the root given, whatever the
// environment names, and naming it leaves the environment as it was, set or not.
TEST(InstallRequest, TheDestinationLiesUnderTheRootGivenWhateverTheEnvironmentNames) {
  objc::AutoreleasePool pool;
  moxicam::test::TemporaryRoot root;
  const std::string app = root.path() + "/Moxicam.app";
  root.writeFile("Moxicam.app/Contents/PlugIns/Good.driver/Contents/Info.plist", "<plist/>");
  NSString* payload = ns(app + "/Contents/PlugIns/Good.driver");
  const std::string other = root.path() + "/other-root";
  struct Case {
    std::string root;
    const char* location;
    std::string expected;  // the destination, or a piece of the refusal
  };
  const Case cases[] = {
      {other, "Library.Audio.PlugIns.HAL", other + "/Library/Audio/Plug-Ins/HAL/Good.driver"},
      {other, "System.Library.KEXT", other + "/System/Library/Extensions/Good.driver"},
      {"/", "Library.QuickTime", "/Library/QuickTime/Good.driver"},
      {root.root(), "Library.CoreMediaIO", root.root() + "/Library/CoreMediaIO/Plug-Ins/DAL/Good.driver"},
      {"relative/root", "Library.QuickTime", "the install root relative/root is not an absolute path"},
  };
  // The first pass runs with MOXICAM_ROOT as the test finds it, expected to name root.root(). The
  // second pass unsets it, and the destinations must come out the same both times.
  for (const bool environmentSet : {true, false}) {
    if (!environmentSet) unsetenv("MOXICAM_ROOT");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.root + (environmentSet ? " with MOXICAM_ROOT" : " without MOXICAM_ROOT"));
      NSString* refusal = nullptr;
      NSString* destination = InstallRequest::destination(ns(c.location), payload, app, c.root, &refusal);
      EXPECT_EQ(destination ? text(destination) : text(refusal), c.expected);
      if (environmentSet) {
        // Computing a destination must leave the variable untouched either way.
        EXPECT_STREQ(getenv("MOXICAM_ROOT"), root.root().c_str());
      } else {
        EXPECT_EQ(getenv("MOXICAM_ROOT"), nullptr);
      }
    }
  }
}

// A composition the application ships goes into the compositions folder as a file, replacing
// what was there; the copy reads the file that was checked, whatever takes its place.
TEST(InstallRequest, ACompositionIsCopiedAsTheFileThatWasChecked) {
  objc::AutoreleasePool pool;
  moxicam::test::TemporaryRoot root;
  const std::string app = root.path() + "/Moxicam.app";
  const std::string resources = app + "/Contents/Resources";
  // The composition checked holds "checked". The file placed outside holds what a swap would put
  // in its place, and the compositions folder already holds an earlier copy to be replaced.
  root.writeFile("Moxicam.app/Contents/Resources/Scene.qtz", "checked");
  root.writeFile("outside/Scene.qtz", "swapped in");
  root.writeFile("root/Library/Compositions/Scene.qtz", "an earlier copy");
  NSString* refusal = nullptr;
  CheckedPayload checked;
  NSString* destination = InstallRequest::destination(
      ns("Library.Compositions"), ns(resources + "/Scene.qtz"), app, root.root(), &refusal, &checked);
  ASSERT_NE(destination, nullptr) << text(refusal);
  // After the check, the checked file is renamed and a link to the outside file takes its name. A
  // copy that reopened the path would get "swapped in".
  fs::rename(resources + "/Scene.qtz", resources + "/Checked.qtz");
  fs::create_symlink(root.path() + "/outside/Scene.qtz", resources + "/Scene.qtz");

  std::string outcome;
  // The copy runs as the caller and reads through the CheckedPayload, not by reopening the path.
  ASSERT_EQ(InstallActions::install(InstallActions::Actor::kCaller, ns("install"), checked, root.root(),
                                    destination, &outcome),
            InstallActions::kSucceeded)
      << outcome;
  const std::string installed = text(destination);
  EXPECT_EQ(installed, root.root() + "/Library/Compositions/Scene.qtz");
  EXPECT_EQ(moxicam::test::readFile(installed), "checked");
  // The installed composition is a regular file, not a link, and it replaced the earlier copy with
  // permission bits 0755.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(installed)));
  EXPECT_EQ(fs::status(installed).permissions() & fs::perms::all, fs::perms(0755));
  ASSERT_EQ(InstallActions::remove(InstallActions::Actor::kCaller, ns("delete"), root.root(), destination,
                                   &outcome),
            InstallActions::kSucceeded)
      << outcome;
  // symlink_status is used so that a dangling link left behind would still count as present.
  EXPECT_FALSE(fs::exists(fs::symlink_status(installed)));
}

// Whoever may write the folders around a payload can put a link in its place, or in place of
// a folder above it, once it has been checked: the copy still reads the folder that was
// checked.
TEST(InstallRequest, TheCopyReadsThePayloadThatWasCheckedWhateverTakesItsPlace) {
  objc::AutoreleasePool pool;
  const char* swaps[] = {"the payload", "the payload folder"};
  // Each swap gets a fresh TemporaryRoot, so the first swap's renames do not affect the second.
  for (const std::string swap : swaps) {
    SCOPED_TRACE(swap);
    moxicam::test::TemporaryRoot root;
    const std::string app = root.path() + "/Moxicam.app";
    const std::string plugIns = app + "/Contents/PlugIns";
    root.writeFile("Moxicam.app/Contents/PlugIns/Good.driver/Contents/Info.plist", "<plist/>");
    root.writeFile("Moxicam.app/Contents/PlugIns/Good.driver/Contents/MacOS/Good", "checked");
    root.writeFile("outside/Good.driver/Contents/Info.plist", "<plist/>");
    root.writeFile("outside/Good.driver/Contents/MacOS/Good", "swapped in");

    NSString* refusal = nullptr;
    CheckedPayload checked;
    NSString* destination = InstallRequest::destination(
        ns("Library.Audio.PlugIns.HAL"), ns(plugIns + "/Good.driver"), app, root.root(), &refusal, &checked);
    ASSERT_NE(destination, nullptr) << text(refusal);
    // One case replaces the payload itself with a link. The other replaces the PlugIns folder
    // above it, so that the same path reaches the outside copy through a linked parent.
    if (swap == "the payload") {
      fs::rename(plugIns + "/Good.driver", plugIns + "/Checked.driver");
      fs::create_directory_symlink(root.path() + "/outside/Good.driver", plugIns + "/Good.driver");
    } else {
      fs::rename(plugIns, app + "/Contents/Checked");
      fs::create_directory_symlink(root.path() + "/outside", plugIns);
    }

    std::string outcome;
    ASSERT_EQ(InstallActions::install(InstallActions::Actor::kCaller, ns("install"), checked, root.root(),
                                      destination, &outcome),
              InstallActions::kSucceeded)
        << outcome;
    const std::string installed = text(destination);
    // The executable inside the installed bundle holds "checked", so the copy read the bundle that
    // was checked, not the one now found at its path.
    EXPECT_EQ(moxicam::test::readFile(installed + "/Contents/MacOS/Good"), "checked");
  }
}

}  // namespace
