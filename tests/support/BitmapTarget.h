#pragma once
// A transparent BGRA drawing target for tests of drawing through CoreGraphics, y up, read back
// as 0xAARRGGBB values. Header-only: the test program links CoreGraphics itself.
#include <CoreGraphics/CGBitmapContext.h>

#include <cstdint>
#include <cstring>

namespace moxicam::test {

class BitmapTarget {
 public:
  BitmapTarget(size_t width, size_t height) : mHeight(height) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    mContext = CGBitmapContextCreate(nullptr, width, height, 8, 0, space,
                                     kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    CGColorSpaceRelease(space);
  }
  ~BitmapTarget() { CGContextRelease(mContext); }
  BitmapTarget(const BitmapTarget&) = delete;
  BitmapTarget& operator=(const BitmapTarget&) = delete;

  CGContextRef context() const { return mContext; }
  // x from the left, y from the bottom.
  uint32_t at(size_t x, size_t y) const {
    const auto* row = static_cast<const uint8_t*>(CGBitmapContextGetData(mContext)) +
                      (mHeight - 1 - y) * CGBitmapContextGetBytesPerRow(mContext);
    uint32_t value;
    std::memcpy(&value, row + x * 4, 4);
    return value;
  }

 private:
  size_t mHeight;
  CGContextRef mContext = nullptr;
};

}  // namespace moxicam::test
