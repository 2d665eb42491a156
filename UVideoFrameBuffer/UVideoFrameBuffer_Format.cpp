/*
 * Implements Format, which holds a frame's width, height, four-character pixel code and row bytes,
 * along with the helpers built on it. The constructor fills in packed row bytes from BytesPerPixel
 * when none are given. Aspect ratios are compared as rounded thousandths, and
 * stringFromPixelFormat and DebugDump render the fields for logs.
 */
#include "UVideoFrameBuffer_Format.h"

#include <RequiredLog.h>

#include <cstdio>

namespace UVideoFrameBuffer {

namespace {
// Width over height in thousandths; a frame without height has no ratio (0).
int32_t AspectRatioThousandths(const Format& format) {
  if (format.mPixelHeight == 0) return 0;
  // 1280x720 and 1920x1080 both give 1777.78 + 0.5, which becomes 1778; 640x480 gives 1333.
  return int32_t(int64_t(double(format.mPixelWidth) / double(format.mPixelHeight) * 1000 + 0.5));
}
}  // namespace

Format::Format(int width, int height, tag_pixel_format_t pixelFormat, int rowBytes)
    : mPixelWidth(width), mPixelHeight(height), mPixelFormat(pixelFormat), mPixelRowBytes(rowBytes) {
  // For example, 'BGRA' at width 640 gives 4 × 640 = 2560. Given row bytes, a zero size, 'none' or
  // code 0 leave mPixelRowBytes as passed.
  if (rowBytes == 0 && pixelFormat != kPixelFormatNone && width != 0 && height != 0 && pixelFormat != 0)
    mPixelRowBytes = BytesPerPixel(pixelFormat) * width;
}

void Format::Empty() { *this = Format(); }

bool Format::HasValidFormat() const {
  return mPixelWidth != 0 && mPixelHeight != 0 && mPixelFormat != kPixelFormatNone;
}

bool Format::HasSameFrameAspectRatio(const Format& other) const {
  int32_t mine = AspectRatioThousandths(*this), theirs = AspectRatioThousandths(other);
  bool same = mine == theirs;
  // Every call prints this line to standard output.
  std::printf("%d=HasSameFrameAspectRatio %ld==%ld\n", same ? 1 : 0, long(mine), long(theirs));
  return same;
}

int Format::BytesPerPixel(tag_pixel_format_t pixelFormat) {
  if (pixelFormat == kPixelFormatData) return 1;
  if (pixelFormat == kPixelFormat2vuy) return 2;
  return 4;
}

const char* Format::stringFromPixelFormat(tag_pixel_format_t f) {
  thread_local char text[32];
  std::snprintf(text, sizeof text, "'%c%c%c%c' (%08x)", char(f >> 24), char(f >> 16), char(f >> 8), char(f),
                unsigned(f));
  return text;
}

void Format::DebugDump(const char* label) const {
  __CFRequiredLogPrintf(
      "libUVideoFrameBuffer", "\n%s.mPixelFormat=%s\n%s.mPixelWidth=(%dx%d)\n%s.mPixelRowBytes=%04x\n", label,
      stringFromPixelFormat(mPixelFormat), label, mPixelWidth, mPixelHeight, label, unsigned(mPixelRowBytes));
}

}  // namespace UVideoFrameBuffer
