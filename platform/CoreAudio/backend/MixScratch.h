#pragma once
// Where the I/O thread has every IOProc after the first play, before it mixes their output into
// the device's: a buffer of the most frames a cycle has per output stream, and the buffer list
// that points at them. Mapped apart from the heap and locked in memory, as the I/O thread writes
// it every cycle and must never wait for a page; made and let go by control threads, never
// under the cycle's lock.
#include <CoreAudio/CoreAudioTypes.h>

#include <cstddef>
#include <vector>

namespace HALClient {

class MixScratch {
 public:
  // One buffer per output stream, of that many channels.
  explicit MixScratch(const std::vector<UInt32>& channels);
  ~MixScratch();
  MixScratch(const MixScratch&) = delete;
  MixScratch& operator=(const MixScratch&) = delete;

  // Null when no memory could be had.
  AudioBufferList* list() const { return mList; }
  UInt32 buffers() const { return mList ? UInt32(mBuffers.size()) : 0; }
  Float32* buffer(UInt32 index) const { return mBuffers[index]; }

 private:
  void* mMemory = nullptr;
  size_t mSize = 0;
  AudioBufferList* mList = nullptr;
  std::vector<Float32*> mBuffers;
};

}  // namespace HALClient
