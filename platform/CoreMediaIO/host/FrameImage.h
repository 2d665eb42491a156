#pragma once
// A frame's pixels: saved as a PNG file, or read as rows of red, green, blue and alpha.
#include <CoreVideo/CVPixelBuffer.h>

#include <string>
#include <vector>

namespace CameraHost {

// The frame's pixels as rows of RGBA bytes, `width` by `height`; false with the reason in
// `error` for formats other than 32-bit ARGB, BGRA or RGBA and for a size its memory cannot hold.
bool readRGBA(CVPixelBufferRef pixelBuffer, std::vector<uint8_t>& rgba, size_t& width, size_t& height,
              std::string& error);

// Writes an RGBA PNG of a 32-bit ARGB, BGRA or RGBA pixel buffer; false with the reason in
// `error` for other formats or when the file cannot be written.
bool writePNG(CVPixelBufferRef pixelBuffer, const std::string& path, std::string& error);

// The red, green, blue and alpha of the frame's top-left pixel; false for formats writePNG
// cannot save and for frames without pixels.
bool topLeftPixel(CVPixelBufferRef pixelBuffer, uint8_t rgba[4]);

}  // namespace CameraHost
