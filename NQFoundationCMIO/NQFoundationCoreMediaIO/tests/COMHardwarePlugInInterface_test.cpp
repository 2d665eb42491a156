/*
 * Tests COMHardwarePlugInInterface as the CoreMediaIO system sees it: the factory, COM reference
 * counting, the function table's fixed answers, and how entry calls reach published devices and
 * streams. OneCameraPlugIn publishes one device with one drawn CMIOStreamDrawContext stream when
 * initialised, and removes them when destroyed. Loaded runs FactoryInstance, _CMIOSystemAddPlugIn
 * and InitializeWithObjectID, then undoes them in reverse with Teardown, _CMIOSystemRemovePlugIn
 * and Release. Every entry call goes through the table as (*ref)->Method(ref, ...). gDestroyed
 * counts destructions, so a test can see exactly which Release deletes, and MessageCollector
 * captures report lines for tests that check what failures say.
 */
#include "COMHardwarePlugInInterface.h"

#include <CoreFoundation/CFPlugInCOM.h>
#include <CoreMedia/CMSampleBuffer.h>
#include <CoreMediaIO/backend/CoreMediaIOHooks.h>
#include <MessageCollector.h>
#include <PollUntil.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "CMIODevicePublishing.h"
#include "CMIOStreamDrawContext.h"

using namespace NQCMIO;

namespace {

// Atomic and global because destruction happens inside Release, where the test cannot hook in
// otherwise.
std::atomic<int> gDestroyed{0};

// A plug-in with one drawn camera, as a concrete plug-in builds it.
class OneCameraPlugIn : public COMHardwarePlugInInterface {
 public:
  explicit OneCameraPlugIn(CFUUIDRef factory) : COMHardwarePlugInInterface(factory) {}
  // Removes only what was published. Tests that withdraw the camera themselves reset published, so
  // the removal is not repeated here.
  ~OneCameraPlugIn() override {
    if (published) RemoveDeviceWithStream(*this, *device, *stream);
    ++gDestroyed;
  }
  // The plug-in object takes its id and is registered under it before the device and stream are
  // published.
  OSStatus InitializeWithObjectID(CMIOObjectID objectID) override {
    PlugIn().SetObjectID(objectID);
    SetObjectWithID(PlugIn(), objectID);
    // Publishes a 64 by 48 stream with no draw block, so frames use the default pattern.
    OSStatus status =
        PublishDeviceWithStream(*this, *device, *stream, CGSizeMake(64, 48), nullptr, NQCMIO_PUBLISHING_SITE);
    // Set only on success, which the destructor relies on.
    published = status == kCMIOHardwareNoError;
    return status;
  }
  // Does no work; removal of device and stream happens in the destructor instead.
  OSStatus Teardown() override { return kCMIOHardwareNoError; }

  // adopt takes the new object's initial reference, so each Ref is the sole owner.
  const Ref<CMIODeviceBase> device =
      Ref<CMIODeviceBase>::adopt(new CMIODeviceBase(CFSTR("Cam"), CFSTR("cam")));
  const Ref<CMIOStreamDrawContext> stream = Ref<CMIOStreamDrawContext>::adopt(new CMIOStreamDrawContext());
  bool published = false;
};

// A fixed UUID, returned as the same constant object on every call. It is not the plug-in type, so
// the factory refuses it, and it serves as the factory id for instances made outside the system.
CFUUIDRef factoryID() {
  return CFUUIDGetConstantUUIDWithBytes(nullptr, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA,
                                        0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00);
}

// The creator FactoryInstance calls once the requested type matches.
COMHardwarePlugInInterface* makePlugIn(CFUUIDRef factory) { return new OneCameraPlugIn(factory); }

// A loaded and initialised plug-in, as the system holds it.
struct Loaded {
  // The order matters: make through the factory, recover the C++ object from the reference,
  // register with the system to get an object id, then initialise through the table, which
  // publishes the camera.
  Loaded() {
    ref = static_cast<CMIOHardwarePlugInRef>(
        COMHardwarePlugInInterface::FactoryInstance(kCMIOHardwarePlugInTypeID, makePlugIn));
    plugIn = static_cast<OneCameraPlugIn*>(COMHardwarePlugInInterface::FromReference(ref));
    objectID = _CMIOSystemAddPlugIn(ref);
    status = (*ref)->InitializeWithObjectID(ref, objectID);
  }
  // Undoes construction in reverse, and skips everything if the factory gave no reference.
  ~Loaded() {
    if (ref) {
      (*ref)->Teardown(ref);
      _CMIOSystemRemovePlugIn(ref);
      (*ref)->Release(ref);
    }
  }
  CMIOHardwarePlugInRef ref = nullptr;
  OneCameraPlugIn* plugIn = nullptr;
  CMIOObjectID objectID = 0;
  OSStatus status = -1;
};

// Global scope and main element, used for every address built here.
CMIOObjectPropertyAddress address(UInt32 selector) {
  return {selector, kCMIOObjectPropertyScopeGlobal, kCMIOObjectPropertyElementMain};
}

}  // namespace

// Any type other than the plug-in type gives null, whether IUnknownUUID or the arbitrary
// factoryID. A loaded instance starts with exactly one reference.
TEST(COMHardwarePlugInInterface, FactoryMakesOnlyTheCameraPlugInType) {
  EXPECT_EQ(COMHardwarePlugInInterface::FactoryInstance(IUnknownUUID, makePlugIn), nullptr);
  EXPECT_EQ(COMHardwarePlugInInterface::FactoryInstance(factoryID(), makePlugIn), nullptr);
  Loaded loaded;
  ASSERT_NE(loaded.ref, nullptr);
  EXPECT_EQ(loaded.status, kCMIOHardwareNoError);
  EXPECT_EQ(loaded.plugIn->ReferenceCount(), 1u);
}

TEST(COMHardwarePlugInInterface, QueryInterfaceAnswersOnlyThePlugInInterface) {
  Loaded loaded;
  CMIOHardwarePlugInRef ref = loaded.ref;
  // Starts non-null so the check below shows QueryInterface clears the out pointer when it
  // refuses.
  LPVOID found = reinterpret_cast<LPVOID>(0x1);
  EXPECT_EQ((*ref)->QueryInterface(ref, CFUUIDGetUUIDBytes(IUnknownUUID), &found), E_NOINTERFACE);
  EXPECT_EQ(found, nullptr);
  // A null out pointer is refused with E_POINTER before any interface is handed out.
  EXPECT_EQ((*ref)->QueryInterface(ref, CFUUIDGetUUIDBytes(kCMIOHardwarePlugInInterfaceID), nullptr),
            E_POINTER);
  EXPECT_EQ((*ref)->QueryInterface(ref, CFUUIDGetUUIDBytes(kCMIOHardwarePlugInInterfaceID), &found), S_OK);
  // Success returns the reference itself and adds one, giving a count of 2. The Release after the
  // checks brings it back to 1 for Loaded's own Release.
  EXPECT_EQ(found, static_cast<void*>(ref));
  EXPECT_EQ(loaded.plugIn->ReferenceCount(), 2u);
  (*ref)->Release(ref);
}

// The factory starts the count at 1; two AddRefs give 3, and only the third Release, reaching 0,
// deletes the instance.
TEST(COMHardwarePlugInInterface, ThirdReleaseAfterTwoAddRefsDestroys) {
  // Read first because other tests also destroy instances and raise the counter.
  const int before = gDestroyed;
  // Never handed to the system, so it can be released to zero here without Loaded.
  auto ref = static_cast<CMIOHardwarePlugInRef>(
      COMHardwarePlugInInterface::FactoryInstance(kCMIOHardwarePlugInTypeID, makePlugIn));
  EXPECT_EQ((*ref)->AddRef(ref), 2u);
  EXPECT_EQ((*ref)->AddRef(ref), 3u);
  EXPECT_EQ((*ref)->Release(ref), 2u);
  EXPECT_EQ((*ref)->Release(ref), 1u);
  EXPECT_EQ(gDestroyed, before);
  EXPECT_EQ((*ref)->Release(ref), 0u);
  EXPECT_EQ(gDestroyed, before + 1);
}

// Eight threads each run 20000 AddRef/Release pairs on one instance. The count must return to
// exactly 1, which only holds if each increment and decrement is atomic.
TEST(COMHardwarePlugInInterface, ReferenceCountSurvivesRacingThreads) {
  Loaded loaded;
  CMIOHardwarePlugInRef ref = loaded.ref;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([ref] {
      for (int i = 0; i < 20000; ++i) {
        (*ref)->AddRef(ref);
        (*ref)->Release(ref);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(loaded.plugIn->ReferenceCount(), 1u);
}

// Initialize without an object id fails. Suspend, resume and the two command calls succeed as
// no-ops, and all four deck calls are illegal operations.
TEST(COMHardwarePlugInInterface, FixedAnswersOfTheTable) {
  Loaded loaded;
  CMIOHardwarePlugInRef ref = loaded.ref;
  EXPECT_EQ((*ref)->Initialize(ref), kCMIOHardwareUnspecifiedError);
  EXPECT_EQ((*ref)->DeviceSuspend(ref, 0), kCMIOHardwareNoError);
  EXPECT_EQ((*ref)->DeviceResume(ref, 0), kCMIOHardwareNoError);
  EXPECT_EQ((*ref)->DeviceProcessAVCCommand(ref, 0, nullptr), kCMIOHardwareNoError);
  EXPECT_EQ((*ref)->DeviceProcessRS422Command(ref, 0, nullptr), kCMIOHardwareNoError);
  EXPECT_EQ((*ref)->StreamDeckPlay(ref, 0), kCMIOHardwareIllegalOperationError);
  EXPECT_EQ((*ref)->StreamDeckStop(ref, 0), kCMIOHardwareIllegalOperationError);
  EXPECT_EQ((*ref)->StreamDeckJog(ref, 0, 1), kCMIOHardwareIllegalOperationError);
  EXPECT_EQ((*ref)->StreamDeckCueTo(ref, 0, 1.0, true), kCMIOHardwareIllegalOperationError);
}

TEST(COMHardwarePlugInInterface, ForeignReferencesAreRefused) {
  Loaded loaded;
  // Copies the table pointer, first magic and plug-in pointer into a record that is not the
  // instance's own, and every entry must refuse it.
  COMHardwarePlugInRecord forged{
      &COMHardwarePlugInInterface::sVTBL, COMHardwarePlugInInterface::kFirstMagic, {1}, loaded.plugIn, 0};
  auto ref = reinterpret_cast<CMIOHardwarePlugInRef>(&forged);
  const CMIOObjectPropertyAddress name = address(kCMIOObjectPropertyName);
  EXPECT_FALSE((*ref)->ObjectHasProperty(ref, loaded.objectID, &name));
  // Starts true so the refusal visibly clears it to false.
  Boolean settable = true;
  EXPECT_EQ((*ref)->ObjectIsPropertySettable(ref, loaded.objectID, &name, &settable),
            kCMIOHardwareUnspecifiedError);
  EXPECT_FALSE(settable);
  EXPECT_EQ((*ref)->Teardown(ref), kCMIOHardwareUnspecifiedError);
  EXPECT_EQ((*ref)->DeviceStartStream(ref, 0, loaded.plugIn->stream->GetObjectID()),
            kCMIOHardwareUnspecifiedError);
}

// An id no object has must give bad object on every entry. Size and used keep their preset values,
// while settable is still cleared.
TEST(COMHardwarePlugInInterface, UnknownObjectsAnswerBadObject) {
  Loaded loaded;
  CMIOHardwarePlugInRef ref = loaded.ref;
  const CMIOObjectPropertyAddress name = address(kCMIOObjectPropertyName);
  const CMIOObjectID nobody = 999999;
  EXPECT_FALSE((*ref)->ObjectHasProperty(ref, nobody, &name));
  Boolean settable = true;
  EXPECT_EQ((*ref)->ObjectIsPropertySettable(ref, nobody, &name, &settable), kCMIOHardwareBadObjectError);
  EXPECT_FALSE(settable);
  UInt32 size = 1234, used = 5678;
  EXPECT_EQ((*ref)->ObjectGetPropertyDataSize(ref, nobody, &name, 0, nullptr, &size),
            kCMIOHardwareBadObjectError);
  EXPECT_EQ(size, 1234u);
  CFStringRef value = nullptr;
  EXPECT_EQ((*ref)->ObjectGetPropertyData(ref, nobody, &name, 0, nullptr, 8, &used, &value),
            kCMIOHardwareBadObjectError);
  EXPECT_EQ(used, 5678u);
  UInt32 one = 1;
  EXPECT_EQ((*ref)->ObjectSetPropertyData(ref, nobody, &name, 0, nullptr, 4, &one),
            kCMIOHardwareBadObjectError);
  CMSimpleQueueRef queue = nullptr;
  EXPECT_EQ((*ref)->StreamCopyBufferQueue(ref, nobody, nullptr, nullptr, &queue),
            kCMIOHardwareBadObjectError);
  EXPECT_EQ((*ref)->DeviceStartStream(ref, 0, nobody), kCMIOHardwareBadObjectError);
}

// An unknown selector on a real device gives unknown property, clears settable and zeroes size and
// used. Setting the read-only name is an illegal operation instead.
TEST(COMHardwarePlugInInterface, UnknownPropertiesAreNotAnsweredWithSuccess) {
  Loaded loaded;
  CMIOHardwarePlugInRef ref = loaded.ref;
  const CMIOObjectID device = loaded.plugIn->device->GetObjectID();
  const CMIOObjectPropertyAddress unknown = address(FOUR_CHAR_CODE("zzzz"));
  Boolean settable = true;
  EXPECT_EQ((*ref)->ObjectIsPropertySettable(ref, device, &unknown, &settable),
            kCMIOHardwareUnknownPropertyError);
  EXPECT_FALSE(settable);
  UInt32 size = 7, used = 7;
  EXPECT_EQ((*ref)->ObjectGetPropertyDataSize(ref, device, &unknown, 0, nullptr, &size),
            kCMIOHardwareUnknownPropertyError);
  EXPECT_EQ(size, 0u);
  UInt64 data = 0;
  EXPECT_EQ((*ref)->ObjectGetPropertyData(ref, device, &unknown, 0, nullptr, 8, &used, &data),
            kCMIOHardwareUnknownPropertyError);
  EXPECT_EQ(used, 0u);
  const CMIOObjectPropertyAddress name = address(kCMIOObjectPropertyName);
  UInt32 one = 1;
  EXPECT_EQ((*ref)->ObjectSetPropertyData(ref, device, &name, 0, nullptr, 4, &one),
            kCMIOHardwareIllegalOperationError);
}

// The device and the plug-in are real objects but not streams, so stream entries answer bad stream
// and leave the queue null.
TEST(COMHardwarePlugInInterface, StreamCallsOnOtherObjectsAnswerBadStream) {
  Loaded loaded;
  CMIOHardwarePlugInRef ref = loaded.ref;
  for (CMIOObjectID notAStream : {loaded.plugIn->device->GetObjectID(), loaded.objectID}) {
    SCOPED_TRACE(notAStream);
    CMSimpleQueueRef queue = nullptr;
    EXPECT_EQ((*ref)->StreamCopyBufferQueue(ref, notAStream, nullptr, nullptr, &queue),
              kCMIOHardwareBadStreamError);
    EXPECT_EQ(queue, nullptr);
    EXPECT_EQ((*ref)->DeviceStartStream(ref, 0, notAStream), kCMIOHardwareBadStreamError);
    EXPECT_EQ((*ref)->DeviceStopStream(ref, 0, notAStream), kCMIOHardwareBadStreamError);
  }
}

TEST(COMHardwarePlugInInterface, DevicesAndStreamsArePublishedAndTheirRemovalIsTold) {
  // Made on the heap so it can be deleted explicitly after the removal checks.
  auto* loaded = new Loaded();
  const CMIOObjectID device = loaded->plugIn->device->GetObjectID();
  const CMIOObjectID stream = loaded->plugIn->stream->GetObjectID();
  CMIOSystemObject deviceObject{}, streamObject{};
  // The system's record shows the device as published and the stream as owned by the device.
  ASSERT_TRUE(_CMIOSystemGetObject(device, &deviceObject));
  EXPECT_TRUE(deviceObject.published);
  ASSERT_TRUE(_CMIOSystemGetObject(stream, &streamObject));
  EXPECT_EQ(streamObject.owner, device);
  UInt32 streamID = 0, used = 0;
  const CMIOObjectPropertyAddress streams = address(kCMIODevicePropertyStreams);
  // A 4-byte buffer is enough for the device's single stream id.
  EXPECT_EQ(
      (*loaded->ref)->ObjectGetPropertyData(loaded->ref, device, &streams, 0, nullptr, 4, &used, &streamID),
      kCMIOHardwareNoError);
  EXPECT_EQ(streamID, stream);

  // Removing the device tells the system, which forgets it and its stream.
  RemoveDeviceWithStream(*loaded->plugIn, *loaded->plugIn->device, *loaded->plugIn->stream);
  // Cleared so the destructor does not remove the camera a second time.
  loaded->plugIn->published = false;
  // A null out record only asks whether the system still knows the id.
  EXPECT_FALSE(_CMIOSystemGetObject(device, nullptr));
  EXPECT_FALSE(_CMIOSystemGetObject(stream, nullptr));
  delete loaded;
}

// A client that still drives a camera after it was withdrawn is told in words why its calls
// fail, beside the report; an id the plug-in never made gets the report alone.
TEST(COMHardwarePlugInInterface, CallsOnAWithdrawnCameraSayItWentAway) {
  Loaded loaded;
  CMIOHardwarePlugInRef ref = loaded.ref;
  const CMIOObjectID device = loaded.plugIn->device->GetObjectID();
  const CMIOObjectID stream = loaded.plugIn->stream->GetObjectID();
  // The stream is started before the camera is withdrawn.
  ASSERT_EQ((*ref)->DeviceStartStream(ref, device, stream), kCMIOHardwareNoError);
  RemoveDeviceWithStream(*loaded.plugIn, *loaded.plugIn->device, *loaded.plugIn->stream);
  loaded.plugIn->published = false;

  MessageCollector console;
  // Counts lines containing the phrase, since the phrase must appear exactly once.
  auto wentAway = [](const std::vector<std::string>& lines) {
    size_t count = 0;
    for (const std::string& line : lines) count += line.find("the camera went away") != std::string::npos;
    return count;
  };
  // A stream that once existed gives bad object plus one went-away line.
  EXPECT_EQ((*ref)->DeviceStopStream(ref, device, stream), kCMIOHardwareBadObjectError);
  std::vector<std::string> lines = console.drain();
  EXPECT_EQ(wentAway(lines), 1u) << ::testing::PrintToString(lines);
  // An id never made also gives bad object, but with no went-away line, only the ordinary report.
  EXPECT_EQ((*ref)->DeviceStopStream(ref, device, 999999), kCMIOHardwareBadObjectError);
  lines = console.drain();
  EXPECT_EQ(wentAway(lines), 0u) << ::testing::PrintToString(lines);
  EXPECT_FALSE(lines.empty()) << "the unknown id is reported";
  // The stop above failed, so the started stream is torn down directly.
  loaded.plugIn->stream->Destruct();
}

// The device id passed is 424242, which belongs to no object; start and stop succeed because they
// look up only the stream id.
TEST(COMHardwarePlugInInterface, DeviceStartStreamNeedsOnlyTheStreamID) {
  Loaded loaded;
  CMIOHardwarePlugInRef ref = loaded.ref;
  const CMIOObjectID stream = loaded.plugIn->stream->GetObjectID();
  CMSimpleQueueRef queue = nullptr;
  // The queue is copied before starting, so delivered frames land where the test can see them. The
  // copy is owned and adopted below.
  ASSERT_EQ((*ref)->StreamCopyBufferQueue(ref, stream, nullptr, nullptr, &queue), kCMIOHardwareNoError);
  const RefPtr<opaqueCMSimpleQueue> heldQueue = adopt(queue);
  ASSERT_NE(queue, nullptr);
  EXPECT_EQ((*ref)->DeviceStartStream(ref, 424242, stream), kCMIOHardwareNoError);
  // Waits for the first frame; the check after it still fails if polling gave up.
  moxicam::test::pollUntil([&] { return CMSimpleQueueGetCount(queue) != 0; });
  EXPECT_GT(CMSimpleQueueGetCount(queue), 0);
  EXPECT_EQ((*ref)->DeviceStopStream(ref, 424242, stream), kCMIOHardwareNoError);
  // Destruct comes before the drain, so the queue is emptied last.
  loaded.plugIn->stream->Destruct();
  // Each dequeued buffer carries a reference that adopt releases.
  while (const void* buffer = CMSimpleQueueDequeue(queue))
    (void)adopt(static_cast<CMSampleBufferRef>(const_cast<void*>(buffer)));
}

// Each case runs one failing step and requires every listed text to appear in some captured line.
TEST(COMHardwarePlugInInterface, FailedChecksReportWhatTheyChecked) {
  Loaded loaded;
  CMIOHardwarePlugInRef ref = loaded.ref;
  COMHardwarePlugInRecord forged{
      &COMHardwarePlugInInterface::sVTBL, COMHardwarePlugInInterface::kFirstMagic, {1}, loaded.plugIn, 0};
  auto forgedRef = reinterpret_cast<CMIOHardwarePlugInRef>(&forged);
  struct Case {
    const char* name;
    std::function<void()> step;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases{
      {"factory of another type",
       [] { COMHardwarePlugInInterface::FactoryInstance(IUnknownUUID, makePlugIn); },
       {" - SRC>>CFEqual(requestedTypeUUID,CFUUIDGetConstantUUIDWithBytes( __null, 0x30, 0x01, 0x0C, 0x1C, "
        "0x93, "
        "0xBF, 0x11, 0xD8, 0x8B, 0x5B, 0x00, 0x0A, 0x95, 0xAF, 0x9C, 0x6A)) in "}},
      {"query of another interface",
       [ref] {
         LPVOID found = nullptr;
         (*ref)->QueryInterface(ref, CFUUIDGetUUIDBytes(IUnknownUUID), &found);
       },
       {" - SRC>>CFEqual(uuidString, hardwarePluginUuid) in "}},
      {"entry with a foreign reference",
       [forgedRef] { (*forgedRef)->Teardown(forgedRef); },
       {" - SRC>>IUnknownValidPtr(__ptr_IUnknown) in COMHardwarePlugInTable.cpp:", " (Teardown)",
        "REQUIRED_NOT_NULL 0x00000000==NULL : pThis in Teardown LINE# "}},
      {"delete of nothing",
       [] { COMHardwarePlugInInterface::Delete(nullptr); },
       {"REQUIRED_NOT_NULL 0x00000000==NULL : pIUnknown in Delete LINE# "}},
      {"delete of a foreign reference",
       [forgedRef] { COMHardwarePlugInInterface::Delete(forgedRef); },
       {" - SRC>>IUnknownValidPtr(__ptr_IUnknown) in COMHardwarePlugInInterface.cpp:", " (Delete)"}},
      {"instance without a factory",
       [] { delete new OneCameraPlugIn(nullptr); },
       {"REQUIRED_CFTYPEOF inFactoryID==NULL : in ", "REQUIRED_CFTYPEOF mFactoryID==NULL : in "}},
      {"stream call on an unknown id",
       [ref] { (*ref)->DeviceStartStream(ref, 0, 999999); },
       {"REQUIRED_NOT_NULL 0x00000000==NULL : objectWithID in ",
        "REQUIRED_NOT_NULL 0x00000000==NULL : stream in "}},
      {"objects of an instance the system did not load",
       [] {
         // Never loaded by the system, so object creation and publishing through its helpers fail.
         // Both reports quote the underlying CMIO calls.
         OneCameraPlugIn unloaded(factoryID());
         CMIOObjectID objectID = 0;
         unloaded.CMIOObjectCreate(kCMIOObjectSystemObject, kCMIODeviceClassID, &objectID);
         unloaded.CMIOObjectPublish(kCMIOObjectSystemObject, 5);
       },
       {" - SRC>>result=::CMIOObjectCreate(IUnknown(), owningObjectID, cmioClassID, objectID) in "
        "CMIOObjectCreate:",
        " - SRC>>result=CMIOObjectsPublishedAndDied(IUnknown(), owningObjectID, 1, &objectID, 0, 0) in "
        "CMIOObjectPublish:"}},
  };
  // Drained before each step so only that step's lines are searched.
  MessageCollector console;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console.drain();
    c.step();
    const std::vector<std::string> lines = console.drain();
    for (const std::string& text : c.texts) {
      bool found = false;
      // A text passes if any one line contains it.
      for (const std::string& line : lines) found = found || line.find(text) != std::string::npos;
      EXPECT_TRUE(found) << "no line with: " << text << "\nlines:\n" << ::testing::PrintToString(lines);
    }
  }
}
