#pragma once
// Whose names the bus's receiving thread delivers, turn by turn. Every poster connected to this
// process is a sender with a queue of the names it posted that wait for delivery: a name once,
// at the place of its latest post, so that posts of a name between two deliveries are one. A
// turn takes at most kMostDeliveredPerTurn names from the front of each sender's queue, so that
// a sender that floods the bus, with one name or with many, costs every other sender at most
// that many deliveries before its own, and their posts are delivered in the order they were
// posted. A queue holds at most kMostPending names: the bus reads no more of that sender until
// it has room, and what the sender posts meanwhile waits in its own connection.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace CFDarwinNotify {

class NotifyTurns {
 public:
  static constexpr size_t kMostDeliveredPerTurn = 8;
  static constexpr size_t kMostPending = 64;

  // Whether the sender's queue has room for one more name.
  bool hasRoom(uint64_t sender) const;
  void post(uint64_t sender, std::string name);
  // The sender has gone: what it posted is still delivered, then it is forgotten.
  void close(uint64_t sender);
  bool hasPending() const;
  // The names of the next turn, in order, each once (at its latest place).
  std::vector<std::string> takeTurn();

 private:
  struct Sender {
    std::deque<std::string> names;
    bool closed = false;
  };
  std::map<uint64_t, Sender> mSenders;
};

}  // namespace CFDarwinNotify
