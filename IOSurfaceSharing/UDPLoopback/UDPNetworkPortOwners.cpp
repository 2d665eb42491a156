/*
 * Reads who holds the loopback ports once, at construction, with the effective user, and answers
 * IsOwnPort from that snapshot; without one, no port is own.
 */
#include "UDPNetworkPortOwners.h"

#include <unistd.h>

namespace UDPNetwork {

PortOwners::PortOwners(uint16_t first, uint32_t count)
    : mOwners(CFPlatform::loopbackUDPPortOwners(first, count)), mUser(geteuid()) {}

bool PortOwners::IsOwnPort(uint16_t port) const {
  return mOwners && CFPlatform::heldOnlyByUserOrRoot(*mOwners, port, mUser);
}

}  // namespace UDPNetwork
