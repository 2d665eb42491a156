// The main window controller over channels made by the application's channel nib, without
// windows or frame servers: channels stop at the first empty outlet, File > New resets every
// channel, only the output channel's frames with a surface go on, its strip is marked, the
// shared surface shows the frame handed along with its broadcast, and the channels share one
// keying schedule.
#include <AppKit/NSColor.h>
#include <AppKit/NSTextField.h>
#include <Foundation/NSData.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSNib.h>
#include <Foundation/NSUserDefaults.h>
#include <GLTest.h>
#include <IOSurface/IOSurface.h>
#include <SurfaceOfFormat.h>
#include <TemporaryRoot.h>
#include <gtest/gtest.h>

#include <vector>

#include "KeyChannelController.h"
#include "KeyChannelControllerViewNibbler.h"
#include "KeyChannelMonitorView.h"
#include "MainWindowCIImageView.h"
#include "MainWindowController.h"
#include "NSOGLChromaKeyShaderController.h"
#include "NSOGLRenderTextureIntoIOSurfaceFBO.h"
#include "UPersistentObjectsController.h"

const char* g_CoreMachDebug_LogPrefix = "MainWindowChannelsTest";
const char* g_CoreMachDebug_LogFileName = "MainWindowChannelsTest.log";

namespace {

// One channel as the channel nib makes it.
struct Channel {
  Channel() {
    nibbler = adopt(static_cast<KeyChannelControllerViewNibbler*>(
        KeyChannelControllerViewNibbler::alloc()->initWithFrame(NSMakeRect(0, 0, 240, 161))));
    loader = adopt(NSNib::alloc()->initWithNibData_bundle(
        NSData::dataWithContentsOfFile(NSSTR(KEY_CHANNEL_NIB)), nullptr));
    NSArray* made = nullptr;
    EXPECT_TRUE(loader->instantiateWithOwner_topLevelObjects(nibbler.get(), &made));
    objects = RefPtr<NSArray>(made);
  }
  KeyChannelController* controller() const { return nibbler->keyChannelController(); }
  RefPtr<NSOGLChromaKeyShaderController> key() const {
    return controller()->outletChromaKeyShaderController.get();
  }

  RefPtr<KeyChannelControllerViewNibbler> nibbler;
  RefPtr<NSNib> loader;
  RefPtr<NSArray> objects;
};

class MainWindowChannels : public ::testing::Test {
 protected:
  MainWindowChannels() {
    NSUserDefaults::resetStandardUserDefaults();
    UPersistentObjectsController* persistence =
        UPersistentObjectsController::sharedPersistentObjectsController();
    persistence->setObjects(NSMutableSet::set());
    persistence->setWasLaunched(false);
    channels.resize(8);
  }
  ~MainWindowChannels() override { NSUserDefaults::resetStandardUserDefaults(); }

  // Wires the channels to the outlets, one to eight, leaving out the index given.
  void wire(size_t leftOut) {
    WeakPtr<NSObject>* outlets[] = {&window->outletChannelOne,   &window->outletChannelTwo,
                                    &window->outletChannelThree, &window->outletChannelFour,
                                    &window->outletChannelFive,  &window->outletChannelSix,
                                    &window->outletChannelSeven, &window->outletChannelEight};
    for (size_t i = 0; i < 8; ++i)
      if (i != leftOut) *outlets[i] = channels[i].nibbler.get();
  }

  moxicam::test::TemporaryRoot root;
  objc::AutoreleasePool pool;
  std::vector<Channel> channels;
  RefPtr<MainWindowController> window =
      adopt(static_cast<MainWindowController*>(MainWindowController::alloc()->init()));
};

// With the fifth outlet empty the window has four channels, and channels five to eight are
// never numbered nor started; the four take their turns at keying from one schedule.
TEST_F(MainWindowChannels, AnEmptyFifthOutletGivesFourChannelsAndTheRestAreNeverStarted) {
  wire(4);
  // Numbers the window would never give, to see that channels five to eight keep theirs.
  for (size_t i = 4; i < 8; ++i) channels[i].controller()->setChannelNumber(NSInteger(10 + i));
  window->applicationDidFinishLaunching(nullptr);
  ASSERT_EQ(window->outputChannels()->count(), 4u);
  const auto scheduleOf = [this](size_t i) {
    RefPtr<KeyChannelMonitorView> view = channels[i].controller()->outletChannelMonitorView.get();
    return view ? view->keyingSchedule() : nullptr;
  };
  EXPECT_NE(scheduleOf(0), nullptr);
  for (size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const bool started = i < 4;
    EXPECT_EQ(channels[i].controller()->firstDisplayVideoPanel(), !started) << "launch finished";
    EXPECT_EQ(channels[i].controller()->channelNumber(), NSInteger(started ? i : 10 + i));
    EXPECT_EQ(scheduleOf(i), started ? scheduleOf(0) : nullptr);
  }
  window->applicationWillTerminate(nullptr);
}

// File > New puts the filters of all eight channels back to their defaults, not only the
// output channel's.
TEST_F(MainWindowChannels, FileNewResetsEveryChannel) {
  wire(8);
  window->applicationDidFinishLaunching(nullptr);
  ASSERT_EQ(window->outputChannels()->count(), 8u);
  for (Channel& channel : channels)
    channel.key()->setValue_forKey(NSNumber::numberWithFloat(0.9f), NSSTR("keyThreshold"));
  window->setOutputChannel(2);
  window->performSelector_withObject(sel_registerName("actionFileNew:"), nullptr);
  for (size_t i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(channels[i].key()->keyThreshold(), 0.5f) << i;
  window->applicationWillTerminate(nullptr);
}

// The output channel's strip says "On Air" in amber, every other strip "Channel" in white, and
// the mark follows the output to another channel.
TEST_F(MainWindowChannels, TheOutputChannelsStripIsMarkedOnAir) {
  wire(8);
  window->applicationDidFinishLaunching(nullptr);
  for (const NSInteger output : {NSInteger(0), NSInteger(5)}) {
    window->setOutputChannel(output);
    for (size_t i = 0; i < 8; ++i) {
      SCOPED_TRACE(testing::Message() << "output " << output << ", channel " << i);
      const bool onAir = NSInteger(i) == output;
      RefPtr<NSTextField> label = channels[i].controller()->outletChannelLabel.get();
      RefPtr<NSTextField> number = channels[i].controller()->outletChannelNumberField.get();
      ASSERT_TRUE(label && number) << "the strip's label and number are outlets of the channel nib";
      EXPECT_STREQ(label->stringValue()->UTF8String(), onAir ? "On Air" : "Channel");
      for (NSTextField* field : {label.get(), number.get()}) {
        EXPECT_EQ(field->textColor()->redComponent(), 1.0);
        EXPECT_EQ(field->textColor()->blueComponent() < 0.5, onAir);
      }
    }
  }
  window->applicationWillTerminate(nullptr);
}

// A completion call of a channel that is not the output, or without a surface, sends nothing
// to the frame servers nor to the preview; the output channel's frame goes to both.
TEST_F(MainWindowChannels, OnlyTheOutputChannelsFramesWithASurfaceGoOn) {
  wire(8);
  window->applicationDidFinishLaunching(nullptr);
  RefPtr<MainWindowCIImageView> preview = adopt(static_cast<MainWindowCIImageView*>(
      MainWindowCIImageView::alloc()->initWithFrame(NSMakeRect(0, 0, 64, 36))));
  window->outletPreviewView = preview.get();
  RefPtr<AppControllerSurfaceSharingController> sharing =
      adopt(static_cast<AppControllerSurfaceSharingController*>(
          AppControllerSurfaceSharingController::alloc()->init()));
  window->outletSurfaceSharingController = sharing.get();
  window->setOutputChannel(3);
  const RefPtr<__IOSurface> surface = adopt(moxicam::test::createSurfaceOfFormat(16, 16, 0x42475241));
  ASSERT_TRUE(surface);

  window->channelFrameCompleted(2, surface.get());
  window->channelFrameCompleted(3, nullptr);
  EXPECT_EQ(preview->inputImage(), nullptr);
  EXPECT_EQ(sharing->nextSurfaceIndex(), 0u);
  window->channelFrameCompleted(3, surface.get());
  EXPECT_NE(preview->inputImage(), nullptr);
  window->applicationWillTerminate(nullptr);
}

// The output moves to another channel after channel 2's keyed frame completed and before the
// frame servers' surface is drawn: the surface shows channel 2's frame, the one handed along,
// not the newly selected channel's.
TEST_F(MainWindowChannels, TheSharedSurfaceShowsTheFrameHandedAlongAfterASwitch) {
  wire(8);
  window->applicationDidFinishLaunching(nullptr);
  window->setOutputChannel(2);
  NSOGLSharingContext::defaultSharedContext()->makeCurrentContext();
  cocoagltest::Picture completed(16, 16);
  const RefPtr<__IOSurface> shared =
      adopt(NSOGLTextureIOSurface::surfaceWithSurfaceWidth_surfaceHeight_globalShared(16, 16, false));
  ASSERT_TRUE(shared);
  RefPtr<NSOGLRenderTextureIntoIOSurfaceFBO> target(
      NSOGLRenderTextureIntoIOSurfaceFBO::textureWithIOSurface(shared.get()));
  ASSERT_TRUE(target);

  window->setOutputChannel(3);
  window->surfaceSharing_renderSurface_sourceTexture(nullptr, target.get(), completed.texture.get());
  // Upside down, as the frame servers take it.
  EXPECT_EQ(cocoagltest::corners(shared.get()),
            (std::vector<uint32_t>{cocoagltest::kBlue, cocoagltest::kWhite, cocoagltest::kRed,
                                   cocoagltest::kGreen}));
  EXPECT_FALSE(completed.texture->flipVertical()) << "the frame's own orientation is put back";
  window->applicationWillTerminate(nullptr);
}

}  // namespace
