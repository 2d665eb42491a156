#pragma once
// A view of a 4:2:2 Y'CbCr frame ('2vuy': Cb, Y'0, Cr, Y'1 for each pair of pixels; 'yuvs':
// Y'0, Cb, Y'1, Cr) and the conversion of an ARGB bitmap into it, replacing the frame's pixels
// or laid over them by its alpha. Luma weights Kr = 0.2125, Kg = 0.7154, Kb = 0.0721; luma
// scaled by 219/256 and chroma by 224/256, computed in integers with the exact quotients that
// the weights give.
#include <CoreFoundation/MacTypes.h>
#include <namespace_CoreGraphics_BitmapContext.h>

#include <cstdint>

class Q_2vuy_format {
 public:
  static constexpr OSType k2vuyPixelFormat = FOUR_CHAR_CODE("2vuy");
  static constexpr OSType kYuvsPixelFormat = FOUR_CHAR_CODE("yuvs");
  static bool IsValidPixelFormat(OSType pixelFormat) {
    return pixelFormat == k2vuyPixelFormat || pixelFormat == kYuvsPixelFormat;
  }

  uint16_t mWidth = 0;
  uint16_t mHeight = 0;
  uint64_t mRowBytes = 0;
  OSType mPixelFormat = k2vuyPixelFormat;
};

class Q_2vuy_data : public Q_2vuy_format {
 public:
  Q_2vuy_data() = default;
  // A view of memory the caller owns.
  Q_2vuy_data(uint16_t width, uint16_t height, uint64_t rowBytes, OSType pixelFormat, void* data,
              uint64_t size);

  // Converts an ARGB bitmap (bitmap type 2) into the frame, its last rows onto the frame's
  // last rows. Pixels outside the bitmap or the frame's memory are left as they are; an odd
  // last pixel pairs with itself, written as far as its row holds the pair. Blending lays the bitmap over
  // the frame's pixels by its alpha. A bitmap of another type changes nothing.
  void CopyPixelsFrom(const CoreGraphics::BitmapContext& source, bool blend);

  void* mData = nullptr;
  uint64_t mDataSize = 0;
};
