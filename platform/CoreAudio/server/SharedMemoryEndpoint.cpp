/*
 * Gives one client I/O session a memfd-backed shared region and two eventfds: the region holds a
 * header with timing, counters, a clock block and channel counts, followed by one Float32 stream
 * per input and then per output. Each cycle, beginCycle writes the cycle's timing into the header,
 * publishes its counter and signals the cycle eventfd. finishCycle then waits until the header's
 * done counter matches that cycle or the deadline passes. publishClock is separate: it writes a
 * sequence-guarded clock snapshot that readers retry on while the sequence is odd or changes.
 */
#include "SharedMemoryEndpoint.h"

#include <mach/mach_time.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "../backend/RealTime.h"

namespace AudioServer {

using namespace AudioServerProtocol;

std::unique_ptr<SharedMemoryEndpoint> SharedMemoryEndpoint::create(const DeviceLayout& layout) {
  // The channels array has room for kMaxStreams streams of each direction, so a larger layout is
  // refused before anything is allocated.
  if (layout.inputChannels.size() > kMaxStreams || layout.outputChannels.size() > kMaxStreams) return nullptr;
  // Input counts come first and output counts follow, with the rest left zero; outputBuffer
  // depends on this order when it adds inputStreams to its index.
  uint32_t channels[2 * kMaxStreams] = {};
  uint32_t count = 0;
  for (UInt32 c : layout.inputChannels) channels[count++] = c;
  for (UInt32 c : layout.outputChannels) channels[count++] = c;
  const size_t size = SharedIOSize(channels, count);
  const int memory = memfd_create("audio-session", MFD_CLOEXEC);
  if (memory < 0) return nullptr;
  void* mapped = MAP_FAILED;
  // mmap runs only if ftruncate succeeded; otherwise mapped stays MAP_FAILED and the cleanup below
  // runs.
  if (ftruncate(memory, off_t(size)) == 0)
    mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
  const int cycleEvent = eventfd(0, EFD_CLOEXEC);
  // The done eventfd is non-blocking so that beginCycle's drain loop stops once the counter is
  // empty, instead of blocking.
  const int doneEvent = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // Any single failure releases everything that was obtained, so a null result leaks nothing.
  if (mapped == MAP_FAILED || cycleEvent < 0 || doneEvent < 0) {
    if (mapped != MAP_FAILED) munmap(mapped, size);
    close(memory);
    if (cycleEvent >= 0) close(cycleEvent);
    if (doneEvent >= 0) close(doneEvent);
    return nullptr;
  }
  // The samples are touched on every cycle by the I/O thread, which must never wait for a page.
  AudioRealTime::LockMemory(mapped, size);
  // Placement new builds the header at offset zero of the mapping, where stream() and every reader
  // expect it.
  auto* header = new (mapped) SharedIOHeader();
  header->magic = kSharedIOMagic;
  header->inputStreams = uint32_t(layout.inputChannels.size());
  header->outputStreams = uint32_t(layout.outputChannels.size());
  // The whole array is copied, zero tail included, so unused entries read as zero channels.
  std::memcpy(header->channels, channels, sizeof channels);
  return std::unique_ptr<SharedMemoryEndpoint>(
      new SharedMemoryEndpoint(memory, mapped, size, cycleEvent, doneEvent));
}

SharedMemoryEndpoint::SharedMemoryEndpoint(int memory, void* mapped, size_t size, int cycleEvent,
                                           int doneEvent)
    : mMemory(memory),
      mMapped(mapped),
      mSize(size),
      mHeader(static_cast<SharedIOHeader*>(mapped)),
      mCycleEvent(cycleEvent),
      mDoneEvent(doneEvent) {}

SharedMemoryEndpoint::~SharedMemoryEndpoint() {
  munmap(mMapped, mSize);
  close(mMemory);
  close(mCycleEvent);
  close(mDoneEvent);
}

// The offset comes from the channel table in the header, with indices running over inputs first
// and then outputs.
Float32* SharedMemoryEndpoint::stream(uint32_t index) {
  return reinterpret_cast<Float32*>(static_cast<uint8_t*>(mMapped) +
                                    SharedIOStreamOffset(mHeader->channels, index));
}

Float32* SharedMemoryEndpoint::inputBuffer(UInt32 index) {
  return index < mHeader->inputStreams ? stream(index) : nullptr;
}

Float32* SharedMemoryEndpoint::outputBuffer(UInt32 index) {
  return index < mHeader->outputStreams ? stream(mHeader->inputStreams + index) : nullptr;
}

void SharedMemoryEndpoint::beginCycle(const IOCycle& cycle) {
  // A late answer to an earlier cycle must not count for this one.
  uint64_t stale = 0;
  // This reads until the call fails, which discards every completion still pending.
  while (read(mDoneEvent, &stale, sizeof stale) == sizeof stale) {
  }
  mCycle = cycle.counter;
  // These fields are written before the release store of the counter, so a reader that acquires
  // the new counter also sees them.
  mHeader->frames = cycle.frames;
  mHeader->now = cycle.now;
  mHeader->inputTime = cycle.inputTime;
  mHeader->outputTime = cycle.outputTime;
  mHeader->cycle.store(cycle.counter, std::memory_order_release);
  const uint64_t one = 1;
  (void)!write(mCycleEvent, &one, sizeof one);
}

bool SharedMemoryEndpoint::finishCycle(uint64_t deadlineHostTime) {
  // The shared done counter decides completion; the eventfd only wakes this loop, so spurious or
  // late signals are harmless.
  while (mHeader->done.load(std::memory_order_acquire) != mCycle) {
    const uint64_t now = mach_absolute_time();
    if (now >= deadlineHostTime) return false;
    const uint64_t left = deadlineHostTime - now;
    pollfd wait{mDoneEvent, POLLIN, 0};
    // The remaining time is split into seconds and nanoseconds, so for example 1'500'000'000 left
    // becomes {1, 500000000}.
    timespec timeout{time_t(left / 1'000'000'000), long(left % 1'000'000'000)};
    if (ppoll(&wait, 1, &timeout, nullptr) > 0) {
      uint64_t signals = 0;
      (void)!read(mDoneEvent, &signals, sizeof signals);
    }
  }
  return true;
}

void SharedMemoryEndpoint::publishClock(const DeviceClockState& clock) {
  SharedIOClock& shared = mHeader->clock;
  const uint32_t sequence = shared.sequence.load(std::memory_order_relaxed);
  // An odd sequence marks a write in progress; the fence keeps the field stores from being seen
  // before this bump.
  shared.sequence.store(sequence + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  shared.running.store(clock.running ? 1 : 0, std::memory_order_relaxed);
  shared.seed.store(clock.seed, std::memory_order_relaxed);
  shared.zeroSampleTime.store(clock.zeroSampleTime, std::memory_order_relaxed);
  shared.zeroHostTime.store(clock.zeroHostTime, std::memory_order_relaxed);
  shared.hostTicksPerFrame.store(clock.hostTicksPerFrame, std::memory_order_relaxed);
  shared.rateScalar.store(clock.rateScalar, std::memory_order_relaxed);
  // The even value, published with release, closes the write; readers that saw a different or odd
  // sequence retry.
  shared.sequence.store(sequence + 2, std::memory_order_release);
}

}  // namespace AudioServer
