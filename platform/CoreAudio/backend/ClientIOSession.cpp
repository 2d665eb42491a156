/*
 * Runs the client's end of one device I/O session. open checks the shared memory the server handed
 * over, maps it, locks it in memory and starts a thread. That thread waits on the cycle eventfd,
 * points buffer lists into the mapping, calls the handler, then publishes the cycle number and
 * signals the done eventfd. The destructor wakes the thread through a private stop eventfd and
 * joins it before unmapping, so the thread never touches unmapped memory. currentTime reads the
 * clock the server writes into the same mapping, guarded by a sequence counter.
 */
#include "ClientIOSession.h"

#include <mach/mach_time.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "RealTime.h"

namespace HALClient {

using namespace AudioServerProtocol;

std::unique_ptr<ClientIOSession> ClientIOSession::open(AudioObjectID /*deviceID*/, int memory, int cycleEvent,
                                                       int doneEvent, IOCycleHandler* handler) {
  // From the call on, open owns all three descriptors, so every refusal closes them.
  auto refuse = [&]() -> std::unique_ptr<ClientIOSession> {
    close(memory);
    close(cycleEvent);
    close(doneEvent);
    return nullptr;
  };
  struct stat info {};
  // Memory too small to hold the header is refused before any mapping.
  if (fstat(memory, &info) != 0 || size_t(info.st_size) < kSharedIOHeaderSize) return refuse();
  const size_t size = size_t(info.st_size);
  void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
  // The mapping outlives its descriptor, so the descriptor is closed at once on either path.
  close(memory);
  if (mapped == MAP_FAILED) {
    // Set to -1 so refuse does not close that number again, which could by then belong to another
    // open file.
    memory = -1;
    return refuse();
  }
  const auto* header = static_cast<const SharedIOHeader*>(mapped);
  // Each direction may hold at most kMaxStreams streams, each stream 1 to 64 channels. The size
  // the header implies must fit in the mapping, so a header claiming more streams than the memory
  // holds is refused.
  const uint32_t streams = header->inputStreams + header->outputStreams;
  bool valid = header->magic == kSharedIOMagic && header->inputStreams <= kMaxStreams &&
               header->outputStreams <= kMaxStreams;
  for (uint32_t i = 0; valid && i < streams; ++i)
    valid = header->channels[i] > 0 && header->channels[i] <= 64;
  // The memory descriptor is already closed here, so only the mapping and the two events are
  // released.
  if (!valid || SharedIOSize(header->channels, streams) > size) {
    munmap(mapped, size);
    close(cycleEvent);
    close(doneEvent);
    return nullptr;
  }
  // The I/O thread touches the samples on every cycle and must never wait for a page.
  AudioRealTime::LockMemory(mapped, size);
  return std::unique_ptr<ClientIOSession>(new ClientIOSession(mapped, size, cycleEvent, doneEvent, handler));
}

// Both buffer list stores are sized once, from the stream counts read at open.
ClientIOSession::ClientIOSession(void* memory, size_t size, int cycleEvent, int doneEvent,
                                 IOCycleHandler* handler)
    : mMemory(memory),
      mSize(size),
      mHeader(static_cast<SharedIOHeader*>(memory)),
      mCycleEvent(cycleEvent),
      mDoneEvent(doneEvent),
      mStopEvent(eventfd(0, EFD_CLOEXEC)),
      mHandler(handler),
      mInputList(AudioBufferListSize(mHeader->inputStreams), 0),
      mOutputList(AudioBufferListSize(mHeader->outputStreams), 0) {
  // Started last, after every member the thread reads is set. mThread is also the last member
  // declared, so it is initialised after the others.
  mThread = std::thread([this] { threadMain(); });
}

ClientIOSession::~ClientIOSession() {
  // The stop eventfd wakes the thread's poll. The join comes before unmapping and closing, which
  // the thread still uses.
  const uint64_t one = 1;
  (void)!write(mStopEvent, &one, sizeof one);
  mThread.join();
  munmap(mMemory, mSize);
  close(mCycleEvent);
  close(mDoneEvent);
  close(mStopEvent);
}

AudioBufferList* ClientIOSession::bufferList(std::vector<UInt8>& storage, uint32_t first, uint32_t count,
                                             UInt32 frames) {
  // Each AudioBuffer points straight into the mapping, so the handler reads and writes the
  // server's samples with no copy. The size is frames × channels × 4 bytes, for example 512 frames
  // of 2 channels is 4096 bytes.
  auto* list = reinterpret_cast<AudioBufferList*>(storage.data());
  list->mNumberBuffers = count;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t channels = mHeader->channels[first + i];
    list->mBuffers[i].mNumberChannels = channels;
    list->mBuffers[i].mDataByteSize = frames * channels * sizeof(Float32);
    list->mBuffers[i].mData =
        static_cast<UInt8*>(mMemory) + SharedIOStreamOffset(mHeader->channels, first + i);
  }
  return list;
}

void ClientIOSession::threadMain() {
  // A thread name holds 15 characters at most; a longer one is refused.
  pthread_setname_np(pthread_self(), "audio client IO");
  AudioRealTime::PromoteCurrentThread(AudioRealTime::kClientPriority);
  uint64_t lastCycle = 0;
  while (true) {
    pollfd waits[2] = {{mCycleEvent, POLLIN, 0}, {mStopEvent, POLLIN, 0}};
    // A failed poll, such as one interrupted by a signal, is simply retried.
    if (poll(waits, 2, -1) < 0) continue;
    // A stop is checked before a cycle, so a pending stop wins even when a cycle is ready.
    if (waits[1].revents) return;
    uint64_t signals = 0;
    // Reading an eventfd returns the signal count and resets it, so several cycle signals collapse
    // into one wake.
    if (read(mCycleEvent, &signals, sizeof signals) != sizeof signals) continue;
    const uint64_t cycle = mHeader->cycle.load(std::memory_order_acquire);
    // A wake whose cycle number was already handled runs no procs.
    if (cycle == lastCycle) continue;
    lastCycle = cycle;
    // The frame count from shared memory is clamped to kMaxFrames before it sizes any buffer.
    const UInt32 frames = std::min<UInt32>(mHeader->frames, kMaxFrames);
    const AudioTimeStamp now = mHeader->now;
    const AudioTimeStamp inputTime = mHeader->inputTime;
    const AudioTimeStamp outputTime = mHeader->outputTime;
    AudioBufferList* input = bufferList(mInputList, 0, mHeader->inputStreams, frames);
    AudioBufferList* output = bufferList(mOutputList, mHeader->inputStreams, mHeader->outputStreams, frames);
    mHandler->ioCycle(now, input, inputTime, output, outputTime);
    // A release store after the handler, so the server sees the written output before it sees the
    // cycle marked done.
    mHeader->done.store(cycle, std::memory_order_release);
    const uint64_t one = 1;
    (void)!write(mDoneEvent, &one, sizeof one);
  }
}

OSStatus ClientIOSession::currentTime(AudioTimeStamp* outTime) const {
  const SharedIOClock& clock = mHeader->clock;
  uint32_t before, after;
  uint32_t running;
  double zeroSample, ticksPerFrame, rateScalar;
  uint64_t zeroHost;
  // A seqlock read: retried while the sequence is odd, meaning the writer is mid-update, or while
  // it changed during the copy.
  do {
    before = clock.sequence.load(std::memory_order_acquire);
    running = clock.running.load(std::memory_order_relaxed);
    zeroSample = clock.zeroSampleTime.load(std::memory_order_relaxed);
    zeroHost = clock.zeroHostTime.load(std::memory_order_relaxed);
    ticksPerFrame = clock.hostTicksPerFrame.load(std::memory_order_relaxed);
    rateScalar = clock.rateScalar.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    after = clock.sequence.load(std::memory_order_relaxed);
  } while ((before & 1) || before != after);
  // Reported as not running when the clock is stopped or its rate is not positive; the negated
  // test also catches NaN.
  if (!running || !(ticksPerFrame > 0)) return kAudioHardwareNotRunningError;
  const uint64_t now = mach_absolute_time();
  // The host time may fall before the zero point, so the difference is taken signed as a double.
  const double elapsed = now >= zeroHost ? double(now - zeroHost) : -double(zeroHost - now);
  *outTime = AudioTimeStamp{};
  // Extrapolated from the zero point. For example, zeroSample 1000 and 24000 ticks elapsed at 500
  // ticks per frame give 1048.
  outTime->mSampleTime = zeroSample + elapsed / ticksPerFrame;
  outTime->mHostTime = now;
  outTime->mRateScalar = rateScalar;
  outTime->mFlags = kAudioTimeStampSampleHostTimeValid | kAudioTimeStampRateScalarValid;
  return kAudioHardwareNoError;
}

}  // namespace HALClient
