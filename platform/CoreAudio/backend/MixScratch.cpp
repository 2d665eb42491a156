/*
 * Maps one private anonymous region that holds the buffer list followed by each output stream's
 * samples, and locks it in memory. If the mapping fails, the object stays empty and list() answers
 * null.
 */
#include "MixScratch.h"

#include <sys/mman.h>

#include "IOSharedMemory.h"
#include "RealTime.h"

namespace HALClient {

MixScratch::MixScratch(const std::vector<UInt32>& channels) {
  // The samples start on a boundary that suits every sample type after the list.
  const size_t listSize = (AudioBufferListSize(UInt32(channels.size())) + 15) & ~size_t(15);
  // listSize was rounded up to a multiple of 16; a 40-byte list takes 48.
  size_t size = listSize;
  for (UInt32 count : channels) size += size_t(AudioServerProtocol::kMaxFrames) * count * sizeof(Float32);
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return;
  mMemory = memory;
  mSize = size;
  // Failing to lock is only reported; the mapping is still used.
  AudioRealTime::LockMemory(mMemory, mSize);
  mList = static_cast<AudioBufferList*>(mMemory);
  auto* samples = reinterpret_cast<Float32*>(static_cast<UInt8*>(mMemory) + listSize);
  for (UInt32 count : channels) {
    mBuffers.push_back(samples);
    // Each stream's buffer is kMaxFrames frames of `count` interleaved floats.
    samples += size_t(AudioServerProtocol::kMaxFrames) * count;
  }
}

MixScratch::~MixScratch() {
  if (mMemory) munmap(mMemory, mSize);
}

}  // namespace HALClient
