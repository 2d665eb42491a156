/*
 * Tests the dispatch queues through their public calls: serial order and exclusion, labels and
 * current-queue lookups, global queues by priority, target queues, concurrent queues and barriers,
 * sync, suspension, delayed and repeated work, queue-specific values, context and finalizers, the
 * main queue, and the worker pool's idle threads. Tests wait on semaphores and groups with waitFor
 * and assert its answer. A test shows that something did not happen by first waiting for other
 * work to finish. The last test counts the worker threads that end through a thread_local
 * destructor.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DispatchTestSupport.h"

using namespace dispatch_test;

namespace {

// Linux keeps 16 bytes of a thread name with its terminator, so 32 is enough; the buffer starts
// empty so a failed call returns "".
std::string currentThreadName() {
  char name[32] = "";
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

}  // namespace

TEST(DispatchQueue, SerialQueueKeepsEachProducersOrderAndRunsOneBlockAtATime) {
  dispatch_queue_t queue = dispatch_queue_create("com.moxicam.test.serial", DISPATCH_QUEUE_SERIAL);
  // Only each producer's own order is checked, since the eight producers' submissions interleave.
  constexpr int kProducers = 8, kBlocksEach = 500;
  std::vector<std::vector<int>> seen(kProducers);
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  dispatch_semaphore_t done = dispatch_semaphore_create(0);

  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kBlocksEach; ++i) {
        dispatch_async(queue, [&, p, i] {
          // A count above zero on entry means another block was running at the same time.
          if (running.fetch_add(1) != 0) overlapped = true;
          seen[p].push_back(i);  // unsynchronised on purpose: the queue is the lock
          running.fetch_sub(1);
        });
      }
    });
  }
  for (auto& producer : producers) producer.join();
  // Queued after every producer has joined, so on a serial queue its signal means all 4000 blocks
  // have run.
  dispatch_async(queue, [&] { dispatch_semaphore_signal(done); });
  ASSERT_TRUE(waitFor(done));

  EXPECT_FALSE(overlapped);
  for (int p = 0; p < kProducers; ++p) {
    ASSERT_EQ(seen[p].size(), size_t(kBlocksEach));
    for (int i = 0; i < kBlocksEach; ++i) ASSERT_EQ(seen[p][i], i);
  }
  dispatch_release(queue);
  dispatch_release(done);
}

TEST(DispatchQueue, BlocksSeeTheirQueueAndItsLabel) {
  // A label longer than 15 characters, so the worker thread's name shows the cut.
  dispatch_queue_t queue = dispatch_queue_create("sCFTypeRefOutputQueue", DISPATCH_QUEUE_SERIAL);
  const char* label = dispatch_queue_get_label(queue);
  EXPECT_STREQ(label, "sCFTypeRefOutputQueue");

  const char* seenLabel = nullptr;
  dispatch_queue_t seenQueue = nullptr;
  std::string threadName;
  dispatch_sync(queue, [&] {
    seenLabel = dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL);
    seenQueue = dispatch_get_current_queue();
    threadName = currentThreadName();
  });
  EXPECT_EQ(seenLabel, label);  // the same text, by pointer
  EXPECT_EQ(seenQueue, queue);
  EXPECT_EQ(threadName, "sCFTypeRefOutpu");  // the label cut to what the kernel keeps
  dispatch_release(queue);
}

TEST(DispatchQueue, MainQueueIsTheMainThreadOutsideAnyBlock) {
  EXPECT_STREQ(dispatch_queue_get_label(dispatch_get_main_queue()), "com.apple.main-thread");
  // EXPECT_EQ on const char* compares pointers: outside any block the current label is the main
  // queue's own string.
  EXPECT_EQ(dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL),
            dispatch_queue_get_label(dispatch_get_main_queue()));

  const char* labelOnWorker = nullptr;
  // A plain thread that runs no block must not be taken for the main queue.
  std::thread([&] { labelOnWorker = dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL); }).join();
  EXPECT_NE(labelOnWorker, dispatch_queue_get_label(dispatch_get_main_queue()));
}

TEST(DispatchQueue, GlobalQueuesByPriorityAndQualityOfService) {
  struct Case {
    long identifier;
    long sameAs;
  } cases[] = {
      {DISPATCH_QUEUE_PRIORITY_HIGH, QOS_CLASS_USER_INITIATED},
      {DISPATCH_QUEUE_PRIORITY_HIGH, QOS_CLASS_USER_INTERACTIVE},
      {DISPATCH_QUEUE_PRIORITY_DEFAULT, QOS_CLASS_DEFAULT},
      {DISPATCH_QUEUE_PRIORITY_LOW, QOS_CLASS_UTILITY},
      {DISPATCH_QUEUE_PRIORITY_BACKGROUND, QOS_CLASS_BACKGROUND},
  };
  for (const Case& c : cases) {
    dispatch_queue_t queue = dispatch_get_global_queue(c.identifier, 0);
    ASSERT_NE(queue, nullptr) << c.identifier;
    // A legacy priority and its quality-of-service class give the same queue object.
    EXPECT_EQ(queue, dispatch_get_global_queue(c.sameAs, 0)) << c.identifier;
  }
  // Identifier 0 is DISPATCH_QUEUE_PRIORITY_DEFAULT, which must be a different queue from the high
  // one.
  EXPECT_NE(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0), dispatch_get_global_queue(0, 0));
  EXPECT_EQ(dispatch_get_global_queue(12345, 0), nullptr);

  dispatch_queue_t high = dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0);
  dispatch_semaphore_t ran = dispatch_semaphore_create(0);
  dispatch_queue_t seen = nullptr;
  dispatch_async(high, [&] {
    seen = dispatch_get_current_queue();
    dispatch_semaphore_signal(ran);
  });
  ASSERT_TRUE(waitFor(ran));
  EXPECT_EQ(seen, high);
  dispatch_release(ran);
}

TEST(DispatchQueue, QueuesTargetingOneSerialQueueNeverOverlap) {
  dispatch_queue_t target = dispatch_queue_create("target", DISPATCH_QUEUE_SERIAL);
  dispatch_queue_t first = dispatch_queue_create("first", DISPATCH_QUEUE_SERIAL);
  dispatch_queue_t second = dispatch_queue_create("second", DISPATCH_QUEUE_CONCURRENT);
  dispatch_set_target_queue(first, target);
  dispatch_set_target_queue(second, target);
  // The key is known by its address, so a static gives it one stable address; here the key is also
  // the value.
  static int key;
  dispatch_queue_set_specific(target, &key, &key, nullptr);

  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  std::atomic<int> foundSpecific{0};
  dispatch_group_t group = dispatch_group_create();
  for (int i = 0; i < 200; ++i) {
    // Odd blocks go to the serial queue and even ones to the concurrent one; both drain through
    // target, so no two blocks of either may overlap.
    dispatch_group_async(group, i % 2 ? first : second, [&] {
      if (running.fetch_add(1) != 0) overlapped = true;
      if (dispatch_get_specific(&key) == &key) ++foundSpecific;  // found through the target
      std::this_thread::yield();
      running.fetch_sub(1);
    });
  }
  ASSERT_TRUE(waitFor(group));
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(foundSpecific.load(), 200);
  // The test's own thread runs no block of target, so the value is not found there.
  EXPECT_EQ(dispatch_get_specific(&key), nullptr);

  // A queue cannot be made to run on itself, directly or through another queue.
  dispatch_set_target_queue(target, first);
  // With target now aimed back at first, a block on first must still run rather than loop or hang.
  dispatch_semaphore_t ran = dispatch_semaphore_create(0);
  dispatch_async(first, [&] { dispatch_semaphore_signal(ran); });
  EXPECT_TRUE(waitFor(ran));

  for (auto object : {first, second, target}) dispatch_release(object);
  dispatch_release(group);
  dispatch_release(ran);
}

TEST(DispatchQueue, ConcurrentQueueRunsBlocksSideBySideAndBarriersAlone) {
  dispatch_queue_t queue = dispatch_queue_create("concurrent", DISPATCH_QUEUE_CONCURRENT);
  // Two blocks that each wait for the other can only finish when they run side by side.
  dispatch_semaphore_t a = dispatch_semaphore_create(0), b = dispatch_semaphore_create(0);
  // met counts the blocks whose wait succeeded, so a failed wait leaves it short of 2 instead of
  // hanging the test.
  std::atomic<int> met{0};
  dispatch_async(queue, [&] {
    dispatch_semaphore_signal(a);
    if (waitFor(b)) ++met;
  });
  dispatch_async(queue, [&] {
    dispatch_semaphore_signal(b);
    if (waitFor(a)) ++met;
  });

  std::mutex lock;
  std::vector<std::string> events;
  auto record = [&](std::string event) {
    std::lock_guard<std::mutex> guard(lock);
    events.push_back(std::move(event));
  };
  std::atomic<int> running{0};
  for (int i = 0; i < 20; ++i) {
    // Each block records only after leaving running, so the barrier sees 0 only once all 20 have
    // finished.
    dispatch_async(queue, [&] {
      ++running;
      std::this_thread::yield();
      --running;
      record("before");
    });
  }
  dispatch_barrier_async(queue,
                         [&] { record(running.load() == 0 ? "barrier alone" : "barrier overlapped"); });
  for (int i = 0; i < 20; ++i) dispatch_async(queue, [&] { record("after"); });
  // An empty sync barrier queues behind the barrier and the 20 after-blocks, so events is complete
  // when it returns.
  dispatch_barrier_sync(queue, [] {});

  EXPECT_EQ(met.load(), 2);
  ASSERT_EQ(events.size(), 41u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(events[i], "before");
  EXPECT_EQ(events[20], "barrier alone");
  for (int i = 21; i < 41; ++i) EXPECT_EQ(events[i], "after");
  for (auto object : {a, b}) dispatch_release(object);
  dispatch_release(queue);
}

TEST(DispatchQueue, SyncRunsOnTheQueueAndReturnsAfterIt) {
  dispatch_queue_t queue = dispatch_queue_create("sync", DISPATCH_QUEUE_SERIAL);
  std::vector<int> order;
  dispatch_async(queue, [&] {
    std::this_thread::yield();
    order.push_back(1);
  });
  // On a serial queue the sync block waits behind the async one, so 1 is pushed before 2 even
  // though the first block yields.
  dispatch_sync(queue, [&] { order.push_back(2); });
  order.push_back(3);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

  // Sync from inside one serial queue onto another, and onto a global queue.
  dispatch_queue_t other = dispatch_queue_create("other", DISPATCH_QUEUE_SERIAL);
  int value = 0;
  // Nested syncs onto another serial queue and a global queue from inside a block; 11 shows that
  // each inner block ran once.
  dispatch_sync(queue, [&] {
    dispatch_sync(other, [&] { value += 1; });
    dispatch_sync(dispatch_get_global_queue(0, 0), [&] { value += 10; });
  });
  EXPECT_EQ(value, 11);

  int context = 0;
  // The function form gets the context pointer as its only argument.
  dispatch_sync_f(queue, &context, [](void* c) { *static_cast<int*>(c) = 42; });
  EXPECT_EQ(context, 42);
  dispatch_release(queue);
  dispatch_release(other);
}

TEST(DispatchQueue, SuspendedQueueHoldsItsBlocksUntilResumed) {
  dispatch_queue_t queue = dispatch_queue_create("suspended", DISPATCH_QUEUE_SERIAL);
  dispatch_suspend(queue);
  std::atomic<int> ran{0};
  for (int i = 0; i < 5; ++i) dispatch_async(queue, [&] { ++ran; });
  // A block of another queue that has run proves time has passed without asserting any.
  dispatch_queue_t elsewhere = dispatch_queue_create("elsewhere", DISPATCH_QUEUE_SERIAL);
  dispatch_sync(elsewhere, [] {});
  dispatch_sync(dispatch_get_global_queue(0, 0), [] {});
  dispatch_release(elsewhere);
  EXPECT_EQ(ran.load(), 0);
  dispatch_resume(queue);
  // The empty sync queues behind the five held blocks, so they have all run when it returns.
  dispatch_sync(queue, [] {});
  EXPECT_EQ(ran.load(), 5);
  dispatch_release(queue);
}

TEST(DispatchQueue, AfterRunsLaterOnTheGivenQueue) {
  dispatch_queue_t queue = dispatch_queue_create("after", DISPATCH_QUEUE_SERIAL);
  dispatch_semaphore_t ran = dispatch_semaphore_create(0);
  dispatch_queue_t seen = nullptr;
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 20 * NSEC_PER_MSEC), queue, [&] {
    seen = dispatch_get_current_queue();
    dispatch_semaphore_signal(ran);
  });
  ASSERT_TRUE(waitFor(ran));
  EXPECT_EQ(seen, queue);

  // A time already past runs at once.
  dispatch_after_f(dispatch_time(DISPATCH_TIME_NOW, -int64_t(NSEC_PER_SEC)), queue, ran,
                   [](void* s) { dispatch_semaphore_signal(static_cast<dispatch_semaphore_t>(s)); });
  // The first signal was taken by the wait above, so this one can come only from the block whose
  // time had passed.
  EXPECT_TRUE(waitFor(ran));
  dispatch_release(queue);
  dispatch_release(ran);
}

TEST(DispatchQueue, ApplyRunsEveryIterationOnce) {
  dispatch_queue_t serial = dispatch_queue_create("apply", DISPATCH_QUEUE_SERIAL);
  for (dispatch_queue_t queue : {dispatch_get_global_queue(0, 0), serial}) {
    // Atomic counts, since the global queue may run iterations on several threads at once.
    std::vector<std::atomic<int>> counts(1000);
    dispatch_apply(counts.size(), queue, [&](size_t i) { ++counts[i]; });
    for (auto& count : counts) ASSERT_EQ(count.load(), 1);
  }
  dispatch_release(serial);
  // Zero iterations must never call the block.
  dispatch_apply(0, DISPATCH_APPLY_AUTO, [](size_t) { FAIL(); });
}

TEST(DispatchQueue, SpecificValuesAreReplacedAndDestroyed) {
  dispatch_queue_t queue = dispatch_queue_create("specific", DISPATCH_QUEUE_SERIAL);
  // Static, because destroy is a captureless lambda used as a function pointer and can reach only
  // static state.
  static int key;
  static std::atomic<int> destroyed;
  static dispatch_semaphore_t allDestroyed;
  // Reset on each run, since statics keep their values when the test is repeated in one process.
  destroyed = 0;
  allDestroyed = dispatch_semaphore_create(0);
  int first = 1, second = 2;
  auto destroy = [](void*) {
    if (++destroyed == 2) dispatch_semaphore_signal(allDestroyed);
  };
  dispatch_queue_set_specific(queue, &key, &first, destroy);
  EXPECT_EQ(dispatch_queue_get_specific(queue, &key), &first);
  // Replacing a value destroys the old one at once, so one destroy has happened before the queue
  // goes.
  dispatch_queue_set_specific(queue, &key, &second, destroy);
  EXPECT_EQ(destroyed.load(), 1);
  void* seen = nullptr;
  dispatch_sync(queue, [&] { seen = dispatch_get_specific(&key); });
  EXPECT_EQ(seen, &second);
  // The queue goes (and its values with it) once the drain that ran the block lets go too.
  dispatch_release(queue);
  // The second destroy comes only when the queue is freed, which may happen on another thread, so
  // it is waited for.
  ASSERT_TRUE(waitFor(allDestroyed));
  dispatch_release(allDestroyed);
}

TEST(DispatchQueue, ContextAndFinalizerFollowTheLastReference) {
  static int finalized;
  static dispatch_semaphore_t finalizedSignal;
  finalized = 0;
  finalizedSignal = dispatch_semaphore_create(0);
  int context = 7;
  // A null label reads back as an empty string.
  dispatch_queue_t queue = dispatch_queue_create(nullptr, DISPATCH_QUEUE_SERIAL);
  EXPECT_STREQ(dispatch_queue_get_label(queue), "");
  dispatch_set_context(queue, &context);
  dispatch_set_finalizer_f(queue, [](void* c) {
    finalized = *static_cast<int*>(c);
    dispatch_semaphore_signal(finalizedSignal);
  });
  EXPECT_EQ(dispatch_get_context(queue), &context);
  // A retain and release pair leaves the creator's reference in place, so the finalizer must not
  // run yet.
  dispatch_retain(queue);
  dispatch_release(queue);
  EXPECT_EQ(finalized, 0);
  // A queued block keeps the queue alive past its creator's release.
  dispatch_semaphore_t gate = dispatch_semaphore_create(0);
  // gate is captured by value; the block holds the serial queue until the test signals it, after
  // the test has dropped its own reference.
  dispatch_async(queue, [gate] { waitFor(gate); });
  dispatch_release(queue);
  EXPECT_EQ(finalized, 0);
  dispatch_semaphore_signal(gate);
  // The finalizer runs on whichever thread lets the queue go last, so its signal is waited for; it
  // reads 7 through the context pointer.
  ASSERT_TRUE(waitFor(finalizedSignal));
  EXPECT_EQ(finalized, 7);
  dispatch_release(gate);
  dispatch_release(finalizedSignal);
}

TEST(DispatchQueue, MainQueueRunsOnTheMainThreadWhenDrained) {
  std::atomic<int> ran{0};
  bool onMainQueue = false;
  // Queued from another thread that has joined, so the block can run only when this thread drains
  // the main queue.
  std::thread([&] {
    dispatch_async(dispatch_get_main_queue(), [&] {
      onMainQueue = dispatch_get_current_queue() == dispatch_get_main_queue();
      ++ran;
    });
  }).join();
  // A serial queue that targets the main queue runs there too.
  dispatch_queue_t toMain = dispatch_queue_create("to-main", DISPATCH_QUEUE_SERIAL);
  dispatch_set_target_queue(toMain, dispatch_get_main_queue());
  std::string threadName = currentThreadName();
  std::string nameInBlock;
  dispatch_async(toMain, [&] {
    nameInBlock = currentThreadName();
    ++ran;
  });
  // Both blocks run during this drain on the test's thread, and ran reaching 2 ends it.
  ASSERT_TRUE(drainMainQueueUntil([&] { return ran == 2; }));
  EXPECT_TRUE(onMainQueue);
  EXPECT_EQ(nameInBlock, threadName);  // the main thread keeps its name
  dispatch_release(toMain);
}

namespace {

// Counts the worker threads that have ended: each block of the flood marks its thread, and the
// mark's destructor runs when the thread ends.
std::atomic<int> gEndedWorkers{0};
struct EndWatch {
  bool marked = false;
  ~EndWatch() {
    if (marked) ++gEndedWorkers;
  }
};
// thread_local, so each worker has its own mark, and each mark's destructor runs when its thread
// ends.
thread_local EndWatch tEndWatch;

}  // namespace

// A flood that needs many threads at once leaves no more idle threads than processors behind,
// even while a trickle of work keeps the queue busy (which no thread then ever waits through
// the idle lifetime of).
TEST(DispatchQueue, AFloodLeavesNoCrowdOfIdleThreadsBehindUnderATrickle) {
  dispatch_queue_t queue = dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_BACKGROUND, 0);
  // The same floor of 2 as the pool's idle limit, so flood - processors is the fewest flood
  // threads that must end.
  const int processors = int(std::max(2u, std::thread::hardware_concurrency()));
  // With 4 processors: 24 blocks, of which at least 20 threads must end.
  const int flood = 4 * processors + 8;
  std::mutex lock;
  std::condition_variable changed;
  int started = 0;
  dispatch_group_t group = dispatch_group_create();
  for (int i = 0; i < flood; ++i) {
    dispatch_group_async(group, queue, [&] {
      // Marked inside the block, so only threads that ran a flood block are counted when they end.
      tEndWatch.marked = true;
      std::unique_lock<std::mutex> guard(lock);
      ++started;
      // notify_all lets every waiting block recheck the count.
      changed.notify_all();
      // Every block waits for all the others: the flood holds as many threads at once.
      changed.wait(guard, [&] { return started == flood; });
    });
  }
  ASSERT_TRUE(waitFor(group));
  dispatch_release(group);

  // One block at a time, each waited for: a queue that is never idle for long.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  dispatch_semaphore_t done = dispatch_semaphore_create(0);
  // A trickle block wakes the most recently idle thread, so the other threads end only by finding
  // the idle list full or by their idle lifetime running out. The loop stops once enough have
  // ended or after 20 seconds.
  while (gEndedWorkers < flood - processors && std::chrono::steady_clock::now() < deadline) {
    dispatch_async(queue, [done] { dispatch_semaphore_signal(done); });
    ASSERT_TRUE(waitFor(done));
  }
  dispatch_release(done);
  EXPECT_GE(gEndedWorkers.load(), flood - processors);
}
