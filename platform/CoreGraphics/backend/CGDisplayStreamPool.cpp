// Frames are scaled by Cairo into the surfaces' own memory.
#include "backend/CGDisplayStreamPool.h"

#include <CoreFoundation/CFNumber.h>
#include <IOSurface/IOSurfaceAPI.h>
#include <cairo.h>

#include <algorithm>

#include "backend/CGDisplayCapture.h"

namespace CGDisplayServer {

namespace {

// adopt takes the reference from CFNumberCreate. The dictionary retains its own through the CFType
// callbacks, so the number can go at the end of this scope.
void setNumber(CFMutableDictionaryRef properties, CFStringRef key, int64_t value) {
  auto number = adopt(CFNumberCreate(nullptr, kCFNumberSInt64Type, &value));
  CFDictionarySetValue(properties, key, number.get());
}

// Rows are packed with no padding, so width 1920 gives 7680 bytes a row.
RefPtr<__IOSurface> newSurface(size_t width, size_t height) {
  auto properties = adopt(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                    &kCFTypeDictionaryValueCallBacks));
  if (!properties) return nullptr;
  setNumber(properties.get(), kIOSurfaceWidth, int64_t(width));
  setNumber(properties.get(), kIOSurfaceHeight, int64_t(height));
  setNumber(properties.get(), kIOSurfaceBytesPerElement, 4);
  setNumber(properties.get(), kIOSurfaceBytesPerRow, int64_t(width * 4));
  setNumber(properties.get(), kIOSurfacePixelFormat, kPixelFormatBGRA);
  return adopt(IOSurfaceCreate(properties.get()));
}

}  // namespace

RefPtr<__IOSurface> SurfacePool::takeFreeSurface() {
  for (const RefPtr<__IOSurface>& surface : mSurfaces) {
    // Free surfaces are reused in the order they were made before the pool grows.
    if (!IOSurfaceIsInUse(surface.get())) return surface;
  }
  // The pool grows one surface a call up to eight, each with the pool's fixed size.
  if (mSurfaces.size() >= kMaximumSurfaces) return nullptr;
  RefPtr<__IOSurface> surface = newSurface(mWidth, mHeight);
  // A surface that failed to be made is not stored, so the next call tries again.
  if (surface) mSurfaces.push_back(surface);
  return surface;
}

void drawScaledIntoSurface(const CapturedPixels& pixels, IOSurfaceRef surface, bool keepAspectRatio) {
  // If the surface cannot be locked, this frame is not drawn and the surface keeps its old
  // contents.
  if (IOSurfaceLock(surface, 0, nullptr) != kIOReturnSuccess) return;
  const int width = int(IOSurfaceGetWidth(surface));
  const int height = int(IOSurfaceGetHeight(surface));
  // Cairo's ARGB32 is a native-endian word, which on a little-endian host is B,G,R,A in memory,
  // the surface's BGRA.
  cairo_surface_t* target = cairo_image_surface_create_for_data(
      static_cast<unsigned char*>(IOSurfaceGetBaseAddress(surface)), CAIRO_FORMAT_ARGB32, width, height,
      int(IOSurfaceGetBytesPerRow(surface)));
  // The screen's fourth byte is undefined: read as RGB24, every pixel comes out opaque.
  cairo_surface_t* source =
      cairo_image_surface_create_for_data(const_cast<unsigned char*>(pixels.bytes), CAIRO_FORMAT_RGB24,
                                          pixels.width, pixels.height, pixels.bytesPerRow);
  cairo_t* cr = cairo_create(target);
  // Painting opaque black first gives the bars their colour and clears the previous frame from a
  // reused surface.
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  double scaleX = double(width) / pixels.width;
  double scaleY = double(height) / pixels.height;
  // For 1920x1080 into 1280x1024, scaleX is 0.667 and scaleY 0.948. The smaller one gives a
  // 1280x720 picture.
  if (keepAspectRatio) scaleX = scaleY = std::min(scaleX, scaleY);
  // That picture is moved down by (1024 - 720) / 2 = 152. Without keepAspectRatio both offsets are
  // 0.
  cairo_translate(cr, (width - pixels.width * scaleX) / 2, (height - pixels.height * scaleY) / 2);
  cairo_scale(cr, scaleX, scaleY);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  // PAD repeats the edge pixels, so bilinear filtering at the picture's border does not blend in
  // transparent pixels.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  // Only the picture's own rectangle, in source pixels under the scale, is filled, so the bars
  // stay black.
  cairo_rectangle(cr, 0, 0, pixels.width, pixels.height);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(source);
  // The drawing is flushed to the surface's memory before the Cairo wrapper goes and the lock is
  // dropped.
  cairo_surface_flush(target);
  cairo_surface_destroy(target);
  IOSurfaceUnlock(surface, 0, nullptr);
}

}  // namespace CGDisplayServer
