// A key channel's camera as the application's channel nib makes it, over synthetic cameras:
// the camera saved by the last run is chosen again when it is there, and while it is not (not
// plugged in at start, or unplugged since) it stays the channel's choice: it is saved again as
// it was and chosen as soon as it comes. A camera the user picks meanwhile replaces it.
#include <AVFoundation/AVFoundation.h>
#include <Foundation/NSApplicationLifecycle.h>
#include <Foundation/NSData.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSNib.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSUserDefaults.h>
#include <TemporaryRoot.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "KeyChannelController.h"
#include "KeyChannelControllerViewNibbler.h"
#include "NSDictionary_PropertyListArchiving.h"
#include "NSOGLVideoCVInputFilterAV.h"
#include "UPersistentObjectsController.h"

const char* g_CoreMachDebug_LogPrefix = "KeyChannelCameraTest";
const char* g_CoreMachDebug_LogFileName = "KeyChannelCameraTest.log";

namespace {

constexpr const char* kRed = "name=Key Red,pattern=solid:FF0000,rate=5";
constexpr const char* kRedAndBlue =
    "name=Key Red,pattern=solid:FF0000,rate=5;name=Key Blue,pattern=solid:0000FF,rate=5";

std::string text(NSObject* value) {
  auto* string = NSDynamicCast<NSString>(value);
  return string ? string->UTF8String() : "<none>";
}

// The cameras plugged in from now on; the device lists hear of what came and went.
void plugIn(const char* cameras) {
  setenv("MOXICAM_SYNTHETIC_CAMERAS", cameras, 1);
  AVCaptureDevice::devices();
}

// One run of the application's first channel: loaded from its nib, launched (saved settings
// applied, capture begun, the camera restored) until it quits (settings saved).
class ChannelRun {
 public:
  ChannelRun() {
    UPersistentObjectsController* persistence =
        UPersistentObjectsController::sharedPersistentObjectsController();
    persistence->setObjects(NSMutableSet::set());
    persistence->setWasLaunched(false);
    mChannel = adopt(static_cast<KeyChannelControllerViewNibbler*>(
        KeyChannelControllerViewNibbler::alloc()->initWithFrame(NSMakeRect(0, 0, 240, 135))));
    NSData* nib = NSData::dataWithContentsOfFile(NSSTR(KEY_CHANNEL_NIB));
    EXPECT_NE(nib, nullptr);
    mLoader = adopt(NSNib::alloc()->initWithNibData_bundle(nib, nullptr));
    NSArray* objects = nullptr;
    EXPECT_TRUE(mLoader->instantiateWithOwner_topLevelObjects(mChannel.get(), &objects));
    mObjects = RefPtr<NSArray>(objects);
    post(NSApplicationWillFinishLaunchingNotification);
    mChannel->applicationDidFinishLaunching(nullptr);
  }
  ~ChannelRun() {
    if (!mQuit) quit();
  }

  RefPtr<NSOGLVideoCVInputFilterAV> input() const {
    KeyChannelController* controller = mChannel->keyChannelController();
    return controller ? controller->outletVideoCaptureInputFilter.get() : nullptr;
  }
  // The camera the channel shows now.
  std::string showing() const {
    RefPtr<NSOGLVideoCVInputFilterAV> camera = input();
    return camera ? text(camera->selectedVideoDeviceLocalizedName()) : "<no camera input>";
  }
  // As the channel's camera menu picks a camera.
  void pick(const char* name) {
    if (RefPtr<NSOGLVideoCVInputFilterAV> camera = input())
      camera->setValue_forKey(NSString::stringWithUTF8String(name),
                              NSSTR("selectedVideoDeviceLocalizedName"));
  }
  // Quits, and answers the camera name the channel saved.
  std::string quit() {
    mQuit = true;
    post(NSApplicationWillTerminateNotification);
    mChannel->applicationWillTerminate(nullptr);
    NSData* data = NSUserDefaults::standardUserDefaults()->dataForKey(NSSTR("KeyChannelController.0"));
    NSDictionary* record = data ? NSDictionary_PropertyListArchiving::dictionaryWithPropertyListData_andKey(
                                      data, NSSTR("UPersistentObjectsController"))
                                : nullptr;
    return record ? text(record->objectForKey(NSSTR("selectedInputCameraName"))) : "<nothing saved>";
  }

 private:
  static void post(NSString* name) {
    NSNotificationCenter::defaultCenter()->postNotificationName_object(name, nullptr);
  }

  objc::AutoreleasePool mPool;
  RefPtr<KeyChannelControllerViewNibbler> mChannel;
  RefPtr<NSNib> mLoader;
  RefPtr<NSArray> mObjects;
  bool mQuit = false;
};

class KeyChannelCamera : public ::testing::Test {
 protected:
  KeyChannelCamera() { NSUserDefaults::resetStandardUserDefaults(); }
  ~KeyChannelCamera() override {
    unsetenv("MOXICAM_SYNTHETIC_CAMERAS");
    AVCaptureDevice::devices();
    NSUserDefaults::resetStandardUserDefaults();
  }

  // The channel's camera as a previous run saved it.
  static void seed(const char* camera) {
    NSDictionary* record = NSDictionary::dictionaryWithObject_forKey(NSString::stringWithUTF8String(camera),
                                                                     NSSTR("selectedInputCameraName"));
    NSUserDefaults::standardUserDefaults()->setObject_forKey(
        NSDictionary_PropertyListArchiving::propertyListData(record, NSSTR("UPersistentObjectsController")),
        NSSTR("KeyChannelController.0"));
  }

  moxicam::test::TemporaryRoot mRoot;
};

TEST_F(KeyChannelCamera, TheSavedCameraStaysTheChoiceWhileItIsAway) {
  plugIn(kRed);
  seed("Key Blue");
  {
    // Not plugged in: the channel shows no camera, and keeps the choice.
    ChannelRun run;
    EXPECT_EQ(run.showing(), "No Camera");
    EXPECT_EQ(run.quit(), "Key Blue");
  }
  {
    // Plugged in while the channel runs: chosen at once; unplugged: the choice stays.
    ChannelRun run;
    EXPECT_EQ(run.showing(), "No Camera");
    plugIn(kRedAndBlue);
    EXPECT_EQ(run.showing(), "Key Blue");
    plugIn(kRed);
    EXPECT_EQ(run.showing(), "No Camera");
    plugIn(kRedAndBlue);
    EXPECT_EQ(run.showing(), "Key Blue");
    plugIn(kRed);
    EXPECT_EQ(run.quit(), "Key Blue");
  }
  {
    // There at the next start: chosen.
    plugIn(kRedAndBlue);
    ChannelRun run;
    EXPECT_EQ(run.showing(), "Key Blue");
    EXPECT_EQ(run.quit(), "Key Blue");
  }
}

TEST_F(KeyChannelCamera, APickMadeWhileTheSavedCameraIsAwayReplacesIt) {
  for (const char* picked : {"Key Red", "No Camera"}) {
    SCOPED_TRACE(picked);
    plugIn(kRed);
    seed("Key Blue");
    ChannelRun run;
    run.pick(picked);
    EXPECT_EQ(run.showing(), picked);
    plugIn(kRedAndBlue);
    EXPECT_EQ(run.showing(), picked) << "the saved camera came after the user's pick";
    EXPECT_EQ(run.quit(), picked);
  }
}

}  // namespace
