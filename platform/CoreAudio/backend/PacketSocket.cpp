/*
 * Sends and receives whole SOCK_SEQPACKET packets. A packet is a fixed Header and then a payload,
 * with descriptors carried as SCM_RIGHTS ancillary data; the header's payloadSize is checked
 * against the bytes that actually arrived. SocketAddress builds a sockaddr_un for a path that
 * would not fit in sun_path, by going through /proc/self/fd of an open folder.
 */
#include "PacketSocket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace AudioServerProtocol {

namespace {
// This bounds the control buffer on both ends; a packet carries at most this many descriptors.
constexpr size_t kMaxDescriptors = 4;
}

void Packet::closeDescriptors() {
  for (int fd : fds) close(fd);
  fds.clear();
}

bool sendPacket(int socket, const Header& header, const std::vector<uint8_t>& payload,
                const std::vector<int>& fds) {
  Header sent = header;
  // The size always comes from the payload, whatever the caller put in the header.
  sent.payloadSize = uint32_t(payload.size());
  iovec parts[2] = {{&sent, sizeof sent}, {const_cast<uint8_t*>(payload.data()), payload.size()}};
  msghdr message{};
  message.msg_iov = parts;
  // With an empty payload only the header part is sent.
  message.msg_iovlen = payload.empty() ? 1 : 2;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxDescriptors)] = {};
  // Descriptors are attached only when there are one to four of them.
  if (!fds.empty() && fds.size() <= kMaxDescriptors) {
    message.msg_control = control;
    // The control length covers just the descriptors sent: two descriptors take CMSG_SPACE(8).
    message.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
    cmsghdr* entry = CMSG_FIRSTHDR(&message);
    entry->cmsg_level = SOL_SOCKET;
    entry->cmsg_type = SCM_RIGHTS;
    entry->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
    std::memcpy(CMSG_DATA(entry), fds.data(), sizeof(int) * fds.size());
  }
  while (true) {
    // MSG_NOSIGNAL turns a vanished peer into an EPIPE failure instead of SIGPIPE. A seqpacket
    // send is whole or nothing, so a short count counts as failure.
    const ssize_t sent_bytes = sendmsg(socket, &message, MSG_NOSIGNAL);
    if (sent_bytes >= 0) return size_t(sent_bytes) == sizeof sent + payload.size();
    if (errno != EINTR) return false;
  }
}

int receivePacket(int socket, Packet& packet) {
  packet = Packet{};
  // Room for the largest legal packet; anything longer sets MSG_TRUNC and is refused below.
  std::vector<uint8_t> buffer(sizeof(Header) + kMaxPacket);
  iovec part{buffer.data(), buffer.size()};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxDescriptors)] = {};
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t received;
  do {
    // Received descriptors get close-on-exec atomically, so a concurrent exec cannot leak them.
    received = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
  } while (received < 0 && errno == EINTR);
  // Zero bytes is the peer's orderly close; other errors are treated the same.
  if (received <= 0) return 0;
  // Descriptors are collected first, so that every rejection path below can close them.
  for (cmsghdr* entry = CMSG_FIRSTHDR(&message); entry; entry = CMSG_NXTHDR(&message, entry)) {
    if (entry->cmsg_level != SOL_SOCKET || entry->cmsg_type != SCM_RIGHTS) continue;
    // The payload length over int size gives the count: a cmsg_len of CMSG_LEN(8) means two
    // descriptors.
    const size_t count = (entry->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int fd = -1;
      std::memcpy(&fd, CMSG_DATA(entry) + i * sizeof(int), sizeof fd);
      packet.fds.push_back(fd);
    }
  }
  if (size_t(received) < sizeof(Header)) {
    packet.closeDescriptors();
    return -1;
  }
  // The header of a packet that is not the protocol's still names the request to refuse.
  std::memcpy(&packet.header, buffer.data(), sizeof(Header));
  packet.headerKnown = true;
  // A truncated packet, or one whose stated payloadSize differs from the bytes received, is
  // refused after its header was kept.
  if ((message.msg_flags & MSG_TRUNC) || packet.header.payloadSize != size_t(received) - sizeof(Header)) {
    packet.closeDescriptors();
    return -1;
  }
  packet.payload.assign(buffer.begin() + sizeof(Header), buffer.begin() + received);
  return 1;
}

SocketAddress::SocketAddress(const std::string& path) : mStorage(sizeof(sockaddr_un), 0) {
  auto* address = reinterpret_cast<sockaddr_un*>(mStorage.data());
  address->sun_family = AF_UNIX;
  std::string name = path;
  // A path too long for sun_path is reached as /proc/self/fd/N plus its last component, with N a
  // descriptor of the folder held until destruction.
  if (path.size() >= sizeof address->sun_path) {
    const size_t slash = path.rfind('/');
    mFolder = open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    name = "/proc/self/fd/" + std::to_string(mFolder) + path.substr(slash);
  }
  mValid = name.size() < sizeof address->sun_path;
  if (mValid) std::memcpy(address->sun_path, name.c_str(), name.size() + 1);
}

SocketAddress::SocketAddress(int folder, const std::string& name) : mStorage(sizeof(sockaddr_un), 0) {
  auto* address = reinterpret_cast<sockaddr_un*>(mStorage.data());
  address->sun_family = AF_UNIX;
  const std::string path = "/proc/self/fd/" + std::to_string(folder) + "/" + name;
  mValid = folder >= 0 && path.size() < sizeof address->sun_path;
  if (mValid) std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
}

// Only a folder this object opened itself is closed; the two-argument constructor leaves mFolder
// at -1.
SocketAddress::~SocketAddress() {
  if (mFolder >= 0) close(mFolder);
}

const sockaddr* SocketAddress::get() const { return reinterpret_cast<const sockaddr*>(mStorage.data()); }

unsigned SocketAddress::size() const { return sizeof(sockaddr_un); }

}  // namespace AudioServerProtocol
