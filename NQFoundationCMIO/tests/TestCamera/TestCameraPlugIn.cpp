// A camera plug-in built on the framework alone: one device whose stream draws the default
// test pattern, for the camera host and the tests to load.
#include <CMIODevicePublishing.h>
#include <CMIOStreamDrawContext.h>
#include <COMHardwarePlugInInterface.h>

namespace {

// A complete camera plug-in: it owns one device and publishes it with a draw-context stream when
// the host gives it its object id.
class TestCameraPlugIn : public NQCMIO::COMHardwarePlugInInterface {
 public:
  // The device is made once per plug-in and held in a Ref for the plug-in's whole life, so
  // *mDevice is valid in every method.
  explicit TestCameraPlugIn(CFUUIDRef factoryID)
      : COMHardwarePlugInInterface(factoryID),
        mDevice(Ref<NQCMIO::CMIODeviceBase>::adopt(new NQCMIO::CMIODeviceBase(
            CFSTR("Moxicam Test Pattern"), CFSTR("com.quillfen.moxicam.test.pattern")))) {}

  // Removing here as well means a plug-in destroyed without Teardown still takes its device away.
  ~TestCameraPlugIn() override { RemoveCamera(); }

  OSStatus InitializeWithObjectID(CMIOObjectID objectID) override {
    // The plug-in's own object is registered under its id before the device is published beneath
    // it.
    PlugIn().SetObjectID(objectID);
    SetObjectWithID(PlugIn(), objectID);
    RefPtr<NQCMIO::CMIOStreamDrawContext> stream = adopt(new NQCMIO::CMIOStreamDrawContext());
    OSStatus status = NQCMIO::PublishDeviceWithStream(*this, *mDevice, *stream, CGSizeMake(640, 600), nullptr,
                                                      NQCMIO_PUBLISHING_SITE);
    // The stream is kept only when publishing succeeded, so RemoveCamera never removes a device
    // that was not published.
    if (status == kCMIOHardwareNoError) mStream = std::move(stream);
    return status;
  }

  OSStatus Teardown() override {
    RemoveCamera();
    return kCMIOHardwareNoError;
  }

 private:
  void RemoveCamera() {
    // A null mStream makes a second removal a no-op, as when Teardown runs and the destructor
    // follows.
    if (!mStream) return;
    NQCMIO::RemoveDeviceWithStream(*this, *mDevice, *mStream);
    mStream = nullptr;
  }

  const Ref<NQCMIO::CMIODeviceBase> mDevice;
  RefPtr<NQCMIO::CMIOStreamDrawContext> mStream;
};

NQCMIO::COMHardwarePlugInInterface* createTestCamera(CFUUIDRef factoryID) {
  return new TestCameraPlugIn(factoryID);
}

}  // namespace

// Exported with C linkage and default visibility so the host can find the factory by this name;
// the allocator argument is unused.
extern "C" __attribute__((visibility("default"))) void* TestCamera_Factory(CFAllocatorRef,
                                                                           CFUUIDRef requestedTypeUUID) {
  return NQCMIO::COMHardwarePlugInInterface::FactoryInstance(requestedTypeUUID, createTestCamera);
}
