#pragma once
// A global queue: a pool of worker threads of one priority. A thread is added whenever more
// blocks wait than threads are idle, so a block that waits for another block never starves
// it. Work wakes the most recently idle thread, so that under a steady trickle the same few
// threads serve and the others stay idle long enough to end; and a thread that finds no work
// while as many threads as there are processors are idle ends at once, so that a flood leaves
// no crowd of idle threads behind. Idle threads end after a while, except once the process
// has begun to exit: a thread ending then would tear its thread-local storage down under the
// exit's last checks (the leak checker of an instrumented build reads every thread's storage
// while it stops the world).
#include <condition_variable>
#include <deque>
#include <vector>

#include "backend/DispatchQueue.h"

class RootQueue final : public dispatch_queue_s {
 public:
  // The queue for a priority or quality-of-service class; null for an unknown identifier.
  static RootQueue* forIdentifier(long identifier);

  void push(dispatch_internal::Work work, bool barrier) override;
  bool runsSyncInline() const override { return true; }

 private:
  // An idle thread, waiting on its own condition to be handed work.
  struct IdleThread {
    std::condition_variable wake;
    bool woken = false;
  };

  explicit RootQueue(const char* label);
  void startThread();
  void runThread();
  // Waits idle until woken with work (true) or until the idle lifetime passes (false).
  bool waitIdle(std::unique_lock<std::mutex>& guard);

  std::mutex mLock;
  std::deque<dispatch_internal::Work> mWork;
  // The idle threads, the most recently idle last.
  std::vector<IdleThread*> mIdle;
  size_t mThreads = 0;
  const size_t mMaximumIdleThreads;
};
