// How much of each posting process the notification bus reads: a burst at once, then a steady
// rate, each process on its own. Times are given, as the bus gives them from its clock.
#include <gtest/gtest.h>

#include <cstdint>

#include "backend/CFDarwinNotifyBudget.h"

namespace {

using CFDarwinNotify::NotifyBudget;

constexpr pid_t kFlooder = 100, kCalm = 200;
constexpr int64_t kSecond = 1000000000, kMillisecond = 1000000;
constexpr int64_t kStart = 50 * kSecond;

// Reads what the budget allows at `now`; answers how many.
int64_t readAll(NotifyBudget& budget, pid_t poster, int64_t now) {
  int64_t read = 0;
  for (; budget.mayRead(poster, now); ++read) budget.read(poster, now);
  return read;
}

TEST(NotifyBudget, AProcessHasABurstAtOnceThenItsRateAndHoldsBackNoOther) {
  NotifyBudget budget;
  EXPECT_EQ(readAll(budget, kFlooder, kStart), NotifyBudget::kMostAtOnce);
  EXPECT_EQ(readAll(budget, kCalm, kStart), NotifyBudget::kMostAtOnce);
  // However often it is asked over the next second, the flooder gets its rate.
  int64_t overASecond = 0;
  for (int64_t now = kStart + kMillisecond; now <= kStart + kSecond; now += kMillisecond)
    overASecond += readAll(budget, kFlooder, now);
  EXPECT_EQ(overASecond, NotifyBudget::kNamesPerSecond);
}

TEST(NotifyBudget, TellsWhenAShareIsBack) {
  NotifyBudget budget;
  readAll(budget, kFlooder, kStart);
  const int64_t share = 8;
  const int64_t ready = budget.readyFor(kFlooder, share, kStart);
  ASSERT_GT(ready, kStart);
  NotifyBudget early = budget;
  EXPECT_EQ(readAll(early, kFlooder, ready - 1), share - 1);
  EXPECT_EQ(readAll(budget, kFlooder, ready), share);
  // A process never seen, or whose budget is left, is ready at once.
  EXPECT_EQ(budget.readyFor(kCalm, share, kStart), kStart);
}

TEST(NotifyBudget, ForgetsOnlyTheProcessesWhoseBudgetIsFull) {
  NotifyBudget budget;
  readAll(budget, kFlooder, kStart);
  budget.forgetFull(kStart);
  EXPECT_FALSE(budget.mayRead(kFlooder, kStart));
  const int64_t full = kStart + kSecond;
  budget.forgetFull(full);
  EXPECT_EQ(readAll(budget, kFlooder, full), NotifyBudget::kMostAtOnce);
}

}  // namespace
