/*
 * Gives real-time threads their scheduling and locked memory, and wraps a priority-inheriting
 * pthread mutex. Each refusal is explained once per process on standard error, through a
 * process-wide flag per kind.
 */
#include "RealTime.h"

#include <errno.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace AudioRealTime {

namespace {

// Set by the first refusal of each kind; exchange makes exactly one caller print.
std::atomic<bool> gToldScheduling{false};
std::atomic<bool> gToldLocking{false};

}  // namespace

bool PromoteCurrentThread(int priority) {
  int error = 0;
  // SCHED_FIFO is tried first, then SCHED_RR.
  for (int policy : {SCHED_FIFO, SCHED_RR}) {
    const int highest = sched_get_priority_max(policy);
    sched_param parameter{};
    // The request is clamped to the policy's maximum.
    parameter.sched_priority = std::min(priority, highest);
    error = pthread_setschedparam(pthread_self(), policy, &parameter);
    if (error == 0) return true;
    // An unprivileged process may still have a real-time allowance of its own.
    rlimit allowance{};
    // An EPERM under a finite nonzero RLIMIT_RTPRIO below the request retries at the allowance:
    // asking for 70 under a limit of 50 retries at 50.
    if (error == EPERM && getrlimit(RLIMIT_RTPRIO, &allowance) == 0 && allowance.rlim_cur > 0 &&
        allowance.rlim_cur != RLIM_INFINITY && int(allowance.rlim_cur) < parameter.sched_priority) {
      parameter.sched_priority = int(allowance.rlim_cur);
      error = pthread_setschedparam(pthread_self(), policy, &parameter);
      if (error == 0) return true;
    }
  }
  if (!gToldScheduling.exchange(true)) {
    std::fprintf(stderr,
                 "%s: audio I/O runs without real-time scheduling (%s); under load it may drop out. "
                 "Raise RLIMIT_RTPRIO (ulimit -r) or grant CAP_SYS_NICE to allow it.\n",
                 program_invocation_short_name, std::strerror(error));
  }
  // `error` holds the last attempt's failure, which is what the message names.
  return false;
}

bool LockMemory(void* address, size_t size) {
  // Both the success and the failure leave the caller free to go on using the memory.
  if (mlock(address, size) == 0) return true;
  const int error = errno;
  if (!gToldLocking.exchange(true)) {
    std::fprintf(stderr,
                 "%s: audio buffers are not locked in memory (%s); raise RLIMIT_MEMLOCK (ulimit -l) "
                 "to keep them from paging out.\n",
                 program_invocation_short_name, std::strerror(error));
  }
  return false;
}

PriorityInheritanceMutex::PriorityInheritanceMutex() {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  // PTHREAD_PRIO_INHERIT raises a holder to the priority of its highest waiter.
  pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
  pthread_mutex_init(&mMutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

PriorityInheritanceMutex::~PriorityInheritanceMutex() { pthread_mutex_destroy(&mMutex); }

void PriorityInheritanceMutex::lock() { pthread_mutex_lock(&mMutex); }

// lock, try_lock and unlock make the class usable with std::unique_lock and std::lock_guard;
// lock's error codes are not checked.
bool PriorityInheritanceMutex::try_lock() { return pthread_mutex_trylock(&mMutex) == 0; }

void PriorityInheritanceMutex::unlock() { pthread_mutex_unlock(&mMutex); }

}  // namespace AudioRealTime
