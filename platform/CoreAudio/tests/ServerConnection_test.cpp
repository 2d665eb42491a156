// The client library against a server that hangs up before it answers the introduction: the
// process is told that no server runs, and the call comes back.
#include <CFPlatform/CFPlatformUserFolder.h>
#include <CoreAudio/AudioHardware.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "../backend/AudioServerProtocol.h"
#include "../backend/PacketSocket.h"

namespace {

TEST(ServerConnection, AServerThatHangsUpBeforeAnsweringIsNotRunning) {
  ASSERT_TRUE(CFPlatform::makeUserFolder(AudioServerProtocol::kServerFolderKind));
  // A socket file left over from an earlier run would make the bind below fail.
  std::filesystem::remove(AudioServerProtocol::socketPath());
  const int listening = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  const AudioServerProtocol::SocketAddress address(AudioServerProtocol::socketPath());
  ASSERT_TRUE(address.valid());
  ASSERT_EQ(bind(listening, address.get(), address.size()), 0);
  ASSERT_EQ(listen(listening, 4), 0);
  std::atomic<bool> stop{false};
  // Accepts each connection and closes it at once, so the client library's introduction never gets
  // an answer.
  std::thread hangingUp([&] {
    while (!stop) {
      const int client = accept(listening, nullptr, nullptr);
      if (client >= 0) close(client);
    }
  });

  // Asked on its own thread, so a call that never returns shows up as a timeout instead of hanging
  // the test.
  auto asked = std::async(std::launch::async, [] {
    const AudioObjectPropertyAddress devices{kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal,
                                             kAudioObjectPropertyElementMain};
    UInt32 size = 0;
    return AudioObjectGetPropertyDataSize(kAudioObjectSystemObject, &devices, 0, nullptr, &size);
  });
  if (asked.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the call never came back";
    // Ends the process outright: the future from std::async would block in its destructor on the
    // hung call, so returning from the test would hang too.
    std::_Exit(1);
  }
  EXPECT_EQ(asked.get(), OSStatus(kAudioHardwareNotRunningError));

  stop = true;
  // Wakes the thread blocked in accept so that it sees stop and ends, letting the join return.
  shutdown(listening, SHUT_RDWR);
  close(listening);
  hangingUp.join();
  AudioHardwareUnload();
}

}  // namespace
