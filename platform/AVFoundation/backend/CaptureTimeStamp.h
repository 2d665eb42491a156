#pragma once
// The time of capture that a synthetic camera's key scene carries in its picture, so that a
// program at the far end of the frame's road (through the key, the shared surfaces and the
// camera plug-in of another process) can tell how long the road took: a row of 48 cells below
// the frame counter, on black, white for a one and black for a zero, highest bit first, spelling
// the host time of the capture (mach_absolute_time, nanoseconds) modulo 2^48. Cells are a
// sixtieth of the picture's height, as the counter's are. Header-only, for the programs that
// read it.
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace AVFoundationBackend::CaptureTimeStamp {

constexpr int kBits = 48;
constexpr uint64_t kMask = (uint64_t(1) << kBits) - 1;
// In cells from the top: the band's first row, the bits' row, the row after the band.
constexpr size_t kBandTop = 7, kBitsRow = 8, kBandBottom = 10;

inline size_t cellSide(size_t height) { return std::max<size_t>(1, height / 60); }

// Whether a B,G,R,A picture of this size holds the whole stamp.
inline bool fits(size_t width, size_t height) {
  const size_t cell = cellSide(height);
  return width >= cell * (kBits + 2) && height >= cell * kBandBottom;
}

// Writes the stamp of `hostTime` into a B,G,R,A picture that holds it (see fits).
inline void write(uint8_t* base, size_t rowBytes, size_t width, size_t height, uint64_t hostTime) {
  if (!fits(width, height)) return;
  const size_t cell = cellSide(height);
  for (size_t y = cell * kBandTop; y < cell * kBandBottom; ++y) {
    uint8_t* row = base + y * rowBytes;
    for (size_t x = 0; x < cell * (kBits + 2); ++x) {
      const size_t bit = x / cell - 1;
      const bool one = y / cell == kBitsRow && x >= cell && bit < size_t(kBits) &&
                       ((hostTime >> (kBits - 1 - int(bit))) & 1);
      const uint8_t value = one ? 0xFF : 0x00;
      row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = value;
      row[4 * x + 3] = 0xFF;
    }
  }
}

// Reads the stamp of a B,G,R,A picture, from the middle of each cell; false when the picture
// cannot hold one or its band is not there (the rows around the bits are not dark).
inline bool read(const uint8_t* base, size_t rowBytes, size_t width, size_t height, uint64_t* hostTime) {
  if (!fits(width, height)) return false;
  const size_t cell = cellSide(height);
  auto light = [&](size_t column, size_t row) {
    const uint8_t* pixel = base + (row * cell + cell / 2) * rowBytes + 4 * (column * cell + cell / 2);
    return pixel[0] + pixel[1] + pixel[2] >= 3 * 0x80;
  };
  uint64_t value = 0;
  for (size_t bit = 0; bit < size_t(kBits); ++bit) {
    if (light(1 + bit, kBandTop) || light(1 + bit, kBandBottom - 1)) return false;
    value = (value << 1) | (light(1 + bit, kBitsRow) ? 1 : 0);
  }
  *hostTime = value;
  return true;
}

// How long after the stamped capture `now` is, both host times, across the stamp's wrap.
inline uint64_t elapsedSince(uint64_t stamp, uint64_t now) { return (now - stamp) & kMask; }

}  // namespace AVFoundationBackend::CaptureTimeStamp
