// The server's I/O on the real clock, as a busy machine tests it: the device's I/O thread asks
// for real-time scheduling, a session's samples are locked in memory, and a client that misses
// its cycles is counted, by client, in the overload count it can read.
#include <CoreAudio/AudioHardware.h>
#include <PollUntil.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "../backend/RealTime.h"
#include "HostClock.h"
#include "Server.h"
#include "SharedMemoryEndpoint.h"
#include "SimulatedDriver.h"

using namespace AudioServer;
using moxicam::test::pollUntil;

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
  SimulatedDeviceSpec spec;
  spec.name = "Simulated Duplex";
  spec.uid = "sim-duplex";
  simulated.addDevice(spec);
  Server server(clock);
  server.addDriver(simulated.driver());

  const AudioObjectPropertyAddress devices{kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal,
                                           kAudioObjectPropertyElementMain};
  AudioObjectID device = 0;
  UInt32 size = 0;
  ASSERT_EQ(
      server.getPropertyData(0, kAudioObjectSystemObject, devices, 0, nullptr, sizeof device, &size, &device),
      kAudioHardwareNoError);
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
    EXPECT_GT(LockedKilobytes(), lockedBefore) << "the session's samples are locked in memory";
  }

  // The count outlives the session, for a client that asks after it stopped.
  const UInt32 counted = Overloads(server, silent, device);
  ASSERT_EQ(server.stopIO(silent, device), kAudioHardwareNoError);
  EXPECT_GE(Overloads(server, silent, device), counted);
  server.removeClient(silent);
  server.removeClient(other);
}

}  // namespace
