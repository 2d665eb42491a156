// The audio server's socket with many client processes' connections: each one that ends gives
// back its descriptor and its thread at once, and one past the cap is turned away with a reason
// that the client library reports.
#include "SocketServer.h"

#include <CoreAudio/AudioHardware.h>
#include <PollUntil.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../backend/PacketSocket.h"
#include "AcceptLoop.h"
#include "HostClock.h"
#include "Server.h"

using namespace AudioServer;
using namespace AudioServerProtocol;
using moxicam::test::pollUntil;

namespace {

size_t Entries(const char* folder) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}
size_t OpenDescriptors() { return Entries("/proc/self/fd"); }
size_t Threads() { return Entries("/proc/self/task"); }

// The server program, on a thread of the test.
class ServingSockets {
 public:
  explicit ServingSockets(size_t cap) : sockets(server, cap) {}

  ManualHostClock clock;
  Server server{clock};
  SocketServer sockets;

 private:
  AcceptLoop mAccepting{sockets};
};

// A client process's connection as the socket carries it: connected, introduced, and the
// answer to the introduction.
struct RawClient {
  int socket = -1;
  Packet answer;

  RawClient() {
    socket = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    const SocketAddress address(socketPath());
    if (::connect(socket, address.get(), address.size()) != 0) return;
    Writer hello;
    hello.put(int32_t(getpid()));
    hello.putObject(nullptr);
    if (sendPacket(socket, Header{uint32_t(Message::Hello), 7, 0, 0}, hello.bytes()))
      receivePacket(socket, answer);
  }
  ~RawClient() { close(socket); }
  std::string reason() const {
    Reader reader(answer.payload.data(), answer.payload.size());
    std::vector<uint8_t> bytes;
    return reader.getBytes(bytes, 512) ? std::string(bytes.begin(), bytes.end()) : std::string();
  }
};

TEST(SocketServer, ReleasesEndedConnectionsAtOnceAndTurnsAwayThoseBeyondTheCap) {
  ServingSockets serving(SocketServer::kMaxConnections);
  const size_t descriptors = OpenDescriptors();
  const size_t threads = Threads();

  for (int round = 0; round < 2; ++round) {
    std::vector<std::unique_ptr<RawClient>> clients;
    for (size_t i = 0; i < SocketServer::kMaxConnections; ++i) {
      clients.push_back(std::make_unique<RawClient>());
      ASSERT_EQ(clients.back()->answer.header.status, kAudioHardwareNoError) << "client " << i;
    }
    EXPECT_EQ(serving.sockets.connectionCount(), SocketServer::kMaxConnections);

    RawClient beyond;
    EXPECT_EQ(beyond.answer.header.serial, 7u);
    EXPECT_EQ(beyond.answer.header.status, kAudioHardwareIllegalOperationError);
    EXPECT_NE(beyond.reason().find("256 connections"), std::string::npos) << beyond.reason();
    EXPECT_EQ(serving.sockets.connectionCount(), SocketServer::kMaxConnections);

    // Half leave: their places are free for others at once, with no new client to prompt it.
    clients.resize(SocketServer::kMaxConnections / 2);
    ASSERT_TRUE(pollUntil([&] { return serving.sockets.connectionCount() == clients.size(); }));
    RawClient another;
    EXPECT_EQ(another.answer.header.status, kAudioHardwareNoError);
  }
  // Every connection gone: its thread and both ends of its socket are gone too. A thread of an
  // earlier test in the program may still be ending when the count is first taken, so fewer
  // threads than then is fine.
  ASSERT_TRUE(pollUntil([&] { return serving.sockets.connectionCount() == 0; }));
  EXPECT_TRUE(pollUntil([&] { return OpenDescriptors() == descriptors && Threads() <= threads; }))
      << OpenDescriptors() << " descriptors (were " << descriptors << "), " << Threads() << " threads (were "
      << threads << ")";
}

TEST(SocketServer, AProcessTurnedAwaySaysWhyAndFindsNoServer) {
  ServingSockets serving(1);
  RawClient first;
  ASSERT_EQ(first.answer.header.status, kAudioHardwareNoError);

  testing::internal::CaptureStderr();
  const AudioObjectPropertyAddress devices{kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal,
                                           kAudioObjectPropertyElementMain};
  UInt32 size = 0;
  EXPECT_EQ(AudioObjectGetPropertyDataSize(kAudioObjectSystemObject, &devices, 0, nullptr, &size),
            OSStatus(kAudioHardwareNotRunningError));
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_NE(told.find("AudioHardware: the audio server refused this process: the audio server serves 1 "
                      "connections, the most it takes"),
            std::string::npos)
      << told;
  AudioHardwareUnload();
}

// A connection past the cap that never sends its introduction is given a while to; meanwhile
// every other one turned away hears why at once, and a connection that ends is released.
TEST(SocketServer, ClientsTurnedAwayInSilenceHoldUpNoOtherRefusalNorRelease) {
  ServingSockets serving(1);
  const size_t threads = Threads();
  auto served = std::make_unique<RawClient>();
  ASSERT_EQ(served->answer.header.status, kAudioHardwareNoError);

  std::vector<int> silent;
  for (int i = 0; i < 40; ++i) {
    silent.push_back(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    const SocketAddress address(socketPath());
    ASSERT_EQ(::connect(silent.back(), address.get(), address.size()), 0);
  }
  const int talking = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  const SocketAddress address(socketPath());
  ASSERT_EQ(::connect(talking, address.get(), address.size()), 0);
  Writer hello;
  hello.put(int32_t(getpid()));
  hello.putObject(nullptr);
  ASSERT_TRUE(sendPacket(talking, Header{uint32_t(Message::Hello), 9, 0, 0}, hello.bytes()));
  EXPECT_TRUE(pollUntil([&] {
    pollfd wait{talking, POLLIN, 0};
    return poll(&wait, 1, 0) == 1;
  })) << "the answer waited for the silent ones";
  Packet answer;
  EXPECT_GT(receivePacket(talking, answer), 0);
  EXPECT_EQ(answer.header.serial, 9u);
  EXPECT_EQ(answer.header.status, kAudioHardwareIllegalOperationError);

  served.reset();
  EXPECT_TRUE(pollUntil([&] { return serving.sockets.connectionCount() == 0 && Threads() <= threads; }))
      << Threads() << " threads (were " << threads << ")";
  close(talking);
  for (int socket : silent) close(socket);
}

}  // namespace
