// A key channel's audio devices as the application's channel nib makes them, on an audio server
// in the test's process that serves the application's three devices: a channel starts on the
// application's own I/O device whatever its device lists pick first, a saved device is chosen
// again, and a name that stands for no device (saved by earlier versions when no server ran)
// neither overrides that nor is saved again. The channel's audio controls list the devices and
// pick the one the channel plays through, which is saved.
#include <AppKit/NSPopUpButton.h>
#include <AudioServerClient.h>
#include <Foundation/NSApplicationLifecycle.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSData.h>
#include <Foundation/NSKeyValueBinding.h>
#include <Foundation/NSNib.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSUserDefaults.h>
#include <RunLoopUntil.h>
#include <TemporaryRoot.h>
#include <dispatch/dispatch.h>
#include <gtest/gtest.h>

#include <string>

#include "KeyChannelController.h"
#include "KeyChannelControllerViewNibbler.h"
#include "NQCAPlayThroughGraphController.h"
#include "NQCASystemDeviceControllerBase.h"
#include "NQCoreAudioHALOutputDeviceList.h"
#include "NSDictionary_PropertyListArchiving.h"
#include "UPersistentObjectsController.h"

const char* g_CoreMachDebug_LogPrefix = "KeyChannelAudioTest";
const char* g_CoreMachDebug_LogFileName = "KeyChannelAudioTest.log";

namespace {

using namespace AudioServer;
using namespace AudioServerTest;

SimulatedDeviceSpec device(const char* name, const char* uid) {
  SimulatedDeviceSpec spec;
  spec.name = name;
  spec.uid = uid;
  return spec;
}

NSString* string(const char* text) { return text ? NSString::stringWithUTF8String(text) : nullptr; }

std::string text(NSObject* value) {
  auto* string = NSDynamicCast<NSString>(value);
  return string ? string->UTF8String() : "<none>";
}

class KeyChannelAudio : public ::testing::Test {
 protected:
  KeyChannelAudio() {
    for (const auto& [name, uid] : {std::pair{"Moxicam:IN:2", "moxicam-in"},
                                    {"Moxicam:I/O:2", "moxicam-io"},
                                    {"Moxicam:OUT:2", "moxicam-out"}})
      simulated.addDevice(device(name, uid));
    server.addDriver(simulated.driver());
    NQCoreAudioHALOutputDeviceList::updateCachedHALOutputDevicePropertiesDictionary();
  }
  ~KeyChannelAudio() override { AudioHardwareUnload(); }

  // The channel's settings as a previous run saved them (nothing for null names).
  void seed(const char* output, const char* input) {
    NSMutableDictionary* record = NSMutableDictionary::dictionary();
    if (output) record->setObject_forKey(string(output), NSSTR("selectedOutputAudioName"));
    if (input) record->setObject_forKey(string(input), NSSTR("selectedInputAudioName"));
    if (record->count() == 0) return;
    NSUserDefaults::standardUserDefaults()->setObject_forKey(
        NSDictionary_PropertyListArchiving::propertyListData(record, NSSTR("UPersistentObjectsController")),
        NSSTR("KeyChannelController.0"));
  }

  // What the channel saved when the application terminated.
  NSDictionary* saved() {
    NSData* data = NSUserDefaults::standardUserDefaults()->dataForKey(NSSTR("KeyChannelController.0"));
    return data ? NSDictionary_PropertyListArchiving::dictionaryWithPropertyListData_andKey(
                      data, NSSTR("UPersistentObjectsController"))
                : nullptr;
  }

  // The first channel as the main window loads it, launched as the application runs it; the
  // nib's objects are kept in `objects`.
  RefPtr<KeyChannelControllerViewNibbler> launchChannel(RefPtr<NSArray>& objects) {
    UPersistentObjectsController* persistence =
        UPersistentObjectsController::sharedPersistentObjectsController();
    persistence->setObjects(NSMutableSet::set());
    persistence->setWasLaunched(false);
    RefPtr<KeyChannelControllerViewNibbler> channel = adopt(static_cast<KeyChannelControllerViewNibbler*>(
        KeyChannelControllerViewNibbler::alloc()->initWithFrame(NSMakeRect(0, 0, 240, 161))));
    NSData* nib = NSData::dataWithContentsOfFile(NSSTR(KEY_CHANNEL_NIB));
    RefPtr<NSNib> loader = adopt(NSNib::alloc()->initWithNibData_bundle(nib, nullptr));
    NSArray* loaded = nullptr;
    if (!loader || !loader->instantiateWithOwner_topLevelObjects(channel.get(), &loaded)) return nullptr;
    objects = RefPtr<NSArray>(loaded);
    post(NSApplicationWillFinishLaunchingNotification);
    channel->applicationDidFinishLaunching(nullptr);
    return drain() ? channel : nullptr;
  }

  static void post(NSString* name) {
    NSNotificationCenter::defaultCenter()->postNotificationName_object(name, nullptr);
  }

  // Runs the main queue until what was queued so far has run.
  static bool drain() {
    bool passed = false;
    dispatch_async(dispatch_get_main_queue(), [&] { passed = true; });
    return moxicam::test::runLoopUntil([&] { return passed; });
  }

  ManualHostClock clock;
  SimulatedDriver simulated;
  Server server{clock};
  InProcessHAL hal{server, CFSTR("com.quillfen.Moxicam")};
};

TEST_F(KeyChannelAudio, StartsOnTheApplicationsDeviceAndKeepsARealChoice) {
  const struct {
    const char* what;
    const char* savedOutput;
    const char* savedInput;
    const char* output;
    const char* input;  // null: any device
  } cases[] = {
      {"fresh settings", nullptr, nullptr, "Moxicam:I/O:2", nullptr},
      {"a saved device", "Moxicam:OUT:2", "Moxicam:OUT:2", "Moxicam:OUT:2", "Moxicam:OUT:2"},
      {"names of no device", "kAudioObjectUnknown", "kAudioObjectUnknown", "Moxicam:I/O:2", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    moxicam::test::TemporaryRoot root;
    objc::AutoreleasePool pool;
    NSUserDefaults::resetStandardUserDefaults();
    seed(c.savedOutput, c.savedInput);
    RefPtr<NSArray> keep;
    RefPtr<KeyChannelControllerViewNibbler> channel = launchChannel(keep);
    ASSERT_TRUE(channel);
    KeyChannelController* controller = channel->keyChannelController();
    ASSERT_NE(controller, nullptr);

    EXPECT_EQ(text(controller->selectedOutputAudioName()), c.output);
    NSString* input = controller->selectedInputAudioName();
    EXPECT_TRUE(NQCoreAudioHALOutputDevice::isDeviceName(input)) << text(input);
    if (c.input) {
      EXPECT_EQ(text(input), c.input);
    }

    post(NSApplicationWillTerminateNotification);
    channel->applicationWillTerminate(nullptr);
    NSDictionary* record = saved();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(text(record->objectForKey(NSSTR("selectedOutputAudioName"))), c.output);
    EXPECT_EQ(text(record->objectForKey(NSSTR("selectedInputAudioName"))), text(input));
    NSUserDefaults::resetStandardUserDefaults();
  }
}

TEST_F(KeyChannelAudio, TheAudioControlsListTheDevicesAndPickTheOutput) {
  moxicam::test::TemporaryRoot root;
  objc::AutoreleasePool pool;
  NSUserDefaults::resetStandardUserDefaults();
  RefPtr<NSArray> keep;
  RefPtr<KeyChannelControllerViewNibbler> channel = launchChannel(keep);
  ASSERT_TRUE(channel);
  KeyChannelController* controller = channel->keyChannelController();
  RefPtr<NSView> panel = controller ? RefPtr<NSView>(controller->outletAudioControlsView.get()) : nullptr;
  ASSERT_TRUE(panel);
  RefPtr<NQCAPlayThroughGraphController> playThrough = controller->outletPlayThroughController.get();
  ASSERT_TRUE(playThrough);
  // The output menu: the pop-up button whose choice is the output device list's.
  NSObject* outputList = playThrough->outputDeviceController();
  NSPopUpButton* outputs = nullptr;
  for (NSObject* view : *panel->subviews()) {
    auto* popUp = NSDynamicCast<NSPopUpButton>(view);
    NSDictionary* info = popUp ? popUp->infoForBinding(NSSTR("selectedIndex")) : nullptr;
    if (info && info->objectForKey(NSObservedObjectKey) == outputList) outputs = popUp;
  }
  ASSERT_NE(outputs, nullptr);
  // The devices with outputs, by their names; the one the channel plays through is chosen.
  ASSERT_EQ(size_t(outputs->numberOfItems()),
            playThrough->outputDeviceController()->availableDeviceObjects()->count());
  EXPECT_EQ(text(outputs->titleOfSelectedItem()).rfind("Moxicam:I/O:2 ", 0), 0u)
      << text(outputs->titleOfSelectedItem());

  NSInteger out = -1;
  for (NSInteger i = 0; i < outputs->numberOfItems(); ++i)
    if (text(outputs->itemAtIndex(i)->title()).rfind("Moxicam:OUT:2 ", 0) == 0) out = i;
  ASSERT_GE(out, 0);
  outputs->performClickOnItemAtIndex(out);
  ASSERT_TRUE(drain());
  EXPECT_EQ(text(controller->selectedOutputAudioName()), "Moxicam:OUT:2");
  post(NSApplicationWillTerminateNotification);
  channel->applicationWillTerminate(nullptr);
  NSDictionary* record = saved();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(text(record->objectForKey(NSSTR("selectedOutputAudioName"))), "Moxicam:OUT:2");
  NSUserDefaults::resetStandardUserDefaults();
}

// The audio server restarts while the channel plays through: its devices leave and come back.
// The channel's choices stand meanwhile (another device standing in is never saved over
// them), and once the devices are back they are selected again, shown in the menus, and the
// play-through runs on them.
TEST_F(KeyChannelAudio, AServerRestartKeepsTheChannelsDevices) {
  moxicam::test::TemporaryRoot root;
  objc::AutoreleasePool pool;
  NSUserDefaults::resetStandardUserDefaults();
  seed("Moxicam:OUT:2", "Moxicam:IN:2");
  RefPtr<NSArray> keep;
  RefPtr<KeyChannelControllerViewNibbler> channel = launchChannel(keep);
  ASSERT_TRUE(channel);
  KeyChannelController* controller = channel->keyChannelController();
  ASSERT_NE(controller, nullptr);
  RefPtr<NQCAPlayThroughGraphController> playThrough = controller->outletPlayThroughController.get();
  ASSERT_TRUE(playThrough);
  NQCASystemDeviceControllerBase* outputs = playThrough->outputDeviceController();
  controller->actionAudioStart(nullptr);
  ASSERT_TRUE(playThrough->isPlaythroughRunning());
  ASSERT_EQ(text(outputs->selectedDeviceName()), "Moxicam:OUT:2");
  const AudioDeviceID outBefore = playThrough->selectedOutputDeviceID();

  server.removeDriver(simulated.driver());
  ASSERT_TRUE(
      moxicam::test::runLoopUntil([&] { return playThrough->selectedOutputDeviceID() != outBefore; }));
  ASSERT_TRUE(drain());
  EXPECT_EQ(text(controller->selectedOutputAudioName()), "Moxicam:OUT:2");
  EXPECT_EQ(text(controller->selectedInputAudioName()), "Moxicam:IN:2");

  server.addDriver(simulated.driver());
  ASSERT_TRUE(
      moxicam::test::runLoopUntil([&] { return text(outputs->selectedDeviceName()) == "Moxicam:OUT:2"; }));
  ASSERT_TRUE(drain());
  EXPECT_EQ(text(playThrough->selectedAudioInputDeviceLocalizedName()), "Moxicam:IN:2");
  // The output menu's choice follows the selection's place in the list.
  ASSERT_LT(outputs->selectedDeviceIndex(), outputs->availableDeviceNames()->count());
  EXPECT_EQ(text(outputs->availableDeviceNames()->objectAtIndex(outputs->selectedDeviceIndex()))
                .rfind("Moxicam:OUT:2 ", 0),
            0u);
  EXPECT_TRUE(playThrough->isPlaythroughRunning());

  post(NSApplicationWillTerminateNotification);
  channel->applicationWillTerminate(nullptr);
  NSDictionary* record = saved();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(text(record->objectForKey(NSSTR("selectedOutputAudioName"))), "Moxicam:OUT:2");
  EXPECT_EQ(text(record->objectForKey(NSSTR("selectedInputAudioName"))), "Moxicam:IN:2");
  NSUserDefaults::resetStandardUserDefaults();
}

}  // namespace
