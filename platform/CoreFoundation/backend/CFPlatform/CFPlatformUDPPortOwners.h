#pragma once
// Who holds a UDP port of the loopback address. Any local user may bind a free port and send
// from it, so a local UDP service that serves its own user only asks the kernel who owns the
// sockets that a datagram sent to 127.0.0.1 and the port would reach: those bound to that
// address or to every address (IPv4, or IPv6 that takes IPv4 too), connected or not.
//
// The kernel's socket diagnostics answer (NETLINK_SOCK_DIAG). Where they cannot, the tables
// of /proc/net do, which do not tell whether an IPv6 socket on every address also takes IPv4:
// there such a socket counts as one that does.
#include <CoreFoundation/CFBase.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <vector>

struct _CFPlatformUDPPortOwner {
  uint16_t port;
  uid_t owner;
};

// Lists, one entry per socket, the owners of those sockets on the `count` ports from `first`
// on (a range that wraps past 65535 as 16-bit ports do), at most `capacity` of them into
// `owners`; answers how many there are (more than `capacity` when they did not all fit), or -1
// when the system could not tell.
CF_EXPORT long _CFPlatformCopyLoopbackUDPPortOwners(uint16_t first, uint32_t count,
                                                    _CFPlatformUDPPortOwner* owners, long capacity);

namespace CFPlatform {

using UDPPortOwner = _CFPlatformUDPPortOwner;

// None when the system could not tell.
inline std::optional<std::vector<UDPPortOwner>> loopbackUDPPortOwners(uint16_t first, uint32_t count) {
  std::vector<UDPPortOwner> owners(16);
  for (;;) {
    const long found = _CFPlatformCopyLoopbackUDPPortOwners(first, count, owners.data(), long(owners.size()));
    if (found < 0) return std::nullopt;
    // More sockets than room: ask again with room for them (and for a few more made meanwhile).
    if (size_t(found) > owners.size()) {
      owners.resize(size_t(found) + 16);
      continue;
    }
    owners.resize(size_t(found));
    return owners;
  }
}

// Whether `port` is held, and only by sockets of `user` or root, by the list's account.
inline bool heldOnlyByUserOrRoot(const std::vector<UDPPortOwner>& owners, uint16_t port, uid_t user) {
  bool held = false;
  for (const UDPPortOwner& entry : owners) {
    if (entry.port != port) continue;
    if (entry.owner != user && entry.owner != 0) return false;
    held = true;
  }
  return held;
}

}  // namespace CFPlatform
