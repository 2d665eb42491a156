/*
 * Exercises the CoreMediaIO object registry, stream clock and sample buffer through their public
 * calls and the backend's underscore hooks. The first test walks an object's life. A plug-in must
 * be added to the system before it can create objects, and a new object starts unpublished.
 * Publishing a list fails when any id has the wrong owner, and a death notice for a device also
 * removes its stream. The clock test checks that timing events are refused after invalidation and
 * for invalid times or foreign objects, and the buffer test checks that sequence number,
 * discontinuity flags and timing come back out.
 */
#include <CoreMediaIO/CoreMediaIO.h>
#include <CoreMediaIO/backend/CoreMediaIOHooks.h>
#include <CoreVideo/CVPixelBuffer.h>
#include <gtest/gtest.h>

namespace {
// Any distinct address serves as a plug-in reference for the registry.
CMIOHardwarePlugInRef fakePlugIn(int& storage) { return reinterpret_cast<CMIOHardwarePlugInRef>(&storage); }

// True only if the registry knows the id and its published flag is set; an unknown id reads as
// unpublished instead of failing the test.
bool isPublished(CMIOObjectID objectID) {
  CMIOSystemObject object{};
  return _CMIOSystemGetObject(objectID, &object) && object.published;
}
}  // namespace

TEST(CMIOObjectTree, OnlyLoadedPlugInsMakeObjectsAndOnlyOfTheirOwners) {
  // Two ints give two distinct addresses, hence two plug-in references whose ownership the
  // registry tells apart.
  int a = 0, b = 0;
  CMIOHardwarePlugInRef first = fakePlugIn(a), second = fakePlugIn(b);
  CMIOObjectID id = 0;
  // Before the plug-in is added to the system, creation is refused as an illegal operation.
  EXPECT_EQ(CMIOObjectCreate(first, kCMIOObjectSystemObject, kCMIODeviceClassID, &id),
            kCMIOHardwareIllegalOperationError);
  _CMIOSystemAddPlugIn(first);
  _CMIOSystemAddPlugIn(second);
  CMIOObjectID device = 0, stream = 0;
  ASSERT_EQ(CMIOObjectCreate(first, kCMIOObjectSystemObject, kCMIODeviceClassID, &device),
            kCMIOHardwareNoError);
  // A device belongs to the plug-in that made it, so another plug-in cannot create a stream under
  // it.
  EXPECT_EQ(CMIOObjectCreate(second, device, kCMIOStreamClassID, &id), kCMIOHardwareBadObjectError);
  ASSERT_EQ(CMIOObjectCreate(first, device, kCMIOStreamClassID, &stream), kCMIOHardwareNoError);
  EXPECT_NE(device, stream);
  // A null out pointer is refused with the illegal-operation error.
  EXPECT_EQ(CMIOObjectCreate(first, device, kCMIOStreamClassID, nullptr), kCMIOHardwareIllegalOperationError);

  // A null out pointer for the object is accepted; the call then only reports whether the id
  // exists.
  EXPECT_TRUE(_CMIOSystemGetObject(device, nullptr));
  EXPECT_FALSE(isPublished(device)) << "made is not yet published";
  // A list with an id of the wrong owner publishes nothing.
  const CMIOObjectID both[] = {device, stream};
  // stream is owned by device, not by the system object, so this two-id list under the system
  // object is rejected, and the next check shows device stayed unpublished as well.
  EXPECT_EQ(CMIOObjectsPublishedAndDied(first, kCMIOObjectSystemObject, 2, both, 0, nullptr),
            kCMIOHardwareBadObjectError);
  EXPECT_FALSE(isPublished(device));
  ASSERT_EQ(CMIOObjectsPublishedAndDied(first, kCMIOObjectSystemObject, 1, &device, 0, nullptr),
            kCMIOHardwareNoError);
  // Streams are published under their owning device, not under the system object.
  ASSERT_EQ(CMIOObjectsPublishedAndDied(first, device, 1, &stream, 0, nullptr), kCMIOHardwareNoError);
  CMIOSystemObject streams[2]{};
  // Room for two is given, but exactly one published stream under device is expected, and its
  // owner field names device.
  ASSERT_EQ(_CMIOSystemGetPublishedObjects(device, kCMIOStreamClassID, 2, streams), 1u);
  EXPECT_EQ(streams[0].objectID, stream);
  EXPECT_EQ(streams[0].owner, device);

  const CMIOObjectPropertyAddress name{kCMIOObjectPropertyName, kCMIOObjectPropertyScopeGlobal, 0};
  EXPECT_EQ(CMIOObjectPropertiesChanged(first, device, 1, &name), kCMIOHardwareNoError);
  // Only the owning plug-in's change notice is counted, so the count ends at one.
  EXPECT_EQ(CMIOObjectPropertiesChanged(second, device, 1, &name), kCMIOHardwareBadObjectError);
  EXPECT_EQ(_CMIOSystemGetPropertyChangeCount(device), 1u);

  // A dead device takes its stream along.
  ASSERT_EQ(CMIOObjectsPublishedAndDied(first, kCMIOObjectSystemObject, 0, nullptr, 1, &device),
            kCMIOHardwareNoError);
  // Neither id is known any more, although only the device was listed as dead.
  EXPECT_FALSE(_CMIOSystemGetObject(device, nullptr));
  EXPECT_FALSE(_CMIOSystemGetObject(stream, nullptr));
  // Both plug-ins are removed so that later tests in the process do not find them registered.
  _CMIOSystemRemovePlugIn(first);
  _CMIOSystemRemovePlugIn(second);
}

TEST(CMIOStreamClock, TakesEventsUntilInvalidated) {
  CFTypeRef clock = nullptr;
  // Creates a clock; the call reports success as zero.
  ASSERT_EQ(CMIOStreamClockCreate(nullptr, CFSTR("clock"), nullptr, CMTimeMake(1, 10), 100, 10, &clock), 0);
  ASSERT_NE(clock, nullptr);
  // A valid time of 100/3000 s is accepted.
  EXPECT_EQ(CMIOStreamClockPostTimingEvent(CMTimeMake(100, 3000), 5, true, clock), kCMIOHardwareNoError);
  EXPECT_EQ(CMIOStreamClockPostTimingEvent(kCMTimeInvalid, 5, true, clock),
            kCMIOHardwareIllegalOperationError);
  // A string is not a clock, so the event is refused.
  EXPECT_EQ(CMIOStreamClockPostTimingEvent(CMTimeMake(1, 1), 5, true, CFSTR("not a clock")),
            kCMIOHardwareIllegalOperationError);
  EXPECT_EQ(CMIOStreamClockInvalidate(clock), kCMIOHardwareNoError);
  // After invalidation even a valid, later event is refused.
  EXPECT_EQ(CMIOStreamClockPostTimingEvent(CMTimeMake(200, 3000), 6, true, clock),
            kCMIOHardwareIllegalOperationError);
  // Without an out pointer, creation fails with the illegal-operation error.
  EXPECT_EQ(CMIOStreamClockCreate(nullptr, CFSTR("clock"), nullptr, CMTimeMake(1, 10), 100, 10, nullptr),
            kCMIOHardwareIllegalOperationError);
  CFRelease(clock);
}

TEST(CMIOSampleBuffer, CarriesSequenceNumberFlagsAndTiming) {
  CVPixelBufferRef pixels = nullptr;
  ASSERT_EQ(CVPixelBufferCreate(nullptr, 4, 4, kCVPixelFormatType_32BGRA, nullptr, &pixels), 0);
  CMFormatDescriptionRef format = nullptr;
  ASSERT_EQ(CMVideoFormatDescriptionCreateForImageBuffer(nullptr, pixels, &format), 0);
  // In CMSampleTimingInfo field order: duration 100/3000, presentation 900/3000 and decode
  // 900/3000, which is why the presentation value checked below is 900.
  const CMSampleTimingInfo timing{CMTimeMake(100, 3000), CMTimeMake(900, 3000), CMTimeMake(900, 3000)};
  CMSampleBufferRef buffer = nullptr;
  ASSERT_EQ(
      CMIOSampleBufferCreateForImageBuffer(nullptr, pixels, format, &timing, 42,
                                           kCMIOSampleBufferDiscontinuityFlag_UnknownDiscontinuity, &buffer),
      kCMIOHardwareNoError);
  EXPECT_EQ(CMIOSampleBufferGetSequenceNumber(buffer), 42u);
  EXPECT_EQ(CMIOSampleBufferGetDiscontinuityFlags(buffer),
            UInt32(kCMIOSampleBufferDiscontinuityFlag_UnknownDiscontinuity));
  EXPECT_EQ(CMSampleBufferGetPresentationTimeStamp(buffer).value, 900);
  EXPECT_EQ(CMSampleBufferGetImageBuffer(buffer), pixels);
  EXPECT_EQ(CMIOSampleBufferCreateForImageBuffer(nullptr, pixels, format, &timing, 1, 0, nullptr),
            kCMIOHardwareIllegalOperationError);
  // A null buffer yields kCMIOInvalidSequenceNumber.
  EXPECT_EQ(CMIOSampleBufferGetSequenceNumber(nullptr), kCMIOInvalidSequenceNumber);
  CFRelease(buffer);
  CFRelease(format);
  CFRelease(pixels);
}
