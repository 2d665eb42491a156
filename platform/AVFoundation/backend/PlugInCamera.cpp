/*
 * Lists the cameras that the loaded DAL plug-ins publish, each with the single format of its first
 * stream, and reads that stream on a thread of its own while the capture source has consumers.
 * startReading opens a StreamCapture and starts run, which waits up to 100 ms for each sample and
 * hands each image buffer to deliver. When no sample comes, run asks the system whether the device
 * object still exists. stopReading ends the thread before it stops the capture.
 */
#include "PlugInCamera.h"

#include <CoreMedia/CMFormatDescription.h>
#include <CoreMediaIO/backend/CoreMediaIOHooks.h>
#include <mach/mach_time.h>
#include <pthread.h>

#include <chrono>

#include "CaptureSourceRegistry.h"

namespace AVFoundationBackend {

namespace {

// The process's plug-ins, loaded once and kept for the life of the process, as the system
// keeps them.
CameraHost::Host& host() {
  static CameraHost::Host* loaded = [] {
    auto* made = new CameraHost::Host;
    made->loadPlugIns();
    return made;
  }();
  return *loaded;
}

std::vector<VideoFormat> streamFormats(const CameraHost::Device& device) {
  std::vector<VideoFormat> formats;
  if (device.streams.empty()) return formats;
  CMIOHardwarePlugInRef plugIn = device.plugIn->interface();
  CMIOObjectPropertyAddress address{kCMIOStreamPropertyFormatDescription, kCMIOObjectPropertyScopeGlobal,
                                    kCMIOObjectPropertyElementMaster};
  CMFormatDescriptionRef description = nullptr;
  UInt32 used = 0;
  if ((*plugIn)->ObjectGetPropertyData(plugIn, device.streams[0], &address, 0, nullptr, sizeof description,
                                       &used, &description) == kCMIOHardwareNoError &&
      used == sizeof description && description) {
    // The description comes back with a reference this code owns; held releases it on every path
    // below.
    const RefPtr<const opaqueCMFormatDescription> held = adopt(description);
    if (CFGetTypeID(description) == CMFormatDescriptionGetTypeID()) {
      const CMVideoDimensions size = CMVideoFormatDescriptionGetDimensions(description);
      // Only the current format is listed, with 30 frames a second assumed; a zero or negative
      // dimension leaves the list empty.
      if (size.width > 0 && size.height > 0)
        formats.push_back({uint32_t(size.width), uint32_t(size.height),
                           CMFormatDescriptionGetMediaSubType(description), 30.0});
    }
  }
  return formats;
}

}  // namespace

std::vector<std::shared_ptr<PlugInCamera>> PlugInCamera::publishedCameras() {
  std::vector<std::shared_ptr<PlugInCamera>> cameras;
  for (const CameraHost::Device& device : host().devices()) {
    std::vector<VideoFormat> formats = streamFormats(device);
    // A device with no readable format is left out of the list.
    if (!formats.empty()) cameras.push_back(std::make_shared<PlugInCamera>(device, std::move(formats)));
  }
  return cameras;
}

PlugInCamera::PlugInCamera(const CameraHost::Device& device, std::vector<VideoFormat> formats)
    : CaptureSource(device.name, device.uid, "CoreMediaIO"), mDevice(device), mFormats(std::move(formats)) {}

PlugInCamera::~PlugInCamera() { disconnect(); }

bool PlugInCamera::isSameCameraAs(const CaptureSource& other) const {
  const auto* camera = dynamic_cast<const PlugInCamera*>(&other);
  return camera && camera->mDevice.plugIn == mDevice.plugIn && camera->mDevice.deviceID == mDevice.deviceID;
}

// The requested format is ignored: frames arrive in whatever format the stream runs in.
bool PlugInCamera::startReading(const VideoFormat&) {
  mCapture =
      std::make_unique<CameraHost::StreamCapture>(*mDevice.plugIn, mDevice.deviceID, mDevice.streams[0]);
  if (mCapture->start() != kCMIOHardwareNoError) {
    mCapture.reset();
    return false;
  }
  // Cleared before the thread starts, so that an earlier stop does not end the new reader at once.
  mStopping = false;
  mThread = std::thread([this] { run(); });
  return true;
}

void PlugInCamera::stopReading() {
  mStopping = true;
  // The thread sees mStopping within one 100 ms wait of next, and it is joined before the capture
  // it reads from is stopped and destroyed.
  if (mThread.joinable()) mThread.join();
  if (mCapture) mCapture->stop();
  mCapture.reset();
}

void PlugInCamera::run() {
  pthread_setname_np(pthread_self(), "PlugInCamera");
  using namespace std::chrono_literals;
  while (!mStopping) {
    const RefPtr<opaqueCMSampleBuffer> sample = adopt(mCapture->next(100ms));
    if (!sample) {
      // No frame for a while: a camera its plug-in withdrew sends none again, and its users
      // must hear that it went, as they do when a camera is unplugged.
      if (!mWentAway && !_CMIOSystemGetObject(mDevice.deviceID, nullptr)) {
        mWentAway = true;
        CaptureSourceRegistry::shared().cameraWentAway();
      }
      continue;
    }
    // The host time is taken when the frame is delivered, not when the plug-in captured it.
    if (CVImageBufferRef frame = CMSampleBufferGetImageBuffer(sample.get()))
      deliver(frame, mach_absolute_time());
  }
}

}  // namespace AVFoundationBackend
