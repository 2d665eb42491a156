/*
 * Keeps one AVCaptureSession together with the camera and audio devices that feed it, as
 * properties that can be observed by key. init builds the session and registers main-queue
 * observers for session runtime errors and device plug events. beginRecordingSession selects
 * devices and a preset and starts the session, and endRecordingSession stops it and removes the
 * observers; dealloc calls the latter. Device changes go through setSelectedVideoDevice and
 * setSelectedAudioDevice, each inside a session configuration. A chosen camera that is absent is
 * remembered by name and is selected again when refreshAudioVideoInputDevices finds it.
 */
#include "AVControllerBase.h"

#include <Foundation/NSException.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSKeyValueObserving.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSOperation.h>
#include <Foundation/NSValue.h>
#include <URequirements.h>
#include <objc/ClassMethods.h>

#include "CoreMachDebug.h"

// Each NS_DEPENDENT_KEYS line ties a key to the keys its getter reads. For example,
// selectedVideoDevice comes from the input in mVideoDeviceInput, and videoDeviceNames comes from
// mVideoDevices.
OBJC_CLASS_DEFINE(AVControllerBase)
NS_PROPERTIES(AVControllerBase, NS_OUTLET("delegate", &AVControllerBase::delegate),
              NS_PROPERTY("selectedVideoDeviceName", &AVControllerBase::selectedVideoDeviceName,
                          &AVControllerBase::setSelectedVideoDeviceName),
              NS_READONLY_PROPERTY("videoDeviceNames", &AVControllerBase::videoDeviceNames),
              NS_READONLY_PROPERTY("videoDevices", &AVControllerBase::videoDevices),
              NS_READONLY_PROPERTY("selectedVideoDeviceProvidesAudio",
                                   &AVControllerBase::selectedVideoDeviceProvidesAudio),
              NS_READONLY_PROPERTY("selectedVideoDevice", &AVControllerBase::selectedVideoDevice),
              NS_READONLY_PROPERTY("videoDeviceInput", &AVControllerBase::videoDeviceInput))
NS_DEPENDENT_KEYS(AVControllerBase, "selectedVideoDevice", {"videoDeviceInput"})
NS_DEPENDENT_KEYS(AVControllerBase, "videoDeviceNames", {"videoDevices"})
NS_DEPENDENT_KEYS(AVControllerBase, "selectedVideoDeviceName", {"videoDevices", "selectedVideoDevice"})
NS_DEPENDENT_KEYS(AVControllerBase, "selectedVideoDeviceProvidesAudio", {"selectedVideoDevice"})

namespace {

// It is the first entry of videoDeviceNames and the name shown when no camera is selected. Setting
// it as the name selects no camera.
NSString* const kNoCameraName = NSSTR("No Camera");

// Returns the first device whose localized name matches, so with duplicate names the earlier
// device wins. A null array gives nullptr.
AVCaptureDevice* deviceNamed(NSArray* devices, NSString* name) {
  for (NSUInteger i = 0; devices && i < devices->count(); ++i) {
    auto* device = static_cast<AVCaptureDevice*>(devices->objectAtIndex(i));
    if (device->localizedName()->isEqualToString(name)) return device;
  }
  return nullptr;
}

NSArray* devicesSortedByName(NSArray* devices) {
  return devices->sortedArrayUsingComparator([](NSObject* a, NSObject* b) -> NSComparisonResult {
    return LocalizedDisplayNameCategory::localizedCaseInsensitiveCompare(static_cast<AVCaptureDevice*>(a),
                                                                         static_cast<AVCaptureDevice*>(b));
  });
}

}  // namespace

namespace LocalizedDisplayNameCategory {

NSString* localizedDisplayName(AVCaptureDevice* device) { return device->localizedName(); }

NSComparisonResult localizedCaseInsensitiveCompare(AVCaptureDevice* device, AVCaptureDevice* other) {
  return device->localizedName()->caseInsensitiveCompare(other->localizedName());
}

}  // namespace LocalizedDisplayNameCategory

NSString* AVControllerBase::Meta::defaultSessionPreset(Class) const { return AVCaptureSessionPreset1280x720; }

NSString* AVControllerBase::Meta::fallbackCaptureSessionPreset(Class) const {
  return AVCaptureSessionPreset640x480;
}

NSDictionary* AVControllerBase::Meta::defaultPixelBufferSettings(Class) const {
  return NSDictionary::dictionaryWithObject_forKey(NSNumber::numberWithUnsignedInt(kCVPixelFormatType_32BGRA),
                                                   toNSString(kCVPixelBufferPixelFormatTypeKey));
}

NSDictionary* AVControllerBase::Meta::defaultCompressedVideoSettings(Class) const {
  return NSDictionary::dictionary();
}

// Video devices come first and muxed devices are added only if not already present; the whole list
// is then sorted by name without regard to case.
NSArray* AVControllerBase::Meta::availableVideoInputDevices(Class) const {
  NSArray* video = AVCaptureDevice::devicesWithMediaType(AVMediaTypeVideo);
  NSArray* muxed = AVCaptureDevice::devicesWithMediaType(AVMediaTypeMuxed);
  NSMutableArray* all = NSMutableArray::array();
  for (NSUInteger i = 0; i < video->count(); ++i) all->addObject(video->objectAtIndex(i));
  for (NSUInteger i = 0; i < muxed->count(); ++i)
    if (!all->containsObject(muxed->objectAtIndex(i))) all->addObject(muxed->objectAtIndex(i));
  return devicesSortedByName(all);
}

NSArray* AVControllerBase::Meta::availableAudioInputDevices(Class) const {
  return AVCaptureDevice::devicesWithMediaType(AVMediaTypeAudio);
}

// The change notices around the store let observers of the keys that depend on videoDeviceInput
// update.
void AVControllerBase::setVideoDeviceInput(AVCaptureDeviceInput* input) {
  willChangeValueForKey(NSSTR("videoDeviceInput"));
  mVideoDeviceInput.set(input);
  didChangeValueForKey(NSSTR("videoDeviceInput"));
}

NSObject* AVControllerBase::init() {
  NSObject::init();
  constructRecordingSession();
  return this;
}

// The coder's contents are ignored; the object is set up as by init.
NSObject* AVControllerBase::initWithCoder(NSCoder*) { return init(); }

void AVControllerBase::dealloc() {
  // Stopping and removing the observers comes before the session is released.
  endRecordingSession();
  mSession.set(nullptr);
  NSObject::dealloc();
}

void AVControllerBase::constructRecordingSession() {
  // adopt takes over the reference from alloc/init, and mSession keeps the session.
  RefPtr<AVCaptureSession> session = adopt(static_cast<AVCaptureSession*>(AVCaptureSession::alloc()->init()));
  mSession.set(session.get());
  const Class cls = classObject();
  // The preset comes through the class methods, so a subclass's Meta can choose another one.
  mDefaultSessionPreset.set(objc::classMethods<AVControllerBase>(cls).defaultSessionPreset(cls));
  NSMutableArray* observers = NSMutableArray::array();
  NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
  // The blocks capture only a weak reference, so they do not keep the controller alive, and they
  // do nothing once it is gone.
  WeakPtr<AVControllerBase> weakSelf(this);
  observers->addObject(center->addObserverForName_object_queue_usingBlock(
      AVCaptureSessionRuntimeErrorNotification, session.get(), NSOperationQueue::mainQueue(),
      [weakSelf](NSNotification* note) {
        if (RefPtr<AVControllerBase> self = weakSelf.get()) {
          NSDictionary* info = note->userInfo();
          self->delegatedRecordingError(
              info ? NSDynamicCast<NSError>(info->objectForKey(AVCaptureSessionErrorKey)) : nullptr);
        }
      }));
  // Plug events from any device refresh the device lists.
  for (NSString* name :
       {AVCaptureDeviceWasConnectedNotification, AVCaptureDeviceWasDisconnectedNotification}) {
    observers->addObject(center->addObserverForName_object_queue_usingBlock(
        name, nullptr, NSOperationQueue::mainQueue(), [weakSelf](NSNotification*) {
          if (RefPtr<AVControllerBase> self = weakSelf.get()) self->refreshAudioVideoInputDevices();
        }));
  }
  // The tokens are kept so that endRecordingSession can remove each observer.
  mObservers.set(observers);
}

void AVControllerBase::beginRecordingSession() { beginRecordingSessionWithVideoCaptureDevice(nullptr); }

void AVControllerBase::beginRecordingSessionWithVideoCaptureDevice(AVCaptureDevice* device) {
  setDefaultInputDeviceSelectionsWithVideoCaptureDevice(device);
  // The list ends with nullptr. The first preset the session accepts is used, so 640x480 is tried
  // only if 1280x720 fails.
  NSString* const presets[] = {AVCaptureSessionPreset1280x720, AVCaptureSessionPreset640x480, nullptr};
  setCaptureSessionPresetList(presets);
  if (AVCaptureSession* session = mSession.get()) session->startRunning();
}

void AVControllerBase::endRecordingSession() {
  if (RefPtr<AVCaptureSession> session = mSession.copy()) session->stopRunning();
  if (RefPtr<NSMutableArray> observers = mObservers.copy()) {
    for (NSUInteger i = 0; i < observers->count(); ++i)
      NSNotificationCenter::defaultCenter()->removeObserver(observers->objectAtIndex(i));
  }
  // Clearing the list means a second call removes nothing, so dealloc after an explicit end is
  // harmless.
  mObservers.set(nullptr);
}

void AVControllerBase::setDefaultInputDeviceSelectionsWithVideoCaptureDevice(AVCaptureDevice* device) {
  // With no device given, the system's default camera is used. If there is none, the default muxed
  // device is selected and no separate audio device is chosen.
  if (!device) device = AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo);
  if (device) {
    setSelectedVideoDevice(device);
    setSelectedAudioDevice(AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeAudio));
  } else {
    setSelectedVideoDevice(AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeMuxed));
  }
  refreshAudioVideoInputDevices();
}

bool AVControllerBase::setCaptureSessionPresetList(NSString* const* presets) {
  // Stops at the first nullptr entry. A null list, or a list in which every preset is refused,
  // returns false.
  for (; presets && *presets; ++presets)
    if (setCaptureSessionPresetNoException(*presets)) return true;
  return false;
}

bool AVControllerBase::setCaptureSessionPresetNoException(NSString* preset) {
  try {
    AVCaptureSession* session = mSession.get();
    // A refused preset is reported and returns false without being set. An Objective-C exception
    // raised while setting is logged and also returns false.
    if (!session || !session->canSetSessionPreset(preset)) {
      _CoreMachDebugVerifyBody("-[AVControllerBase setCaptureSessionPresetNoException:]", "AVControllerBase",
                               171, " code : [self.session canSetSessionPreset:captureSessionPreset]");
      return false;
    }
    session->setSessionPreset(preset);
    return true;
  } catch (const NSException::Raised& raised) {
    NSLog(NSSTR("%s:%@\n"), "-[AVControllerBase setCaptureSessionPresetNoException:]", raised.exception());
    return false;
  }
}

void AVControllerBase::updateSessionPresetForSelectedDevice(AVCaptureDevice* device) {
  AVCaptureSession* session = mSession.get();
  NSString* current = session ? session->sessionPreset() : nullptr;
  // Nothing changes when there is no session, no current preset or no device, or when the device
  // supports the current preset.
  if (!current || !device || device->supportsAVCaptureSessionPreset(current)) return;
  const Class cls = classObject();
  NSString* preferred = objc::classMethods<AVControllerBase>(cls).defaultSessionPreset(cls);
  NSString* fallback = objc::classMethods<AVControllerBase>(cls).fallbackCaptureSessionPreset(cls);
  // With the default Meta, a device that lacks the current preset gets 1280x720 if it supports it,
  // otherwise 640x480; if it supports neither, only a log line is written.
  if (device->supportsAVCaptureSessionPreset(preferred)) {
    if (!setCaptureSessionPresetNoException(preferred))
      __CFRequiredBody("AVControllerBase", __func__, __LINE__,
                       "SRC>>[self setCaptureSessionPresetNoException:preferredSessionPreset]");
  } else if (device->supportsAVCaptureSessionPreset(fallback)) {
    if (!setCaptureSessionPresetNoException(fallback))
      __CFRequiredBody("AVControllerBase", __func__, __LINE__,
                       "SRC>>[self setCaptureSessionPresetNoException:fallbackSessionPreset]");
  } else {
    NSLog(NSSTR("Unable to select a valid AVCaptureSession preset for selectedDevice:%@\n"), device);
  }
}

void AVControllerBase::refreshAudioVideoInputDevices() {
  const Class cls = classObject();
  // Announced, so that a camera menu bound to the names lists a camera as it comes and goes.
  willChangeValueForKey(NSSTR("videoDevices"));
  mVideoDevices.set(objc::classMethods<AVControllerBase>(cls).availableVideoInputDevices(cls));
  didChangeValueForKey(NSSTR("videoDevices"));
  mAudioDevices.set(objc::classMethods<AVControllerBase>(cls).availableAudioInputDevices(cls));
  AVCaptureSession* session = mSession.get();
  if (!session) return;
  // The deselect and reselect steps below happen inside one session configuration.
  session->beginConfiguration();
  if (AVCaptureDevice* video = selectedVideoDevice(); video && !mVideoDevices.get()->containsObject(video)) {
    // Unplugged, it is still the camera the user chose: it is selected again when it is back.
    mAwaitedVideoDeviceName.set(video->localizedName());
    setSelectedVideoDevice(nullptr);
  } else if (NSString* awaited = mAwaitedVideoDeviceName.get()) {
    if (AVCaptureDevice* arrived = deviceNamed(mVideoDevices.get(), awaited)) setSelectedVideoDevice(arrived);
  }
  // An audio device that has disappeared is deselected, but unlike the camera its name is not
  // remembered.
  if (AVCaptureDevice* audio = selectedAudioDevice(); audio && !mAudioDevices.get()->containsObject(audio))
    setSelectedAudioDevice(nullptr);
  session->commitConfiguration();
}

AVCaptureDevice* AVControllerBase::selectedVideoDevice() const {
  AVCaptureDeviceInput* input = mVideoDeviceInput.get();
  return input ? input->device() : nullptr;
}

void AVControllerBase::setSelectedVideoDevice(AVCaptureDevice* device) {
  // The notice pairs with didChange at the end, and the catch makes sure the commit and didChange
  // always run after the begin.
  willChangeValueForKey(NSSTR("selectedVideoDeviceName"));
  try {
    beginSessionConfiguration();
    AVCaptureSession* session = mSession.get();
    if (AVCaptureDeviceInput* input = mVideoDeviceInput.get()) {
      if (session) session->removeInput(input);
    }
    // Also without a camera before: a channel that never had one shows the stand-in frame.
    setVideoDeviceInput(nullptr);
    if (device) {
      NSError* error = nullptr;
      if (AVCaptureDeviceInput* input = AVCaptureDeviceInput::deviceInputWithDevice_error(device, &error)) {
        // The preset is adjusted for the new device before its input joins the session.
        updateSessionPresetForSelectedDevice(device);
        if (session) session->addInput(input);
        setVideoDeviceInput(input);
        // The wanted camera is now in use, so no name is awaited any longer.
        mAwaitedVideoDeviceName.set(nullptr);
      } else {
        // If no input can be made, the error goes to the delegate and no camera stays selected.
        delegatedRecordingError(error);
      }
    }
    // A camera that carries audio replaces any separate audio input.
    if (selectedVideoDeviceProvidesAudio()) setSelectedAudioDevice(nullptr);
  } catch (const NSException::Raised& raised) {
    NSLog(NSSTR("NSException: %@\n"), raised.exception());
  }
  commitSessionConfiguration();
  didChangeValueForKey(NSSTR("selectedVideoDeviceName"));
}

NSString* AVControllerBase::selectedVideoDeviceName() const {
  AVCaptureDevice* device = selectedVideoDevice();
  return device ? device->localizedName() : kNoCameraName;
}

void AVControllerBase::setSelectedVideoDeviceName(NSString* name) {
  // A null name and the "No Camera" name both mean no camera.
  const bool named = name && !name->isEqualToString(kNoCameraName);
  const Class cls = classObject();
  AVCaptureDevice* found =
      named ? deviceNamed(objc::classMethods<AVControllerBase>(cls).availableVideoInputDevices(cls), name)
            : nullptr;
  // A camera that is not plugged in now (or not yet found) stays the choice, so that it is
  // neither lost from the saved settings nor passed over when it comes.
  mAwaitedVideoDeviceName.set(named && !found ? NSString::stringWithString(name) : nullptr);
  setSelectedVideoDevice(found);
}

NSString* AVControllerBase::chosenVideoDeviceName() const {
  // The awaited name comes first, so a remembered choice is reported even while nothing is
  // selected.
  if (NSString* awaited = mAwaitedVideoDeviceName.get()) return awaited;
  return selectedVideoDeviceName();
}

// The list always starts with "No Camera", followed by the device names in the sorted order of
// mVideoDevices.
NSArray* AVControllerBase::videoDeviceNames() const {
  NSMutableArray* names = NSMutableArray::array();
  names->addObject(kNoCameraName);
  if (NSArray* devices = mVideoDevices.get()) {
    for (NSUInteger i = 0; i < devices->count(); ++i)
      names->addObject(static_cast<AVCaptureDevice*>(devices->objectAtIndex(i))->localizedName());
  }
  return names;
}

AVCaptureDevice* AVControllerBase::selectedAudioDevice() const {
  AVCaptureDeviceInput* input = mAudioDeviceInput.get();
  return input ? input->device() : nullptr;
}

void AVControllerBase::setSelectedAudioDevice(AVCaptureDevice* device) {
  AVCaptureSession* session = mSession.get();
  // Without a session nothing changes, not even the current audio input.
  if (!session) return;
  session->beginConfiguration();
  if (AVCaptureDeviceInput* input = mAudioDeviceInput.get()) {
    session->removeInput(input);
    mAudioDeviceInput.set(nullptr);
  }
  // Passing nullptr only removes the current input. A device is added only when the camera gives
  // no audio of its own.
  if (device && !selectedVideoDeviceProvidesAudio()) {
    NSError* error = nullptr;
    if (AVCaptureDeviceInput* input = AVCaptureDeviceInput::deviceInputWithDevice_error(device, &error)) {
      updateSessionPresetForSelectedDevice(device);
      session->addInput(input);
      mAudioDeviceInput.set(input);
    } else {
      delegatedRecordingError(error);
    }
  }
  session->commitConfiguration();
}

// A muxed camera or one with an audio media type counts as giving audio.
bool AVControllerBase::selectedVideoDeviceProvidesAudio() const {
  AVCaptureDevice* device = selectedVideoDevice();
  return device && (device->hasMediaType(AVMediaTypeMuxed) || device->hasMediaType(AVMediaTypeAudio));
}

void AVControllerBase::beginSessionConfiguration() {
  if (AVCaptureSession* session = mSession.get()) session->beginConfiguration();
}

void AVControllerBase::commitSessionConfiguration() {
  if (AVCaptureSession* session = mSession.get()) session->commitConfiguration();
}

void AVControllerBase::delegatedRecordingError(NSError* error) {
  RefPtr<NSObject> target = delegate.get();
  // Only a delegate that implements AVControllerBaseDelegate is told; the error passed on may be
  // null.
  if (auto* receiver = dynamic_cast<AVControllerBaseDelegate*>(target.get()))
    receiver->recorder_recordingError(this, error);
}
