// The broadcast switch and the digitizer component link, inside an application bundle made for
// the test that carries the real component: the link that the switch makes in the user's
// QuickTime components folder, its removal, the lock count that keeps it, failures that leave
// the folders as they were, loading the component on demand and registering it.
#include <Foundation/NSAutoreleasePool.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <thread>

#include "CFBaseDLL.h"
#include "CaptureOutput.h"
#include "ChildProcess.h"
#include "FakeApplication.h"
#include "MXCBroadcastControl.h"
#include "PollUntil.h"
#include "QComponentLoader.h"
#include "TemporaryRoot.h"
#include "VDIGPlugInBundle.h"

const char* g_CoreMachDebug_LogPrefix = "BroadcastControlTest";
const char* g_CoreMachDebug_LogFileName = "BroadcastControlTest.log";

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kInsideVariable = "MOXICAM_IN_FAKE_BROADCAST_APPLICATION";
constexpr SInt32 kUserComponents = CFBaseDLL::kLocation_UserQuickTimeComponents;

// Every path below a folder with its kind and target, for telling that nothing was touched.
std::map<std::string, std::string> snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  if (!fs::exists(folder)) return entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const fs::file_status status = fs::symlink_status(entry.path());
    entries[entry.path()] = std::to_string(int(status.type())) +
                            (fs::is_symlink(status) ? ":" + fs::read_symlink(entry.path()).string() : "");
  }
  return entries;
}

// Runs inside a copy of this program that the fake application bundle holds as its executable.
class BroadcastInApplication : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv(kInsideVariable)) GTEST_SKIP() << "runs inside the fake application only";
    mPool = static_cast<NSAutoreleasePool*>(NSAutoreleasePool::alloc()->init());
    mContents = moxicam::test::ownBundleContents();
    ASSERT_FALSE(mContents.empty());
    mComponent = mContents + "/PlugIns/Moxicam.VDIG.component";
    mHome = getenv("HOME");
    mRoot = getenv("MOXICAM_ROOT");
    mComponents = mHome + "/Library/QuickTime";
    mLink = mComponents + "/Moxicam.VDIG.component";

    mControl = adopt(static_cast<MXCBroadcastControl*>(
        MXCBroadcastControl::alloc()->initWithFrame(NSMakeRect(0, 0, 200, 24))));
    mSwitch = adopt(static_cast<NSButton*>(NSButton::alloc()->initWithFrame(NSMakeRect(0, 0, 100, 24))));
    mAllowCamera =
        adopt(static_cast<NSButton*>(NSButton::alloc()->initWithFrame(NSMakeRect(100, 0, 100, 24))));
    mControl->addSubview(mSwitch.get());
    mControl->addSubview(mAllowCamera.get());
    mControl->rebroadcastButton = mSwitch.get();
    mControl->allowCameraButton = mAllowCamera.get();
    mControl->awakeFromNib();
  }
  void TearDown() override {
    if (!getenv(kInsideVariable)) return;
    mControl = nullptr;
    shared_vdig_bundle.Loader().Unload();
    fs::remove_all(mHome + "/Library");
    fs::remove_all(mRoot + "/Library");
    fs::remove_all(mRoot + "/System");
    if (mPool) mPool->drain();
  }

  std::string linkTarget() const {
    char target[PATH_MAX] = {};
    return readlink(mLink.c_str(), target, sizeof target - 1) > 0 ? std::string(target) : std::string();
  }
  bool linkExists() const { return fs::exists(fs::symlink_status(mLink)); }

  NSAutoreleasePool* mPool = nullptr;
  std::string mContents, mComponent, mHome, mRoot, mComponents, mLink;
  RefPtr<MXCBroadcastControl> mControl;
  RefPtr<NSButton> mSwitch;
  RefPtr<NSButton> mAllowCamera;
};

// Toggling the switch twice makes the link once and leaves it: only a component loaded into
// this process is taken away when the switch goes off.
TEST_F(BroadcastInApplication, TheSwitchLinksTheComponentOnceAndLeavesTheLinkUnlessItIsLoadedHere) {
  EXPECT_EQ(mAllowCamera->superview(), nullptr) << "the allow-camera button is kept out of the window";
  EXPECT_FALSE(mControl->isBroadcasting());
  mControl->setBroadcastEnabled(true);
  EXPECT_EQ(linkTarget(), mComponent) << "the user's folder, made for the link, links the component";
  EXPECT_FALSE(mControl->isBroadcasting()) << "nothing is loaded in this process";
  EXPECT_TRUE(mControl->serialJobQueue()->allowNewJobsInQueue());
  const auto linked = snapshot(mHome);
  struct stat made {};
  ASSERT_EQ(lstat(mLink.c_str(), &made), 0);

  mControl->toggleBroadcastButtonAction(nullptr);
  EXPECT_EQ(mSwitch->state(), NSOffState);
  mControl->toggleBroadcastButtonAction(nullptr);
  EXPECT_EQ(mSwitch->state(), NSOnState);
  EXPECT_EQ(snapshot(mHome), linked);
  struct stat after {};
  ASSERT_EQ(lstat(mLink.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, made.st_ino) << "the link was made once";

  // With the component loaded here, the switch going off unloads it and takes the link away.
  ASSERT_TRUE(shared_vdig_bundle.LoadOnDemand());
  EXPECT_TRUE(mControl->isBroadcasting());
  mControl->toggleBroadcastButtonAction(nullptr);
  EXPECT_FALSE(linkExists());
  EXPECT_FALSE(mControl->isBroadcasting());
  EXPECT_FALSE(mControl->serialJobQueue()->allowNewJobsInQueue());

  // Launching with the switch on makes the link; terminating turns the switch off and leaves
  // the link for the user's QuickTime hosts.
  mSwitch->setState(NSOnState);
  mControl->applicationDidFinishLaunching(nullptr);
  EXPECT_EQ(linkTarget(), mComponent);
  mControl->applicationWillTerminate(nullptr);
  EXPECT_EQ(mSwitch->state(), NSOffState);
  EXPECT_EQ(linkTarget(), mComponent);
}

// The launch starts broadcasting only as the switch says, which the launch does not change: a
// link left by an earlier run, or anything else of the name, stays as it is.
TEST_F(BroadcastInApplication, TheLaunchLeavesTheSwitchAndWhatTheFolderHolds) {
  const std::string elsewhere = mHome + "/another.component";
  fs::create_directories(elsewhere);
  const struct Case {
    const char* name;
    std::function<void()> leave;
  } cases[] = {
      {"no link", [] {}},
      {"a link to the application's component", [&] { fs::create_directory_symlink(mComponent, mLink); }},
      {"a link to another component", [&] { fs::create_directory_symlink(elsewhere, mLink); }},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    fs::remove_all(mComponents);
    fs::create_directories(mComponents);
    each.leave();
    const auto before = snapshot(mComponents);
    mSwitch->setState(NSOffState);
    mControl->applicationDidFinishLaunching(nullptr);
    EXPECT_EQ(mSwitch->state(), NSOffState);
    EXPECT_EQ(snapshot(mComponents), before) << "the launch changed nothing";
  }
}

TEST_F(BroadcastInApplication, WhileTheDigitizerIsLockedTheLinkIsLeftAlone) {
  mControl->lockDigitizerComponent();
  EXPECT_EQ(mControl->VDIGLockCountAtomic(), 1);
  const auto before = snapshot(mHome);
  mControl->setBroadcastEnabled(true);
  EXPECT_EQ(snapshot(mHome), before) << "nothing made while locked";
  mControl->unlockDigitizerComponent();
  mControl->installQuickTimeComponentSymbolicLink();
  ASSERT_EQ(linkTarget(), mComponent);

  mControl->lockDigitizerComponent();
  const auto linked = snapshot(mHome);
  mControl->removeQuickTimeComponentSymbolicLink();
  EXPECT_EQ(snapshot(mHome), linked) << "nothing removed while locked";
  mControl->unlockDigitizerComponent();
  EXPECT_EQ(mControl->VDIGLockCountAtomic(), 0);
  mControl->removeQuickTimeComponentSymbolicLink();
  EXPECT_FALSE(linkExists());
}

// A component installed in the system's or the local components folder (where the installer
// puts it, owned by the administrator: the user can read it, not write it) is found there by
// the hosts, so broadcasting links no second copy.
TEST_F(BroadcastInApplication, AComponentInTheSystemOrLocalFolderNeedsNoLink) {
  for (const std::string& folder : {mRoot + "/System/Library/QuickTime", mRoot + "/Library/QuickTime"}) {
    SCOPED_TRACE(folder);
    const std::string component = folder + "/Moxicam.VDIG.component";
    fs::create_directories(component);
    fs::permissions(component, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    EXPECT_TRUE(shared_vdig_bundle.IsInstalled(kUserComponents));
    mControl->setBroadcastEnabled(true);
    EXPECT_FALSE(linkExists());
    mControl->setBroadcastEnabled(false);
    fs::remove(component);
  }
  EXPECT_FALSE(shared_vdig_bundle.IsInstalled(kUserComponents));
}

TEST_F(BroadcastInApplication, AFailedInstallOrRemovalIsReportedAndChangesNothing) {
  // The user's Library holds a file where the components folder would be.
  fs::create_directories(mHome + "/Library");
  {
    FILE* file = fopen(mComponents.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputs("kept", file);
    fclose(file);
  }
  auto before = snapshot(mHome);
  std::string reports = moxicam::test::captureStandardError([&] { mControl->setBroadcastEnabled(true); });
  EXPECT_NE(reports.find("installQuickTimeComponentSymbolicLink"), std::string::npos) << reports;
  EXPECT_EQ(snapshot(mHome), before);
  EXPECT_EQ(mSwitch->state(), NSOnState) << "the switch keeps its state";
  fs::remove(mComponents);

  // A real item of the link name is never removed.
  fs::create_directories(mLink);
  before = snapshot(mHome);
  reports = moxicam::test::captureStandardError([&] { mControl->removeQuickTimeComponentSymbolicLink(); });
  EXPECT_NE(reports.find("removeQuickTimeComponentSymbolicLink"), std::string::npos) << reports;
  EXPECT_EQ(snapshot(mHome), before);
}

TEST_F(BroadcastInApplication, InstallRemoveAndDanglingLinks) {
  EXPECT_FALSE(shared_vdig_bundle.IsInstalled(kUserComponents));
  ASSERT_TRUE(shared_vdig_bundle.InstallOrRemoveUserLink(true));
  EXPECT_EQ(linkTarget(), mComponent);
  EXPECT_TRUE(shared_vdig_bundle.IsInstalled(kUserComponents));
  // Installed already: nothing to do, and that is success.
  EXPECT_TRUE(shared_vdig_bundle.InstallOrRemoveUserLink(true));
  ASSERT_TRUE(shared_vdig_bundle.InstallOrRemoveUserLink(false));
  EXPECT_FALSE(linkExists());
  EXPECT_FALSE(shared_vdig_bundle.InstallOrRemoveUserLink(false));

  // A link whose target has gone is replaced; removal leaves such a link alone, as it is no
  // link to this application's component.
  ASSERT_EQ(symlink((mRoot + "/gone").c_str(), mLink.c_str()), 0);
  EXPECT_FALSE(shared_vdig_bundle.IsInstalled(kUserComponents));
  ASSERT_TRUE(shared_vdig_bundle.InstallOrRemoveUserLink(true));
  EXPECT_EQ(linkTarget(), mComponent);
  ASSERT_EQ(unlink(mLink.c_str()), 0);
  ASSERT_EQ(symlink((mRoot + "/gone").c_str(), mLink.c_str()), 0);
  EXPECT_FALSE(shared_vdig_bundle.InstallOrRemoveUserLink(false));
  EXPECT_EQ(linkTarget(), mRoot + "/gone");
}

TEST_F(BroadcastInApplication, LoadsTheComponentFromTheFirstFolderThatHoldsOne) {
  EXPECT_EQ(shared_vdig_bundle.public_fn_(nullptr), 0) << "nothing to load";
  EXPECT_FALSE(shared_vdig_bundle.IsLoaded());
  // The user's folder holds something of the name that is no component; the local folder holds
  // the component.
  fs::create_directories(mLink);
  fs::create_directories(mRoot + "/Library/QuickTime");
  fs::create_directory_symlink(mComponent, mRoot + "/Library/QuickTime/Moxicam.VDIG.component");
  ASSERT_TRUE(shared_vdig_bundle.LoadOnDemand());
  EXPECT_TRUE(shared_vdig_bundle.IsLoaded());
  EXPECT_TRUE(mControl->isBroadcasting()) << "loaded in this process";
  // The component defines none of the optional entry points.
  EXPECT_EQ(shared_vdig_bundle.public_fn_(nullptr), 0);
  EXPECT_EQ(shared_vdig_bundle.public_fn0(1, nullptr), 0);
  EXPECT_EQ(shared_vdig_bundle.public_fn5(nullptr), 0);
  shared_vdig_bundle.Loader().Unload();
  EXPECT_FALSE(shared_vdig_bundle.IsLoaded());
}

TEST_F(BroadcastInApplication, StoppingRunsEveryJobTheQueueTookFirst) {
  mControl->setBroadcastEnabled(true);
  ASSERT_TRUE(shared_vdig_bundle.LoadOnDemand());
  USerialJobQueue* queue = mControl->serialJobQueue();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> secondRan{false};
  ASSERT_TRUE(queue->queueJobWithBlock([released] { released.wait_for(20s); }));
  ASSERT_TRUE(queue->queueJobWithBlock([&] { secondRan = true; }));
  // Lets the first job end only once stopping has shut the queue, with the second still waiting.
  std::thread releaser([&] {
    moxicam::test::pollUntil([&] { return !queue->allowNewJobsInQueue(); }, 20s, 1ms);
    release.set_value();
  });
  mControl->setBroadcastEnabled(false);
  releaser.join();
  EXPECT_TRUE(secondRan) << "a job taken while broadcasting was dropped";
  EXPECT_FALSE(linkExists());
  EXPECT_FALSE(queue->queueJobWithBlock([] {})) << "no new job once stopped";
}

TEST_F(BroadcastInApplication, RegistersTheComponentPreferringTheResourcesFolder) {
  EXPECT_EQ(
      std::string(QComponentLoader::wrapperComponentPathName(NSSTR("Moxicam.VDIG.component"))->UTF8String()),
      mComponent);
  fs::create_directories(mContents + "/Resources");
  fs::create_directory_symlink(mComponent, mContents + "/Resources/Moxicam.VDIG.component");
  EXPECT_EQ(
      std::string(QComponentLoader::wrapperComponentPathName(NSSTR("Moxicam.VDIG.component"))->UTF8String()),
      mContents + "/Resources/Moxicam.VDIG.component");
  EXPECT_EQ(QComponentLoader::wrapperComponentPathName(NSSTR("Missing.component")), nullptr);
  EXPECT_TRUE(QComponentLoader::registerComponentName(NSSTR("Moxicam.VDIG.component")));
  fs::remove(mContents + "/Resources/Moxicam.VDIG.component");

  EXPECT_FALSE(QComponentLoader::registerComponentName(NSSTR("Missing.component")));
  const struct {
    std::string path;
    const char* report;
  } failures[] = {
      {mRoot + "/nothing-here.component",
       "FSRef_ConstructFromPath(componentFileRef,componentFilePath,&isDirectoryUnused)"},
      {mContents + "/MacOS", "RegisterComponentFileRef(&componentFileRef,componentIsGlobal)"},
  };
  for (const auto& failure : failures) {
    const std::string reports = moxicam::test::captureStandardError([&] {
      EXPECT_FALSE(
          QComponentLoader::registerComponentPathName(NSString::stringWithUTF8String(failure.path.c_str())));
    });
    EXPECT_NE(reports.find(failure.report), std::string::npos) << failure.path << ": " << reports;
  }
}

// Lays out the application bundle with the built component, and runs the tests above in it
// under the private root.
TEST(Broadcast, FromAFakeApplicationBundle) {
  if (getenv(kInsideVariable)) GTEST_SKIP() << "already inside";
  moxicam::test::TemporaryRoot root;
  const std::string contents = root.root() + "/Applications/Moxicam.app/Contents";
  moxicam::test::copyThisProgramInto(contents);
  fs::create_directories(contents + "/PlugIns");
  fs::copy(VDIG_COMPONENT, contents + "/PlugIns/Moxicam.VDIG.component", fs::copy_options::recursive);
  auto result = moxicam::test::runFakeApplication(
      contents, "BroadcastInApplication.*",
      {{kInsideVariable, "1"}, {"LD_LIBRARY_PATH", moxicam::test::platformLibraryPath()}}, 120s);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("[  PASSED  ] 9 tests"), std::string::npos) << result.out;
}

}  // namespace
