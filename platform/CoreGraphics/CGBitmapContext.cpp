/*
 * Creates bitmap drawing contexts over memory that the caller hands in or that the context
 * allocates, and reads their settings back. Creation checks the requested format, derives bits per
 * pixel, and asks CGPixelLayout whether that layout can be drawn into. It then fills in a
 * CGContext and calls attach() to put a Cairo surface over the memory, and a rejected step at any
 * point returns null. The getters treat a null context as zero or null, and
 * CGBitmapContextCreateImage takes a snapshot of the pixels as a new image.
 */
#include <cstdlib>
#include <cstring>

#include "backend/CGContextObject.h"

CGContextRef CGBitmapContextCreateWithData(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                           size_t bytesPerRow, CGColorSpaceRef space, uint32_t bitmapInfo,
                                           CGBitmapContextReleaseDataCallback releaseCallback,
                                           void* releaseInfo) {
  // Cairo takes widths and heights as int, so sizes beyond INT32_MAX are refused along with empty
  // ones.
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return nullptr;
  CGImageAlphaInfo alpha = bitmapInfo & kCGBitmapAlphaInfoMask;
  // Contexts do not keep straight (unpremultiplied) alpha.
  if (alpha == kCGImageAlphaFirst || alpha == kCGImageAlphaLast) return nullptr;
  size_t components = space ? space->components() : 0;
  // Only an alpha-only context may go without a color space, and it then has zero color
  // components.
  if (!space && alpha != kCGImageAlphaOnly) return nullptr;
  // Alpha-only and gray are 8 bits per pixel, color without alpha is 24, and color with alpha or a
  // skipped byte is 32. The 24-bit case is refused on the next line, so an RGB context always
  // needs an alpha or skip byte.
  size_t bitsPerPixel = alpha == kCGImageAlphaOnly   ? 8
                        : components == 1            ? 8
                        : alpha == kCGImageAlphaNone ? 24
                                                     : 32;
  if (components == 3 && alpha == kCGImageAlphaNone) return nullptr;
  CGPixelLayout layout = CGPixelLayout::describe(bitsPerComponent, bitsPerPixel, components, bitmapInfo);
  if (!layout.isSupported()) return nullptr;
  // For example, a width of 100 with a layout of 4 bytes per pixel needs at least 400 bytes per
  // row. A larger bytesPerRow is kept, and the extra bytes are row padding.
  size_t leastRowBytes = width * layout.bytesPerPixel;
  if (bytesPerRow == 0) bytesPerRow = leastRowBytes;
  if (bytesPerRow < leastRowBytes) return nullptr;

  // When a later check fails, dropping this reference destroys the half-built context, which frees
  // only the memory it allocated itself.
  auto context = adopt(new CGContext());
  context->width = width;
  context->height = height;
  context->bitsPerComponent = bitsPerComponent;
  context->bitsPerPixel = bitsPerPixel;
  context->bytesPerRow = bytesPerRow;
  context->bitmapInfo = bitmapInfo;
  context->space = RefPtr(space);
  context->layout = layout;
  // Memory handed in is used as it is and is given back through releaseCallback when the context
  // goes. Otherwise the context allocates zeroed rows and frees them itself.
  if (data) {
    context->data = static_cast<uint8_t*>(data);
    context->releaseCallback = releaseCallback;
    context->releaseInfo = releaseInfo;
  } else {
    context->data = static_cast<uint8_t*>(std::calloc(height, bytesPerRow));
    if (!context->data) return nullptr;
    context->ownsData = true;
  }
  if (!context->attach()) {
    // The caller keeps memory it handed in when no context could be made over it.
    context->releaseCallback = nullptr;
    return nullptr;
  }
  // The caller receives the creation reference.
  return context.leak();
}

CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, CGColorSpaceRef space, uint32_t bitmapInfo) {
  return CGBitmapContextCreateWithData(data, width, height, bitsPerComponent, bytesPerRow, space, bitmapInfo,
                                       nullptr, nullptr);
}

// Each getter answers zero, null or kCGImageAlphaNone for a null context.
void* CGBitmapContextGetData(CGContextRef c) { return c ? c->data : nullptr; }
size_t CGBitmapContextGetWidth(CGContextRef c) { return c ? c->width : 0; }
size_t CGBitmapContextGetHeight(CGContextRef c) { return c ? c->height : 0; }
size_t CGBitmapContextGetBitsPerComponent(CGContextRef c) { return c ? c->bitsPerComponent : 0; }
size_t CGBitmapContextGetBitsPerPixel(CGContextRef c) { return c ? c->bitsPerPixel : 0; }
size_t CGBitmapContextGetBytesPerRow(CGContextRef c) { return c ? c->bytesPerRow : 0; }
CGColorSpaceRef CGBitmapContextGetColorSpace(CGContextRef c) { return c ? c->space.get() : nullptr; }
CGImageAlphaInfo CGBitmapContextGetAlphaInfo(CGContextRef c) {
  return c ? c->bitmapInfo & kCGBitmapAlphaInfoMask : kCGImageAlphaNone;
}
CGBitmapInfo CGBitmapContextGetBitmapInfo(CGContextRef c) { return c ? c->bitmapInfo : 0; }

CGImageRef CGBitmapContextCreateImage(CGContextRef c) {
  if (!c) return nullptr;
  // Copies bytesPerRow × height bytes, row padding included, so drawing done later does not change
  // the image. The image is made with interpolation turned on.
  auto data = adopt(CFDataCreate(nullptr, c->data, CFIndex(c->bytesPerRow * c->height)));
  auto provider = adopt(CGDataProviderCreateWithCFData(data.get()));
  return CGImageCreate(c->width, c->height, c->bitsPerComponent, c->bitsPerPixel, c->bytesPerRow,
                       c->space.get(), c->bitmapInfo, provider.get(), nullptr, true,
                       kCGRenderingIntentDefault);
}
