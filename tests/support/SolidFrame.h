#pragma once
// A new (+1) 'BGRA' camera frame of one colour, given as the 32-bit word each pixel holds
// (0xAARRGGBB), 64 x 36 unless another size is said; null when none can be made.
#include <CoreVideo/CoreVideo.h>

#include <cstdint>
#include <cstring>

namespace moxicam::test {

inline CVPixelBufferRef solidFrame(uint32_t colour, size_t width = 64, size_t height = 36) {
  CVPixelBufferRef frame = nullptr;
  if (CVPixelBufferCreate(nullptr, width, height, kCVPixelFormatType_32BGRA, nullptr, &frame) !=
      kCVReturnSuccess)
    return nullptr;
  CVPixelBufferLockBaseAddress(frame, 0);
  auto* base = static_cast<uint8_t*>(CVPixelBufferGetBaseAddress(frame));
  for (size_t y = 0; y < height; ++y)
    for (size_t x = 0; x < width; ++x)
      std::memcpy(base + y * CVPixelBufferGetBytesPerRow(frame) + x * 4, &colour, 4);
  CVPixelBufferUnlockBaseAddress(frame, 0);
  return frame;
}

}  // namespace moxicam::test
