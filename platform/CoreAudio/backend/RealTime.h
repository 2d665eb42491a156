#pragma once
// What the audio I/O threads of the server and of its clients need to keep their deadlines on
// a busy machine: real-time scheduling, memory that never pages out under them, and locks
// that lend the I/O thread's priority to whoever holds them.
#include <pthread.h>

#include <cstddef>

namespace AudioRealTime {

// The priorities asked for: the server's cycle waits for its clients', so neither is below
// the other by much, and both stay under the kernel's own real-time threads.
constexpr int kServerPriority = 75;
constexpr int kClientPriority = 70;

// Puts the calling thread under SCHED_FIFO (else SCHED_RR) at `priority`, or at the highest
// priority RLIMIT_RTPRIO allows; false when the process may not. The first refusal in the
// process is told in one line on standard error; later ones are silent.
bool PromoteCurrentThread(int priority);

// Locks the pages in memory, best effort; false when it may not (told once per process, as
// above).
bool LockMemory(void* address, size_t size);

// A mutex whose holder runs at the priority of the highest thread that waits for it, so that a
// control thread holding it never keeps a real-time I/O thread waiting behind other work.
class PriorityInheritanceMutex {
 public:
  PriorityInheritanceMutex();
  ~PriorityInheritanceMutex();
  PriorityInheritanceMutex(const PriorityInheritanceMutex&) = delete;
  PriorityInheritanceMutex& operator=(const PriorityInheritanceMutex&) = delete;
  void lock();
  bool try_lock();
  void unlock();

 private:
  pthread_mutex_t mMutex;
};

}  // namespace AudioRealTime
