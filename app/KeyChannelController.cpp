/*
 * Controls one key channel by routing its key-value properties and actions to outlets from the
 * channel nib, which are held weakly and checked on every use. Audio device names are kept until
 * applicationDidFinishLaunching sets mLaunched, then handed to the play-through, and later setters
 * forward them at once. The camera name is only kept, and it is applied once the capture session
 * has begun. The channel number lives in the monitor view; it picks the channel's persistence key
 * and decides which channel enableChannelNumber marks on air.
 */
#include "KeyChannelController.h"

#include <AppKit/NSColor.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSSet.h>
#include <objc/MethodTable.h>

#include "KeyChannelMonitorView.h"
#include "KeyChannelPictureTextureController.h"
#include "NQCAPlayThroughGraphController.h"
#include "NQCASystemDeviceAudioUnitInputController.h"
#include "NQCASystemDeviceAudioUnitOutputController.h"
#include "NQCASystemDeviceInputController.h"
#include "NQCASystemDeviceOutputController.h"
#include "NQCASystemDevicesAvailableController.h"
#include "NQCoreAudioHALOutputDevice.h"
#include "NSOGLVideoCVInputFilterAV.h"
#include "UPersistentObjectsController.h"

// The audio server names the application's I/O device after its plug-in, a colon and its channel
// count; the name selects that device.
NSString* const KeyChannelController::kDefaultOutputAudioName = NSSTR("Moxicam:I/O:2");

namespace {

// The channel nib names the play-through's device lists and unit controllers, which nothing
// else links.
[[maybe_unused]] const Class sAudioClassesOfTheChannelNib[] = {
    NQCASystemDevicesAvailableController::class_(), NQCASystemDeviceInputController::class_(),
    NQCASystemDeviceOutputController::class_(), NQCASystemDeviceAudioUnitInputController::class_(),
    NQCASystemDeviceAudioUnitOutputController::class_()};

}  // namespace

// Registers the selectors that nib actions and application notifications reach, and the outlets
// and key-value properties; channelNumberForDisplay is read-only, and setChannelNumber announces
// its change.
OBJC_CLASS_DEFINE(KeyChannelController)
OBJC_METHODS(KeyChannelController,
             OBJC_METHOD("applicationDidFinishLaunching:",
                         &KeyChannelController::applicationDidFinishLaunching),
             OBJC_METHOD("applicationWillTerminate:", &KeyChannelController::applicationWillTerminate),
             OBJC_METHOD("actionResetToDefaultsAll:", &KeyChannelController::actionResetToDefaultsAll),
             OBJC_METHOD("actionAudioStart:", &KeyChannelController::actionAudioStart),
             OBJC_METHOD("actionAudioStop:", &KeyChannelController::actionAudioStop),
             OBJC_METHOD("actionAudioStartStop:", &KeyChannelController::actionAudioStartStop),
             OBJC_METHOD("captureSessionError:", &KeyChannelController::captureSessionError),
             OBJC_METHOD("captureSessionEnded:", &KeyChannelController::captureSessionEnded))
NS_PROPERTIES(
    KeyChannelController,
    NS_OUTLET("outletChannelMonitorView", &KeyChannelController::outletChannelMonitorView),
    NS_OUTLET("outletVideoCaptureInputFilter", &KeyChannelController::outletVideoCaptureInputFilter),
    NS_OUTLET("outletChromaKeyShaderController", &KeyChannelController::outletChromaKeyShaderController),
    NS_OUTLET("outletPictureTextureController", &KeyChannelController::outletPictureTextureController),
    NS_OUTLET("outletPersistenceController", &KeyChannelController::outletPersistenceController),
    NS_OUTLET("outletVideoControlsButton", &KeyChannelController::outletVideoControlsButton),
    NS_OUTLET("outletVideoControlsResetButton", &KeyChannelController::outletVideoControlsResetButton),
    NS_OUTLET("outletAudioControlsButton", &KeyChannelController::outletAudioControlsButton),
    NS_OUTLET("outletAudioControlsMuteButton", &KeyChannelController::outletAudioControlsMuteButton),
    NS_OUTLET("outletPlayThroughController", &KeyChannelController::outletPlayThroughController),
    NS_OUTLET("outletAudioStartButton", &KeyChannelController::outletAudioStartButton),
    NS_OUTLET("outletAudioProgress", &KeyChannelController::outletAudioProgress),
    NS_OUTLET("outletVideoControlsPopover", &KeyChannelController::outletVideoControlsPopover),
    NS_OUTLET("outletAudioControlsPopover", &KeyChannelController::outletAudioControlsPopover),
    NS_OUTLET("outletVideoControlsView", &KeyChannelController::outletVideoControlsView),
    NS_OUTLET("outletAudioControlsView", &KeyChannelController::outletAudioControlsView),
    NS_OUTLET("outletChannelLabel", &KeyChannelController::outletChannelLabel),
    NS_OUTLET("outletChannelNumberField", &KeyChannelController::outletChannelNumberField),
    NS_PROPERTY("channelNumber", &KeyChannelController::channelNumber,
                &KeyChannelController::setChannelNumber),
    NS_READONLY_PROPERTY("channelNumberForDisplay", &KeyChannelController::channelNumberForDisplay),
    NS_PROPERTY("monitorSource", &KeyChannelController::monitorSource,
                &KeyChannelController::setMonitorSource),
    NS_PROPERTY("selectedInputCameraName", &KeyChannelController::selectedInputCameraName,
                &KeyChannelController::setSelectedInputCameraName),
    NS_PROPERTY("selectedOutputAudioName", &KeyChannelController::selectedOutputAudioName,
                &KeyChannelController::setSelectedOutputAudioName),
    NS_PROPERTY("selectedInputAudioName", &KeyChannelController::selectedInputAudioName,
                &KeyChannelController::setSelectedInputAudioName),
    NS_PROPERTY("firstDisplayVideoPanel", &KeyChannelController::firstDisplayVideoPanel,
                &KeyChannelController::setFirstDisplayVideoPanel),
    NS_PROPERTY("firstDisplayAudioPanel", &KeyChannelController::firstDisplayAudioPanel,
                &KeyChannelController::setFirstDisplayAudioPanel))

void KeyChannelController::awakeFromNib() {
  // The preset first: a channel made once launching is under way has its saved settings applied
  // as it registers, and they override the preset.
  if (outletPlayThroughController.get()) setSelectedOutputAudioName(kDefaultOutputAudioName);
  // With no persistence outlet nothing is registered; the saved settings are keyed by
  // persistenceObjectKey, which reads the channel number from the monitor view.
  if (RefPtr<UPersistentObjectsController> persistence = outletPersistenceController.get())
    persistence->registerPersistentObject(this);
}

void KeyChannelController::applicationDidFinishLaunching(NSNotification*) {
  // The flag is cleared by key rather than by the setter, so the change goes through key-value
  // coding, where the video controls' button is bound to it.
  setValue_forKey(NSNumber::numberWithBool(false), NSSTR("firstDisplayVideoPanel"));
  // The device selection controllers pick the first device of their lists as they wake; the
  // names asked for are applied after them.
  mLaunched = true;
  // From here on the audio setters forward names to the play-through directly; the names kept
  // before launch are applied now, output first.
  if (RefPtr<NQCAPlayThroughGraphController> playThrough = outletPlayThroughController.get()) {
    if (mSelectedOutputAudioName)
      playThrough->setSelectedAudioOutputDeviceLocalizedName(mSelectedOutputAudioName.get());
    if (mSelectedInputAudioName)
      playThrough->setSelectedAudioInputDeviceLocalizedName(mSelectedInputAudioName.get());
  }
  RefPtr<NSOGLVideoCVInputFilterAV> input = outletVideoCaptureInputFilter.get();
  // Without a capture filter no session is begun, and the kept camera name is never applied.
  if (!input) return;
  // The session is begun before the camera is chosen, so the kept name is applied to a running
  // session; a null name leaves the filter's own choice.
  input->captureSessionBegin(this);
  if (NSString* name = mSelectedInputCameraNameLocalized.get())
    input->setSelectedVideoDeviceLocalizedName(name);
}

void KeyChannelController::applicationWillTerminate(NSNotification*) {
  if (RefPtr<NSOGLVideoCVInputFilterAV> input = outletVideoCaptureInputFilter.get()) {
    // Repeating the no-camera frame is turned off before the session ends.
    input->setRepeatsNoCameraFrame(false);
    // Ending runs on the main thread and waits until it is done, so the capture session has ended
    // before termination goes on.
    input->performSelectorOnMainThread_withObject_waitUntilDone(sel_registerName("captureSessionEnd:"), this,
                                                                true);
  }
  if (RefPtr<KeyChannelMonitorView> view = outletChannelMonitorView.get()) {
    // The display link is stopped for this view only when it takes the display-link controller
    // protocol; any other kind is left running.
    if (auto* link = dynamic_cast<NSUIDisplayLinkViewControllerProtocol*>(view->displayLink()))
      link->stopDisplayLinkDelegate(view.get());
  }
}

// Answers 0 without a monitor view, which channelNumberForDisplay shows as 1.
NSInteger KeyChannelController::channelNumber() const {
  RefPtr<KeyChannelMonitorView> view = outletChannelMonitorView.get();
  return view ? view->channelNumber() : 0;
}

void KeyChannelController::setChannelNumber(NSInteger number) {
  // channelNumberForDisplay is derived from the number as channelNumber + 1, so its observers are
  // told around the change; the notices are sent even when there is no view and nothing changes.
  willChangeValueForKey(NSSTR("channelNumberForDisplay"));
  if (RefPtr<KeyChannelMonitorView> view = outletChannelMonitorView.get()) view->setChannelNumber(number);
  didChangeValueForKey(NSSTR("channelNumberForDisplay"));
}

void KeyChannelController::enableChannelNumber(NSInteger number) {
  RefPtr<KeyChannelMonitorView> view = outletChannelMonitorView.get();
  if (!view) return;
  // The controller whose view's number equals the one given goes on air, and any other goes off.
  // Given 1 on channels 0, 1 and 2, only channel 1 says "On Air" and the others show "Channel" in
  // white.
  const bool enabled = view->channelNumber() == number;
  view->setChannelOutEnabled(enabled);
  // The channel that goes out is told at a glance in the window: its strip says so, in amber,
  // which stands out from the strip's grey as red does not.
  NSColor* colour = enabled ? NSColor::colorWithCalibratedRed_green_blue_alpha(1, 0.8, 0.1, 1)
                            : NSColor::colorWithCalibratedRed_green_blue_alpha(1, 1, 1, 1);
  if (RefPtr<NSTextField> label = outletChannelLabel.get()) {
    label->setStringValue(enabled ? NSSTR("On Air") : NSSTR("Channel"));
    label->setTextColor(colour);
  }
  // The number field takes the same colour as the label, so the whole strip changes together.
  if (RefPtr<NSTextField> field = outletChannelNumberField.get()) field->setTextColor(colour);
  // An output channel without a camera goes on handing out its no-camera frame.
  if (RefPtr<NSOGLVideoCVInputFilterAV> input = outletVideoCaptureInputFilter.get())
    input->setRepeatsNoCameraFrame(enabled);
}

uint32_t KeyChannelController::monitorSource() const {
  RefPtr<KeyChannelMonitorView> view = outletChannelMonitorView.get();
  // Without a view the answer is the keyed-over-white source.
  return view ? view->monitorSource() : KeyChannelMonitorView::kMonitorKeyedOverWhite;
}

void KeyChannelController::setMonitorSource(uint32_t source) {
  if (RefPtr<KeyChannelMonitorView> view = outletChannelMonitorView.get()) view->setMonitorSource(source);
  // The shader is given output mode 1 only for the matte source, and 0 for any other.
  if (RefPtr<NSOGLChromaKeyShaderController> key = outletChromaKeyShaderController.get())
    key->setKeyOutputMode(source == KeyChannelMonitorView::kMonitorMatte ? 1 : 0);
}

NSString* KeyChannelController::selectedInputCameraName() const {
  RefPtr<NSOGLVideoCVInputFilterAV> input = outletVideoCaptureInputFilter.get();
  // The camera chosen, also while it is not plugged in: saving the live selection then would
  // put "No Camera" over the user's choice.
  return input ? input->chosenVideoDeviceName() : nullptr;
}

// Nothing here forwards a name set after launching: the value is read only by
// applicationDidFinishLaunching and by selectedInputCameraNameLocalized, and the getter asks the
// filter instead.
void KeyChannelController::setSelectedInputCameraName(NSString* name) {
  mSelectedInputCameraNameLocalized.set(name);
}

NSString* KeyChannelController::selectedOutputAudioName() const {
  RefPtr<NQCAPlayThroughGraphController> playThrough = outletPlayThroughController.get();
  // The play-through is not asked before launching, and its answer is used only when isDeviceName
  // accepts it; otherwise the name asked for is returned.
  NSString* selected =
      mLaunched && playThrough ? playThrough->chosenAudioOutputDeviceLocalizedName() : nullptr;
  return NQCoreAudioHALOutputDevice::isDeviceName(selected) ? selected : mSelectedOutputAudioName.get();
}

void KeyChannelController::setSelectedOutputAudioName(NSString* name) {
  // A rejected name leaves the previously kept name and the play-through as they were.
  if (!NQCoreAudioHALOutputDevice::isDeviceName(name)) return;
  // The name is copied, so a mutable string that the caller changes later does not change the kept
  // one.
  mSelectedOutputAudioName = RefPtr<NSString>(NSString::stringWithString(name));
  RefPtr<NQCAPlayThroughGraphController> playThrough = outletPlayThroughController.get();
  // Before launching the name is only kept; applicationDidFinishLaunching hands it over.
  if (mLaunched && playThrough) playThrough->setSelectedAudioOutputDeviceLocalizedName(name);
}

NSString* KeyChannelController::selectedInputAudioName() const {
  RefPtr<NQCAPlayThroughGraphController> playThrough = outletPlayThroughController.get();
  NSString* selected =
      mLaunched && playThrough ? playThrough->chosenAudioInputDeviceLocalizedName() : nullptr;
  return NQCoreAudioHALOutputDevice::isDeviceName(selected) ? selected : mSelectedInputAudioName.get();
}

void KeyChannelController::setSelectedInputAudioName(NSString* name) {
  // This follows the same rules as the output setter: rejected names are ignored, the name is
  // copied, and it is forwarded only after launching.
  if (!NQCoreAudioHALOutputDevice::isDeviceName(name)) return;
  mSelectedInputAudioName = RefPtr<NSString>(NSString::stringWithString(name));
  RefPtr<NQCAPlayThroughGraphController> playThrough = outletPlayThroughController.get();
  if (mLaunched && playThrough) playThrough->setSelectedAudioInputDeviceLocalizedName(name);
}

void KeyChannelController::actionResetToDefaultsAll(NSObject* sender) {
  RefPtr<NSOGLChromaKeyShaderController> key = outletChromaKeyShaderController.get();
  RefPtr<NSOGLCameraInputFilterController> camera =
      key ? key->outletCameraInputFilterController.get() : nullptr;
  // Nothing is reset unless both the shader and its camera filter controller are present, so a
  // reset is never half done.
  if (!key || !camera) return;
  key->resetKeyingControls(sender);
  camera->resetCameraControls(sender);
}

void KeyChannelController::actionAudioStart(NSObject* sender) {
  RefPtr<NQCAPlayThroughGraphController> playThrough = outletPlayThroughController.get();
  if (!playThrough) return;
  playThrough->actionStartPlayThrough(sender);
  // The button and progress change only when the play-through reports that it is running, so a
  // start that failed leaves "Play" showing.
  if (!playThrough->isPlaythroughRunning()) return;
  if (RefPtr<NSButton> button = outletAudioStartButton.get()) button->setTitle(NSSTR(" Stop"));
  if (RefPtr<NSProgressIndicator> progress = outletAudioProgress.get()) progress->setHidden(false);
}

void KeyChannelController::actionAudioStop(NSObject* sender) {
  RefPtr<NQCAPlayThroughGraphController> playThrough = outletPlayThroughController.get();
  if (!playThrough) return;
  playThrough->actionStopPlayThrough(sender);
  // The controls go back to "Play" only once the play-through reports that it has stopped.
  if (playThrough->isPlaythroughRunning()) return;
  if (RefPtr<NSButton> button = outletAudioStartButton.get()) button->setTitle(NSSTR("Play"));
  if (RefPtr<NSProgressIndicator> progress = outletAudioProgress.get()) progress->setHidden(true);
}

void KeyChannelController::actionAudioStartStop(NSObject* sender) {
  RefPtr<NQCAPlayThroughGraphController> playThrough = outletPlayThroughController.get();
  // Without a play-through this takes the start branch, which returns at once.
  if (playThrough && playThrough->isPlaythroughRunning()) {
    actionAudioStop(sender);
  } else {
    actionAudioStart(sender);
  }
}

void KeyChannelController::centerWindow_horizontallyPositionedAboveView_percentUp(NSWindow* window,
                                                                                  NSView* view, CGFloat) {
  // The view must be in a window, because its rectangle is converted through that window to screen
  // coordinates.
  if (!window || !view || !view->window()) return;
  const NSRect onScreen =
      view->window()->convertRectToScreen(view->convertRect_toView(view->bounds(), nullptr));
  // A view at screen x 500, width 100, bottom y 300, and a window 200 high, give the origin (400,
  // 100), so the window's top meets the view's bottom.
  window->setFrameOrigin(
      NSMakePoint(onScreen.origin.x - onScreen.size.width, onScreen.origin.y - window->frame().size.height));
}

void KeyChannelController::captureSessionError(NSObject* error) {
  // Errors are only logged; the session is left as it is.
  NSLog(NSSTR("KeyChannelController::captureSessionError:%@\n"), error);
}

NSSet* KeyChannelController::persistentObjectKeyPaths() const {
  // The getters of these three device-name keys give the chosen devices, or the names asked for,
  // so a device that is merely absent is not saved over the choice.
  return NSSet::setWithObjects(
      {NSSTR("selectedInputCameraName"), NSSTR("selectedOutputAudioName"), NSSTR("selectedInputAudioName")});
}

NSString* KeyChannelController::persistenceObjectKey() {
  // Channel 2 gives "KeyChannelController.2"; without a monitor view the number reads 0, so such a
  // channel shares channel 0's key.
  return NSString::stringWithFormat(NSSTR("%@.%d"), NSSTR("KeyChannelController"), int(channelNumber()));
}
