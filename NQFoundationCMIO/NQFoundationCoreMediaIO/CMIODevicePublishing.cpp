/*
 * Creates and publishes a device and its one stream with a plug-in, in a fixed order. First the
 * device object is created, given its ids, registered and published under the system object; then
 * the stream is created, constructed, registered and published under the device. Each failed step
 * is reported with the caller's site and a source text. PublishDeviceWithStream then undoes what
 * was done through RemoveDeviceWithStream, which also tears down a published device.
 */
#include "CMIODevicePublishing.h"

#include <WithRequirements.h>

namespace NQCMIO {

namespace {

// A failed step reports what the camera's construction does, in the words a camera's own
// construction code reads.
bool statusHolds(OSStatus status, const CFLogLocation& site, const char* code) {
  // Callers go on only when this returns true, that is, when the status met the expected 0.
  return WithRequirements::statusIs<OSStatus>(status, 0, __CoreMediaIOStatusRequiredBody, site.function,
                                              site.file, site.line, code);
}

bool requirementHolds(bool condition, const CFLogLocation& site, const char* code) {
  if (!condition) __CFRequiredBody(site.file, site.function, site.line, code);
  return condition;
}

OSStatus publishStream(COMHardwarePlugInInterface& plugIn, CMIODeviceBase& device, CMIOStreamBase& stream,
                       CGSize size, void* context, const CFLogLocation& site) {
  OSStatus error = kCMIOHardwareNoError;
  CMIOObjectID streamID = kCMIOObjectUnknown;
  const CMIOObjectID deviceID = device.GetObjectID();
  if (!statusHolds(error = plugIn.CMIOObjectCreate(deviceID, kCMIOStreamClassID, &streamID), site,
                   "SRC>>error = mPlugInOrNull->CMIOObjectCreate(deviceID,kCMIOStreamClassID,&streamID)"))
    return error;
  // If construction fails, the stream object made by CMIOObjectCreate above has not been given its
  // id yet, so the teardown's check skips unregistering the stream.
  if (!requirementHolds(stream.Construct(size, context), site,
                        "SRC>>mStream->Construct(mFrameSize, nullptr)"))
    return kCMIOHardwareUnspecifiedError;
  stream.SetObjectID(streamID);
  device.SetStreamID(streamID);
  plugIn.RegisterObject(stream);
  // The publish status is returned whether it held or not; a failure is only reported here.
  statusHolds(error = plugIn.CMIOObjectPublish(deviceID, streamID), site,
              "SRC>>error = mPlugInOrNull->CMIOObjectPublish(deviceID,streamID)");
  return error;
}

}  // namespace

OSStatus PublishDeviceWithStream(COMHardwarePlugInInterface& plugIn, CMIODeviceBase& device,
                                 CMIOStreamBase& stream, CGSize size, void* context,
                                 const CFLogLocation& site) {
  OSStatus error = kCMIOHardwareNoError;
  CMIOObjectID deviceID = kCMIOObjectUnknown;
  if (!statusHolds(
          error = plugIn.CMIOObjectCreate(kCMIOObjectSystemObject, kCMIODeviceClassID, &deviceID), site,
          "SRC>>error = inPlugIn.CMIOObjectCreate(kCMIOObjectSystemObject,kCMIODeviceClassID,&deviceID)"))
    return error;
  device.SetObjectID(deviceID);
  // Answered later under kCMIODevicePropertyPlugIn.
  device.SetPlugInID(plugIn.PlugIn().GetObjectID());
  plugIn.RegisterObject(device);
  if (statusHolds(error = plugIn.CMIOObjectPublish(kCMIOObjectSystemObject, deviceID), site,
                  "SRC>>error = inPlugIn.CMIOObjectPublish(kCMIOObjectSystemObject,deviceID)")) {
    // publishStream reports its own failed step, and this call reports it again with the outer
    // text.
    statusHolds(error = publishStream(plugIn, device, stream, size, context, site), site,
                "SRC>>error = ConstructStream()");
  }
  // Runs after a failed device publish as well as after any failed stream step.
  if (error != kCMIOHardwareNoError) RemoveDeviceWithStream(plugIn, device, stream);
  return error;
}

void RemoveDeviceWithStream(COMHardwarePlugInInterface& plugIn, CMIODeviceBase& device,
                            CMIOStreamBase& stream) {
  if (stream.GetObjectID() != kCMIOObjectUnknown) plugIn.UnregisterObject(stream);
  plugIn.UnregisterObject(device);
  stream.Destruct();
  device.Destruct();
  // The id is read after Destruct. The host is told that one object, the device, died under the
  // system object, and only if the device ever got an id.
  const CMIOObjectID deviceID = device.GetObjectID();
  if (deviceID != kCMIOObjectUnknown) plugIn.CMIOObjectsDied(kCMIOObjectSystemObject, 1, &deviceID);
}

}  // namespace NQCMIO
