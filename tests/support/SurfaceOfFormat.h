#pragma once
// A surface of a size and pixel format for tests, four bytes a pixel: one of this process, or a
// global one that any process can look up by its id. Header-only: the program links IOSurface
// itself.
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <IOSurface/IOSurface.h>

#include <cstdint>

namespace moxicam::test {

enum class SurfaceReach { ThisProcess, Global };

// A new (+1) surface, or null; pixel format 0 leaves the format out, as some publishers do.
inline IOSurfaceRef createSurfaceOfFormat(int width, int height, uint32_t pixelFormat,
                                          SurfaceReach reach = SurfaceReach::ThisProcess) {
  CFMutableDictionaryRef properties =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  const int values[] = {width, height, 4, int(pixelFormat)};
  const CFStringRef keys[] = {kIOSurfaceWidth, kIOSurfaceHeight, kIOSurfaceBytesPerElement,
                              kIOSurfacePixelFormat};
  for (int i = 0; i < (pixelFormat ? 4 : 3); ++i) {
    CFNumberRef number = CFNumberCreate(nullptr, kCFNumberIntType, &values[i]);
    CFDictionarySetValue(properties, keys[i], number);
    CFRelease(number);
  }
  if (reach == SurfaceReach::Global) CFDictionarySetValue(properties, kIOSurfaceIsGlobal, kCFBooleanTrue);
  IOSurfaceRef surface = IOSurfaceCreate(properties);
  CFRelease(properties);
  return surface;
}

}  // namespace moxicam::test
