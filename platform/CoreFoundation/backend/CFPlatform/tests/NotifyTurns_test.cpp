// The turns in which the notification bus delivers what its posters sent: a bounded share per
// poster and turn, each poster's names in the order it posted them, a name once while it waits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/CFDarwinNotifyTurns.h"

namespace {

using CFDarwinNotify::NotifyTurns;
using Names = std::vector<std::string>;

constexpr uint64_t kFlooder = 1, kCalm = 2;

// The turns it takes to deliver all that waits, and the names of each.
std::vector<Names> drain(NotifyTurns& turns) {
  std::vector<Names> taken;
  while (turns.hasPending()) taken.push_back(turns.takeTurn());
  return taken;
}

// Whatever a flooding poster posts, with one name or with many, another poster's names come
// in the next turn, all and in order, behind at most a turn's share of the flood.
TEST(NotifyTurns, AFloodDelaysAnotherPostersNamesByOneShareAtMost) {
  const struct {
    const char* flood;
    size_t names;
  } floods[] = {{"one name", 1}, {"many names", 1000}};
  for (const auto& flood : floods) {
    SCOPED_TRACE(flood.flood);
    NotifyTurns turns;
    for (size_t post = 0; post < 1000 && turns.hasRoom(kFlooder); ++post)
      turns.post(kFlooder, "flood." + std::to_string(post % flood.names));
    for (int name = 0; name < 5; ++name) turns.post(kCalm, "calm." + std::to_string(name));

    const Names turn = turns.takeTurn();
    Names calm, flooded;
    for (const std::string& name : turn) (name.rfind("calm.", 0) == 0 ? calm : flooded).push_back(name);
    EXPECT_EQ(calm, (Names{"calm.0", "calm.1", "calm.2", "calm.3", "calm.4"}));
    EXPECT_LE(flooded.size(), NotifyTurns::kMostDeliveredPerTurn);
    EXPECT_FALSE(flooded.empty());
  }
}

TEST(NotifyTurns, APostersNamesComeInTheOrderOfTheirLatestPosts) {
  const struct {
    Names posted;
    Names delivered;
  } cases[] = {
      {{"a", "b", "c"}, {"a", "b", "c"}},
      {{"a", "a", "a"}, {"a"}},
      {{"a", "b", "a"}, {"b", "a"}},
      {{"f0", "f1", "f0", "f1", "f0"}, {"f1", "f0"}},
  };
  for (const auto& c : cases) {
    NotifyTurns turns;
    for (const std::string& name : c.posted) turns.post(kCalm, name);
    EXPECT_EQ(turns.takeTurn(), c.delivered);
    EXPECT_FALSE(turns.hasPending());
  }
}

// A poster's queue is bounded; what it holds is delivered a share per turn, in order, and
// still after the poster has gone.
TEST(NotifyTurns, AFullQueueIsDeliveredAShareATurnEvenAfterItsPosterWent) {
  NotifyTurns turns;
  size_t posted = 0;
  for (; turns.hasRoom(kFlooder); ++posted) turns.post(kFlooder, "n" + std::to_string(posted));
  EXPECT_EQ(posted, NotifyTurns::kMostPending);
  turns.close(kFlooder);
  const std::vector<Names> taken = drain(turns);
  ASSERT_EQ(taken.size(), NotifyTurns::kMostPending / NotifyTurns::kMostDeliveredPerTurn);
  size_t next = 0;
  for (const Names& turn : taken) {
    EXPECT_EQ(turn.size(), NotifyTurns::kMostDeliveredPerTurn);
    for (const std::string& name : turn) EXPECT_EQ(name, "n" + std::to_string(next++));
  }
  EXPECT_TRUE(turns.hasRoom(kFlooder));
}

// Two posters' posts of one name in a turn are one delivery.
TEST(NotifyTurns, ANamePostedByTwoPostersIsDeliveredOnceATurn) {
  NotifyTurns turns;
  turns.post(kFlooder, "frame");
  turns.post(kCalm, "other");
  turns.post(kCalm, "frame");
  EXPECT_EQ(turns.takeTurn(), (Names{"other", "frame"}));
}

}  // namespace
