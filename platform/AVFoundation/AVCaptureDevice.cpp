/*
 * Builds capture-device objects over a registry of capture sources. A table shared by the whole
 * process keeps one device per source, in listing order. It is read again on every listing and
 * whenever a camera comes or goes, and each change after the first reading is posted as a
 * connected or disconnected notification. A device takes its formats from its source, the first
 * being active, and answers its queries by asking the source. Listings drop screen-capture devices
 * unless the camera system allows them, and can be filtered by media type.
 */
#include "AVCaptureDevice.h"

#include <CoreFoundation/CFString.h>
#include <CoreMediaIO/CMIOHardwareObject.h>
#include <Foundation/NSNotificationCenter.h>
#include <dispatch/queue.h>

#include <string>
#include <vector>

#include "AVMediaFormat.h"
#include "backend/CameraAccess.h"
#include "backend/CameraArrivalWatcher.h"
#include "backend/CaptureSourceRegistry.h"
#include "backend/DeviceAccess.h"
#include "backend/SessionPresets.h"

OBJC_CLASS_DEFINE(AVCaptureDevice)

NSString* const AVCaptureDeviceWasConnectedNotification = NSSTR("AVCaptureDeviceWasConnectedNotification");
NSString* const AVCaptureDeviceWasDisconnectedNotification =
    NSSTR("AVCaptureDeviceWasDisconnectedNotification");

using AVFoundationBackend::CaptureSource;
using AVFoundationBackend::CaptureSourceRegistry;
using AVFoundationBackend::DeviceAccess;
using AVFoundationBackend::VideoFormat;

namespace {

NSString* text(const std::string& value) { return NSString::stringWithUTF8String(value.c_str()); }

// The device object of each camera standing, in the order the cameras are listed.
struct DeviceTable {
  // Guards devices and listed; it is held across the registry refresh, so two refreshes at once
  // cannot make two objects for one source.
  std::mutex lock;
  std::vector<RefPtr<AVCaptureDevice>> devices;
  // False until the first reading, so the cameras present at start are not announced as connected.
  bool listed = false;
};

// Declared ahead because the handlers installed by table() call it.
std::vector<RefPtr<AVCaptureDevice>> refreshedDevices();

// Built on first use, which also installs the arrival and removal handlers once; the table is
// allocated with new and never deleted.
DeviceTable& table() {
  static DeviceTable* devices = [] {
    // A camera that goes while it is read is told as disconnected without waiting for the
    // next listing, as an unplugged camera is.
    CaptureSourceRegistry::shared().setCameraWentAwayHandler([] { refreshedDevices(); });
    // A camera that comes (plugged in, or back) is told as connected without waiting for the
    // next listing either, so that a channel waiting for it takes it and menus list it.
    AVFoundationBackend::CameraArrivalWatcher::start([] { refreshedDevices(); });
    return new DeviceTable;
  }();
  return *devices;
}

// The description is created at +1 and held by the RefPtr, which releases it when this returns;
// the frame rate is passed beside it.
AVCaptureDeviceFormat* formatObject(const VideoFormat& format) {
  CMVideoFormatDescriptionRef description = nullptr;
  CMVideoFormatDescriptionCreate(nullptr, format.pixelFormat, int32_t(format.width), int32_t(format.height),
                                 nullptr, &description);
  const RefPtr<const opaqueCMFormatDescription> held = adopt(description);
  return AVCaptureDeviceFormat::formatWithDescription(description, format.frameRate);
}

// Reads the cameras again; posts what came and went (not on the first reading, which finds the
// cameras that were there all along).
std::vector<RefPtr<AVCaptureDevice>> refreshedDevices() {
  // Sources are matched to existing devices by pointer. Example: known {A,B} and current {B,C}
  // keep B, create C (announced if listed), and drop A as disconnected.
  DeviceTable& devices = table();
  std::vector<RefPtr<AVCaptureDevice>> connected, disconnected, current;
  {
    std::lock_guard lock(devices.lock);
    const AVFoundationBackend::CaptureSourceChange change = CaptureSourceRegistry::shared().refresh();
    std::vector<RefPtr<AVCaptureDevice>> kept;
    for (const auto& source : change.current) {
      RefPtr<AVCaptureDevice> device;
      for (const auto& known : devices.devices)
        if (DeviceAccess::source(known.get()) == source) device = known;
      if (!device) {
        // create returns an object owned by the caller, which adopt takes over.
        device = adopt(DeviceAccess::create(source));
        if (devices.listed) connected.push_back(device);
      }
      kept.push_back(device);
    }
    for (const auto& known : devices.devices) {
      bool stays = false;
      for (const auto& device : kept) stays = stays || device == known;
      if (!stays) disconnected.push_back(known);
    }
    devices.devices = kept;
    devices.listed = true;
    current = kept;
  }
  // Posting happens after the lock is released, so an observer that lists devices on the same
  // thread does not lock the mutex again; disconnections are posted before connections.
  NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
  for (const auto& device : disconnected)
    center->postNotificationName_object(AVCaptureDeviceWasDisconnectedNotification, device.get());
  for (const auto& device : connected)
    center->postNotificationName_object(AVCaptureDeviceWasConnectedNotification, device.get());
  return current;
}

// Screen-capture devices show only while the process allows them, as it says to the camera
// system.
bool screenCaptureDevicesAllowed() {
  const CMIOObjectPropertyAddress address{kCMIOHardwarePropertyAllowScreenCaptureDevices,
                                          kCMIOObjectPropertyScopeGlobal, kCMIOObjectPropertyElementMain};
  UInt32 allowed = 0, used = 0;
  // Fails closed: an error reading the property, or a zero value, counts as not allowed.
  return CMIOObjectGetPropertyData(kCMIOObjectSystemObject, &address, 0, nullptr, sizeof allowed, &used,
                                   &allowed) == kCMIOHardwareNoError &&
         allowed != 0;
}

// A null media type keeps every device; the screen-capture permission is read once for each
// listing.
NSArray* arrayOf(const std::vector<RefPtr<AVCaptureDevice>>& devices, NSString* mediaType) {
  NSMutableArray* array = NSMutableArray::array();
  const bool screens = screenCaptureDevicesAllowed();
  for (const auto& device : devices) {
    if (DeviceAccess::source(device.get())->isScreenCaptureDevice() && !screens) continue;
    if (!mediaType || device->hasMediaType(mediaType)) array->addObject(device.get());
  }
  return array;
}

}  // namespace

// Formats keep the source's order; with no formats the active format stays null.
AVCaptureDevice* DeviceAccess::create(std::shared_ptr<CaptureSource> source) {
  auto* device = static_cast<AVCaptureDevice*>(AVCaptureDevice::alloc()->init());
  NSMutableArray* formats = NSMutableArray::array();
  for (const VideoFormat& format : source->formats()) formats->addObject(formatObject(format));
  device->mFormats = RefPtr<NSArray>(formats);
  if (formats->count())
    device->mActiveFormat =
        RefPtr<AVCaptureDeviceFormat>(static_cast<AVCaptureDeviceFormat*>(formats->objectAtIndex(0)));
  device->mSource = std::move(source);
  return device;
}

bool DeviceAccess::formatForPreset(const AVCaptureDevice* device, NSString* preset, VideoFormat& format) {
  return device->hasMediaType(AVMediaTypeVideo) || device->hasMediaType(AVMediaTypeMuxed)
             ? AVFoundationBackend::formatForPreset(preset, device->mSource->formats(), format)
             : false;
}

// The format object is built before the lock is taken, so the lock covers only the swap; formats()
// is not changed.
void DeviceAccess::setActiveFormat(AVCaptureDevice* device, const VideoFormat& format) {
  RefPtr<AVCaptureDeviceFormat> active(formatObject(format));
  std::lock_guard lock(device->mLock);
  device->mActiveFormat = active;
}

AVCaptureDevice::~AVCaptureDevice() = default;

NSArray* AVCaptureDevice::devices() { return arrayOf(refreshedDevices(), nullptr); }

// Unlike devices(), a null media type gives an empty array and skips the refresh.
NSArray* AVCaptureDevice::devicesWithMediaType(NSString* mediaType) {
  return mediaType ? arrayOf(refreshedDevices(), mediaType) : NSArray::array();
}

AVCaptureDevice* AVCaptureDevice::defaultDeviceWithMediaType(NSString* mediaType) {
  NSArray* devices = devicesWithMediaType(mediaType);
  return devices->count() ? static_cast<AVCaptureDevice*>(devices->objectAtIndex(0)) : nullptr;
}

// Each lookup reads the cameras again, which can post notifications.
AVCaptureDevice* AVCaptureDevice::deviceWithUniqueID(NSString* uniqueID) {
  if (!uniqueID) return nullptr;
  for (NSObject* object : *devices()) {
    auto* device = static_cast<AVCaptureDevice*>(object);
    if (device->uniqueID()->isEqual(uniqueID)) return device;
  }
  return nullptr;
}

AVAuthorizationStatus AVCaptureDevice::authorizationStatusForMediaType(NSString*) {
  return AVFoundationBackend::cameraAccess();
}

// The media type is ignored. Access is requested on the caller's thread, and the handler is then
// run on a global queue; with no handler the request still happens.
void AVCaptureDevice::requestAccessForMediaType_completionHandler(NSString*,
                                                                  std::function<void(bool)> handler) {
  const bool granted = AVFoundationBackend::requestCameraAccess();
  if (handler)
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                   [handler = std::move(handler), granted] { handler(granted); });
}

NSString* AVCaptureDevice::uniqueID() const { return text(mSource->uniqueID()); }
NSString* AVCaptureDevice::modelID() const { return text(mSource->modelID()); }
NSString* AVCaptureDevice::localizedName() const { return text(mSource->name()); }

bool AVCaptureDevice::hasMediaType(NSString* mediaType) const {
  if (!mediaType) return false;
  // A source that provides audio answers only to the muxed type and never to video; any other
  // source answers only to video.
  if (mSource->providesAudio()) return mediaType->isEqual(AVMediaTypeMuxed);
  return mediaType->isEqual(AVMediaTypeVideo);
}

bool AVCaptureDevice::supportsAVCaptureSessionPreset(NSString* preset) const {
  VideoFormat format;
  return DeviceAccess::formatForPreset(this, preset, format);
}

NSArray* AVCaptureDevice::formats() const { return mFormats.get(); }

// Copied under the lock, then leaked into an autorelease so the object outlives the local RefPtr
// without the caller owning it.
AVCaptureDeviceFormat* AVCaptureDevice::activeFormat() const {
  RefPtr<AVCaptureDeviceFormat> active;
  {
    std::lock_guard lock(mLock);
    active = mActiveFormat;
  }
  return active ? static_cast<AVCaptureDeviceFormat*>(active.leak()->autorelease()) : nullptr;
}

bool AVCaptureDevice::isConnected() const { return mSource->connected(); }

bool AVCaptureDevice::transportControlsSupported() const { return mSource->transportControlsSupported(); }

AVCaptureDeviceTransportControlsPlaybackMode AVCaptureDevice::transportControlsPlaybackMode() const {
  return mPlaybackMode;
}

AVCaptureDeviceTransportControlsSpeed AVCaptureDevice::transportControlsSpeed() const { return mSpeed; }

void AVCaptureDevice::setTransportControlsPlaybackMode_speed(
    AVCaptureDeviceTransportControlsPlaybackMode mode, AVCaptureDeviceTransportControlsSpeed speed) {
  // Without transport controls the call does nothing; otherwise the values are only stored and not
  // sent to the source.
  if (!transportControlsSupported()) return;
  mPlaybackMode = mode;
  mSpeed = speed;
}

// Returns a new string that the caller must release.
const __CFString* AVCaptureDevice::copyDescription() const {
  return CFStringCreateWithFormat(nullptr, nullptr, CFSTR("<AVCaptureDevice %p [%@][%@]>"), this,
                                  localizedName(), uniqueID());
}
