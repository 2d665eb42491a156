#include "backend/CFDarwinNotifyBudget.h"

#include <algorithm>

namespace CFDarwinNotify {

namespace {

// How far ahead of now the time a budget is full again may lie with names still left to read.
constexpr int64_t kSpan = (NotifyBudget::kMostAtOnce - 1) * (1000000000 / NotifyBudget::kNamesPerSecond);

}  // namespace

bool NotifyBudget::mayRead(pid_t poster, int64_t now) const { return readyFor(poster, 1, now) <= now; }

void NotifyBudget::read(pid_t poster, int64_t now) {
  int64_t& fullAt = mFullAt.try_emplace(poster, now).first->second;
  fullAt = std::max(fullAt, now) + kNanosecondsPerName;
}

int64_t NotifyBudget::readyFor(pid_t poster, int64_t names, int64_t now) const {
  auto found = mFullAt.find(poster);
  if (found == mFullAt.end()) return now;
  return std::max(now, found->second - kSpan + (std::max<int64_t>(names, 1) - 1) * kNanosecondsPerName);
}

void NotifyBudget::forgetFull(int64_t now) {
  std::erase_if(mFullAt, [now](const auto& entry) { return entry.second <= now; });
}

}  // namespace CFDarwinNotify
