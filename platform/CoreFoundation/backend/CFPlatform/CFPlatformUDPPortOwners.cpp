#include "CFPlatformUDPPortOwners.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "backend/CFUDPPortOwnerSources.h"

namespace {

// A socket as the kernel lists it: its local address (IPv4 in the first four bytes), port and
// owner, and for IPv6 whether it refuses IPv4.
struct ListedSocket {
  int family = AF_INET;
  unsigned char address[16] = {};
  uint16_t port = 0;
  uid_t owner = 0;
  bool onlyIPv6 = false;
};

bool isZero(const unsigned char* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

// Whether a datagram sent to 127.0.0.1 reaches a socket bound to this address.
bool takesLoopbackDatagrams(const ListedSocket& socket) {
  static const unsigned char loopback[4] = {127, 0, 0, 1};
  if (socket.family == AF_INET)
    return std::memcmp(socket.address, loopback, 4) == 0 || isZero(socket.address, 4);
  if (isZero(socket.address, 16)) return !socket.onlyIPv6;
  static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  return std::memcmp(socket.address, mapped, 12) == 0 &&
         (std::memcmp(socket.address + 12, loopback, 4) == 0 || isZero(socket.address + 12, 4));
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : mFD(fd) {}
  ~FileDescriptor() {
    if (mFD >= 0) close(mFD);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return mFD; }

 private:
  int mFD;
};

// The family's UDP sockets through the socket diagnostics; false when the kernel did not answer.
bool listFromDiagnostics(int family, uint16_t onlyPort, std::vector<ListedSocket>& sockets) {
  FileDescriptor fd(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (fd.get() < 0) return false;
  // The kernel answers at once; the bound only keeps a kernel that never does from holding
  // the caller.
  const timeval patience{1, 0};
  setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);

  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  message.header.nlmsg_seq = 1;
  message.request.sdiag_family = uint8_t(family);
  message.request.sdiag_protocol = IPPROTO_UDP;
  message.request.idiag_states = ~0u;
  // The kernel leaves out the sockets of other ports itself; 0 asks for all of them.
  message.request.id.idiag_sport = htons(onlyPort);
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (sendto(fd.get(), &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) !=
      ssize_t(sizeof message))
    return false;

  std::vector<char> buffer(64 * 1024);
  for (;;) {
    sockaddr_nl from{};
    socklen_t fromLength = sizeof from;
    const ssize_t received =
        recvfrom(fd.get(), buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (received < 0 && errno == EINTR) continue;
    if (received <= 0 || from.nl_pid != 0) return false;
    size_t left = size_t(received);
    for (auto* header = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(header, left);
         header = NLMSG_NEXT(header, left)) {
      if (header->nlmsg_seq != message.header.nlmsg_seq) continue;
      if (header->nlmsg_type == NLMSG_DONE) return true;
      if (header->nlmsg_type == NLMSG_ERROR || header->nlmsg_type != SOCK_DIAG_BY_FAMILY) return false;
      if (header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return false;
      const auto* entry = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
      ListedSocket listed;
      listed.family = entry->idiag_family;
      std::memcpy(listed.address, entry->id.idiag_src, sizeof listed.address);
      listed.port = ntohs(entry->id.idiag_sport);
      listed.owner = entry->idiag_uid;
      int attributesLeft = int(header->nlmsg_len - NLMSG_LENGTH(sizeof(inet_diag_msg)));
      for (auto* attribute = reinterpret_cast<const rtattr*>(entry + 1); RTA_OK(attribute, attributesLeft);
           attribute = RTA_NEXT(attribute, attributesLeft))
        if (attribute->rta_type == INET_DIAG_SKV6ONLY && RTA_PAYLOAD(attribute) >= 1)
          listed.onlyIPv6 = *static_cast<const uint8_t*>(RTA_DATA(attribute)) != 0;
      if (listed.family == family) sockets.push_back(listed);
    }
  }
}

// The family's UDP sockets from the table of /proc/net; false when it cannot be read.
bool listFromTable(int family, std::vector<ListedSocket>& sockets) {
  FILE* table = fopen(family == AF_INET ? "/proc/net/udp" : "/proc/net/udp6", "re");
  if (!table) return false;
  const size_t words = family == AF_INET ? 1 : 4;
  char line[512];
  // The first line names the columns.
  bool read = fgets(line, sizeof line, table) != nullptr;
  while (read && fgets(line, sizeof line, table)) {
    // "sl: local:port remote:port state queues timer retransmits uid ...", each address word
    // a 32-bit value in hexadecimal whose bytes in memory are the address's.
    char address[33] = {};
    unsigned port = 0;
    unsigned long owner = 0;
    if (sscanf(line, " %*u: %32[0-9A-Fa-f]:%x %*s %*s %*s %*s %*s %lu", address, &port, &owner) != 3 ||
        std::strlen(address) != words * 8)
      continue;
    ListedSocket listed;
    listed.family = family;
    for (size_t word = 0; word < words; ++word) {
      char digits[9] = {};
      std::memcpy(digits, address + word * 8, 8);
      const uint32_t value = uint32_t(std::strtoul(digits, nullptr, 16));
      std::memcpy(listed.address + word * 4, &value, 4);
    }
    listed.port = uint16_t(port);
    listed.owner = uid_t(owner);
    sockets.push_back(listed);
  }
  fclose(table);
  return read;
}

bool listSockets(CFUDPPortOwnerSource source, int family, uint16_t onlyPort,
                 std::vector<ListedSocket>& sockets) {
  if (source != CFUDPPortOwnerSource::Table && listFromDiagnostics(family, onlyPort, sockets)) return true;
  sockets.clear();
  if (source != CFUDPPortOwnerSource::Diagnostics && listFromTable(family, sockets)) return true;
  // A kernel without IPv6 has no IPv6 sockets, and no table of them.
  return source != CFUDPPortOwnerSource::Diagnostics && family == AF_INET6 && errno == ENOENT;
}

}  // namespace

long _CFPlatformCopyLoopbackUDPPortOwners(uint16_t first, uint32_t count, _CFPlatformUDPPortOwner* owners,
                                          long capacity) {
  return CFCopyLoopbackUDPPortOwnersFrom(CFUDPPortOwnerSource::Either, first, count, owners, capacity);
}

long CFCopyLoopbackUDPPortOwnersFrom(CFUDPPortOwnerSource source, uint16_t first, uint32_t count,
                                     _CFPlatformUDPPortOwner* owners, long capacity) {
  if (count == 0) return 0;
  const uint16_t onlyPort = count == 1 ? first : 0;
  long found = 0;
  for (int family : {AF_INET, AF_INET6}) {
    std::vector<ListedSocket> sockets;
    if (!listSockets(source, family, onlyPort, sockets)) return -1;
    for (const ListedSocket& socket : sockets) {
      if (uint32_t(uint16_t(socket.port - first)) >= count || !takesLoopbackDatagrams(socket)) continue;
      if (owners && found < capacity) owners[found] = {socket.port, socket.owner};
      ++found;
    }
  }
  return found;
}
