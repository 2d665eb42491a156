// The client library as applications call it, on a server in the test's process: properties,
// listeners (procs, blocks with identity, the older hardware calls), IOProcs and device time.
#include <AudioServerClient.h>
#include <CoreFoundation/CFRunLoop.h>
#include <PollUntil.h>
#include <dispatch/dispatch.h>

using namespace AudioServer;
using namespace AudioServerTest;
using moxicam::test::pollUntil;

namespace {

constexpr uint64_t kSecond = 1'000'000'000;

class AudioHardwareTest : public ::testing::Test {
 protected:
  AudioHardwareTest() {
    SimulatedDeviceSpec speaker;
    speaker.name = "Simulated Speaker";
    speaker.uid = "sim-speaker";
    speaker.inputChannels = 2;
    speaker.sampleRate = 44100;
    speaker.toneFrequency = 441;
    simulated.addDevice(speaker);
    server.addDriver(simulated.driver());
  }
  // The destructor body runs before the members are destroyed, so the client library is unloaded
  // while hal, server, simulated and clock still exist.
  ~AudioHardwareTest() override { AudioHardwareUnload(); }

  // Asks the system object for its default output device. The status is not checked, so on failure
  // the result stays 0, which equals kAudioObjectUnknown.
  AudioObjectID Speaker() {
    AudioObjectID device = 0;
    UInt32 size = sizeof device;
    const AudioObjectPropertyAddress address = Address(kAudioHardwarePropertyDefaultOutputDevice);
    AudioObjectGetPropertyData(kAudioObjectSystemObject, &address, 0, nullptr, &size, &device);
    return device;
  }

  // Sets the manual clock to now plus the given nanoseconds through the server. The tests read I/O
  // counts straight after it returns, so the cycles that fall due have run by then.
  void Advance(uint64_t nanoseconds) { server.advanceClock(clock.now() + nanoseconds); }

  // Waits until every listener delivery queued so far has run.
  static void Drain(dispatch_queue_t queue) {
    // dispatch_sync returns only after this empty block has run. On a serial queue, every block
    // submitted earlier runs first.
    dispatch_sync(queue, [] {});
  }

  // Members are built in declaration order. The clock must come before the server, which takes it
  // at construction, and the server must come before the HAL built on it.
  ManualHostClock clock;
  SimulatedDriver simulated;
  Server server{clock};
  InProcessHAL hal{server, CFSTR("com.example.client")};
};

// Reads the speaker's name, then checks that a null address, a null size pointer, or a qualifier
// size with no qualifier are each refused.
TEST_F(AudioHardwareTest, AnswersPropertiesAndRefusesMissingArguments) {
  const AudioObjectID speaker = Speaker();
  ASSERT_NE(speaker, kAudioObjectUnknown);
  const AudioObjectPropertyAddress name = Address(kAudioObjectPropertyName);
  EXPECT_TRUE(AudioObjectHasProperty(speaker, &name));
  CFStringRef text = nullptr;
  UInt32 size = sizeof text;
  // The string comes back owned by the caller, which is why it is released once compared.
  ASSERT_EQ(AudioObjectGetPropertyData(speaker, &name, 0, nullptr, &size, &text), noErr);
  EXPECT_EQ(Text(text), "Simulated Speaker");
  CFRelease(text);

  EXPECT_FALSE(AudioObjectHasProperty(speaker, nullptr));
  EXPECT_EQ(AudioObjectGetPropertyData(speaker, nullptr, 0, nullptr, &size, &text), kAudio_ParamError);
  EXPECT_EQ(AudioObjectGetPropertyData(speaker, &name, 0, nullptr, nullptr, &text), kAudio_ParamError);
  // A qualifier size of 4 with a null qualifier is a parameter error, not a size query that
  // ignores the qualifier.
  EXPECT_EQ(AudioObjectGetPropertyDataSize(speaker, &name, 4, nullptr, &size), kAudio_ParamError);

  // The run loop of the system object belongs to the process.
  const AudioObjectPropertyAddress runLoop = Address(kAudioHardwarePropertyRunLoop);
  CFRunLoopRef mainLoop = CFRunLoopGetMain();
  ASSERT_EQ(
      AudioObjectSetPropertyData(kAudioObjectSystemObject, &runLoop, 0, nullptr, sizeof mainLoop, &mainLoop),
      noErr);
  CFRunLoopRef answered = nullptr;
  size = sizeof answered;
  ASSERT_EQ(AudioObjectGetPropertyData(kAudioObjectSystemObject, &runLoop, 0, nullptr, &size, &answered),
            noErr);
  EXPECT_EQ(answered, mainLoop);
  answered = nullptr;
  // Puts the run loop back to null through the older hardware call, so the process-wide setting
  // does not carry over into later tests.
  AudioHardwareSetProperty(kAudioHardwarePropertyRunLoop, sizeof answered, &answered);
}

// Sums the count argument of every call to CountingListener, across all the tests that register
// it.
std::atomic<int> sProcCalls{0};
OSStatus CountingListener(AudioObjectID, UInt32 count, const AudioObjectPropertyAddress*, void* clientData) {
  sProcCalls += int(count);
  *static_cast<std::atomic<AudioObjectID>*>(clientData) += 1;
  return noErr;
}

TEST_F(AudioHardwareTest, ProcListenersHearTheirPropertiesUntilRemoved) {
  const AudioObjectID speaker = Speaker();
  const AudioObjectPropertyAddress bufferSize = Address(kAudioDevicePropertyBufferFrameSize);
  // With all three fields set to wildcards, this address matches any property change on the
  // object.
  const AudioObjectPropertyAddress anything = {kAudioObjectPropertySelectorWildcard,
                                               kAudioObjectPropertyScopeWildcard,
                                               kAudioObjectPropertyElementWildcard};
  std::atomic<AudioObjectID> exact{0}, wildcard{0};
  // The same proc is registered twice with different clientData. The two are separate listeners,
  // since removing the exact one leaves the wildcard one still hearing changes.
  ASSERT_EQ(AudioObjectAddPropertyListener(speaker, &bufferSize, CountingListener, &exact), noErr);
  ASSERT_EQ(AudioObjectAddPropertyListener(speaker, &anything, CountingListener, &wildcard), noErr);
  // An object id the server does not know is refused when adding a listener.
  EXPECT_EQ(AudioObjectAddPropertyListener(9999, &bufferSize, CountingListener, &exact),
            kAudioHardwareBadObjectError);

  UInt32 frames = 256;
  ASSERT_EQ(AudioObjectSetPropertyData(speaker, &bufferSize, 0, nullptr, sizeof frames, &frames), noErr);
  // Delivery is asynchronous, so the counts are polled rather than read at once.
  EXPECT_TRUE(pollUntil([&] { return exact == 1 && wildcard == 1; }));

  ASSERT_EQ(AudioObjectRemovePropertyListener(speaker, &bufferSize, CountingListener, &exact), noErr);
  // Removing the same proc and data a second time fails, so removal only succeeds once per
  // registration.
  EXPECT_EQ(AudioObjectRemovePropertyListener(speaker, &bufferSize, CountingListener, &exact),
            kAudioHardwareUnknownPropertyError);
  frames = 128;
  ASSERT_EQ(AudioObjectSetPropertyData(speaker, &bufferSize, 0, nullptr, sizeof frames, &frames), noErr);
  // The wildcard listener hearing the second change shows that the first one was passed by.
  EXPECT_TRUE(pollUntil([&] { return wildcard == 2; }));
  EXPECT_EQ(exact.load(), 1u);
  // The status is not checked; this only tidies up the wildcard listener.
  AudioObjectRemovePropertyListener(speaker, &anything, CountingListener, &wildcard);
}

TEST_F(AudioHardwareTest, ABlockIsRemovedByItselfOrACopyAndRunsOnItsQueue) {
  const AudioObjectID speaker = Speaker();
  const AudioObjectPropertyAddress bufferSize = Address(kAudioDevicePropertyBufferFrameSize);
  dispatch_queue_t queue = dispatch_queue_create("AudioHardwareTest.Listeners", nullptr);
  std::atomic<int> calls{0};
  std::atomic<bool> onQueue{true};
  // Counts calls and records whether any call ran on a queue other than the one the block was
  // added with, by comparing the current queue's label.
  AudioObjectPropertyListenerBlock block([&](UInt32, const AudioObjectPropertyAddress*) {
    ++calls;
    if (std::string(dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL)) != "AudioHardwareTest.Listeners")
      onQueue = false;
  });
  // A copy taken before adding is accepted later for removal. A separately built block with the
  // same signature is not, so identity follows the block and its copies.
  AudioObjectPropertyListenerBlock copy = block;
  AudioObjectPropertyListenerBlock lookAlike([&](UInt32, const AudioObjectPropertyAddress*) { ++calls; });
  ASSERT_EQ(AudioObjectAddPropertyListenerBlock(speaker, &bufferSize, queue, block), noErr);
  EXPECT_EQ(AudioObjectRemovePropertyListenerBlock(speaker, &bufferSize, queue, lookAlike),
            kAudioHardwareUnknownPropertyError);

  UInt32 frames = 256;
  ASSERT_EQ(AudioObjectSetPropertyData(speaker, &bufferSize, 0, nullptr, sizeof frames, &frames), noErr);
  EXPECT_TRUE(pollUntil([&] { return calls == 1; }));
  EXPECT_TRUE(onQueue);

  ASSERT_EQ(AudioObjectRemovePropertyListenerBlock(speaker, &bufferSize, queue, copy), noErr);
  frames = 128;
  ASSERT_EQ(AudioObjectSetPropertyData(speaker, &bufferSize, 0, nullptr, sizeof frames, &frames), noErr);
  // The test waits for the change to be processed and drains the queue, so a second delivery, if
  // any, would already have run before the count is checked.
  server.waitForConfigurationChanges();
  Drain(queue);
  EXPECT_EQ(calls.load(), 1);
  dispatch_release(queue);
}

// A global because the older hardware listener gets no per-listener counter from the test. Each
// test resets it before use.
std::atomic<int> sDeviceListChanges{0};
// Only changes to the device list are counted; every other hardware property the wildcard brings
// in is ignored.
OSStatus HardwareListener(AudioHardwarePropertyID property, void*) {
  if (property == kAudioHardwarePropertyDevices) ++sDeviceListChanges;
  return noErr;
}

TEST_F(AudioHardwareTest, TheOlderHardwareListenerHearsDevicesComeAndGo) {
  sDeviceListChanges = 0;
  // The wildcard selector registers for every hardware property.
  ASSERT_EQ(AudioHardwareAddPropertyListener(kAudioObjectPropertySelectorWildcard, HardwareListener, nullptr),
            noErr);
  SimulatedDeviceSpec mic;
  mic.name = "Simulated Mic";
  mic.uid = "sim-mic";
  mic.outputChannels = 0;
  // The driver is already registered with the server, so this device arrives as a live change to
  // the device list.
  simulated.addDevice(mic);
  EXPECT_TRUE(pollUntil([] { return sDeviceListChanges >= 1; }));
  // The count after the addition is saved, so the removal is checked as a further rise, however
  // many notifications the addition produced.
  const int seen = sDeviceListChanges.load();
  simulated.removeDevice("sim-mic");
  EXPECT_TRUE(pollUntil([&] { return sDeviceListChanges > seen; }));
  ASSERT_EQ(AudioHardwareRemovePropertyListener(kAudioObjectPropertySelectorWildcard, HardwareListener),
            noErr);
}

// State shared between a test and its IOProc through the context pointer. value is written to
// every output sample, and stopInside makes the proc stop itself during its first call.
struct Playing {
  Float32 value = 0;
  std::atomic<int> calls{0};
  bool stopInside = false;
  AudioObjectID device = 0;
};

// Fills every Float32 of the first output buffer with value; the count is mDataByteSize / 4, so
// for example 4096 bytes give 1024 samples. When stopInside is set, it stops itself, passing the
// function itself as the id.
OSStatus PlayConstant(AudioObjectID device, const AudioTimeStamp*, const AudioBufferList*,
                      const AudioTimeStamp*, AudioBufferList* output, const AudioTimeStamp*, void* context) {
  auto* playing = static_cast<Playing*>(context);
  ++playing->calls;
  auto* samples = static_cast<Float32*>(output->mBuffers[0].mData);
  for (UInt32 i = 0; i < output->mBuffers[0].mDataByteSize / sizeof(Float32); ++i)
    samples[i] = playing->value;
  if (playing->stopInside) AudioDeviceStop(device, PlayConstant);
  return noErr;
}

// A second function with its own address, so the device holds two separate IOProcs that do the
// same work.
OSStatus PlayOther(AudioObjectID device, const AudioTimeStamp* now, const AudioBufferList* input,
                   const AudioTimeStamp* inputTime, AudioBufferList* output, const AudioTimeStamp* outputTime,
                   void* context) {
  return PlayConstant(device, now, input, inputTime, output, outputTime, context);
}

TEST_F(AudioHardwareTest, IOProcsOfOneDeviceAreMixed) {
  const AudioObjectID speaker = Speaker();
  Playing one, two;
  one.value = 0.25f;
  two.value = 0.5f;
  AudioDeviceIOProcID first = nullptr, second = nullptr;
  ASSERT_EQ(AudioDeviceCreateIOProcID(speaker, PlayConstant, &one, &first), noErr);
  ASSERT_EQ(AudioDeviceCreateIOProcID(speaker, PlayOther, &two, &second), noErr);
  // An unknown device id is refused before any IOProc is created.
  EXPECT_EQ(AudioDeviceCreateIOProcID(9999, PlayConstant, &one, &first), kAudioHardwareBadDeviceError);
  AudioTimeStamp time{};
  // A device reports no current time until some IOProc has started it.
  EXPECT_EQ(AudioDeviceGetCurrentTime(speaker, &time), kAudioHardwareNotRunningError);
  ASSERT_EQ(AudioDeviceStart(speaker, first), noErr);
  ASSERT_EQ(AudioDeviceStart(speaker, second), noErr);
  Advance(kSecond / 10);
  EXPECT_EQ(AudioDeviceGetCurrentTime(speaker, &time), noErr);
  ASSERT_GT(one.calls.load(), 0);
  EXPECT_EQ(one.calls.load(), two.calls.load());
  const std::vector<Float32> played = simulated.played("sim-speaker", 1024, 1024);
  // The two procs write 0.25 and 0.5, and every sample read back is 0.75, so procs on one device
  // are summed.
  EXPECT_EQ(played, std::vector<Float32>(1024, 0.75f));

  ASSERT_EQ(AudioDeviceStop(speaker, first), noErr);
  const int firstCalls = one.calls.load(), secondCalls = two.calls.load();
  Advance(kSecond / 10);
  EXPECT_EQ(one.calls.load(), firstCalls) << "a stopped proc is not called again";
  EXPECT_GT(two.calls.load(), secondCalls) << "the other proc goes on";
  ASSERT_EQ(AudioDeviceStop(speaker, second), noErr);
  EXPECT_EQ(AudioDeviceDestroyIOProcID(speaker, first), noErr);
  EXPECT_EQ(AudioDeviceDestroyIOProcID(speaker, second), noErr);
  // An id that has been destroyed cannot be started again.
  EXPECT_EQ(AudioDeviceStart(speaker, first), kAudioHardwareIllegalOperationError);
}

TEST_F(AudioHardwareTest, AnIOProcMayStopItself) {
  const AudioObjectID speaker = Speaker();
  Playing playing;
  playing.stopInside = true;
  AudioDeviceIOProcID id = nullptr;
  ASSERT_EQ(AudioDeviceCreateIOProcID(speaker, PlayConstant, &playing, &id), noErr);
  ASSERT_EQ(AudioDeviceStart(speaker, id), noErr);
  Advance(kSecond / 10);
  // Exactly one call: the proc stops itself in its first cycle, and no later cycle reaches it.
  EXPECT_EQ(playing.calls.load(), 1);
  // The session ends once the cycle is over; the device stops running.
  const AudioObjectPropertyAddress running = Address(kAudioDevicePropertyDeviceIsRunning);
  EXPECT_TRUE(pollUntil([&] {
    // The value starts at 1, so a failed read keeps the poll going instead of passing by accident.
    UInt32 value = 1, size = sizeof value;
    AudioObjectGetPropertyData(speaker, &running, 0, nullptr, &size, &value);
    return value == 0;
  }));
  AudioDeviceDestroyIOProcID(speaker, id);
}

}  // namespace
