// A key channel's camera as the application's channel nib makes it, over synthetic cameras:
// the camera saved by the last run is chosen again when it is there, and while it is not (not
// plugged in at start, or unplugged since) it stays the channel's choice: it is saved again as
// it was and chosen as soon as it comes. A camera the user picks meanwhile replaces it. The
// channel's video controls list the cameras and pick one, and what they set in the camera and
// key filters is saved with the channel and shown again by the next run.
#include <AVFoundation/AVFoundation.h>
#include <AppKit/NSPopUpButton.h>
#include <AppKit/NSSlider.h>
#include <AppKit/NSWindow.h>
#include <Foundation/NSApplicationLifecycle.h>
#include <Foundation/NSData.h>
#include <Foundation/NSKeyValueBinding.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSNib.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSUserDefaults.h>
#include <Foundation/NSValue.h>
#include <TemporaryRoot.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "KeyChannelBoundControls.h"
#include "KeyChannelController.h"
#include "KeyChannelControllerViewNibbler.h"
#include "KeyChannelMonitorView.h"
#include "KeyChannelPictureTextureController.h"
#include "NSDictionary_PropertyListArchiving.h"
#include "NSOGLCameraInputFilterController.h"
#include "NSOGLChromaKeyShaderController.h"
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

// What the first channel saved under the key ("KeyChannelController.0", ...).
NSDictionary* savedRecord(NSString* key) {
  NSData* data = NSUserDefaults::standardUserDefaults()->dataForKey(key);
  return data ? NSDictionary_PropertyListArchiving::dictionaryWithPropertyListData_andKey(
                    data, NSSTR("UPersistentObjectsController"))
              : nullptr;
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
        KeyChannelControllerViewNibbler::alloc()->initWithFrame(NSMakeRect(0, 0, 240, 161))));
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

  KeyChannelController* controller() const { return mChannel->keyChannelController(); }
  RefPtr<NSOGLVideoCVInputFilterAV> input() const {
    KeyChannelController* channel = controller();
    return channel ? channel->outletVideoCaptureInputFilter.get() : nullptr;
  }
  // The control of the channel's video controls whose value is bound to the key path.
  NSControl* videoControl(const char* keyPath) const {
    KeyChannelController* channel = controller();
    RefPtr<NSView> panel = channel ? RefPtr<NSView>(channel->outletVideoControlsView.get()) : nullptr;
    EXPECT_TRUE(panel) << "the channel has no video controls";
    NSControl* found = nullptr;
    KeyChannelBoundControls::visit(panel.get(), [&](NSControl* control, const std::string& bound) {
      if (bound == keyPath) found = control;
      return found != nullptr;
    });
    if (found) return found;
    ADD_FAILURE() << "no video control is bound to " << keyPath;
    return nullptr;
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
    NSDictionary* record = savedRecord(NSSTR("KeyChannelController.0"));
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

TEST_F(KeyChannelCamera, TheCameraMenuListsTheCamerasAndPicksTheChannelsCamera) {
  plugIn(kRed);
  ChannelRun run;
  auto* cameras = NSDynamicCast<NSPopUpButton>(run.videoControl("selectedVideoDeviceName"));
  ASSERT_NE(cameras, nullptr);
  plugIn(kRedAndBlue);
  // Listed as the camera comes, after "No Camera"; the channel's camera stays chosen.
  ASSERT_EQ(cameras->numberOfItems(), 3);
  EXPECT_EQ(text(cameras->itemAtIndex(0)->title()), "No Camera");
  EXPECT_EQ(text(cameras->itemAtIndex(1)->title()), "Key Blue");
  EXPECT_EQ(text(cameras->titleOfSelectedItem()), run.showing());

  cameras->performClickOnItemAtIndex(1);
  EXPECT_EQ(run.showing(), "Key Blue") << "the pick switches the camera at once";
  EXPECT_EQ(text(cameras->titleOfSelectedItem()), "Key Blue");
  EXPECT_EQ(run.quit(), "Key Blue");
}

TEST_F(KeyChannelCamera, TheKeyControlsAreSavedShownAgainAndReset) {
  plugIn(kRed);
  {
    ChannelRun run;
    auto* threshold = NSDynamicCast<NSSlider>(run.videoControl("keyThreshold"));
    auto* keyColour = NSDynamicCast<NSPopUpButton>(run.videoControl("keyColor"));
    auto* monitor = NSDynamicCast<NSPopUpButton>(run.videoControl("monitorSource"));
    ASSERT_TRUE(threshold && keyColour && monitor);
    EXPECT_EQ(threshold->doubleValue(), 0.5);
    EXPECT_EQ(text(keyColour->titleOfSelectedItem()), "Green") << "the key's default colour";
    EXPECT_EQ(text(monitor->titleOfSelectedItem()), "Keyed");

    // As the user moves the slider and picks a colour and the matte.
    threshold->setDoubleValue(0.7);
    threshold->sendAction_to(threshold->action(), threshold->target());
    keyColour->performClickOnItemAtIndex(keyColour->indexOfItemWithTitle(NSSTR("Blue")));
    monitor->performClickOnItemAtIndex(monitor->indexOfItemWithTitle(NSSTR("Matte")));
    RefPtr<NSOGLChromaKeyShaderController> key = run.controller()->outletChromaKeyShaderController.get();
    ASSERT_TRUE(key);
    EXPECT_FLOAT_EQ(key->keyThreshold(), 0.7f);
    EXPECT_TRUE(key->keyColor()->isEqual(NSColor::colorWithCalibratedRed_green_blue_alpha(0, 0, 1, 1)));
    EXPECT_EQ(run.controller()->monitorSource(), KeyChannelMonitorView::kMonitorMatte);
    EXPECT_EQ(key->keyOutputMode(), 1) << "the matte's output mode";
    run.quit();
  }
  NSDictionary* saved = savedRecord(NSSTR("KeyChannelMonitorView.0"));
  ASSERT_NE(saved, nullptr);
  auto* savedThreshold = NSDynamicCast<NSNumber>(saved->objectForKey(NSSTR("chromaKeyFilter.keyThreshold")));
  ASSERT_NE(savedThreshold, nullptr);
  EXPECT_FLOAT_EQ(savedThreshold->floatValue(), 0.7f);

  ChannelRun again;
  auto* threshold = NSDynamicCast<NSSlider>(again.videoControl("keyThreshold"));
  auto* keyColour = NSDynamicCast<NSPopUpButton>(again.videoControl("keyColor"));
  ASSERT_TRUE(threshold && keyColour);
  EXPECT_FLOAT_EQ(float(threshold->doubleValue()), 0.7f) << "the saved value shows again";
  EXPECT_EQ(text(keyColour->titleOfSelectedItem()), "Blue");
  // The reset button puts the controls back to the key's defaults, and they show it.
  auto* reset = NSDynamicCast<NSButton>(again.controller()->outletVideoControlsResetButton.get().get());
  ASSERT_NE(reset, nullptr);
  reset->performClick(nullptr);
  EXPECT_EQ(threshold->doubleValue(), 0.5);
  EXPECT_EQ(text(keyColour->titleOfSelectedItem()), "Green");
}

// The channel nib makes the channel's picture texture, of the channel's frame size where its
// base makes 640 x 480; the monitor answers as a texture that never needs updating.
TEST_F(KeyChannelCamera, TheChannelNibMakesAPictureTextureOfTheChannelsSize) {
  plugIn(kRed);
  ChannelRun run;
  RefPtr<KeyChannelPictureTextureController> picture = run.controller()->outletPictureTextureController.get();
  ASSERT_TRUE(picture) << "wired to the controller's outlet";
  EXPECT_EQ(picture->textureSizePixels().width, 1280.0);
  EXPECT_EQ(picture->textureSizePixels().height, 720.0);
  const CGSize base =
      NSOGLImageViewTextureController::defaultTextureSizePixels(NSOGLImageViewTextureController::class_());
  EXPECT_EQ(base.width, 640.0);
  EXPECT_EQ(base.height, 480.0);

  RefPtr<KeyChannelMonitorView> monitor = run.controller()->outletChannelMonitorView.get();
  ASSERT_TRUE(monitor);
  monitor->setValue_forKey(NSNumber::numberWithBool(true), NSSTR("textureNeedsUpdating"));
  auto* needs = NSDynamicCast<NSNumber>(monitor->valueForKey(NSSTR("textureNeedsUpdating")));
  ASSERT_NE(needs, nullptr);
  EXPECT_FALSE(needs->boolValue());
  EXPECT_TRUE(monitor->respondsToSelector(sel_registerName("textureUpdate")));
}

// A panel placed by a view: on the screen, a view's width to the left of the view, its top at
// the view's bottom, whatever percentage is asked.
TEST_F(KeyChannelCamera, APanelIsPlacedBesideAView) {
  plugIn(kRed);
  ChannelRun run;
  RefPtr<NSWindow> host = adopt(NSWindow::alloc()->initWithContentRect_styleMask_backing_defer(
      NSMakeRect(300, 400, 400, 300), NSWindowStyleMaskBorderless, NSBackingStoreBuffered, false));
  RefPtr<NSView> view = adopt(NSView::alloc()->initWithFrame(NSMakeRect(10, 20, 100, 50)));
  host->contentView()->addSubview(view.get());
  RefPtr<NSWindow> panel = adopt(NSWindow::alloc()->initWithContentRect_styleMask_backing_defer(
      NSMakeRect(0, 0, 200, 80), NSWindowStyleMaskBorderless, NSBackingStoreBuffered, false));
  for (const CGFloat percent : {0.0, 50.0}) {
    run.controller()->centerWindow_horizontallyPositionedAboveView_percentUp(panel.get(), view.get(),
                                                                             percent);
    EXPECT_EQ(panel->frame().origin.x, 310.0 - 100.0);
    EXPECT_EQ(panel->frame().origin.y, 420.0 - 80.0);
  }
}

// A control bound through the monitor, as the saved settings name the filters'
// ("cameraInputFilter.<key>"), shows the filter's value and follows the filter object the
// monitor's outlet holds.
TEST_F(KeyChannelCamera, ABindingThroughTheMonitorFollowsTheFilterObject) {
  plugIn(kRed);
  ChannelRun run;
  RefPtr<KeyChannelMonitorView> monitor = run.controller()->outletChannelMonitorView.get();
  ASSERT_TRUE(monitor);
  RefPtr<NSOGLCameraInputFilterController> first = monitor->outletCameraInputFilter.get();
  ASSERT_TRUE(first);
  RefPtr<NSSlider> slider =
      adopt(static_cast<NSSlider*>(NSSlider::alloc()->initWithFrame(NSMakeRect(0, 0, 100, 20))));
  slider->setMinValue(-1);
  slider->setMaxValue(1);
  slider->bind_toObject_withKeyPath_options(NSSTR("value"), monitor.get(),
                                            NSSTR("cameraInputFilter.cameraExposure"), nullptr);
  first->setValue_forKey(NSNumber::numberWithFloat(0.25f), NSSTR("cameraExposure"));
  EXPECT_FLOAT_EQ(float(slider->doubleValue()), 0.25f);

  RefPtr<NSOGLCameraInputFilterController> second = adopt(
      static_cast<NSOGLCameraInputFilterController*>(NSOGLCameraInputFilterController::alloc()->init()));
  second->setValue_forKey(NSNumber::numberWithFloat(0.75f), NSSTR("cameraExposure"));
  monitor->setValue_forKey(second.get(), NSSTR("outletCameraInputFilter"));
  EXPECT_FLOAT_EQ(float(slider->doubleValue()), 0.75f) << "the binding follows the new filter";
  first->setValue_forKey(NSNumber::numberWithFloat(-0.5f), NSSTR("cameraExposure"));
  EXPECT_FLOAT_EQ(float(slider->doubleValue()), 0.75f) << "the old filter is no longer shown";
  second->setValue_forKey(NSNumber::numberWithFloat(0.5f), NSSTR("cameraExposure"));
  EXPECT_FLOAT_EQ(float(slider->doubleValue()), 0.5f);

  monitor->setValue_forKey(first.get(), NSSTR("outletCameraInputFilter"));
  slider->unbind(NSSTR("value"));
}

}  // namespace
