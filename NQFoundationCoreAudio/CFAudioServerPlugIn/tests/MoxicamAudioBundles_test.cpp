// The three .driver bundles as the audio server finds them: their Info.plist factories, what
// the factory makes, what the shared objects export, and the devices an in-process server
// shows, with exact samples between its clients under a manual clock.
#include <AudioServerClient.h>
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFPlugIn.h>
#include <CoreFoundation/CFURL.h>
#include <PollUntil.h>
#include <TemporaryRoot.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "DriverTestSupport.h"

using namespace AudioServer;
using namespace AudioServerTest;

namespace {

// Checks the three driver bundles at two levels: as Core Foundation plug-ins and as devices inside
// an in-process server. Each kBundles row gives a bundle's name, bundle identifier, factory UUID,
// factory symbol, device name and device UID, and BundlePath and OpenBundle turn a row into the
// built bundle and a CFPlugIn for it. The first test finds each factory through the plug-in type
// lookup, calls it directly, and inspects the already-loaded executable with dlopen and dlsym. The
// MoxicamDevicesInServer fixture symlinks the bundles into the default HAL folder and scans them
// into a Server driven by a ManualHostClock. Its tests then read and set properties, and run I/O
// through InProcessConnection clients. Advance moves the clock forward, which makes the server run
// I/O cycles up to the new time. The Ramp handler together with HearsRamp then checks sample for
// sample what each client heard.
struct BundleFacts {
  const char* bundle;
  const char* identifier;
  const char* factoryUUID;
  const char* factory;
  const char* deviceName;
  const char* deviceUID;
};

const BundleFacts kBundles[] = {
    {"MoxicamAudioIO", "com.quillfen.MoxicamAudio.IO", "AE7592B7-12F0-4793-B5EB-A8218FD395C2",
     "MoxicamAudioIO_CoCreateInstance", "Moxicam:I/O:2",
     "DEV_Moxicam:I/O_AE7592B7-12F0-4793-B5EB-A8218FD395C2_2x2_UUID"},
    {"MoxicamAudioIN", "com.quillfen.MoxicamAudio.IN", "E0E76AAA-28E6-42CC-95EB-E32C0C9FE5D8",
     "MoxicamAudioIN_CoCreateInstance", "Moxicam:IN:2",
     "DEV_Moxicam:IN_E0E76AAA-28E6-42CC-95EB-E32C0C9FE5D8_2x2_UUID"},
    {"MoxicamAudioOUT", "com.quillfen.MoxicamAudio.OUT", "A88C0BD3-5B67-49E6-A75E-EEDB795BE6EB",
     "MoxicamAudioOUT_CoCreateInstance", "Moxicam:OUT:2",
     "DEV_Moxicam:OUT_A88C0BD3-5B67-49E6-A75E-EEDB795BE6EB_2x2_UUID"},
};

std::string BundlePath(const BundleFacts& facts) {
  return moxicam::test::productsPath() + "/" + facts.bundle + ".driver";
}

// The URL is created as a directory URL, as a bundle is one. A failed CFPlugInCreate yields an
// empty RefPtr, which the test's ASSERT_TRUE catches.
RefPtr<__CFBundle> OpenBundle(const BundleFacts& facts) {
  const std::string path = BundlePath(facts);
  RefPtr<const __CFURL> url = adopt(CFURLCreateFromFileSystemRepresentation(
      nullptr, reinterpret_cast<const UInt8*>(path.c_str()), CFIndex(path.size()), true));
  return adopt(CFPlugInCreate(nullptr, url.get()));
}

using Factory = void* (*)(CFAllocatorRef, CFUUIDRef);

TEST(MoxicamAudioBundles, NameTheirFactoryForTheDriverTypeAndExportNothingElse) {
  for (const BundleFacts& facts : kBundles) {
    SCOPED_TRACE(facts.bundle);
    RefPtr<__CFBundle> bundle = OpenBundle(facts);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(DriverTest::Text(CFBundleGetIdentifier(bundle.get())), facts.identifier);
    // The lookup covers the factories registered for the audio server plug-in type by all loaded
    // plug-ins. The check only needs this bundle's factory UUID to be among them.
    RefPtr<const __CFArray> factories = adopt(CFPlugInFindFactoriesForPlugInType(kAudioServerPlugInTypeUUID));
    RefPtr<const __CFUUID> factoryID = adopt(CFUUIDCreateFromString(
        nullptr, adopt(CFStringCreateWithCString(nullptr, facts.factoryUUID, kCFStringEncodingASCII)).get()));
    EXPECT_TRUE(CFArrayContainsValue(factories.get(), CFRangeMake(0, CFArrayGetCount(factories.get())),
                                     factoryID.get()));

    RefPtr<const __CFString> name =
        adopt(CFStringCreateWithCString(nullptr, facts.factory, kCFStringEncodingASCII));
    auto factory = reinterpret_cast<Factory>(CFBundleGetFunctionPointerForName(bundle.get(), name.get()));
    ASSERT_NE(factory, nullptr);
    // Asked for the driver interface UUID rather than the plug-in type, the factory returns null.
    EXPECT_EQ(factory(nullptr, kAudioServerPlugInDriverInterfaceUUID), nullptr) << "not the plug-in type";
    auto** first =
        static_cast<AudioServerPlugInDriverInterface**>(factory(nullptr, kAudioServerPlugInTypeUUID));
    ASSERT_NE(first, nullptr);
    // Reference arithmetic: the first factory call holds one reference, and AddRef returns that
    // count plus one. The second factory call returns the same object with one more reference, so
    // the next AddRef returns count + 2. If the first call leaves 1, count is 2 and the second
    // AddRef returns 4. The three Releases then bring the count back to 1, the first call's own
    // reference.
    const ULONG count = (*first)->AddRef(first);
    EXPECT_EQ(factory(nullptr, kAudioServerPlugInTypeUUID), first) << "one driver per bundle";
    EXPECT_EQ((*first)->AddRef(first), count + 2) << "the second instance counts too";
    (*first)->Release(first);
    (*first)->Release(first);
    (*first)->Release(first);

    // Each bundle keeps its own copy of the libraries it is made of.
    const std::string executable = BundlePath(facts) + "/Contents/MacOS/" + facts.bundle;
    // RTLD_NOLOAD returns a handle only to an image that is already loaded, here by the plug-in
    // lookup, and loads nothing new. The dlclose drops the reference this dlopen added.
    void* handle = dlopen(executable.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(dlsym(handle, facts.factory), nullptr);
    // Symbols of the libraries built into the bundle must not be visible through its handle; only
    // the factory is looked for as an export.
    EXPECT_EQ(dlsym(handle, "__CFRequiredBody"), nullptr);
    EXPECT_EQ(dlsym(handle, "_ZN23CFAudioServerPlugInBaseD2Ev"), nullptr);
    dlclose(handle);
  }
}

// An in-process server that loads the bundles from the HAL folder of the test program's
// system root. The folder stays for the whole program, as a loaded bundle stays loaded.
class MoxicamDevicesInServer : public ::testing::Test {
 protected:
  // The error_code overload keeps symlink creation from throwing when a link from an earlier test
  // in the same program already exists. Any scan problem fails the setup.
  void SetUp() override {
    const std::string folder = Server::defaultPlugInFolder();
    std::filesystem::create_directories(folder);
    for (const BundleFacts& facts : kBundles) {
      std::error_code exists;
      std::filesystem::create_directory_symlink(BundlePath(facts), folder + "/" + facts.bundle + ".driver",
                                                exists);
    }
    server.scanPlugInFolder(folder);
    ASSERT_TRUE(server.problems().empty());
  }

  // Walks the system object's device list and compares each device's name. It returns
  // kAudioObjectUnknown when no device has that name.
  AudioObjectID Find(HALClient::Connection& connection, const std::string& name) {
    for (AudioObjectID device :
         ReadIDs(connection, kAudioObjectSystemObject, Address(kAudioHardwarePropertyDevices))) {
      if (ReadString(connection, device, kAudioObjectPropertyName) == name) return device;
    }
    return kAudioObjectUnknown;
  }

  // The clock moves forward by the given amount from its current time, and the server runs
  // everything due up to then.
  void Advance(uint64_t nanoseconds) { server.advanceClock(clock.now() + nanoseconds); }

  ManualHostClock clock;
  Server server{clock};
  RecordingEvents events;
};

// For each bundle the test checks the device's UID, its nominal rate of 44100, and a two-channel
// native packed float format in both scopes. All three bundles name the same icon file, each
// inside its own Resources folder, and the test releases the icon URL it was handed.
TEST_F(MoxicamDevicesInServer, ShowsTheThreeDevicesWithTheirUIDsRatesAndStreams) {
  InProcessConnection client(server, nullptr, events);
  for (const BundleFacts& facts : kBundles) {
    SCOPED_TRACE(facts.bundle);
    const AudioObjectID device = Find(client, facts.deviceName);
    ASSERT_NE(device, kAudioObjectUnknown);
    EXPECT_EQ(ReadString(client, device, kAudioDevicePropertyDeviceUID), facts.deviceUID);
    EXPECT_EQ(Read<Float64>(client, device, Address(kAudioDevicePropertyNominalSampleRate)), 44100.0);
    for (AudioObjectPropertyScope scope : {kAudioObjectPropertyScopeInput, kAudioObjectPropertyScopeOutput}) {
      const auto format =
          Read<AudioStreamBasicDescription>(client, device, Address(kAudioDevicePropertyStreamFormat, scope));
      EXPECT_EQ(format.mChannelsPerFrame, 2u);
      EXPECT_EQ(format.mFormatFlags, UInt32(kAudioFormatFlagsNativeFloatPacked));
    }
    // The icon comes from the bundle's own resources.
    CFURLRef icon = Read<CFURLRef>(client, device, Address(kAudioDevicePropertyIcon));
    ASSERT_NE(icon, nullptr);
    const std::string path = DriverTest::Text(CFURLGetString(icon));
    EXPECT_NE(path.find(std::string(facts.bundle) + ".driver/Contents/Resources/MoxicamAudioIO.icns"),
              std::string::npos)
        << path;
    CFRelease(icon);
  }
}

TEST_F(MoxicamDevicesInServer, TheDeviceVolumeAndMuteAreThoseOfItsControls) {
  InProcessConnection client(server, nullptr, events);
  const AudioObjectID device = Find(client, "Moxicam:I/O:2");
  const AudioObjectPropertyAddress outputVolume =
      Address(kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput);
  const AudioObjectPropertyAddress inputVolume =
      Address(kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeInput);
  const AudioObjectPropertyAddress outputMute =
      Address(kAudioDevicePropertyMute, kAudioObjectPropertyScopeOutput);
  EXPECT_TRUE(client.hasProperty(device, outputVolume));
  EXPECT_TRUE(client.hasProperty(device, outputMute));
  // Volume exists only in the output scope; the device has no volume in the global scope.
  EXPECT_FALSE(client.hasProperty(device, Address(kAudioDevicePropertyVolumeScalar)))
      << "no control of the device";
  Boolean settable = false;
  ASSERT_EQ(client.isPropertySettable(device, outputVolume, &settable), noErr);
  EXPECT_TRUE(settable);
  ASSERT_EQ(client.isPropertySettable(device, inputVolume, &settable), noErr);
  EXPECT_FALSE(settable);

  const Float32 half = 0.5f;
  ASSERT_EQ(client.setPropertyData(device, outputVolume, 0, nullptr, sizeof half, &half), noErr);
  EXPECT_NEAR(Read<Float32>(client, device, outputVolume), 0.5f, 1e-6);
  // The output volume control says the same.
  for (AudioObjectID control : ReadIDs(client, device, Address(kAudioObjectPropertyControlList))) {
    if (Read<AudioClassID>(client, control, Address(kAudioObjectPropertyClass)) ==
            kAudioVolumeControlClassID &&
        Read<UInt32>(client, control, Address(kAudioControlPropertyScope)) ==
            kAudioObjectPropertyScopeOutput) {
      EXPECT_NEAR(Read<Float32>(client, control, Address(kAudioLevelControlPropertyScalarValue)), 0.5f, 1e-6);
    }
  }
  const UInt32 on = 1, off = 0;
  ASSERT_EQ(client.setPropertyData(device, outputMute, 0, nullptr, sizeof on, &on), noErr);
  EXPECT_EQ(Read<UInt32>(client, device, outputMute), 1u);
  const Float32 full = 1.0f;
  // Volume and mute are set back to full and off so that later tests in the program start from
  // those values.
  client.setPropertyData(device, outputVolume, 0, nullptr, sizeof full, &full);
  client.setPropertyData(device, outputMute, 0, nullptr, sizeof off, &off);
}

// Plays the sample time of each output frame (plus an offset) and keeps what comes in, by
// input sample time.
class Ramp final : public HALClient::IOCycleHandler {
 public:
  // With plays false the handler records without writing any output, which makes it a pure
  // listener.
  explicit Ramp(Float32 offset, bool plays = true) : mOffset(offset), mPlays(plays) {}
  void ioCycle(const AudioTimeStamp&, const AudioBufferList* input, const AudioTimeStamp& inputTime,
               AudioBufferList* output, const AudioTimeStamp& outputTime) override {
    // The buffer is interleaved stereo Float32, eight bytes per frame; 4096 bytes, for example, is
    // 512 frames.
    const UInt32 frames = output->mBuffers[0].mDataByteSize / (2 * sizeof(Float32));
    auto* out = static_cast<Float32*>(output->mBuffers[0].mData);
    const auto* in = static_cast<const Float32*>(input->mBuffers[0].mData);
    for (UInt32 i = 0; i < frames; ++i) {
      // Both channels of a frame get the offset plus that frame's output sample time. With offset
      // 100000 and output time 2048, frame 3 plays 102051. Only the left input channel is
      // recorded, keyed by its input sample time.
      if (mPlays) out[2 * i] = out[2 * i + 1] = mOffset + Float32(outputTime.mSampleTime + i);
      heard.push_back({inputTime.mSampleTime + i, in[2 * i]});
    }
  }
  // What came in from a sample time on: the values heard at each later input time.
  std::vector<std::pair<Float64, Float32>> heard;

 private:
  Float32 mOffset;
  bool mPlays;
};

// Whether every frame heard from `from` on is `offset` + its own sample time.
::testing::AssertionResult HearsRamp(const Ramp& ramp, Float64 from, Float32 offset) {
  // Frames before from are skipped, and the first mismatch fails with its time and both values.
  // Float32 holds whole numbers exactly up to 2^24, so the exact comparison holds while offset
  // plus time stays below that. A range in which nothing was heard fails rather than passing
  // empty.
  size_t checked = 0;
  for (const auto& [time, value] : ramp.heard) {
    if (time < from) continue;
    ++checked;
    if (value != offset + Float32(time)) {
      return ::testing::AssertionFailure()
             << "at " << time << " heard " << value << ", not " << offset + Float32(time);
    }
  }
  if (checked == 0) return ::testing::AssertionFailure() << "nothing heard from " << from;
  return ::testing::AssertionSuccess();
}

// The player and the recorder start on the I/O device, and the clock runs 200 ms. Frames from
// input time 1024 on must match the player's ramp exactly, for the player itself as well as for
// the recorder.
TEST_F(MoxicamDevicesInServer, ClientsHearEachOtherSampleForSampleAndTheApplicationChangesTheRouting) {
  InProcessConnection player(server, CFSTR("com.example.player"), events);
  InProcessConnection recorder(server, nullptr, events);
  const AudioObjectID device = Find(player, "Moxicam:I/O:2");
  Ramp playing(0.0f), recording(0.0f, false);
  ASSERT_EQ(player.startIO(device, &playing), noErr);
  ASSERT_EQ(recorder.startIO(device, &recording), noErr);
  Advance(200'000'000);
  // What was played at an output time is heard at the same input time, 1024 frames later.
  EXPECT_TRUE(HearsRamp(recording, 1024, 0.0f));
  EXPECT_TRUE(HearsRamp(playing, 1024, 0.0f)) << "without the application, a player hears itself";

  // The application joins: the others hear it, it hears them, nobody hears themselves.
  {
    InProcessConnection application(server, CFSTR("com.quillfen.Moxicam"), events);
    Ramp app(100000.0f);
    ASSERT_EQ(application.startIO(device, &app), noErr);
    // The join point is the input time just after the last frame heard. Checking starts 2048
    // frames later, leaving the frames around the change unchecked. From there on the recorder and
    // the player hear the application's ramp (offset 100000), and the application hears the
    // player's ramp.
    const Float64 joined = recording.heard.back().first + 1;
    Advance(200'000'000);
    EXPECT_TRUE(HearsRamp(recording, joined + 2048, 100000.0f));
    EXPECT_TRUE(HearsRamp(playing, joined + 2048, 100000.0f));
    EXPECT_TRUE(HearsRamp(app, joined + 2048, 0.0f));
    // I/O stops before the connection leaves scope, and the checks afterwards start 2048 frames
    // past that point as well.
    application.stopIO(device);
  }
  // It has gone: a loopback again.
  const Float64 left = recording.heard.back().first + 1;
  Advance(200'000'000);
  EXPECT_TRUE(HearsRamp(recording, left + 2048, 0.0f));
  player.stopIO(device);
  recorder.stopIO(device);
}

// The rate of the OUT device is changed to 48000 and back to 44100 while the player runs. Each
// change completes asynchronously, so the test polls until the server has sent one more rate
// notification.
TEST_F(MoxicamDevicesInServer, ARateChangeIsAConfigurationChangeThatClientsAreToldOf) {
  InProcessConnection player(server, nullptr, events);
  const AudioObjectID device = Find(player, "Moxicam:OUT:2");
  Ramp playing(0.0f);
  ASSERT_EQ(player.startIO(device, &playing), noErr);
  Advance(100'000'000);
  size_t changes = 0;
  for (Float64 rate : {48000.0, 44100.0}) {
    ASSERT_EQ(player.setPropertyData(device, Address(kAudioDevicePropertyNominalSampleRate), 0, nullptr,
                                     sizeof rate, &rate),
              noErr);
    // The driver asks for the change from a queue of its own; the server tells when it is done.
    ++changes;
    ASSERT_TRUE(moxicam::test::pollUntil(
        [&] { return events.count(device, kAudioDevicePropertyNominalSampleRate) == changes; }));
    EXPECT_EQ(Read<Float64>(player, device, Address(kAudioDevicePropertyNominalSampleRate)), rate);
    const size_t before = playing.heard.size();
    Advance(100'000'000);
    // About a tenth of a second of frames at the new rate.
    EXPECT_NEAR(double(playing.heard.size() - before), rate / 10, 1024) << rate;
  }
  player.stopIO(device);
}

}  // namespace
