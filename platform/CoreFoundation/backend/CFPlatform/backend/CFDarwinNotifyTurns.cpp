/*
 * Keeps each sender in a map keyed by its id, so a turn takes senders in ascending id order. Each
 * sender's pending names sit in a deque, deduplicated by moveToEnd, and the same helper
 * deduplicates the turn being built across senders.
 */
#include "backend/CFDarwinNotifyTurns.h"

#include <algorithm>

namespace CFDarwinNotify {

namespace {

// Puts the name last, taking it from where it stood before.
void moveToEnd(std::deque<std::string>& names, std::string name) {
  // A linear search, bounded by the queue's length, which is at most kMostPending for a sender
  // that waits for hasRoom.
  if (auto earlier = std::find(names.begin(), names.end(), name); earlier != names.end())
    names.erase(earlier);
  names.push_back(std::move(name));
}

}  // namespace

bool NotifyTurns::hasRoom(uint64_t sender) const {
  auto found = mSenders.find(sender);
  // A sender never seen has room.
  return found == mSenders.end() || found->second.names.size() < kMostPending;
}

void NotifyTurns::post(uint64_t sender, std::string name) {
  moveToEnd(mSenders[sender].names, std::move(name));
}

void NotifyTurns::close(uint64_t sender) {
  auto found = mSenders.find(sender);
  if (found == mSenders.end()) return;
  // A sender with nothing pending is forgotten at once; otherwise takeTurn erases it in the turn
  // that empties its queue.
  if (found->second.names.empty()) {
    mSenders.erase(found);
  } else {
    found->second.closed = true;
  }
}

bool NotifyTurns::hasPending() const {
  return std::any_of(mSenders.begin(), mSenders.end(),
                     [](const auto& entry) { return !entry.second.names.empty(); });
}

std::vector<std::string> NotifyTurns::takeTurn() {
  std::deque<std::string> turn;
  for (auto entry = mSenders.begin(); entry != mSenders.end();) {
    Sender& sender = entry->second;
    for (size_t taken = 0; taken < kMostDeliveredPerTurn && !sender.names.empty(); ++taken) {
      // Names go through moveToEnd into the turn too, so a name posted by two senders is delivered
      // once, at the later sender's place. For example, sender 1 posts "frame" and sender 2 posts
      // "other" then "frame": the turn is "other", "frame".
      moveToEnd(turn, std::move(sender.names.front()));
      sender.names.pop_front();
    }
    // erase answers the entry after the erased one, so the loop goes on without skipping a sender.
    entry = sender.closed && sender.names.empty() ? mSenders.erase(entry) : std::next(entry);
  }
  return std::vector<std::string>(turn.begin(), turn.end());
}

}  // namespace CFDarwinNotify
