/*
 * Runs one QTKit capture session for a single selected video device and publishes its state as
 * key-value-observable properties for bindings. captureSessionBegin creates the session, attaches
 * the optional preview view and the movie file output, selects the first listed device, starts the
 * session and registers notification blocks that reach the handlers through a weak reference.
 * Selecting a device opens it, wraps it in an input and adds that input to the session; any
 * failure closes it again and reports the error to the delegate. Recording is toggled through the
 * movie output's file URL, and the output's delegate callbacks bracket the "recording" change and
 * report the outcome to a QVTRControllerSession delegate. The transport properties read and write
 * the selected device's transport-controls attribute dictionary, and the shared RefPtr fields are
 * read and written only under mPropertiesLock through locked and setLocked.
 */
#include "QVTRControllerVideo.h"

#include <CoreMachDebug.h>
#include <CoreNumberedFilename.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSKeyValueObserving.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSPathUtilities.h>
#include <Foundation/NSValue.h>
#include <dispatch/queue.h>

#include <cerrno>

OBJC_CLASS_DEFINE(QVTRControllerVideo)

NS_DEPENDENT_KEYS(QVTRControllerVideo, "hasRecordingDevice", {"selectedVideoDevice", "selectedAudioDevice"})
NS_DEPENDENT_KEYS(QVTRControllerVideo, "controllableDevice", {"selectedVideoDevice"})
NS_DEPENDENT_KEYS(QVTRControllerVideo, "selectedVideoDeviceProvidesAudio", {"selectedVideoDevice"})
NS_DEPENDENT_KEYS(QVTRControllerVideo, "mediaFormatSummary", {"selectedVideoDevice", "selectedAudioDevice"})

NS_PROPERTIES(
    QVTRControllerVideo, NS_OUTLET("outletQTCaptureView", &QVTRControllerVideo::outletQTCaptureView),
    NS_READONLY_PROPERTY("videoDevices", &QVTRControllerVideo::videoDevices),
    NS_READONLY_PROPERTY("videoDevicesLocalizedNames", &QVTRControllerVideo::videoDevicesLocalizedNames),
    NS_PROPERTY("selectedVideoDevice", &QVTRControllerVideo::selectedVideoDevice,
                &QVTRControllerVideo::setSelectedVideoDevice),
    NS_PROPERTY("selectedVideoDeviceLocalizedName", &QVTRControllerVideo::selectedVideoDeviceLocalizedName,
                &QVTRControllerVideo::setSelectedVideoDeviceLocalizedName),
    NS_READONLY_PROPERTY("selectedVideoDeviceProvidesAudio",
                         &QVTRControllerVideo::selectedVideoDeviceProvidesAudio),
    NS_READONLY_PROPERTY("hasRecordingDevice", &QVTRControllerVideo::hasRecordingDevice),
    NS_PROPERTY("recording", &QVTRControllerVideo::isRecording, &QVTRControllerVideo::setRecording),
    NS_READONLY_PROPERTY("mediaFormatSummary", &QVTRControllerVideo::mediaFormatSummary),
    NS_READONLY_PROPERTY("controllableDevice", &QVTRControllerVideo::controllableDevice),
    NS_PROPERTY("devicePlaying", &QVTRControllerVideo::isDevicePlaying,
                &QVTRControllerVideo::setDevicePlaying),
    NS_PROPERTY("deviceRewinding", &QVTRControllerVideo::isDeviceRewinding,
                &QVTRControllerVideo::setDeviceRewinding),
    NS_PROPERTY("deviceFastforwarding", &QVTRControllerVideo::isDeviceFastforwarding,
                &QVTRControllerVideo::setDeviceFastforwarding))

namespace {

// Compared with and written to the device's transport speed entry; isDevicePlaying needs exactly
// kPlayingSpeed, so a device at another forward speed in mode 1 does not count as playing.
constexpr long kPlayingSpeed = 10000;
constexpr long kRewindSpeed = -13000;
constexpr long kFastforwardSpeed = 13000;
// The getters accept any speed in these tables, so a device stepped to, say, -7000 still reads as
// rewinding, while the setters only ever write kRewindSpeed or kFastforwardSpeed.
const long kRewindSpeeds[] = {-1000, -4000, -7000, -10000, -13000, -16000, -19000};
const long kFastforwardSpeeds[] = {1000, 4000, 7000, 13000, 16000, 19000};

// Heads the localized name list and names an empty selection; passing it back to
// setSelectedVideoDeviceLocalizedName matches no device unless one carries that display name, so
// the selection is cleared.
NSString* kNone() { return NSSTR("None"); }

}  // namespace

// Observers go first so no notification block reaches the handlers while the controller is being
// torn down; the output's delegate is cleared so it no longer points here.
void QVTRControllerVideo::dealloc() {
  stopObserving();
  if (RefPtr<QTCaptureMovieFileOutput> output = movieFileOutput()) output->setDelegate(nullptr);
  NSObject::dealloc();
}

// Removes each block observer registered by captureSessionBegin and empties the list, so a later
// begin starts from none.
void QVTRControllerVideo::stopObserving() {
  NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
  for (const auto& observer : mObservers) center->removeObserver(observer.get());
  mObservers.clear();
}

// Without a view outlet nothing is attached; the session and the movie output work without a
// preview.
void QVTRControllerVideo::captureSessionAttachPreviewConnections() {
  RefPtr<QTCaptureView> view = outletQTCaptureView.get();
  if (!view) return;
  view->setCaptureSession(session().get());
  view->setDelegate(this);
}

// The session is stored before the attach and select calls because each of them reads session() to
// add its view, output or input. If init yields null, null is stored, those steps are skipped, and
// the observers are still registered.
void QVTRControllerVideo::captureSessionBegin(NSObject*) {
  RefPtr<QTCaptureSession> session = adopt(static_cast<QTCaptureSession*>(QTCaptureSession::alloc()->init()));
  setLocked(mSession, session.get());
  if (session) {
    captureSessionAttachPreviewConnections();
    captureSessionAttachOutputConnections();
    captureSessionSelectDefaultDevices();
    session->startRunning();
  }
  // A session begun again after its end keeps one set of observers, not two.
  stopObserving();
  NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
  // The blocks hold only a weak reference, so a notification arriving after the controller is gone
  // finds null and does nothing.
  WeakPtr<QVTRControllerVideo> weakSelf(this);
  // One lambda serves all six notifications by taking the handler as a member pointer; a null
  // object means posts from any sender arrive, so the format and attribute handlers filter by
  // owner and device themselves, and a null queue runs each block on the posting thread. Each
  // returned token is kept so stopObserving can remove it.
  auto observe = [&](NSString* name, void (QVTRControllerVideo::*handler)(NSNotification*)) {
    mObservers.push_back(RefPtr<NSObject>(center->addObserverForName_object_queue_usingBlock(
        name, nullptr, nullptr, [weakSelf, handler](NSNotification* notification) {
          if (RefPtr<QVTRControllerVideo> self = weakSelf.get()) (self.get()->*handler)(notification);
        })));
  };
  observe(QTCaptureDeviceWasConnectedNotification, &QVTRControllerVideo::devicesDidChange);
  observe(QTCaptureDeviceWasDisconnectedNotification, &QVTRControllerVideo::devicesDidChange);
  observe(QTCaptureConnectionFormatDescriptionWillChangeNotification,
          &QVTRControllerVideo::connectionFormatWillChange);
  observe(QTCaptureConnectionFormatDescriptionDidChangeNotification,
          &QVTRControllerVideo::connectionFormatDidChange);
  observe(QTCaptureDeviceAttributeWillChangeNotification, &QVTRControllerVideo::deviceAttributeWillChange);
  observe(QTCaptureDeviceAttributeDidChangeNotification, &QVTRControllerVideo::deviceAttributeDidChange);
}

// The output is stored and given its delegate even with no session; it is added to the session
// only when one exists, and any add error is not collected.
void QVTRControllerVideo::captureSessionAttachOutputConnections() {
  RefPtr<QTCaptureMovieFileOutput> output =
      adopt(static_cast<QTCaptureMovieFileOutput*>(QTCaptureMovieFileOutput::alloc()->init()));
  setLocked(mMovieFileOutput, output.get());
  output->setDelegate(this);
  if (RefPtr<QTCaptureSession> session = this->session()) session->addOutput_error(output.get(), nullptr);
}

// The list is sorted by display name, so the default is the first name in that order, e.g.
// "Built-in" before "DV".
void QVTRControllerVideo::captureSessionSelectDefaultDevices() {
  NSArray* devices = videoDevices();
  if (devices && devices->count())
    setSelectedVideoDevice(static_cast<QTCaptureDevice*>(devices->objectAtIndex(0)));
}

// Clearing the selection removes the input from the session and closes its device before the
// session stops; the observers stay until dealloc or the next begin.
void QVTRControllerVideo::captureSessionEnd(NSObject*) {
  setSelectedVideoDevice(nullptr);
  if (RefPtr<QTCaptureSession> session = this->session()) session->stopRunning();
}

void QVTRControllerVideo::devicesDidChange(NSNotification*) { refreshAudioVideoInputDevices(); }

// Video devices and muxed devices are merged and then sorted by localizedDisplayName with NSString
// compare; the result is a new array, empty rather than null when nothing is connected.
NSArray* QVTRControllerVideo::availableVideoInputDevicesNotIncludingNoCamera() {
  NSMutableArray* devices = NSMutableArray::array();
  devices->addObjectsFromArray(QTCaptureDevice::inputDevicesWithMediaType(QTMediaTypeVideo));
  devices->addObjectsFromArray(QTCaptureDevice::inputDevicesWithMediaType(QTMediaTypeMuxed));
  return devices->sortedArrayUsingComparator([](NSObject* a, NSObject* b) {
    return static_cast<QTCaptureDevice*>(a)->localizedDisplayName()->compare(
        static_cast<QTCaptureDevice*>(b)->localizedDisplayName());
  });
}

// An unchanged list returns before any change notification, so the refresh that
// setSelectedVideoDevice queues after each selection does not churn bindings. The will/did pairs
// bracket the store so observers see the old list and then the new one; afterwards a selected
// device missing from the new list, as after unplugging, is deselected, which closes its input.
void QVTRControllerVideo::refreshAudioVideoInputDevices() {
  NSArray* devices = availableVideoInputDevicesNotIncludingNoCamera();
  if (RefPtr<NSArray> held = videoInputDevices(); held && held->isEqualToArray(devices)) return;
  willChangeValueForKey(NSSTR("videoDevicesLocalizedNames"));
  willChangeValueForKey(NSSTR("videoDevices"));
  setLocked<NSArray>(mVideoInputDevices, nullptr);
  setLocked(mVideoInputDevices, devices);
  didChangeValueForKey(NSSTR("videoDevicesLocalizedNames"));
  didChangeValueForKey(NSSTR("videoDevices"));
  QTCaptureDevice* selected = selectedVideoDevice();
  if (selected && !devices->containsObject(selected)) setSelectedVideoDevice(nullptr);
}

// Fills the list lazily on first call. The reference held by devices is handed to autorelease
// instead of being dropped, so the array stays valid for the caller after devices goes out of
// scope.
NSArray* QVTRControllerVideo::videoDevices() {
  if (!videoInputDevices()) refreshAudioVideoInputDevices();
  RefPtr<NSArray> devices = videoInputDevices();
  if (!devices) {
    _CoreMachDebugVerifyBody(__FUNCTION__, __FILE__, __LINE__, " code : self.videoInputDevices");
    return nullptr;
  }
  return static_cast<NSArray*>(devices.leak()->autorelease());
}

// With devices "A" and "B" this yields ("None", "A", "B"), so name index i corresponds to
// videoDevices index i - 1.
NSArray* QVTRControllerVideo::videoDevicesLocalizedNames() {
  NSMutableArray* names = NSMutableArray::arrayWithObjects({kNone()});
  if (NSArray* devices = videoDevices())
    for (NSObject* device : *devices)
      names->addObject(static_cast<QTCaptureDevice*>(device)->localizedDisplayName());
  return names;
}

// The selection is derived from the stored input; no separate field holds it.
QTCaptureDevice* QVTRControllerVideo::selectedVideoDevice() const {
  RefPtr<QTCaptureDeviceInput> input = videoDeviceInput();
  return input ? input->device() : nullptr;
}

// held keeps the device alive across closeVideoDeviceInput, which may release the last other
// reference when the same device is selected again. The old input is closed first so the session
// holds one video input at most. Success needs the device to open, an input, a session and a
// successful addInput; a muxed device brings its own sound, so the audio selection is cleared. On
// any failure with a non-null device, the input and device are closed and the error, possibly
// null, goes to the delegate; a null device only clears the selection.
void QVTRControllerVideo::setSelectedVideoDevice(QTCaptureDevice* device) {
  RefPtr<QTCaptureDevice> held(device);
  willChangeValueForKey(NSSTR("selectedVideoDevice"));
  closeVideoDeviceInput();
  NSError* error = nullptr;
  bool selected = false;
  if (device && device->open(&error)) {
    QTCaptureDeviceInput* input = QTCaptureDeviceInput::deviceInputWithDevice(device);
    setLocked(mVideoDeviceInput, input);
    RefPtr<QTCaptureSession> session = this->session();
    selected = input && session && session->addInput_error(input, &error);
    if (selected && device->hasMediaType(QTMediaTypeMuxed)) setSelectedAudioDevice(nullptr);
  }
  if (device && !selected) {
    closeVideoDeviceInput();
    device->close();
    sendCaptureSessionError(error);
  }
  didChangeValueForKey(NSSTR("selectedVideoDevice"));
  RefPtr<QVTRControllerVideo> self(this);
  // The block retains the controller until the main queue runs the refresh, which reconciles the
  // device list with the new selection.
  dispatch_async(dispatch_get_main_queue(), [self] { self->refreshAudioVideoInputDevices(); });
}

NSString* QVTRControllerVideo::selectedVideoDeviceLocalizedName() const {
  QTCaptureDevice* device = selectedVideoDevice();
  return device ? device->localizedDisplayName() : kNone();
}

// Searches a freshly queried list and takes the first device whose display name equals name; a
// null, unmatched or "None" name yields null and clears the selection.
void QVTRControllerVideo::setSelectedVideoDeviceLocalizedName(NSString* name) {
  QTCaptureDevice* found = nullptr;
  if (NSArray* devices = availableVideoInputDevicesNotIncludingNoCamera(); devices && name)
    for (NSObject* object : *devices)
      if (!found && static_cast<QTCaptureDevice*>(object)->localizedDisplayName()->isEqual(name))
        found = static_cast<QTCaptureDevice*>(object);
  setSelectedVideoDevice(found);
}

// True for a device that is muxed or has a sound media type; false when nothing is selected.
bool QVTRControllerVideo::selectedVideoDeviceProvidesAudio() const {
  QTCaptureDevice* device = selectedVideoDevice();
  return device && (device->hasMediaType(QTMediaTypeMuxed) || device->hasMediaType(QTMediaTypeSound));
}

// The input is removed only if the session holds it, since addInput may have failed; the stored
// input is cleared last so selectedVideoDevice reads null afterwards.
void QVTRControllerVideo::closeVideoDeviceInput() {
  RefPtr<QTCaptureDeviceInput> input = videoDeviceInput();
  if (!input) return;
  if (RefPtr<QTCaptureSession> session = this->session();
      session && session->inputs()->containsObject(input.get()))
    session->removeInput(input.get());
  // The device was opened for this input; nothing else reads it through this controller.
  input->device()->close();
  setLocked<QTCaptureDeviceInput>(mVideoDeviceInput, nullptr);
}

// Recording is derived from the output having a file URL; no flag is kept.
bool QVTRControllerVideo::isRecording() const {
  RefPtr<QTCaptureMovieFileOutput> output = movieFileOutput();
  return output && output->outputFileURL();
}

// Returns early when the requested state already holds. Stopping records to a null URL, which ends
// the current file. Starting asks the temporary directory for the first free three-digit numbered
// .mov name; if names 000 and 001 exist, 002 is used.
void QVTRControllerVideo::setRecording(bool recording) {
  if (recording == isRecording()) return;
  RefPtr<QTCaptureMovieFileOutput> output = movieFileOutput();
  if (!output) return;
  if (!recording) {
    output->recordToOutputFileURL(nullptr);
    return;
  }
  CoreNumberedFilename numberedFileName;
  if (!VERIFY(numberedFileName.Construct(NSTemporaryDirectory()->UTF8String()))) return;
  char path[CoreNumberedFilename::kPathSize];
  if (!numberedFileName.FindFirstAvailableNamedPath(path, "Moxicam_%03d", "mov")) {
    // Every name is taken: the user hears that the recording did not start.
    sendCaptureSessionError(NSError::errorWithDomain_code_userInfo(NSPOSIXErrorDomain, EEXIST, nullptr));
    return;
  }
  output->recordToOutputFileURL(NSURL::fileURLWithPath(NSString::stringWithUTF8String(path)));
}

// Empty when nothing is selected; otherwise the video lines followed by the audio part, which
// appends nothing.
NSString* QVTRControllerVideo::mediaFormatSummary() const {
  if (!videoDeviceInput()) return NSString::string();
  NSMutableString* summary = NSMutableString::string();
  getVideoMediaFormatSummary(summary);
  getAudioMediaFormatSummary(summary);
  return summary;
}

// One line per connection of the input; a connection without a format description adds an empty
// line, so the line count equals the connection count.
bool QVTRControllerVideo::getVideoMediaFormatSummary(NSMutableString* summary) const {
  RefPtr<QTCaptureDeviceInput> input = videoDeviceInput();
  if (!input) return true;
  for (NSObject* object : *input->connections()) {
    QTFormatDescription* format = static_cast<QTCaptureConnection*>(object)->formatDescription();
    if (format) summary->appendString(format->localizedFormatSummary());
    summary->appendString(NSSTR("\n"));
  }
  return true;
}

// Notifications come from any connection; only those owned by the current input bracket the
// mediaFormatSummary change, and connectionFormatDidChange applies the same test for the matching
// did-change.
void QVTRControllerVideo::connectionFormatWillChange(NSNotification* notification) {
  auto* connection = dynamic_cast<QTCaptureConnection*>(notification->object());
  RefPtr<QTCaptureDeviceInput> input = videoDeviceInput();
  if (connection && input && connection->owner() == input.get())
    willChangeValueForKey(NSSTR("mediaFormatSummary"));
}

void QVTRControllerVideo::connectionFormatDidChange(NSNotification* notification) {
  auto* connection = dynamic_cast<QTCaptureConnection*>(notification->object());
  RefPtr<QTCaptureDeviceInput> input = videoDeviceInput();
  if (connection && input && connection->owner() == input.get())
    didChangeValueForKey(NSSTR("mediaFormatSummary"));
}

// Requires the transport attribute to be present and writable; otherwise null, which makes every
// transport getter false and every setter a no-op.
QTCaptureDevice* QVTRControllerVideo::controllableDevice() const {
  QTCaptureDevice* device = selectedVideoDevice();
  return device && device->attributeForKey(QTCaptureDeviceAVCTransportControlsAttribute) &&
                 !device->attributeIsReadOnly(QTCaptureDeviceAVCTransportControlsAttribute)
             ? device
             : nullptr;
}

// Reads the speed entry of the transport dictionary; 0 when there is no controllable device,
// dictionary or entry.
long QVTRControllerVideo::transportSpeed() const {
  QTCaptureDevice* device = controllableDevice();
  auto* transport =
      device
          ? static_cast<NSDictionary*>(device->attributeForKey(QTCaptureDeviceAVCTransportControlsAttribute))
          : nullptr;
  auto* speed =
      transport ? static_cast<NSNumber*>(transport->objectForKey(QTCaptureDeviceAVCTransportControlsSpeedKey))
                : nullptr;
  return speed ? speed->longValue() : 0;
}

// Same lookup as transportSpeed for the playback mode entry, 0 when absent.
unsigned long QVTRControllerVideo::transportMode() const {
  QTCaptureDevice* device = controllableDevice();
  auto* transport =
      device
          ? static_cast<NSDictionary*>(device->attributeForKey(QTCaptureDeviceAVCTransportControlsAttribute))
          : nullptr;
  auto* mode = transport ? static_cast<NSNumber*>(
                               transport->objectForKey(QTCaptureDeviceAVCTransportControlsPlaybackModeKey))
                         : nullptr;
  return mode ? mode->unsignedLongValue() : 0;
}

// Writes speed and mode together as one new dictionary that replaces the whole attribute.
void QVTRControllerVideo::setTransport(long speed, unsigned long mode) {
  if (QTCaptureDevice* device = controllableDevice())
    device->setAttribute_forKey(NSDictionary::dictionaryWithObjects_forKeys(
                                    {NSNumber::numberWithLong(speed), NSNumber::numberWithUnsignedLong(mode)},
                                    {QTCaptureDeviceAVCTransportControlsSpeedKey,
                                     QTCaptureDeviceAVCTransportControlsPlaybackModeKey}),
                                QTCaptureDeviceAVCTransportControlsAttribute);
}

// Playing needs exactly kPlayingSpeed in mode 1.
bool QVTRControllerVideo::isDevicePlaying() const {
  return controllableDevice() && transportSpeed() == kPlayingSpeed && transportMode() == 1;
}

// Turning playback off writes speed 0 in mode 1, whereas stopDevice writes speed 0 in mode 0.
void QVTRControllerVideo::setDevicePlaying(bool playing) { setTransport(playing ? kPlayingSpeed : 0, 1); }

void QVTRControllerVideo::stopDevice(NSObject*) { setTransport(0, 0); }

bool QVTRControllerVideo::isDeviceRewinding() const {
  if (!controllableDevice()) return false;
  const long speed = transportSpeed();
  for (long rewind : kRewindSpeeds)
    if (speed == rewind) return true;
  return false;
}

// Keeps the current mode and changes only the speed; false writes speed 0 in that mode.
void QVTRControllerVideo::setDeviceRewinding(bool rewinding) {
  if (controllableDevice()) setTransport(rewinding ? kRewindSpeed : 0, transportMode());
}

bool QVTRControllerVideo::isDeviceFastforwarding() const {
  if (!controllableDevice()) return false;
  const long speed = transportSpeed();
  for (long forward : kFastforwardSpeeds)
    if (speed == forward) return true;
  return false;
}

void QVTRControllerVideo::setDeviceFastforwarding(bool fastforwarding) {
  if (controllableDevice()) setTransport(fastforwarding ? kFastforwardSpeed : 0, transportMode());
}

// Only a change of the transport attribute on the controllable device passes; one transport change
// can flip any of the three keys, so all three are bracketed, and deviceAttributeDidChange below
// must apply the same test to send the matching did-changes.
void QVTRControllerVideo::deviceAttributeWillChange(NSNotification* notification) {
  QTCaptureDevice* device = controllableDevice();
  NSDictionary* info = notification->userInfo();
  NSObject* key = info ? info->objectForKey(QTCaptureDeviceChangedAttributeKey) : nullptr;
  if (!device || notification->object() != device || !key ||
      !key->isEqual(QTCaptureDeviceAVCTransportControlsAttribute))
    return;
  willChangeValueForKey(NSSTR("devicePlaying"));
  willChangeValueForKey(NSSTR("deviceFastforwarding"));
  willChangeValueForKey(NSSTR("deviceRewinding"));
}

void QVTRControllerVideo::deviceAttributeDidChange(NSNotification* notification) {
  QTCaptureDevice* device = controllableDevice();
  NSDictionary* info = notification->userInfo();
  NSObject* key = info ? info->objectForKey(QTCaptureDeviceChangedAttributeKey) : nullptr;
  if (!device || notification->object() != device || !key ||
      !key->isEqual(QTCaptureDeviceAVCTransportControlsAttribute))
    return;
  didChangeValueForKey(NSSTR("devicePlaying"));
  didChangeValueForKey(NSSTR("deviceFastforwarding"));
  didChangeValueForKey(NSSTR("deviceRewinding"));
}

// The start callbacks only log the URL.
void QVTRControllerVideo::captureOutput_willStartRecordingToOutputFileAtURL_forConnections(QTCaptureOutput*,
                                                                                           NSURL* url,
                                                                                           NSArray*) {
  NSLog(NSSTR("Will start recording to %@"), url);
}

void QVTRControllerVideo::captureOutput_didStartRecordingToOutputFileAtURL_forConnections(QTCaptureOutput*,
                                                                                          NSURL* url,
                                                                                          NSArray*) {
  NSLog(NSSTR("Did start recording to %@"), url);
}

// Logs the error and returns true, letting the output change files.
bool QVTRControllerVideo::captureOutput_shouldChangeOutputFileAtURL_forConnections_dueToError(
    QTCaptureOutput*, NSURL*, NSArray*, NSError* error) {
  NSLog(NSSTR("Should change file due to error %@"), error);
  return true;
}

void QVTRControllerVideo::captureOutput_mustChangeOutputFileAtURL_forConnections_dueToError(QTCaptureOutput*,
                                                                                            NSURL*, NSArray*,
                                                                                            NSError* error) {
  NSLog(NSSTR("Must change file due to error %@"), error);
}

// The will-change for "recording" is queued on the main queue with the controller retained until
// it runs; didFinish below sends the matching did-change.
void QVTRControllerVideo::captureOutput_willFinishRecordingToOutputFileAtURL_forConnections_dueToError(
    QTCaptureOutput*, NSURL* url, NSArray*, NSError* error) {
  NSLog(NSSTR("Will finish recording to %@ due to error %@"), url, error);
  RefPtr<QVTRControllerVideo> self(this);
  dispatch_async(dispatch_get_main_queue(), [self] { self->willFinishRecording(); });
}

void QVTRControllerVideo::willFinishRecording() { willChangeValueForKey(NSSTR("recording")); }

// An error whose user info marks the recording as successfully finished counts as success:
// captureSessionEnded gets the url. Any other error goes to captureSessionError, and no error at
// all also means ended. The did-change is sent even when there is no session delegate.
void QVTRControllerVideo::captureOutput_didFinishRecordingToOutputFileAtURL_forConnections_dueToError(
    QTCaptureOutput*, NSURL* url, NSArray*, NSError* error) {
  didChangeValueForKey(NSSTR("recording"));
  RefPtr<NSObject> delegate = mDelegate.get();
  auto* session = dynamic_cast<QVTRControllerSession*>(delegate.get());
  if (!session) return;
  NSDictionary* info = error ? error->userInfo() : nullptr;
  auto* finished =
      info ? dynamic_cast<NSNumber*>(info->objectForKey(QTErrorRecordingSuccesfullyFinishedKey)) : nullptr;
  if (error && !(finished && finished->boolValue()))
    session->captureSessionError(error);
  else
    session->captureSessionEnded(url);
}

// The delegate is weak; when it is gone or is not a QVTRControllerSession, the error is dropped.
void QVTRControllerVideo::sendCaptureSessionError(NSError* error) {
  RefPtr<NSObject> delegate = mDelegate.get();
  if (auto* session = dynamic_cast<QVTRControllerSession*>(delegate.get()))
    session->captureSessionError(error);
}
