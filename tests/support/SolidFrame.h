#pragma once
// A new (+1) 64 x 36 'BGRA' camera frame of one colour, given as the 32-bit word each pixel
// holds (0xAARRGGBB).
#include <CoreVideo/CoreVideo.h>

#include <cstdint>
#include <cstring>

namespace moxicam::test {

inline CVPixelBufferRef solidFrame(uint32_t colour) {
  CVPixelBufferRef frame = nullptr;
  CVPixelBufferCreate(nullptr, 64, 36, kCVPixelFormatType_32BGRA, nullptr, &frame);
  CVPixelBufferLockBaseAddress(frame, 0);
  auto* base = static_cast<uint8_t*>(CVPixelBufferGetBaseAddress(frame));
  for (size_t y = 0; y < 36; ++y)
    for (size_t x = 0; x < 64; ++x)
      std::memcpy(base + y * CVPixelBufferGetBytesPerRow(frame) + x * 4, &colour, 4);
  CVPixelBufferUnlockBaseAddress(frame, 0);
  return frame;
}

}  // namespace moxicam::test
