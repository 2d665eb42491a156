#pragma once
// A mutex that clang's thread-safety analysis (-Wthread-safety) knows, and the annotations that
// tell it what the mutex guards: a member written GUARDED_BY(mLock) may be read or written only
// with mLock held, a function written REQUIRES(mLock) only be called with it held, one written
// EXCLUDES(mLock) only without. Other compilers see plain members and functions.
#include <mutex>

#if defined(__clang__)
#define MOXICAM_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define MOXICAM_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) MOXICAM_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY MOXICAM_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) MOXICAM_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) MOXICAM_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) MOXICAM_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) MOXICAM_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) MOXICAM_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) MOXICAM_THREAD_ANNOTATION(release_capability(__VA_ARGS__))

class CAPABILITY("mutex") Lock {
 public:
  Lock() = default;
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

  void lock() ACQUIRE() { mMutex.lock(); }
  void unlock() RELEASE() { mMutex.unlock(); }

 private:
  std::mutex mMutex;
};

// Holds a lock for the scope it lives in.
class SCOPED_CAPABILITY Locker {
 public:
  explicit Locker(Lock& lock) ACQUIRE(lock) : mLock(lock) { mLock.lock(); }
  ~Locker() RELEASE() { mLock.unlock(); }
  Locker(const Locker&) = delete;
  Locker& operator=(const Locker&) = delete;

 private:
  Lock& mLock;
};
