#pragma once
// A frame-protocol message as the hex text that the udp-peer program's "send PORT HEX" command
// takes, for tests that have another user's socket send it.
#include <cstdio>
#include <string>

#include "UDPLoopBackMessageData.h"

namespace moxicam::test {

inline std::string hex(const UDPLoopBackMessageData& message) {
  std::string text;
  const auto* bytes = static_cast<const unsigned char*>(message.sendMessageData());
  for (size_t i = 0; i < message.sendMessageDataSize(); ++i) {
    char pair[3];
    snprintf(pair, sizeof pair, "%02x", bytes[i]);
    text += pair;
  }
  return text;
}

}  // namespace moxicam::test
