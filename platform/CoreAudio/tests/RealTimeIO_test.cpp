// The server's I/O on the real clock, as a busy machine tests it: the device's and the client's
// I/O threads ask for real-time scheduling, what they touch each cycle is locked in memory, no
// cycle waits for another client's slow driver call, and a client that misses its cycles is
// counted, by client, in the overload count it can read.
#include <CoreAudio/AudioHardware.h>
#include <PollUntil.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "../backend/IOSharedMemory.h"
#include "../backend/RealTime.h"
#include "AcceptLoop.h"
#include "HostClock.h"
#include "Server.h"
#include "SharedMemoryEndpoint.h"
#include "SimulatedDriver.h"
#include "SocketServer.h"

using namespace AudioServer;
using moxicam::test::pollUntil;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

namespace {

// Whether this process may run a thread under SCHED_FIFO at all (a container may forbid it).
bool MayRunRealTime() {
  bool allowed = false;
  std::thread probe([&] {
    sched_param parameter{};
    parameter.sched_priority = 1;
    allowed = pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameter) == 0;
  });
  probe.join();
  return allowed;
}

// The scheduling policy of this process's thread of that name, or -1 when there is none.
int PolicyOfThread(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    if (comm == name) return sched_getscheduler(std::stoi(task.path().filename().string()));
  }
  return -1;
}

// Locked memory of the process, in kB.
long LockedKilobytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmLck:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// A simulated device with inputs and outputs, of the simulated devices' defaults.
SimulatedDeviceSpec AddDuplexDevice(SimulatedDriver& simulated) {
  SimulatedDeviceSpec spec;
  spec.name = "Simulated Duplex";
  spec.uid = "sim-duplex";
  simulated.addDevice(spec);
  return spec;
}

AudioObjectID FirstDevice(Server& server) {
  const AudioObjectPropertyAddress devices{kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal,
                                           kAudioObjectPropertyElementMain};
  AudioObjectID device = 0;
  UInt32 size = 0;
  EXPECT_EQ(
      server.getPropertyData(0, kAudioObjectSystemObject, devices, 0, nullptr, sizeof device, &size, &device),
      kAudioHardwareNoError);
  return device;
}

UInt32 Overloads(Server& server, UInt32 clientID, AudioObjectID device) {
  const AudioObjectPropertyAddress address{kAudioDeviceProcessorOverload, kAudioObjectPropertyScopeGlobal,
                                           kAudioObjectPropertyElementMain};
  UInt32 count = 0, size = 0;
  EXPECT_EQ(server.getPropertyData(clientID, device, address, 0, nullptr, sizeof count, &size, &count),
            kAudioHardwareNoError);
  return count;
}

TEST(RealTimeIO, TheIOThreadRunsRealTimeAndCountsTheCyclesAClientMisses) {
  RealHostClock clock;
  SimulatedDriver simulated;
  AddDuplexDevice(simulated);
  Server server(clock);
  server.addDriver(simulated.driver());
  const AudioObjectID device = FirstDevice(server);
  ASSERT_NE(device, 0u);
  const UInt32 silent = server.addClient(getpid(), nullptr, nullptr);
  const UInt32 other = server.addClient(getpid(), nullptr, nullptr);

  const long lockedBefore = LockedKilobytes();
  // The session's client never answers a cycle: every cycle of it is late.
  ASSERT_EQ(server.startIO(silent, device,
                           [](const DeviceLayout& layout) {
                             return std::unique_ptr<IOSessionEndpoint>(SharedMemoryEndpoint::create(layout));
                           }),
            kAudioHardwareNoError);
  EXPECT_TRUE(pollUntil([&] { return Overloads(server, silent, device) >= 3; }))
      << "late cycles counted: " << Overloads(server, silent, device);
  EXPECT_EQ(Overloads(server, other, device), 0u) << "another client's count is its own";

  if (MayRunRealTime()) {
    EXPECT_EQ(PolicyOfThread("audio I/O"), SCHED_FIFO);
    // The sanitizers' runtimes make mlock do nothing, as it would lock their shadow memory too.
    if (!kSanitized) {
      EXPECT_GT(LockedKilobytes(), lockedBefore) << "the session's samples are locked in memory";
    }
  }

  // The count outlives the session, for a client that asks after it stopped.
  const UInt32 counted = Overloads(server, silent, device);
  ASSERT_EQ(server.stopIO(silent, device), kAudioHardwareNoError);
  EXPECT_GE(Overloads(server, silent, device), counted);
  server.removeClient(silent);
  server.removeClient(other);
}

TEST(RealTimeIO, OutputThatComesAfterItsDeadlineIsStillHeardBeforeTheNextCycle) {
  RealHostClock clock;
  SimulatedDriver simulated;
  SimulatedDeviceSpec spec;
  spec.name = "Simulated Speaker";
  spec.uid = "sim-speaker";
  spec.inputChannels = 0;
  spec.outputChannels = 1;
  // A slow device: its long cycles leave the test room to answer between a cycle's deadline
  // and the next cycle, even on a busy machine.
  spec.sampleRate = 8000;
  simulated.addDevice(spec);
  Server server(clock);
  server.addDriver(simulated.driver());
  const AudioObjectID device = FirstDevice(server);
  ASSERT_NE(device, 0u);
  const UInt32 client = server.addClient(getpid(), nullptr, nullptr);
  const AudioObjectPropertyAddress bufferSize{
      kAudioDevicePropertyBufferFrameSize, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
  const UInt32 longCycle = 4096;
  ASSERT_EQ(server.setPropertyData(client, device, bufferSize, 0, nullptr, sizeof longCycle, &longCycle),
            kAudioHardwareNoError);

  SharedMemoryEndpoint* endpoint = nullptr;
  ASSERT_EQ(server.startIO(client, device,
                           [&](const DeviceLayout& layout) {
                             std::unique_ptr<SharedMemoryEndpoint> made =
                                 SharedMemoryEndpoint::create(layout);
                             endpoint = made.get();
                             return std::unique_ptr<IOSessionEndpoint>(std::move(made));
                           }),
            kAudioHardwareNoError);
  // The client's side of the session, played by the test: it answers one cycle only once the
  // server has counted it late.
  struct stat info {};
  ASSERT_EQ(fstat(endpoint->memoryDescriptor(), &info), 0);
  void* mapped = mmap(nullptr, size_t(info.st_size), PROT_READ | PROT_WRITE, MAP_SHARED,
                      endpoint->memoryDescriptor(), 0);
  ASSERT_NE(mapped, MAP_FAILED);
  auto* header = static_cast<AudioServerProtocol::SharedIOHeader*>(mapped);
  auto* output =
      reinterpret_cast<Float32*>(static_cast<UInt8*>(mapped) + AudioServerProtocol::kSharedIOHeaderSize);

  // The first cycles of a time line may come in a burst; later ones come on their time. The
  // count is read once a cycle is over (the cycle holds the device), so the cycle after the one
  // it counted is the one the test answers late: it writes the first half of its output before
  // the deadline and the second after, and says it is done after the deadline.
  ASSERT_TRUE(pollUntil([&] { return header->cycle.load() >= 3; }));
  const UInt32 lateBefore = Overloads(server, client, device);
  const uint64_t counted = header->cycle.load();
  uint64_t cycle = 0;
  ASSERT_TRUE(pollUntil([&] { return (cycle = header->cycle.load()) > counted; }));
  const Float64 outputTime = header->outputTime.mSampleTime;
  const UInt32 frames = header->frames;
  for (UInt32 i = 0; i < frames / 2; ++i) output[i] = 0.5f;
  ASSERT_TRUE(pollUntil([&] { return Overloads(server, client, device) > lateBefore; }));
  if (header->cycle.load() == cycle) {
    for (UInt32 i = frames / 2; i < frames; ++i) output[i] = 0.25f;
    header->done.store(cycle);
    ASSERT_TRUE(pollUntil([&] { return header->cycle.load() > cycle; }));
    const std::vector<Float32> played = simulated.played("sim-speaker", outputTime, frames);
    ASSERT_EQ(played.size(), frames);
    EXPECT_FLOAT_EQ(played.front(), 0.5f) << "what the client wrote before the deadline";
    EXPECT_FLOAT_EQ(played.back(), 0.25f) << "what the client wrote after the deadline";
  } else {
    ADD_FAILURE() << "the machine was too slow to answer between two cycles: " << cycle << " then "
                  << header->cycle.load() << ", frames " << frames;
  }
  munmap(mapped, size_t(info.st_size));
  ASSERT_EQ(server.stopIO(client, device), kAudioHardwareNoError);
  server.removeClient(client);
}

// The driver's StartIO and StopIO, which wait, once armed, until the test lets them go: a driver
// that logs there or takes its time.
struct HeldDriverCalls {
  static inline AudioServerPlugInDriverInterface table{};
  static inline OSStatus (*startIO)(AudioServerPlugInDriverRef, AudioObjectID, UInt32) = nullptr;
  static inline OSStatus (*stopIO)(AudioServerPlugInDriverRef, AudioObjectID, UInt32) = nullptr;
  static inline std::atomic<bool> armed{false};
  static inline std::atomic<bool> entered{false};
  static inline std::atomic<bool> released{false};

  // Puts the held calls into the driver's table.
  static void install(LoadedDriver& driver) {
    table = driver.calls();
    startIO = table.StartIO;
    stopIO = table.StopIO;
    table.StartIO = [](AudioServerPlugInDriverRef ref, AudioObjectID device, UInt32 client) {
      hold();
      return startIO(ref, device, client);
    };
    table.StopIO = [](AudioServerPlugInDriverRef ref, AudioObjectID device, UInt32 client) {
      hold();
      return stopIO(ref, device, client);
    };
    armed = entered = released = false;
    *driver.ref() = &table;
  }
  static void hold() {
    if (!armed.exchange(false)) return;
    entered = true;
    entered.notify_all();
    released.wait(false);
  }
  static void release() {
    released = true;
    released.notify_all();
  }
};

// A client in the server's own process that always answers in time, and counts its cycles.
class CountingEndpoint final : public IOSessionEndpoint {
 public:
  explicit CountingEndpoint(const DeviceLayout& layout) : mBuffers(layout) {}
  Float32* inputBuffer(UInt32 stream) override { return mBuffers.input(stream); }
  Float32* outputBuffer(UInt32 stream) override { return mBuffers.output(stream); }
  void beginCycle(const IOCycle&) override { ++cycles; }
  bool finishCycle(uint64_t) override { return true; }
  void publishClock(const DeviceClockState&) override {}
  std::atomic<uint64_t> cycles{0};

 private:
  IOSessionBuffers mBuffers;
};

class RealTimeIOControl : public testing::TestWithParam<bool> {};

// While the driver starts or stops another client's I/O, however long it takes, the cycles of
// the client that runs go on.
TEST_P(RealTimeIOControl, ASlowDriverCallForAnotherClientHoldsUpNoCycle) {
  const bool starting = GetParam();
  RealHostClock clock;
  SimulatedDriver simulated;
  AddDuplexDevice(simulated);
  HeldDriverCalls::install(*simulated.driver());
  Server server(clock);
  server.addDriver(simulated.driver());
  const AudioObjectID device = FirstDevice(server);
  const UInt32 running = server.addClient(getpid(), nullptr, nullptr);
  const UInt32 other = server.addClient(getpid(), nullptr, nullptr);
  CountingEndpoint* endpoint = nullptr;
  ASSERT_EQ(server.startIO(running, device,
                           [&](const DeviceLayout& layout) {
                             auto made = std::make_unique<CountingEndpoint>(layout);
                             endpoint = made.get();
                             return std::unique_ptr<IOSessionEndpoint>(std::move(made));
                           }),
            kAudioHardwareNoError);
  auto otherEndpoint = [](const DeviceLayout& layout) {
    return std::unique_ptr<IOSessionEndpoint>(std::make_unique<CountingEndpoint>(layout));
  };
  if (!starting) {
    ASSERT_EQ(server.startIO(other, device, otherEndpoint), kAudioHardwareNoError);
  }

  HeldDriverCalls::armed = true;
  std::thread control([&] {
    if (starting) {
      EXPECT_EQ(server.startIO(other, device, otherEndpoint), kAudioHardwareNoError);
    } else {
      EXPECT_EQ(server.stopIO(other, device), kAudioHardwareNoError);
    }
  });
  const bool held = pollUntil([] { return HeldDriverCalls::entered.load(); });
  const uint64_t before = endpoint->cycles.load();
  const bool cycling = held && pollUntil([&] { return endpoint->cycles.load() >= before + 3; });
  HeldDriverCalls::release();
  control.join();
  ASSERT_TRUE(held) << "the driver was never asked";
  EXPECT_TRUE(cycling) << "the cycles stood still while the driver's call ran: " << before << " then "
                       << endpoint->cycles.load();

  if (starting) {
    EXPECT_EQ(server.stopIO(other, device), kAudioHardwareNoError);
  }
  EXPECT_EQ(server.stopIO(running, device), kAudioHardwareNoError);
  server.removeClient(running);
  server.removeClient(other);
}

INSTANTIATE_TEST_SUITE_P(StartOrStop, RealTimeIOControl, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "StartIO" : "StopIO");
                         });

// The audio server program, on a thread of the test, on the real clock.
class ServingSockets {
 public:
  explicit ServingSockets(SimulatedDriver& driver) { server.addDriver(driver.driver()); }

  RealHostClock clock;
  Server server{clock};
  SocketServer sockets{server};

 private:
  AcceptLoop mAccepting{sockets};
};

OSStatus CountCycle(AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                    AudioBufferList*, const AudioTimeStamp*, void* counter) {
  ++*static_cast<std::atomic<int>*>(counter);
  return noErr;
}

// A process's IOProcs run on an I/O thread that asks for real-time scheduling, and what that
// thread touches each cycle, the session's samples and the buffers in which a second IOProc
// plays before it is mixed in, is locked in memory.
TEST(RealTimeIO, TheClientsIOThreadRunsRealTimeWithItsBuffersLocked) {
  SimulatedDriver simulated;
  const SimulatedDeviceSpec spec = AddDuplexDevice(simulated);
  ServingSockets serving(simulated);

  const AudioObjectPropertyAddress devices{kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal,
                                           kAudioObjectPropertyElementMain};
  AudioObjectID device = 0;
  UInt32 size = sizeof device;
  ASSERT_EQ(AudioObjectGetPropertyData(kAudioObjectSystemObject, &devices, 0, nullptr, &size, &device),
            noErr);
  std::atomic<int> first{0}, second{0};
  AudioDeviceIOProcID firstID = nullptr, secondID = nullptr;
  ASSERT_EQ(AudioDeviceCreateIOProcID(device, CountCycle, &first, &firstID), noErr);
  auto countAgain = [](AudioObjectID object, const AudioTimeStamp* now, const AudioBufferList* input,
                       const AudioTimeStamp* inputTime, AudioBufferList* output,
                       const AudioTimeStamp* outputTime, void* counter) {
    return CountCycle(object, now, input, inputTime, output, outputTime, counter);
  };
  ASSERT_EQ(AudioDeviceCreateIOProcID(device, countAgain, &second, &secondID), noErr);

  const long lockedBefore = LockedKilobytes();
  ASSERT_EQ(AudioDeviceStart(device, firstID), noErr);
  ASSERT_EQ(AudioDeviceStart(device, secondID), noErr);
  EXPECT_TRUE(pollUntil([&] { return first.load() >= 3 && second.load() >= 3; }));

  if (MayRunRealTime()) {
    EXPECT_EQ(PolicyOfThread("audio client IO"), SCHED_FIFO);
  }
  // The sanitizers' runtimes make mlock do nothing, as it would lock their shadow memory too.
  if (!kSanitized) {
    // The session's samples, locked by the server's endpoint and again by the client's mapping,
    // and one mixing buffer per output stream.
    const uint32_t channels[] = {spec.inputChannels, spec.outputChannels};
    const size_t session = AudioServerProtocol::SharedIOSize(channels, 2);
    const size_t mixing = size_t(AudioServerProtocol::kMaxFrames) * spec.outputChannels * sizeof(Float32);
    EXPECT_GE(LockedKilobytes() - lockedBefore, long((2 * session + mixing) / 1024))
        << "what the I/O threads touch each cycle is locked in memory";
  }

  EXPECT_EQ(AudioDeviceStop(device, firstID), noErr);
  EXPECT_EQ(AudioDeviceStop(device, secondID), noErr);
  EXPECT_EQ(AudioDeviceDestroyIOProcID(device, firstID), noErr);
  EXPECT_EQ(AudioDeviceDestroyIOProcID(device, secondID), noErr);
  AudioHardwareUnload();
}

}  // namespace
