/*
 * Turns an image's bytes into Cairo surfaces: colour surfaces for painting and A8 coverage for
 * masking. Both first check that the provider holds every row. Colour images are described through
 * CGPixelLayout, then either wrapped in place, when their bytes are already Cairo's words and meet
 * its alignment and stride rules, or converted into a new ARGB32 surface. Coverage is built pixel
 * by pixel from stencil bits, alpha bytes or luminance. The caller owns each returned surface and
 * destroys it.
 */
#include "backend/CGImageSurfaces.h"

#include "backend/CGPixelLayout.h"

namespace {
// True when the provider holds every byte that the image's rows reach.
bool providerCoversImage(const CGImage* image) {
  // The last row needs only its pixel bytes, not a full bytesPerRow. For 100x50 at 32 bits with
  // 416 row bytes, that is 49 * 416 + 400 = 20784 bytes.
  size_t lastRowBytes = (image->width * image->bitsPerPixel + 7) / 8;
  return image->provider && image->provider->bytes &&
         image->provider->size >= (image->height - 1) * image->bytesPerRow + lastRowBytes;
}

// An image without a colour space counts as one component.
CGPixelLayout layoutOf(const CGImage* image) {
  return CGPixelLayout::describe(image->bitsPerComponent, image->bitsPerPixel,
                                 image->space ? image->space->components() : 1, image->bitmapInfo);
}
}  // namespace

cairo_surface_t* CGImageCreateCairoSurface(const CGImage* image, CGMemoryRange drawnInto) {
  if (!image || image->isMask || !providerCoversImage(image)) return nullptr;
  CGPixelLayout layout = layoutOf(image);
  // Alpha-only images are refused here; they serve as masks through CGImageCreateCoverageSurface.
  if (!layout.isSupported() || layout.kind == CGPixelLayout::AlphaOnly) return nullptr;
  const cairo_format_t format = layout.cairoFormat();
  const uint8_t* bytes = image->provider->bytes;
  const uintptr_t start = reinterpret_cast<uintptr_t>(bytes),
                  drawn = reinterpret_cast<uintptr_t>(drawnInto.bytes);
  // Half-open ranges intersect when each starts before the other ends. The default range {nullptr,
  // 0} never overlaps, because start < 0 is false.
  const bool overlaps = start < drawn + drawnInto.size && drawn < start + image->provider->size;
  // Cairo needs a stride that is a multiple of 4 and at least its own stride for the width, and
  // 32-bit pixels need 4-byte-aligned memory.
  if (layout.matchesCairo() && !overlaps && start % 4 == 0 && image->bytesPerRow % 4 == 0 &&
      image->bytesPerRow >= size_t(cairo_format_stride_for_width(format, int(image->width)))) {
    // Cairo reads these pixels as they are: a source is never written to.
    return cairo_image_surface_create_for_data(const_cast<uint8_t*>(bytes), format, int(image->width),
                                               int(image->height), int(image->bytesPerRow));
  }
  // The copy is always ARGB32; an opaque layout simply fills alpha with 255 through toCairo.
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(image->width), int(image->height));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  // Cairo's rule for direct access: flush before writing the pixel memory, mark it dirty after.
  cairo_surface_flush(surface);
  layout.copyToCairo(image->provider->bytes, image->bytesPerRow, cairo_image_surface_get_data(surface),
                     size_t(cairo_image_surface_get_stride(surface)), image->width, image->height);
  cairo_surface_mark_dirty(surface);
  return surface;
}

// For a mask, layout stays Unsupported, but the isMask branch below never reads it.
cairo_surface_t* CGImageCreateCoverageSurface(const CGImage* image) {
  if (!image || !providerCoversImage(image)) return nullptr;
  CGPixelLayout layout;
  if (!image->isMask) {
    layout = layoutOf(image);
    if (!layout.isSupported()) return nullptr;
  }
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_A8, int(image->width), int(image->height));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_surface_flush(surface);
  uint8_t* target = cairo_image_surface_get_data(surface);
  size_t stride = size_t(cairo_image_surface_get_stride(surface));
  const uint8_t* bytes = image->provider->bytes;
  for (size_t y = 0; y < image->height; ++y) {
    const uint8_t* row = bytes + y * image->bytesPerRow;
    uint8_t* out = target + y * stride;
    for (size_t x = 0; x < image->width; ++x) {
      if (image->isMask) {
        // One-bit samples are read most significant bit first: x = 10 is byte 1 shifted by 5. A
        // sample of 0 becomes coverage 255.
        uint8_t sample = image->bitsPerComponent == 1 ? ((row[x / 8] >> (7 - x % 8)) & 1) * 255 : row[x];
        out[x] = uint8_t(255 - sample);
      } else if (layout.kind == CGPixelLayout::AlphaOnly) {
        out[x] = row[x];
      } else {
        uint32_t argb = layout.toCairo(row + x * layout.bytesPerPixel);
        uint32_t r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
        // The weights add up to 256, so white gives (255 * 256 + 128) >> 8 = 255 and black gives
        // 0. toCairo premultiplies, so a transparent pixel covers nothing.
        out[x] = uint8_t((r * 77 + g * 150 + b * 29 + 128) >> 8);
      }
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}
