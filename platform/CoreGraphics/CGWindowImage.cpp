/*
 * Makes images of windows as the window server shows them. CGWindowListCreateImage turns the
 * windows an option selects into an array of on-screen window ids, and
 * CGWindowListCreateImageFromArray reads each id's pixels over a pooled display connection. One
 * window whose bounds equal the requested area becomes an image over its own memory; anything else
 * is painted back to front with Cairo into a new surface. In both cases the data provider's
 * release callback frees that memory when the image lets go of it.
 */
#include <CoreFoundation/CFNumber.h>
#include <CoreGraphics/CGWindowImage.h>
#include <cairo.h>
#include <objc/RefPtr.h>

#include <memory>
#include <vector>

#include "backend/CGWindowImageX11.h"

namespace {

using CGWindowServer::WindowPixels;

// An image over memory that `keeper` holds (let go of with the image), in Cairo's words:
// premultiplied A,R,G,B from the top byte down.
CGImageRef imageOverWords(const uint8_t* bytes, int width, int height, int bytesPerRow, void* keeper,
                          CGDataProviderReleaseDataCallback release) {
  // The length is worked in size_t so that a large picture does not overflow int: a stride of 400
  // bytes over 50 rows gives 20000 bytes.
  auto provider =
      adopt(CGDataProviderCreateWithData(keeper, bytes, size_t(bytesPerRow) * size_t(height), release));
  auto space = adopt(CGColorSpaceCreateDeviceRGB());
  if (!space) return nullptr;
  // Little-endian 32-bit words with premultiplied alpha first put each pixel in memory as B, G, R,
  // A, which is how Cairo's ARGB32 words lie on a little-endian host.
  return CGImageCreate(size_t(width), size_t(height), 8, 32, size_t(bytesPerRow), space.get(),
                       kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little, provider.get(), nullptr,
                       false, kCGRenderingIntentDefault);
}

// One window's picture as the image, over the memory it was read into: no copy is made, and
// the memory goes back to the connection when the image goes.
CGImageRef imageOfWindow(std::unique_ptr<WindowPixels> window) {
  // Ownership passes from the unique_ptr to the data provider; the captureless lambda converts to
  // the release callback and deletes the WindowPixels.
  WindowPixels* kept = window.release();
  return imageOverWords(kept->bytes, kept->width, kept->height, kept->bytesPerRow, kept,
                        [](void* info, const void*, size_t) { delete static_cast<WindowPixels*>(info); });
}

// Several windows, or a part of the screen, composited back to front into memory of their own.
CGImageRef imageOfComposite(const std::vector<std::unique_ptr<WindowPixels>>& windows, CGRect area) {
  // The caller has already rounded the area to whole pixels and capped each side at 32768.
  cairo_surface_t* target =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(area.size.width), int(area.size.height));
  cairo_t* cr = cairo_create(target);
  // The windows run front-most first, so painting from the back with Cairo's default OVER operator
  // leaves the front-most on top.
  for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
    const WindowPixels& pixels = **window;
    cairo_surface_t* source = cairo_image_surface_create_for_data(
        pixels.bytes, CAIRO_FORMAT_ARGB32, pixels.width, pixels.height, pixels.bytesPerRow);
    // A window at (300, 200) in an area starting at (100, 100) is painted at (200, 100) in the
    // target.
    cairo_set_source_surface(cr, source, pixels.bounds.origin.x - area.origin.x,
                             pixels.bounds.origin.y - area.origin.y);
    cairo_paint(cr);
    // Nothing may read the window's memory once it has been given back.
    cairo_set_source_rgb(cr, 0, 0, 0);
    // Finishing detaches the surface from the window's memory, which the unique_ptrs in the
    // caller's vector still own and free.
    cairo_surface_finish(source);
    cairo_surface_destroy(source);
  }
  cairo_destroy(cr);
  // Flushing makes all pending drawing reach the surface's memory before the image reads it.
  cairo_surface_flush(target);
  // Cairo errors stick to the surface, so one check after all drawing also catches a failed
  // creation or paint.
  if (cairo_surface_status(target) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(target);
    return nullptr;
  }
  // The target surface becomes the provider's keeper and is destroyed in the release callback.
  return imageOverWords(
      cairo_image_surface_get_data(target), cairo_image_surface_get_width(target),
      cairo_image_surface_get_height(target), cairo_image_surface_get_stride(target), target,
      [](void* info, const void*, size_t) { cairo_surface_destroy(static_cast<cairo_surface_t*>(info)); });
}

}  // namespace

CGImageRef CGWindowListCreateImageFromArray(CGRect screenBounds, CFArrayRef windowArray,
                                            CGWindowImageOption) {
  if (!windowArray || CFGetTypeID(windowArray) != CFArrayGetTypeID()) return nullptr;
  CGDisplayServer::KeptConnection kept;
  CGDisplayServer::Connection& connection = *kept;
  if (!connection.isOpen()) return nullptr;
  CGWindowServer::keepWindowsOffScreen();

  std::vector<std::unique_ptr<WindowPixels>> windows;
  CGRect covered = CGRectNull;
  for (CFIndex i = 0; i < CFArrayGetCount(windowArray); ++i) {
    // Ids are stored as the array's pointer values themselves, so they are cast back through
    // uintptr_t.
    auto windowID = CGWindowID(reinterpret_cast<uintptr_t>(CFArrayGetValueAtIndex(windowArray, i)));
    auto pixels = CGWindowServer::readWindowPixels(connection, windowID);
    if (!pixels) continue;
    // The union with CGRectNull yields the other rectangle, so the first readable window starts
    // the covered area.
    covered = CGRectUnion(covered, pixels->bounds);
    windows.push_back(std::move(pixels));
  }
  // CGRectIntegral rounds outwards: x from 10.5 to 30.5 becomes x 10 with width 21.
  const CGRect area = CGRectIntegral(CGRectIsNull(screenBounds) ? covered : screenBounds);
  if (windows.empty() || CGRectIsEmpty(area) || area.size.width > 32768 || area.size.height > 32768)
    return nullptr;
  // Only an exact match of bounds and area avoids the copy.
  if (windows.size() == 1 && CGRectEqualToRect(windows.front()->bounds, area))
    return imageOfWindow(std::move(windows.front()));
  return imageOfComposite(windows, area);
}

CGImageRef CGWindowListCreateImage(CGRect screenBounds, CGWindowListOption listOption, CGWindowID windowID,
                                   CGWindowImageOption imageOption) {
  auto list = adopt(CGWindowListCopyWindowInfo(listOption, windowID));
  if (!list) return nullptr;
  std::vector<const void*> ids;
  for (CFIndex i = 0; i < CFArrayGetCount(list.get()); ++i) {
    auto window = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(list.get(), i));
    auto number = static_cast<CFNumberRef>(CFDictionaryGetValue(window, kCGWindowNumber));
    auto onScreen = CFDictionaryGetValue(window, kCGWindowIsOnscreen);
    SInt64 id = 0;
    // The on-screen test compares against the kCFBooleanTrue singleton itself.
    if (number && onScreen == kCFBooleanTrue && CFNumberGetValue(number, kCFNumberSInt64Type, &id)) {
      ids.push_back(reinterpret_cast<const void*>(uintptr_t(id)));
    }
  }
  // With null callbacks the array keeps the ids as raw values without retaining them.
  auto array = adopt(CFArrayCreate(nullptr, ids.data(), CFIndex(ids.size()), nullptr));
  return CGWindowListCreateImageFromArray(screenBounds, array.get(), imageOption);
}
