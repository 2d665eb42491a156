// The installer client against the real install helper, inside an application bundle made for
// the test under a private root: a payload row installs its bundle where the location says,
// tells whether the installed copy is the application's, removes it again, and the run loop
// keeps turning while the helper runs.
#include <CoreFoundation/CFRunLoop.h>
#include <Foundation/NSAutoreleasePool.h>
#include <dispatch/dispatch.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AuthDittoBundlePayloadController.h"
#include "AuthDittoToolController.h"
#include "CaptureOutput.h"
#include "ChangeCounter.h"
#include "ChildProcess.h"
#include "FakeApplication.h"
#include "RunLoopUntil.h"
#include "TemporaryRoot.h"

const char* g_CoreMachDebug_LogPrefix = "AuthDittoInstallerTest";
const char* g_CoreMachDebug_LogFileName = "AuthDittoInstallerTest.log";

namespace fs = std::filesystem;

namespace {

// Set only in the child run. The fixture skips without it and the outer test skips with it, so
// each test body runs once, in the right process.
constexpr const char* kInsideVariable = "MOXICAM_IN_FAKE_INSTALLER_APPLICATION";

// Holds just the two keys the controller compares.
std::string infoPlist(const std::string& identifier, const std::string& version) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
         "<key>CFBundleIdentifier</key><string>" +
         identifier + "</string><key>CFBundleVersion</key><string>" + version + "</string></dict></plist>\n";
}

void writeFile(const std::string& path, const std::string& contents) {
  // Creates the parent folders first, so a file deep inside a fresh bundle can be made.
  fs::create_directories(fs::path(path).parent_path());
  FILE* file = fopen(path.c_str(), "w");
  // A failed ASSERT returns from writeFile only; the calling test goes on.
  ASSERT_NE(file, nullptr) << path;
  fputs(contents.c_str(), file);
  fclose(file);
}

// Runs inside a copy of this program that the fake application bundle holds as its executable;
// the bundle carries the helper in Contents/Helpers and a payload in Contents/PlugIns.
class InstallerInApplication : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv(kInsideVariable)) GTEST_SKIP() << "runs inside the fake application only";
    // Objects autoreleased during a test are drained in TearDown.
    mPool = static_cast<NSAutoreleasePool*>(NSAutoreleasePool::alloc()->init());
    mContents = moxicam::test::ownBundleContents();
    ASSERT_FALSE(mContents.empty());
    mRoot = getenv("MOXICAM_ROOT");
    // This is where the location name "Library.Audio.PlugIns.HAL" puts Test.driver under the root,
    // as the first test checks.
    mInstalled = mRoot + "/Library/Audio/Plug-Ins/HAL/Test.driver";
    mTool = adopt(static_cast<AuthDittoToolController*>(AuthDittoToolController::alloc()->init()));
    // The name the outer test gives the helper it copies into Contents/Helpers.
    mTool->setAuthDittoToolHelperName(NSSTR("MoxicamInstallHelper"));
    mRow = row("Test.driver", "Library.Audio.PlugIns.HAL");
  }
  void TearDown() override {
    // Stops the row's timer before the row is released.
    if (mRow) mRow->endRefreshing();
    mRow = nullptr;
    if (mPool) mPool->drain();
    // Each test starts with nothing installed. The environment check keeps a skipped run, whose
    // root is empty, from removing "/Library".
    if (getenv(kInsideVariable)) fs::remove_all(mRoot + "/Library");
  }

  // Built by init rather than from a nib. The outlet is weak, so the fixture's mTool is what keeps
  // the tool controller alive.
  RefPtr<AuthDittoBundlePayloadController> row(const char* fileName, const char* location) {
    RefPtr<AuthDittoBundlePayloadController> row = adopt(
        static_cast<AuthDittoBundlePayloadController*>(AuthDittoBundlePayloadController::alloc()->init()));
    row->setFileName(NSString::stringWithUTF8String(fileName));
    row->setSystemLocation(NSString::stringWithUTF8String(location));
    row->authDittoToolController = mTool.get();
    return row;
  }
  // A null string becomes "(null)" so it can be compared and shown in a failure message.
  std::string text(NSString* string) const { return string ? string->UTF8String() : "(null)"; }

  NSAutoreleasePool* mPool = nullptr;
  std::string mContents;
  std::string mRoot;
  std::string mInstalled;
  RefPtr<AuthDittoToolController> mTool;
  RefPtr<AuthDittoBundlePayloadController> mRow;
};

TEST_F(InstallerInApplication, InstallsTellsItsVersionAndRemoves) {
  EXPECT_EQ(text(mRow->payloadSystemSummary()), "NOT INSTALLED");
  // The carried copy's summary uses the same "Installed Version" wording.
  EXPECT_EQ(text(mRow->payloadSourceSummary()), "Installed Version 1.0");
  EXPECT_EQ(text(mRow->payloadInstalledLocation()), mInstalled);
  EXPECT_EQ(text(mRow->payloadInstalledFileName()), "Test.driver");
  EXPECT_EQ(text(mRow->payloadInstalledLocationFolder()), mRoot + "/Library/Audio/Plug-Ins/HAL");
  EXPECT_FALSE(mRow->payloadInstalled());

  mRow->installPayload(nullptr);
  ASSERT_TRUE(fs::is_regular_file(mInstalled + "/Contents/MacOS/Test"))
      << "installed where the location says";
  EXPECT_TRUE(mRow->payloadInstalled());
  EXPECT_TRUE(mRow->payloadInstalledAndUpToDate());
  EXPECT_EQ(text(mRow->payloadSystemSummary()), "Installed Version 1.0 (IS UP TO DATE)");

  // Another version of the same bundle, as an older release left it.
  writeFile(mInstalled + "/Contents/Info.plist", infoPlist("com.quillfen.Test", "0.9"));
  EXPECT_FALSE(mRow->payloadInstalledAndUpToDate());
  EXPECT_EQ(text(mRow->payloadSystemSummary()), "Installed Version 0.9 (NEEDS UPDATING)");
  // Another bundle under the same name is not up to date either, whatever its version.
  writeFile(mInstalled + "/Contents/Info.plist", infoPlist("org.example.Other", "1.0"));
  EXPECT_EQ(text(mRow->payloadSystemSummary()), "Installed Version 1.0 (NEEDS UPDATING)");

  mRow->removePayload(nullptr);
  // Uses symlink_status, so a link left behind would still count as present.
  EXPECT_FALSE(fs::exists(fs::symlink_status(mInstalled)));
  EXPECT_EQ(text(mRow->payloadSystemSummary()), "NOT INSTALLED");
}

TEST_F(InstallerInApplication, StartsTheHelperOnlyWhenThereIsSomethingToDo) {
  const BundlePayload& payload = mRow->bundlePayload();
  // The sequence is: remove when absent gives NO, install gives YES, install again gives NO,
  // remove gives YES. Only the two YES steps start the helper.
  EXPECT_FALSE(mTool->bundlePayload_installYESRemoveNO(payload, false)) << "nothing to remove";
  ASSERT_TRUE(mTool->bundlePayload_installYESRemoveNO(payload, true));
  EXPECT_FALSE(mTool->bundlePayload_installYESRemoveNO(payload, true)) << "already installed";
  EXPECT_TRUE(mTool->bundlePayload_installYESRemoveNO(payload, false));
  EXPECT_FALSE(mRow->payloadInstalled());
}

TEST_F(InstallerInApplication, AMissingHelperOrPayloadInstallsNothing) {
  struct Case {
    const char* helper;
    const char* fileName;
    const char* sourceSummary;
  } cases[] = {
      {"AuthDittoTool", "Test.driver", "Installed Version 1.0"},  // the helper's name as it starts
      {"MoxicamInstallHelper", "Missing.driver", ""},             // a payload the bundle lacks
  };
  // The first case asks for the default helper name, which the bundle does not carry, so the
  // helper path is "errorNoToolPath" and the launch is refused. The second case names a payload
  // the bundle lacks, so there is no source and nothing is launched. Both lookups report " code :
  // result!=nil".
  for (const Case& c : cases) {
    mTool->setAuthDittoToolHelperName(NSString::stringWithUTF8String(c.helper));
    RefPtr<AuthDittoBundlePayloadController> payloadRow = row(c.fileName, "Library.Audio.PlugIns.HAL");
    // Captures standard error during the block, to look for the lookup report.
    const std::string reports = moxicam::test::captureStandardError([&] {
      EXPECT_FALSE(mTool->bundlePayload_installYESRemoveNO(payloadRow->bundlePayload(), true)) << c.helper;
      EXPECT_EQ(text(payloadRow->payloadSystemSummary()), "NOT INSTALLED");
      EXPECT_EQ(text(payloadRow->payloadSourceSummary()), c.sourceSummary);
    });
    EXPECT_NE(reports.find(" code : result!=nil"), std::string::npos) << reports;
    // Neither case created anything under the root's Library/Audio.
    EXPECT_FALSE(fs::exists(mRoot + "/Library/Audio")) << c.helper << " " << c.fileName;
  }
  // With the default name again, the helper path is the sentinel string.
  mTool->setAuthDittoToolHelperName(NSSTR("AuthDittoTool"));
  EXPECT_STREQ(mTool->authDittoToolHelperPath()->UTF8String(), "errorNoToolPath");
}

TEST_F(InstallerInApplication, ARefusedRightInstallsNothingAndSaysSo) {
  // The helper inherits this environment. The right is granted again straight after the call, so
  // the later tests, which run in the same process, still get it.
  setenv("MOXICAM_AUTHORIZATION", "denied", 1);
  EXPECT_FALSE(mTool->bundlePayload_installYESRemoveNO(mRow->bundlePayload(), true));
  setenv("MOXICAM_AUTHORIZATION", "granted", 1);
  EXPECT_FALSE(fs::exists(mInstalled));
  EXPECT_EQ(text(mRow->payloadSystemSummary()), "NOT INSTALLED");
}

TEST_F(InstallerInApplication, TheRunLoopKeepsTurningWhileTheHelperRuns) {
  bool installing = false;
  bool handledWhileInstalling = false;
  // Queued before the install, this block can only run when the main queue is drained. installing
  // is true only while installPayload runs, so true here means the helper wait drained the queue.
  dispatch_async(dispatch_get_main_queue(), [&] { handledWhileInstalling = installing; });
  installing = true;
  mRow->installPayload(nullptr);
  installing = false;
  EXPECT_TRUE(handledWhileInstalling) << "queued main-thread work waited for the helper";
  EXPECT_TRUE(mRow->payloadInstalled());
}

TEST_F(InstallerInApplication, EveryBoundValueIsAnnouncedAgainEachSecond) {
  // As the nib wakes a row: a timer every second on this thread's run loop.
  mRow->awakeFromNib();
  ASSERT_TRUE(mRow->isRefreshing());
  RefPtr<NSTimer> scheduled(mRow->bindingsRefresher());
  EXPECT_TRUE(scheduled->isValid());
  EXPECT_EQ(CFRunLoopTimerGetInterval(scheduled->cfTimer()), 1.0) << "repeats every second";
  // Due now rather than in a second: this thread's run loop fires it in its default mode.
  RefPtr<ChangeCounter> onTheRunLoop = adopt(new ChangeCounter());
  mRow->addObserver_forKeyPath_options_context(onTheRunLoop.get(), NSSTR("payloadInstalled"), 0, nullptr);
  // Makes the one-second timer due now, so runLoopUntil sees it fire without waiting a second.
  CFRunLoopTimerSetNextFireDate(scheduled->cfTimer(), CFAbsoluteTimeGetCurrent());
  EXPECT_TRUE(moxicam::test::runLoopUntil([&] { return onTheRunLoop->changes >= 1; }));
  mRow->removeObserver_forKeyPath(onTheRunLoop.get(), NSSTR("payloadInstalled"));

  // The test's own timer source: each firing by hand stands for a second gone by.
  RefPtr<NSTimer> clock;
  RefPtr<AuthDittoBundlePayloadController> ticked = row("Test.driver", "Library.Audio.PlugIns.HAL");
  // The scheduler keeps the timer instead of adding it to a run loop, so only clock->fire() makes
  // it fire.
  ticked->setRefreshTimerScheduler([&clock](NSTimer* timer) { clock = RefPtr(timer); });
  std::vector<RefPtr<ChangeCounter>> counters;
  NSArray* keys = AuthDittoBundlePayloadController::refreshedKeys();
  // Seven keys are refreshed, and each one gets its own counter.
  ASSERT_EQ(keys->count(), 7u);
  for (NSUInteger i = 0; i < keys->count(); ++i) {
    counters.push_back(adopt(new ChangeCounter()));
    ticked->addObserver_forKeyPath_options_context(
        counters.back().get(), static_cast<NSString*>(keys->objectAtIndex(i)), 0, nullptr);
  }
  ticked->awakeFromNib();
  EXPECT_TRUE(ticked->isRefreshing());
  ASSERT_TRUE(clock);
  EXPECT_EQ(clock->timeInterval(), 1.0);
  for (int second = 1; second <= 3; ++second) {
    // Each firing announces every key once, so after the third firing each counter reads 3.
    clock->fire();
    for (NSUInteger i = 0; i < keys->count(); ++i)
      EXPECT_EQ(counters[i]->changes, second)
          << static_cast<NSString*>(keys->objectAtIndex(i))->UTF8String() << " after " << second << " s";
  }
  for (NSUInteger i = 0; i < keys->count(); ++i)
    ticked->removeObserver_forKeyPath(counters[i].get(), static_cast<NSString*>(keys->objectAtIndex(i)));

  // A released row stops its timer: neither the run loop nor the timer's holder keeps it.
  WeakPtr<AuthDittoBundlePayloadController> weakRow(mRow.get());
  WeakPtr<AuthDittoBundlePayloadController> weakTicked(ticked.get());
  // Dropping the last references and draining the pool must free both rows. Each row's timer is
  // then invalid, even though the test still holds scheduled and clock.
  mRow = nullptr;
  ticked = nullptr;
  mPool->drain();
  // Creates a fresh pool, so TearDown drains a live one.
  mPool = static_cast<NSAutoreleasePool*>(NSAutoreleasePool::alloc()->init());
  EXPECT_EQ(weakRow.get(), nullptr);
  EXPECT_EQ(weakTicked.get(), nullptr);
  EXPECT_FALSE(scheduled->isValid());
  EXPECT_FALSE(clock->isValid());
}

// Lays out the application bundle with the real helper and a payload, and runs the tests above
// in it under the private root, with the administrator right granted.
TEST(Installer, FromAFakeApplicationBundle) {
  if (getenv(kInsideVariable)) GTEST_SKIP() << "already inside";
  moxicam::test::TemporaryRoot root;
  const std::string contents = root.root() + "/Applications/Moxicam.app/Contents";
  // This program becomes the bundle's executable, so the child runs the fixture tests with its own
  // bundle contents.
  moxicam::test::copyThisProgramInto(contents);
  fs::create_directories(contents + "/Resources");
  fs::create_directories(contents + "/Helpers");
  fs::copy_file(INSTALL_HELPER_PATH, contents + "/Helpers/MoxicamInstallHelper");
  // Executable for everyone, since launchHelperWithArguments checks it with access() before
  // starting it.
  fs::permissions(contents + "/Helpers/MoxicamInstallHelper",
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const std::string payload = contents + "/PlugIns/Test.driver/Contents";
  writeFile(payload + "/Info.plist", infoPlist("com.quillfen.Test", "1.0"));
  writeFile(payload + "/MacOS/Test", "code");
  // Only the fixture's tests run in the child, with a 240-second limit.
  auto result = moxicam::test::runFakeApplication(contents, "InstallerInApplication.*",
                                                  {{kInsideVariable, "1"},
                                                   {"MOXICAM_AUTHORIZATION", "granted"},
                                                   {"LD_LIBRARY_PATH", moxicam::test::platformLibraryPath()}},
                                                  std::chrono::seconds(240));
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  // Six is the number of the fixture's tests, so none of them may be skipped.
  EXPECT_NE(result.out.find("[  PASSED  ] 6 tests"), std::string::npos) << result.out;
}

}  // namespace
