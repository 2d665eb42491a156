#include "SurfaceCopyCounter.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace OpenGLBackend {
namespace {

struct Counter {
  std::mutex mutex;
  dev_t device = 0;
  ino_t inode = 0;
  std::atomic<uint64_t>* value = nullptr;
};

// The counter of the descriptor the environment names now; null when it names none that holds one.
std::atomic<uint64_t>* counterNamed(Counter& counter, const char* name) {
  char* end = nullptr;
  const long fd = name ? std::strtol(name, &end, 10) : -1;
  if (!name || end == name || *end != '\0' || fd < 0) return nullptr;
  struct stat status;
  if (fstat(static_cast<int>(fd), &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size < static_cast<off_t>(sizeof(uint64_t)))
    return nullptr;
  std::lock_guard<std::mutex> lock(counter.mutex);
  // The same number may name another file by now: the file itself is what is counted into.
  if (counter.value && status.st_dev == counter.device && status.st_ino == counter.inode)
    return counter.value;
  // A mapping of a file no longer named stays: another thread may still be counting into it.
  counter.device = status.st_dev;
  counter.inode = status.st_ino;
  counter.value = nullptr;
  void* mapping =
      mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, static_cast<int>(fd), 0);
  if (mapping != MAP_FAILED) counter.value = static_cast<std::atomic<uint64_t>*>(mapping);
  return counter.value;
}

}  // namespace

void countSurfaceCopy() {
  static Counter* const sCounter = new Counter;
  // Read at each copy (a copy costs far more), so a watcher may start watching at any time.
  if (std::atomic<uint64_t>* value = counterNamed(*sCounter, std::getenv("MOXICAM_SURFACE_COPY_COUNTER_FD")))
    value->fetch_add(1, std::memory_order_relaxed);
}

}  // namespace OpenGLBackend
