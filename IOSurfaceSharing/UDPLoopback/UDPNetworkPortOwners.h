#pragma once
// Whose loopback UDP ports are whose. Any local user may bind a free port and send from it, so
// the two ends of the frame protocol deal only with ports that this process's user (or root)
// holds: a frame goes to no socket of another user, and a frame comes from none.
#include <CFPlatform/CFPlatformUDPPortOwners.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace UDPNetwork {

class PortOwners {
 public:
  // Reads, now, who holds the `count` ports from `first` on.
  PortOwners(uint16_t first, uint32_t count);

  // Whether the port is held, and only by sockets of this process's user or root, so that a
  // datagram sent there reaches none of another user's and one from there came from none. No
  // port is when the system could not tell.
  bool IsOwnPort(uint16_t port) const;

 private:
  std::optional<std::vector<CFPlatform::UDPPortOwner>> mOwners;
  uid_t mUser;
};

}  // namespace UDPNetwork
