/*
 * Converts 32-bit CoreVideo pixel buffers into tightly packed RGBA bytes and writes them as 8-bit
 * RGBA PNG files through libpng. channelOrder maps three packed formats to byte offsets. readRGBA
 * checks the geometry, locks the buffer read-only and reorders every pixel. writePNG encodes that
 * result, with PNGWriter releasing the libpng structures and the file on every return.
 * topLeftPixel reads only the pixel at the base address.
 */
#include "FrameImage.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace CameraHost {

namespace {

// Larger than any camera's frame; keeps the copy's size from overflowing.
constexpr size_t kLargestSide = 1 << 16;

// Byte positions of red, green, blue and alpha within one pixel, by format.
bool channelOrder(OSType format, int order[4]) {
  // order[i] is the source byte of output channel i. For BGRA, red sits at byte 2, so out[0] =
  // pixel[2]. Other formats answer false.
  switch (format) {
    case kCVPixelFormatType_32ARGB:
      order[0] = 1, order[1] = 2, order[2] = 3, order[3] = 0;
      return true;
    case kCVPixelFormatType_32BGRA:
      order[0] = 2, order[1] = 1, order[2] = 0, order[3] = 3;
      return true;
    case kCVPixelFormatType_32RGBA:
      order[0] = 0, order[1] = 1, order[2] = 2, order[3] = 3;
      return true;
    default:
      return false;
  }
}

struct PNGWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  FILE* file = nullptr;
  // Runs on every return from writePNG, including the one after libpng jumps back to the setjmp.
  // The info pointer is passed only when it was created.
  ~PNGWriter() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    if (file) std::fclose(file);
  }
};

}  // namespace

bool topLeftPixel(CVPixelBufferRef pixelBuffer, uint8_t rgba[4]) {
  int order[4];
  // Only the four bytes at the base address are read, so beyond a non-empty buffer no row or size
  // check is made.
  if (!pixelBuffer || !channelOrder(CVPixelBufferGetPixelFormatType(pixelBuffer), order)) return false;
  if (CVPixelBufferGetWidth(pixelBuffer) == 0 || CVPixelBufferGetHeight(pixelBuffer) == 0) return false;
  // The unlock below runs whether or not a base address came back, keeping lock and unlock paired
  // with the same flag.
  CVPixelBufferLockBaseAddress(pixelBuffer, kCVPixelBufferLock_ReadOnly);
  const auto* pixel = static_cast<const UInt8*>(CVPixelBufferGetBaseAddress(pixelBuffer));
  if (pixel) {
    for (int channel = 0; channel < 4; ++channel) rgba[channel] = pixel[order[channel]];
  }
  CVPixelBufferUnlockBaseAddress(pixelBuffer, kCVPixelBufferLock_ReadOnly);
  return pixel != nullptr;
}

bool readRGBA(CVPixelBufferRef pixelBuffer, std::vector<uint8_t>& rgba, size_t& width, size_t& height,
              std::string& error) {
  int order[4];
  if (!pixelBuffer || !channelOrder(CVPixelBufferGetPixelFormatType(pixelBuffer), order)) {
    error = "the frame's pixel format cannot be saved";
    return false;
  }
  width = CVPixelBufferGetWidth(pixelBuffer);
  height = CVPixelBufferGetHeight(pixelBuffer);
  const size_t bytesPerRow = CVPixelBufferGetBytesPerRow(pixelBuffer);
  // A surface's geometry is checked against its memory when it is looked up; a buffer that
  // still describes no picture, or rows its pixels cannot hold, is reported, not read.
  if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide || bytesPerRow / 4 < width ||
      bytesPerRow > CVPixelBufferGetDataSize(pixelBuffer) / height) {
    error = "the frame's size does not fit its pixels";
    return false;
  }
  // Sized and zeroed before locking; if no base address comes back, the call still reports failure
  // below.
  rgba.assign(width * height * 4, 0);
  CVPixelBufferLockBaseAddress(pixelBuffer, kCVPixelBufferLock_ReadOnly);
  const auto* base = static_cast<const UInt8*>(CVPixelBufferGetBaseAddress(pixelBuffer));
  if (base) {
    for (size_t y = 0; y < height; ++y) {
      for (size_t x = 0; x < width; ++x) {
        // Rows are addressed by bytesPerRow, which may include padding beyond width * 4, while the
        // output stays packed.
        const UInt8* pixel = base + y * bytesPerRow + x * 4;
        uint8_t* out = &rgba[(y * width + x) * 4];
        for (int channel = 0; channel < 4; ++channel) out[channel] = pixel[order[channel]];
      }
    }
  }
  CVPixelBufferUnlockBaseAddress(pixelBuffer, kCVPixelBufferLock_ReadOnly);
  // Checked after the unlock so the lock and unlock stay paired.
  if (!base) {
    error = "the frame has no pixels";
    return false;
  }
  return true;
}

bool writePNG(CVPixelBufferRef pixelBuffer, const std::string& path, std::string& error) {
  std::vector<png_byte> rows;
  size_t width = 0, height = 0;
  if (!readRGBA(pixelBuffer, rows, width, height, error)) return false;

  PNGWriter writer;
  writer.file = std::fopen(path.c_str(), "wb");
  if (!writer.file) {
    error = "cannot write " + path;
    return false;
  }
  writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  writer.info = writer.png ? png_create_info_struct(writer.png) : nullptr;
  // libpng jumps back here on an encoding error, and the function then returns false. A failed png
  // or info creation leaves info null and takes the same exit.
  if (!writer.info || setjmp(png_jmpbuf(writer.png))) {
    error = "cannot encode " + path;
    return false;
  }
  png_init_io(writer.png, writer.file);
  // Eight-bit RGBA matches the packed buffer, and kLargestSide keeps both sides within
  // png_uint_32.
  png_set_IHDR(writer.png, writer.info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(writer.png, writer.info);
  // Row y of the packed buffer starts at byte y * width * 4.
  for (size_t y = 0; y < height; ++y) png_write_row(writer.png, &rows[y * width * 4]);
  // Finishes the image; PNGWriter closes the file when the function returns.
  png_write_end(writer.png, nullptr);
  return true;
}

}  // namespace CameraHost
