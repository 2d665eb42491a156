/*
 * Gives an Objective-C-style controller, with action selectors and key-value coded properties,
 * over a CAPlayThroughHost. It builds the play-through from the devices selected in its outlet
 * controllers and hands the host's input and output units to the two unit controllers. Starting
 * and stopping post change notices for the running keys. A main-queue timer, resumed only while
 * the play-through runs, publishes drift, input level and varispeed rate. Device selection changes
 * rebuild the play-through, while format and configuration changes rebuild it only when its units
 * no longer follow the devices; format-change notices are moved onto the main queue first.
 * mRunsWhenRebuilt carries the wish to run across a rebuild that could not start, and
 * mCreatingPlayThroughHost stops a build from rebuilding itself through its own selection change.
 */
#include "NQCAPlayThroughGraphController.h"

#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSKeyValueObserving.h>
#include <URequirements.h>
#include <objc/MethodTable.h>

#include <algorithm>
#include <cmath>

using GraphController = NQCAPlayThroughGraphController;

// These strings are the selectors and keys by which views and observers reach the member
// functions; renaming a member needs only the pointer changed here, while renaming a key changes
// what outside code must use.
OBJC_CLASS_DEFINE(NQCAPlayThroughGraphController)
OBJC_METHODS(NQCAPlayThroughGraphController,
             OBJC_METHOD("actionStartPlayThrough:", &GraphController::actionStartPlayThrough),
             OBJC_METHOD("actionStopPlayThrough:", &GraphController::actionStopPlayThrough),
             OBJC_METHOD("actionStartStop:", &GraphController::actionStartStop),
             OBJC_METHOD("actionResetPlayThrough:", &GraphController::actionResetPlayThrough))
NS_PROPERTIES(NQCAPlayThroughGraphController,
              NS_PROPERTY("outletSystemDevicesAvailableController",
                          &GraphController::systemDevicesAvailableController,
                          &GraphController::setOutletSystemDevicesAvailableController),
              NS_PROPERTY("outletInputDeviceController", &GraphController::inputDeviceController,
                          &GraphController::setOutletInputDeviceController),
              NS_PROPERTY("outletInputUnitController", &GraphController::inputUnitController,
                          &GraphController::setOutletInputUnitController),
              NS_PROPERTY("outletOutputDeviceController", &GraphController::outputDeviceController,
                          &GraphController::setOutletOutputDeviceController),
              NS_PROPERTY("outletOutputUnitController", &GraphController::outputUnitController,
                          &GraphController::setOutletOutputUnitController),
              NS_PROPERTY("selectedAudioOutputDeviceName", &GraphController::selectedAudioOutputDeviceName,
                          &GraphController::setSelectedAudioOutputDeviceName),
              NS_PROPERTY("selectedAudioInputDeviceName", &GraphController::selectedAudioInputDeviceName,
                          &GraphController::setSelectedAudioInputDeviceName),
              NS_PROPERTY("defaultAudioOutputDeviceName", &GraphController::defaultAudioOutputDeviceName,
                          &GraphController::setDefaultAudioOutputDeviceName),
              NS_PROPERTY("selectedAudioOutputDeviceLocalizedName",
                          &GraphController::selectedAudioOutputDeviceLocalizedName,
                          &GraphController::setSelectedAudioOutputDeviceLocalizedName),
              NS_PROPERTY("selectedAudioInputDeviceLocalizedName",
                          &GraphController::selectedAudioInputDeviceLocalizedName,
                          &GraphController::setSelectedAudioInputDeviceLocalizedName),
              NS_READONLY_PROPERTY("selectedInputDeviceID", &GraphController::selectedInputDeviceID),
              NS_READONLY_PROPERTY("selectedOutputDeviceID", &GraphController::selectedOutputDeviceID),
              NS_PROPERTY("playthroughRunningState", &GraphController::playthroughRunningState,
                          &GraphController::setPlaythroughRunningState),
              NS_READONLY_PROPERTY("isPlaythroughRunning", &GraphController::isPlaythroughRunning),
              NS_PROPERTY("volumeOutputUnit", &GraphController::volumeOutputUnit,
                          &GraphController::setVolumeOutputUnit),
              NS_READONLY_PROPERTY("volumeInputUnit", &GraphController::volumeInputUnit),
              NS_READONLY_PROPERTY("atomicClockDriftAmount", &GraphController::atomicClockDriftAmount),
              NS_READONLY_PROPERTY("atomicVarispeedRateAmount", &GraphController::atomicVarispeedRateAmount))

namespace {

// These keys all depend on whether a play-through exists and runs. volumeOutputUnit is among them
// because it reads whichever output unit the host holds now.
NSString* const kRunningKeys[] = {NSSTR("isPlaythroughRunning"), NSSTR("playthroughRunningState"),
                                  NSSTR("volumeOutputUnit")};
// dispatch_time counts nanoseconds, so this is 100 ms. It serves as the first delay, the interval
// and the leeway of the timer.
constexpr uint64_t kWatchInterval = 100'000'000;
// The meter shows the input level from -20 dB (0) to 0 dB (20).
constexpr Float32 kMeterRange = 20;

template <class Change>
void AnnounceRunning(NSObject* object, Change change) {
  // Every willChange is posted before the change, and the didChange notices come in reverse order,
  // so each pair nests inside the one before it.
  for (NSString* key : kRunningKeys) object->willChangeValueForKey(key);
  change();
  for (auto key = std::rbegin(kRunningKeys); key != std::rend(kRunningKeys); ++key)
    object->didChangeValueForKey(*key);
}

template <class T>
void SetAnnounced(NSObject* object, const char* key, T& field, T value) {
  // The key string is built anew from UTF-8 on each call.
  NSString* name = NSString::stringWithUTF8String(key);
  object->willChangeValueForKey(name);
  field = value;
  object->didChangeValueForKey(name);
}

}  // namespace

NSObject* NQCAPlayThroughGraphController::init() {
  if (!super::init()) return nullptr;
  mSelectedAudioOutputDeviceName = RefPtr<NSString>(NSSTR("Moxicam"));
  WeakPtr<NQCAPlayThroughGraphController> weakSelf(this);
  // The timer runs on the main queue, so its ticks never overlap the actions and rebuilds that run
  // there. Dispatch sources start suspended, and playthroughStartRunning resumes this one while
  // mDispatchSourceSuspended is set.
  dispatch_source_t timer =
      dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, dispatch_get_main_queue());
  if (REQUIREMENT(timer)) {
    mDispatchSource = timer;
    dispatch_source_set_timer(timer, dispatch_time(DISPATCH_TIME_NOW, kWatchInterval), kWatchInterval,
                              kWatchInterval);
    // Weak, so that the timer does not keep the controller alive.
    dispatch_source_set_event_handler(timer, [weakSelf] {
      if (RefPtr<NQCAPlayThroughGraphController> self = weakSelf.get())
        self->_playthroughKVCWatchIntervalEvent();
    });
  }
  // A format change rebuilds here, on the main queue, where the units are handed out.
  mPlayThroughHost.SetFormatChangeHandler([weakSelf] {
    dispatch_async(dispatch_get_main_queue(), [weakSelf] {
      if (RefPtr<NQCAPlayThroughGraphController> self = weakSelf.get())
        self->rebuildPlayThroughIfFormatsChanged();
    });
  });
  return this;
}

NQCAPlayThroughGraphController::~NQCAPlayThroughGraphController() {
  // The units go with the host: nobody may keep them. A format change still under way finds
  // the controller gone and rebuilds nothing.
  handUnitsToUnitControllers(nullptr, nullptr);
  if (mDispatchSource) {
    dispatch_source_cancel(mDispatchSource);
    // A suspended source has to be resumed before its last release, which is why the suspended
    // flag is checked after cancelling.
    if (mDispatchSourceSuspended) dispatch_resume(mDispatchSource);
    dispatch_release(mDispatchSource);
  }
}

void NQCAPlayThroughGraphController::actionStartPlayThrough(NSObject*) {
  // The construction and start happen between the running keys' will and did notices, so observers
  // see the state both before and after. Start is skipped if the play-through already runs.
  AnnounceRunning(this, [&] {
    playthroughConstructLazy();
    if (!mPlayThroughHost.IsRunning()) playthroughStartRunning();
  });
}

void NQCAPlayThroughGraphController::actionStopPlayThrough(NSObject*) {
  // An explicit stop cancels any pending restart. This is also why rebuildPlayThrough reads the
  // flag before it stops.
  mRunsWhenRebuilt = false;
  AnnounceRunning(this, [&] {
    playthroughConstructLazy();
    if (mPlayThroughHost.IsRunning()) playthroughStopRunning();
  });
}

void NQCAPlayThroughGraphController::actionStartStop(NSObject* sender) {
  // The play-through is built first, so the test checks a play-through that exists for the
  // selected devices.
  playthroughConstructLazy();
  if (mPlayThroughHost.IsRunning())
    actionStopPlayThrough(sender);
  else
    actionStartPlayThrough(sender);
}

// The play-through is rebuilt from the present selection, and the running state is not restored
// here.
void NQCAPlayThroughGraphController::actionResetPlayThrough(NSObject*) { createPlayThroughHost(); }

bool NQCAPlayThroughGraphController::playthroughRunningState() { return mPlayThroughHost.IsRunning(); }

void NQCAPlayThroughGraphController::setPlaythroughRunningState(bool running) {
  if (running)
    actionStartPlayThrough(this);
  else
    actionStopPlayThrough(this);
}

bool NQCAPlayThroughGraphController::isPlaythroughRunning() { return mPlayThroughHost.IsRunning(); }

bool NQCAPlayThroughGraphController::playThroughExists() { return mPlayThroughHost.HasPlayThrough(); }

void NQCAPlayThroughGraphController::playthroughConstructLazy() {
  if (!mPlayThroughHost.HasPlayThrough()) createPlayThroughHost();
}

void NQCAPlayThroughGraphController::playthroughStartRunning() {
  // The timer is resumed only after the host starts, and suspended before it stops. The flag keeps
  // resumes and suspends balanced, as dispatch requires.
  mPlayThroughHost.Start();
  dispatch_source_t _dispatch_source = mDispatchSource;
  if (!REQUIRED_DISPATCH_QUEUE(_dispatch_source)) return;
  if (mDispatchSourceSuspended) {
    mDispatchSourceSuspended = false;
    dispatch_resume(_dispatch_source);
  }
}

void NQCAPlayThroughGraphController::playthroughStopRunning() {
  dispatch_source_t _dispatch_source = mDispatchSource;
  if (REQUIRED_DISPATCH_QUEUE(_dispatch_source) && !mDispatchSourceSuspended) {
    mDispatchSourceSuspended = true;
    dispatch_suspend(_dispatch_source);
  }
  mPlayThroughHost.Stop();
}

void NQCAPlayThroughGraphController::createPlayThroughHost() {
  const AudioDeviceID input = selectedInputDeviceID();
  AudioDeviceID output = selectedOutputDeviceID();
  bool outputFromPreset = false;
  // An existing play-through is deleted only after its units are taken back from the unit
  // controllers. The preset output name is consulted only when no play-through exists yet.
  if (mPlayThroughHost.HasPlayThrough()) {
    handUnitsToUnitControllers(nullptr, nullptr);
    mPlayThroughHost.DeletePlayThrough();
  } else if (mDefaultAudioOutputDeviceName) {
    NQCASystemDevicesAvailableController* available = systemDevicesAvailableController();
    const AudioDeviceID preset =
        available ? available->defaultOutputDeviceIDFromDevicePresetName(mDefaultAudioOutputDeviceName.get())
                  : kAudioObjectUnknown;
    if (preset != kAudioObjectUnknown) {
      output = preset;
      outputFromPreset = true;
    }
  }
  RefPtr<NSObject> outputUnitHolder = mOutletOutputUnitController.get();
  RefPtr<NSObject> inputUnitHolder = mOutletInputUnitController.get();
  auto* outputUnitController =
      dynamic_cast<NQCASystemDeviceAudioUnitOutputController*>(outputUnitHolder.get());
  auto* inputUnitController = dynamic_cast<NQCASystemDeviceAudioUnitInputController*>(inputUnitHolder.get());
  // Without both devices and both unit controllers of the right types, no play-through is built. A
  // play-through that existed before has already been deleted at this point.
  if (input == kAudioObjectUnknown || output == kAudioObjectUnknown || !outputUnitController ||
      !inputUnitController)
    return;
  // The preset device becomes the selection, so that what is shown is what plays and later
  // builds keep it; its selection change is this build.
  RefPtr<NQCASystemDeviceControllerBase> outputController = mOutletOutputDeviceController.get();
  if (outputFromPreset && outputController) {
    // Setting the selection triggers systemDeviceControllerSelectedDeviceChanged, which returns at
    // once while this flag is set, instead of calling back into a rebuild.
    mCreatingPlayThroughHost = true;
    outputController->setSelectedDeviceID(output);
    mCreatingPlayThroughHost = false;
  }
  mPlayThroughHost.CreatePlayThrough(input, output);
  if (!mPlayThroughHost.HasPlayThrough()) return;
  // The channel mapping keys are announced around the hand-over, since they change with the unit
  // each controller holds.
  outputUnitController->willChangeValueForKey(NSSTR("currentDeviceOutputChannelMappings"));
  inputUnitController->willChangeValueForKey(NSSTR("currentDeviceInputChannelMappings"));
  AudioUnit outputDeviceUnit = mPlayThroughHost.GetOutputAudioUnit();
  AudioUnit inputDeviceUnit = mPlayThroughHost.GetInputAudioUnit();
  if (REQUIRED_NOT_NULL(outputDeviceUnit)) outputUnitController->setDeviceAudioUnit(outputDeviceUnit);
  if (REQUIRED_NOT_NULL(inputDeviceUnit)) inputUnitController->setDeviceAudioUnit(inputDeviceUnit);
  outputUnitController->didChangeValueForKey(NSSTR("currentDeviceOutputChannelMappings"));
  inputUnitController->didChangeValueForKey(NSSTR("currentDeviceInputChannelMappings"));
}

void NQCAPlayThroughGraphController::handUnitsToUnitControllers(AudioUnit inputUnit, AudioUnit outputUnit) {
  // Passing nullptr for both units detaches the controllers. Controllers that are absent, or of
  // another type, are skipped.
  RefPtr<NSObject> outputHolder = mOutletOutputUnitController.get();
  RefPtr<NSObject> inputHolder = mOutletInputUnitController.get();
  if (auto* controller = dynamic_cast<NQCASystemDeviceAudioUnitController*>(outputHolder.get()))
    controller->setDeviceAudioUnit(outputUnit);
  if (auto* controller = dynamic_cast<NQCASystemDeviceAudioUnitController*>(inputHolder.get()))
    controller->setDeviceAudioUnit(inputUnit);
}

void NQCAPlayThroughGraphController::rebuildPlayThroughIfFormatsChanged() {
  if (!mPlayThroughHost.FollowsDeviceFormats()) rebuildPlayThrough();
}

void NQCAPlayThroughGraphController::rebuildPlayThrough() {
  // The pending flag is read before actionStopPlayThrough clears it. For example: the devices go
  // away while running, so the flag is set; they come back, this reads true, and the play-through
  // is started again.
  const bool wasRunning = mPlayThroughHost.IsRunning() || mRunsWhenRebuilt;
  actionStopPlayThrough(this);
  actionResetPlayThrough(this);
  if (wasRunning) actionStartPlayThrough(this);
  // A graph that cannot run now (its devices are away while their server restarts) runs
  // again when the devices come back and it is rebuilt.
  mRunsWhenRebuilt = wasRunning && !mPlayThroughHost.IsRunning();
}

AudioDeviceID NQCAPlayThroughGraphController::selectedInputDeviceID() const {
  RefPtr<NQCASystemDeviceControllerBase> controller = mOutletInputDeviceController.get();
  return controller ? controller->selectedDeviceID() : kAudioObjectUnknown;
}

AudioDeviceID NQCAPlayThroughGraphController::selectedOutputDeviceID() const {
  RefPtr<NQCASystemDeviceControllerBase> controller = mOutletOutputDeviceController.get();
  return controller ? controller->selectedDeviceID() : kAudioObjectUnknown;
}

NSString* NQCAPlayThroughGraphController::selectedAudioOutputDeviceLocalizedName() const {
  // The name is looked up each time from the available-devices controller, by the selected id, and
  // is nullptr if that controller is missing.
  NQCASystemDevicesAvailableController* available = systemDevicesAvailableController();
  return available ? available->outputDeviceNameWithDeviceID(selectedOutputDeviceID()) : nullptr;
}

NSString* NQCAPlayThroughGraphController::selectedAudioInputDeviceLocalizedName() const {
  NQCASystemDevicesAvailableController* available = systemDevicesAvailableController();
  return available ? available->inputDeviceNameWithDeviceID(selectedInputDeviceID()) : nullptr;
}

NSString* NQCAPlayThroughGraphController::chosenAudioOutputDeviceLocalizedName() const {
  RefPtr<NQCASystemDeviceControllerBase> controller = mOutletOutputDeviceController.get();
  return controller ? controller->chosenDeviceName() : nullptr;
}

NSString* NQCAPlayThroughGraphController::chosenAudioInputDeviceLocalizedName() const {
  RefPtr<NQCASystemDeviceControllerBase> controller = mOutletInputDeviceController.get();
  return controller ? controller->chosenDeviceName() : nullptr;
}

void NQCAPlayThroughGraphController::setSelectedAudioOutputDeviceLocalizedName(NSString* name) {
  setSelectedAudioOutputDeviceName(name);
  // Chosen by name, so that a device not listed now (its server restarts) is taken when it
  // comes.
  if (RefPtr<NQCASystemDeviceControllerBase> controller = mOutletOutputDeviceController.get())
    controller->chooseDeviceNamed(name);
}

void NQCAPlayThroughGraphController::setSelectedAudioInputDeviceLocalizedName(NSString* name) {
  setSelectedAudioInputDeviceName(name);
  if (RefPtr<NQCASystemDeviceControllerBase> controller = mOutletInputDeviceController.get())
    controller->chooseDeviceNamed(name);
}

void NQCAPlayThroughGraphController::setSelectedAudioOutputDeviceName(NSString* name) {
  // The name is copied, so later changes to a mutable string passed in do not alter the stored
  // name. The default output name below is stored without a copy.
  mSelectedAudioOutputDeviceName = RefPtr<NSString>(name ? NSString::stringWithString(name) : nullptr);
}

void NQCAPlayThroughGraphController::setSelectedAudioInputDeviceName(NSString* name) {
  mSelectedAudioInputDeviceName = RefPtr<NSString>(name ? NSString::stringWithString(name) : nullptr);
}

void NQCAPlayThroughGraphController::setDefaultAudioOutputDeviceName(NSString* name) {
  mDefaultAudioOutputDeviceName = RefPtr<NSString>(name);
}

AudioUnit NQCAPlayThroughGraphController::outputUnit() { return mPlayThroughHost.GetOutputAudioUnit(); }

Float32 NQCAPlayThroughGraphController::volumeOutputUnit() {
  AudioUnitParameterValue volume = 0;
  // Any failure to read the volume, including when no play-through exists, reads as 0.
  if (AudioUnitGetParameter(outputUnit(), kHALOutputParam_Volume, kAudioUnitScope_Output, 0, &volume) !=
      noErr)
    return 0;
  return volume;
}

void NQCAPlayThroughGraphController::setVolumeOutputUnit(Float32 volume) {
  AudioUnitSetParameter(outputUnit(), kHALOutputParam_Volume, kAudioUnitScope_Output, 0, volume, 0);
}

void NQCAPlayThroughGraphController::_playthroughKVCWatchIntervalEvent() {
  // While the play-through is stopped, the published values keep their last readings.
  if (!mPlayThroughHost.IsRunning()) return;
  const SInt64 drift = mPlayThroughHost.GetInToOutSampleOffset();
  // Each value is set, and so announced, only when it differs from the last one, so observers hear
  // of changes only.
  if (drift != mAtomicClockDriftAmount) setAtomicClockDriftAmount(drift);
  // Louder than 0 dB is full scale, not quieter.
  const Float32 level = mPlayThroughHost.GetInputLevel();
  // For example, -6 dB gives 20 - min(max(6, 0), 20) = 14. -30 dB clamps to 0, +3 dB gives 20, and
  // NaN gives 0.
  const Float32 meter = std::isnan(level) ? 0 : kMeterRange - std::min(std::max(-level, 0.0f), kMeterRange);
  if (meter != mVolumeInputUnit) setVolumeInputUnit(meter);
  const Float64 rate = mPlayThroughHost.GetVarispeedRate();
  if (rate != mAtomicVarispeedRateAmount) setAtomicVarispeedRateAmount(rate);
}

void NQCAPlayThroughGraphController::setVolumeInputUnit(Float32 value) {
  SetAnnounced(this, "volumeInputUnit", mVolumeInputUnit, value);
}

void NQCAPlayThroughGraphController::setAtomicClockDriftAmount(SInt64 value) {
  SetAnnounced(this, "atomicClockDriftAmount", mAtomicClockDriftAmount, value);
}

void NQCAPlayThroughGraphController::setAtomicVarispeedRateAmount(Float64 value) {
  SetAnnounced(this, "atomicVarispeedRateAmount", mAtomicVarispeedRateAmount, value);
}

void NQCAPlayThroughGraphController::systemDeviceControllerSelectedDeviceChanged(
    NQCASystemDeviceControllerBase*) {
  // Only a selection change made from outside createPlayThroughHost rebuilds.
  if (mCreatingPlayThroughHost) return;
  rebuildPlayThrough();
}

void NQCAPlayThroughGraphController::systemDeviceControllerSelectedDeviceConfigurationChanged_audioDeviceID(
    NQCASystemDeviceControllerBase*, AudioDeviceID deviceID) {
  // Changes on devices the play-through does not use are ignored. A change on one of its devices
  // rebuilds only if its units no longer follow the device formats.
  if (deviceID == mPlayThroughHost.GetOutputDeviceID() || deviceID == mPlayThroughHost.GetInputDeviceID())
    rebuildPlayThroughIfFormatsChanged();
}

NQCASystemDevicesAvailableController* NQCAPlayThroughGraphController::systemDevicesAvailableController()
    const {
  return mOutletSystemDevicesAvailableController.get().get();
}

void NQCAPlayThroughGraphController::setOutletSystemDevicesAvailableController(
    NQCASystemDevicesAvailableController* controller) {
  // The outlet setters only store the reference. Units already handed to an earlier unit
  // controller stay with it until the next build or the controller's end.
  mOutletSystemDevicesAvailableController = controller;
}

NQCASystemDeviceControllerBase* NQCAPlayThroughGraphController::inputDeviceController() const {
  return mOutletInputDeviceController.get().get();
}

void NQCAPlayThroughGraphController::setOutletInputDeviceController(
    NQCASystemDeviceControllerBase* controller) {
  mOutletInputDeviceController = controller;
}

NQCASystemDeviceControllerBase* NQCAPlayThroughGraphController::outputDeviceController() const {
  return mOutletOutputDeviceController.get().get();
}

void NQCAPlayThroughGraphController::setOutletOutputDeviceController(
    NQCASystemDeviceControllerBase* controller) {
  mOutletOutputDeviceController = controller;
}

NSObject* NQCAPlayThroughGraphController::inputUnitController() const {
  return mOutletInputUnitController.get().get();
}

void NQCAPlayThroughGraphController::setOutletInputUnitController(NSObject* controller) {
  mOutletInputUnitController = controller;
}

NSObject* NQCAPlayThroughGraphController::outputUnitController() const {
  return mOutletOutputUnitController.get().get();
}

void NQCAPlayThroughGraphController::setOutletOutputUnitController(NSObject* controller) {
  mOutletOutputUnitController = controller;
}
