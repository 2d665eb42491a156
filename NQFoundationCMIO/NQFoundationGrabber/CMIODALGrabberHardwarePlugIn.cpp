/*
 * Builds and publishes the plug-in's grabber cameras: one per window owner in mWindowOwners, then
 * one per active display. Each VirtualCam pairs a device with its stream, both made from a name
 * and a UID derived from that name. Append takes ownership, publishes the camera through Construct
 * and keeps only cameras that published. Construct and Destruct pair up through mPlugInOrNull, so
 * a camera is removed from the plug-in only when it was published, and at most once.
 */
#include "CMIODALGrabberHardwarePlugIn.h"

#include <CMIODevicePublishing.h>
#include <WithRequirements.h>

#include <algorithm>
#include <map>

#include "CMIODALGrabberDesktopStream.h"
#include "CMIODALGrabberWindowStream.h"

namespace NQCMIOGrabber {

// Returns a new camera the caller owns, or null when the name or UID cannot be made.
VirtualCam* VirtualCam::CreateWithGrabberDesktop(CGDirectDisplayID display, bool wholeIDInName) {
  const RefPtr<const __CFString> deviceName =
      adopt(GrabberDesktopStream::CopyDeviceName(display, wholeIDInName));
  CFStringRef streamDeviceName = deviceName.get();
  if (!REQUIRED_NOT_NULL(streamDeviceName)) return nullptr;
  const RefPtr<const __CFString> deviceUID = adopt(GrabberDesktopStream::CopyDeviceUID(streamDeviceName));
  CFStringRef streamDeviceUID = deviceUID.get();
  if (!REQUIRED_NOT_NULL(streamDeviceUID)) return nullptr;
  return new VirtualCam(streamDeviceName, streamDeviceUID,
                        Ref<NQCMIO::CMIOStreamBase>::adopt(new GrabberDesktopStream(display)));
}

// Fails when the index is past the owner list or the owner's name is empty, since
// GetWindowOwnerAtIndex then returns null.
VirtualCam* VirtualCam::CreateWithGrabberWindow(UGrabberAppWindow& inGrabber, size_t inWindowOwnerIndex) {
  std::string windowOwnerName;
  if (!REQUIRED_NOT_NULL(inGrabber.GetWindowOwnerAtIndex(inWindowOwnerIndex, windowOwnerName)))
    return nullptr;
  const RefPtr<const __CFString> deviceName =
      adopt(NQCMIO::GrabberWindowStream::CopyDeviceName(windowOwnerName.c_str()));
  CFStringRef streamDeviceName = deviceName.get();
  if (!REQUIRED_NOT_NULL(streamDeviceName)) return nullptr;
  const RefPtr<const __CFString> deviceUID =
      adopt(NQCMIO::GrabberWindowStream::CopyDeviceUID(streamDeviceName));
  CFStringRef streamDeviceUID = deviceUID.get();
  if (!REQUIRED_NOT_NULL(streamDeviceUID)) return nullptr;
  return new VirtualCam(
      streamDeviceName, streamDeviceUID,
      Ref<NQCMIO::CMIOStreamBase>::adopt(new NQCMIO::GrabberWindowStream(inGrabber, inWindowOwnerIndex)));
}

VirtualCam::VirtualCam(CFStringRef name, CFStringRef uid, Ref<NQCMIO::CMIOStreamBase> stream)
    : mDeviceName(name),
      mDeviceUID(uid),
      mStream(std::move(stream)),
      mDevice(Ref<NQCMIO::CMIODeviceBase>::adopt(new NQCMIO::CMIODeviceBase(name, uid))) {}

VirtualCam::~VirtualCam() { Destruct(); }

// Its failures are reported as this camera's own.
OSStatus VirtualCam::Construct(NQCMIO::COMHardwarePlugInInterface& inPlugIn) {
  const OSStatus error = NQCMIO::PublishDeviceWithStream(inPlugIn, *mDevice, *mStream, kFrameSize, nullptr,
                                                         NQCMIO_PUBLISHING_SITE);
  // Only a published camera remembers the plug-in, so Destruct removes nothing after a failed
  // publish.
  if (error == kCMIOHardwareNoError) mPlugInOrNull = &inPlugIn;
  return error;
}

void VirtualCam::Destruct() {
  if (!mPlugInOrNull) return;
  NQCMIO::RemoveDeviceWithStream(*mPlugInOrNull, *mDevice, *mStream);
  // Cleared so that a second call, such as the destructor's after an explicit Destruct, does
  // nothing.
  mPlugInOrNull = nullptr;
}

NQCMIOHardwarePlugInInterface::NQCMIOHardwarePlugInInterface(CFUUIDRef factoryID)
    : COMHardwarePlugInInterface(factoryID) {}

NQCMIOHardwarePlugInInterface::~NQCMIOHardwarePlugInInterface() {
  // The cameras go first: their window streams read the owner list on every frame.
  mCameras.clear();
}

OSStatus NQCMIOHardwarePlugInInterface::InitializeWithObjectID(CMIOObjectID objectID) {
  PlugIn().SetObjectID(objectID);
  SetObjectWithID(PlugIn(), objectID);
  // Window cameras are appended before desktop cameras. The result is 0 whatever Append reports.
  InitializeGrabberWindowDeviceStreams();
  InitializeGrabberDesktopDeviceStreams();
  return 0;
}

OSStatus NQCMIOHardwarePlugInInterface::Teardown() { return 0; }

void NQCMIOHardwarePlugInInterface::Append(VirtualCam* newDeviceStream) {
  if (!REQUIRED_NOT_NULL(newDeviceStream)) return;
  // The camera is owned before Construct runs, so a camera that fails to publish is deleted on
  // return.
  std::unique_ptr<VirtualCam> camera(newDeviceStream);
  if (!REQUIRED_CMIOSTATUS(newDeviceStream->Construct(*this))) return;
  mCameras.push_back(std::move(camera));
}

void NQCMIOHardwarePlugInInterface::InitializeGrabberWindowDeviceStreams() {
  // The count is taken once, so owners added to the list later get no camera here.
  const size_t count = mWindowOwners.GetNumberOfUniqueWindowOwners();
  for (size_t index = 0; index < count; ++index)
    Append(VirtualCam::CreateWithGrabberWindow(mWindowOwners, index));
}

void NQCMIOHardwarePlugInInterface::InitializeGrabberDesktopDeviceStreams() {
  CGDirectDisplayID activeDisplayIDs[kMaxActiveDisplays] = {};
  uint32_t activeDisplayCount = 0;
  // clang-format off
  if (!REQUIRED_OSSTATUS(CGGetActiveDisplayList(kMaxActiveDisplays,activeDisplayIDs,&activeDisplayCount))) {
    // clang-format on
    // The usual cause, in the words a user acts on: the report above names only the call.
    uint32_t displays = 0;
    if (CGGetActiveDisplayList(0, nullptr, &displays) == kCGErrorInvalidConnection)
      __CFRequiredPrintf("no X display: set DISPLAY or start Xvfb\n");
    return;
  }
  // Displays whose ids share their low 16 bits are named by their whole ids.
  std::map<uint32_t, int> lowBitsCount;
  // Example: ids 0x00010003, 0x00020003 and 0x00010005 count 2 under 0x0003 and 1 under 0x0005.
  // The first two are named by their whole ids and the third by its low bits.
  for (uint32_t i = 0; i < activeDisplayCount; ++i) ++lowBitsCount[activeDisplayIDs[i] & 0xFFFF];
  for (uint32_t i = 0; i < activeDisplayCount; ++i) {
    const bool shared = lowBitsCount[activeDisplayIDs[i] & 0xFFFF] > 1;
    Append(VirtualCam::CreateWithGrabberDesktop(activeDisplayIDs[i], shared));
  }
}

bool NQCMIOHardwarePlugInInterface::InitializeDisplayStreamAcquiresPermission() {
  return NQCMIO::GrabberWindowStream::ClassInitializeOnce(mWindowOwners);
}

}  // namespace NQCMIOGrabber
