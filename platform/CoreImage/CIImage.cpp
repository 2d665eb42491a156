/*
 * Wraps a picture, an IOSurface, a Core Video pixel buffer or a solid colour as an image whose
 * pixels are read only when it is drawn. Each creator checks its input, fills a shared Source and
 * passes it to make(), which returns a new autoreleased CIImage. Transforming or cropping makes a
 * new image that shares the same Source and carries only its own transform and optional crop
 * rectangle. extent() derives the bounds from the source size, the transform and the crop.
 * drawInContext maps a from-rectangle of that space onto a rectangle of a Core Graphics context,
 * clips to the crop and lets Source::draw paint, locking a surface or pixel buffer only for that
 * draw, so later writes to them show in later draws.
 */
#include <CoreGraphics/CGBitmapContext.h>
#include <CoreGraphics/CGDataProvider.h>
#include <CoreImage/CIColor.h>
#include <CoreImage/CIImage.h>
#include <CoreVideo/CVPixelBuffer.h>
#include <Foundation/NSData.h>
#include <Foundation/NSString.h>
#include <IOSurface/IOSurfaceAPI.h>

#include <algorithm>
#include <cmath>
#include <vector>

const CIFormat kCIFormatARGB8 = FOUR_CHAR_CODE("ARG8");
const CIFormat kCIFormatBGRA8 = FOUR_CHAR_CODE("BGRA");
const CIFormat kCIFormatRGBA8 = FOUR_CHAR_CODE("RGBA");
NSString* const kCIImageColorSpace = NSSTR("kCIImageColorSpace");

OBJC_CLASS_DEFINE(CIImage)

namespace {

// The CoreGraphics layout of 32-bit premultiplied pixels of a format; 0 for none.
CGBitmapInfo bitmapInfoOf(CIFormat format) {
  // ARGB8 is premultiplied alpha first in big-endian words, so its bytes are A, R, G, B in memory.
  // BGRA8 is the same word read little-endian, so its bytes are B, G, R, A. RGBA8 puts alpha last,
  // so its bytes are R, G, B, A.
  if (format == kCIFormatARGB8) return kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Big;
  if (format == kCIFormatBGRA8) return kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little;
  if (format == kCIFormatRGBA8) return kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Big;
  // A zero result is how the creators refuse an unknown format, such as 'YUV2' in the tests.
  return 0;
}

// The same for a surface's pixel format: 'BGRA', 'RGBA', or 32 (the 32-bit ARGB of Core Video).
CGBitmapInfo bitmapInfoOfSurface(OSType format) {
  if (format == FOUR_CHAR_CODE("BGRA")) return bitmapInfoOf(kCIFormatBGRA8);
  if (format == FOUR_CHAR_CODE("RGBA")) return bitmapInfoOf(kCIFormatRGBA8);
  if (format == 32) return bitmapInfoOf(kCIFormatARGB8);
  return 0;
}

bool isFiniteRect(CGRect rect) {
  // Also rejects infinite and null rectangles, whose huge or infinite sizes would otherwise reach
  // the CTM scale in drawInContext.
  return std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) && std::isfinite(rect.size.width) &&
         std::isfinite(rect.size.height) && !CGRectIsInfinite(rect) && !CGRectIsNull(rect);
}

}  // namespace

// Holds the pixels that every image derived by transform or crop shares. Only the member matching
// `kind` is set. `size` stays zero for a colour, whose extent is infinite instead.
struct CIImage::Source {
  enum class Kind { Picture, Surface, Colour, PixelBuffer };
  explicit Source(Kind kind) : kind(kind) {}
  Kind kind;
  RefPtr<CGImage> picture;
  RefPtr<__IOSurface> surface;
  RefPtr<__CVBuffer> pixelBuffer;
  CGFloat rgba[4] = {0, 0, 0, 0};
  CGSize size{};

  // Draws the source's pixels over (0, 0, size) of the context's user space (a colour: over
  // `area`); false when they cannot be read.
  bool draw(CGContextRef context, CGRect area) const {
    switch (kind) {
      case Kind::Colour:
        CGContextSetRGBFillColor(context, rgba[0], rgba[1], rgba[2], rgba[3]);
        CGContextFillRect(context, area);
        return true;
      case Kind::Picture:
        CGContextDrawImage(context, CGRectMake(0, 0, size.width, size.height), picture.get());
        return true;
      case Kind::Surface:
        return drawSurface(context);
      case Kind::PixelBuffer:
        return drawPixelBuffer(context);
    }
    // Reached only for a kind outside the enum.
    return false;
  }

  bool drawSurface(CGContextRef context) const {
    IOSurfaceRef s = surface.get();
    const CGBitmapInfo info = bitmapInfoOfSurface(IOSurfaceGetPixelFormat(s));
    // A pixel format with no CoreGraphics layout is refused before locking, so no lock is taken
    // that would then need releasing.
    if (!info || IOSurfaceLock(s, kIOSurfaceLockReadOnly, nullptr) != 0) return false;
    const size_t width = IOSurfaceGetWidth(s), height = IOSurfaceGetHeight(s),
                 rowBytes = IOSurfaceGetBytesPerRow(s);
    // The provider reads straight from the surface's base address, so the image is drawn and
    // released before IOSurfaceUnlock below. Every draw reads the surface's current contents.
    CGDataProviderRef provider =
        CGDataProviderCreateWithData(nullptr, IOSurfaceGetBaseAddress(s), rowBytes * height, nullptr);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGImageRef pixels = CGImageCreate(width, height, 8, 32, rowBytes, space, info, provider, nullptr, true,
                                      kCGRenderingIntentDefault);
    if (pixels) CGContextDrawImage(context, CGRectMake(0, 0, CGFloat(width), CGFloat(height)), pixels);
    if (pixels) CGImageRelease(pixels);
    CGColorSpaceRelease(space);
    CGDataProviderRelease(provider);
    IOSurfaceUnlock(s, kIOSurfaceLockReadOnly, nullptr);
    return pixels != nullptr;
  }

  bool drawPixelBuffer(CGContextRef context) const;
};

// Premultiplied BGRA rows of a locked buffer: its own for 'BGRA', converted from 4:2:2
// (video-range BT.601) for '2vuy'.
static bool bgraRowsOfPixelBuffer(CVPixelBufferRef buffer, std::vector<uint8_t>& converted,
                                  const uint8_t*& rows, size_t& rowBytes) {
  const OSType format = CVPixelBufferGetPixelFormatType(buffer);
  const size_t width = CVPixelBufferGetWidth(buffer), height = CVPixelBufferGetHeight(buffer);
  const auto* base = static_cast<const uint8_t*>(CVPixelBufferGetBaseAddress(buffer));
  const size_t sourceRowBytes = CVPixelBufferGetBytesPerRow(buffer);
  if (!base) return false;
  if (format == kCVPixelFormatType_32BGRA) {
    rows = base;
    rowBytes = sourceRowBytes;
    return true;
  }
  // Any format other than 32BGRA and 2vuy gives no rows; the creator already refuses them, so this
  // is a second guard.
  if (format != kCVPixelFormatType_422YpCbCr8) return false;
  // Converted rows are packed tightly at width * 4 bytes, whatever padding the source rows have.
  converted.resize(width * height * 4);
  auto clamp = [](int value) { return uint8_t(std::clamp(value, 0, 255)); };
  for (size_t y = 0; y < height; ++y) {
    const uint8_t* in = base + y * sourceRowBytes;
    uint8_t* out = converted.data() + y * width * 4;
    for (size_t x = 0; x < width; ++x, out += 4) {
      // Each 4-byte group covers two pixels. Both use the chroma in bytes 0 and 2, while the luma
      // comes from byte 1 for an even x and byte 3 for an odd x.
      const uint8_t* pair = in + 4 * (x / 2);
      const int c = int(pair[(x % 2) ? 3 : 1]) - 16, d = int(pair[0]) - 128, e = int(pair[2]) - 128;
      // Fixed-point arithmetic scaled by 256, with +128 for rounding. For example, luma 235 with
      // neutral chroma gives c = 219 and d = e = 0, and (298 * 219 + 128) >> 8 = 255, white; luma
      // 16 gives 0.
      out[0] = clamp((298 * c + 516 * d + 128) >> 8);
      out[1] = clamp((298 * c - 100 * d - 208 * e + 128) >> 8);
      out[2] = clamp((298 * c + 409 * e + 128) >> 8);
      // Alpha is always opaque, so these straight colours are also valid premultiplied ones.
      out[3] = 0xFF;
    }
  }
  rows = converted.data();
  rowBytes = width * 4;
  return true;
}

bool CIImage::Source::drawPixelBuffer(CGContextRef context) const {
  CVPixelBufferRef buffer = pixelBuffer.get();
  // A failed lock returns before anything else runs. Once the lock succeeds, every path reaches
  // the unlock at the end.
  if (CVPixelBufferLockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly) != kCVReturnSuccess) return false;
  std::vector<uint8_t> converted;
  const uint8_t* rows = nullptr;
  size_t rowBytes = 0;
  const size_t width = CVPixelBufferGetWidth(buffer), height = CVPixelBufferGetHeight(buffer);
  bool drawn = false;
  if (bgraRowsOfPixelBuffer(buffer, converted, rows, rowBytes)) {
    // `rows` may point into the locked buffer, so the image is made, drawn and released while the
    // lock is held and `converted` is still in scope.
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, rows, rowBytes * height, nullptr);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGImageRef pixels = CGImageCreate(width, height, 8, 32, rowBytes, space, bitmapInfoOf(kCIFormatBGRA8),
                                      provider, nullptr, true, kCGRenderingIntentDefault);
    if (pixels) CGContextDrawImage(context, CGRectMake(0, 0, CGFloat(width), CGFloat(height)), pixels);
    drawn = pixels != nullptr;
    if (pixels) CGImageRelease(pixels);
    CGColorSpaceRelease(space);
    CGDataProviderRelease(provider);
  }
  CVPixelBufferUnlockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly);
  return drawn;
}

// Takes the shared Source without copying the pixels and returns the new image autoreleased, so
// callers need an autorelease pool around its use.
CIImage* CIImage::make(std::shared_ptr<const Source> source) {
  auto* image = new CIImage();
  image->mSource = std::move(source);
  return static_cast<CIImage*>(image->autorelease());
}

CIImage* CIImage::imageWithCGImage(CGImageRef picture) {
  if (!picture || CGImageGetWidth(picture) == 0 || CGImageGetHeight(picture) == 0) return nullptr;
  auto source = std::make_shared<Source>(Source::Kind::Picture);
  // The Source keeps its own reference to the picture, which is why imageWithBitmapData can
  // release its reference after this call.
  source->picture = RefPtr<CGImage>(picture);
  source->size = CGSizeMake(CGFloat(CGImageGetWidth(picture)), CGFloat(CGImageGetHeight(picture)));
  return make(source);
}

CIImage* CIImage::imageWithBitmapData_bytesPerRow_size_format_colorSpace(NSData* data, size_t bytesPerRow,
                                                                         CGSize size, CIFormat format,
                                                                         CGColorSpaceRef) {
  const CGBitmapInfo info = bitmapInfoOf(format);
  // Written as !(x >= 1) so that a NaN size is refused too. Each side is capped at 1 << 20 pixels,
  // which keeps width * 4 and bytesPerRow * height from overflowing.
  if (!data || !info || !(size.width >= 1) || !(size.height >= 1) || size.width > 1 << 20 ||
      size.height > 1 << 20) {
    return nullptr;
  }
  const auto width = size_t(size.width), height = size_t(size.height);
  // Every row needs at least 4 bytes per pixel, and the data must cover all rows. For example, a 2
  // x 1 image with 8 bytes per row needs 8 bytes, so 4 bytes of data are refused.
  if (bytesPerRow < width * 4 || data->length() < bytesPerRow * height) return nullptr;
  CGDataProviderRef provider = CGDataProviderCreateWithCFData(data->cfData());
  // The caller's colour space is ignored; pixels are always read as device RGB.
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGImageRef picture = CGImageCreate(width, height, 8, 32, bytesPerRow, space, info, provider, nullptr, true,
                                     kCGRenderingIntentDefault);
  CGColorSpaceRelease(space);
  CGDataProviderRelease(provider);
  // When CGImageCreate fails, `picture` is null and imageWithCGImage returns nullptr.
  CIImage* image = imageWithCGImage(picture);
  if (picture) CGImageRelease(picture);
  return image;
}

CIImage* CIImage::imageWithIOSurface(IOSurfaceRef surface) {
  return imageWithIOSurface_options(surface, nullptr);
}

CIImage* CIImage::imageWithIOSurface_options(IOSurfaceRef surface, NSDictionary*) {
  if (!surface || !bitmapInfoOfSurface(IOSurfaceGetPixelFormat(surface)) || IOSurfaceGetWidth(surface) == 0 ||
      IOSurfaceGetHeight(surface) == 0) {
    return nullptr;
  }
  auto source = std::make_shared<Source>(Source::Kind::Surface);
  source->surface = RefPtr<__IOSurface>(surface);
  source->size = CGSizeMake(CGFloat(IOSurfaceGetWidth(surface)), CGFloat(IOSurfaceGetHeight(surface)));
  return make(source);
}

CIImage* CIImage::imageWithCVImageBuffer(CVImageBufferRef buffer) {
  return imageWithCVImageBuffer_options(buffer, nullptr);
}

CIImage* CIImage::imageWithCVImageBuffer_options(CVImageBufferRef buffer, NSDictionary*) {
  // Only Core Video pixel buffers are accepted. Other image-buffer types, like any options passed,
  // are not used.
  if (!buffer || CFGetTypeID(buffer) != CVPixelBufferGetTypeID()) return nullptr;
  const OSType format = CVPixelBufferGetPixelFormatType(buffer);
  if ((format != kCVPixelFormatType_32BGRA && format != kCVPixelFormatType_422YpCbCr8) ||
      CVPixelBufferGetWidth(buffer) == 0 || CVPixelBufferGetHeight(buffer) == 0)
    return nullptr;
  auto source = std::make_shared<Source>(Source::Kind::PixelBuffer);
  source->pixelBuffer = RefPtr<__CVBuffer>(buffer);
  source->size = CGSizeMake(CGFloat(CVPixelBufferGetWidth(buffer)), CGFloat(CVPixelBufferGetHeight(buffer)));
  return make(source);
}

CIImage* CIImage::imageWithColor(CIColor* color) {
  if (!color) return nullptr;
  auto source = std::make_shared<Source>(Source::Kind::Colour);
  source->rgba[0] = color->red();
  source->rgba[1] = color->green();
  source->rgba[2] = color->blue();
  source->rgba[3] = color->alpha();
  return make(source);
}

CGRect CIImage::extent() const {
  // A colour has no bounds, so its extent is infinite until a crop gives it one.
  CGRect extent = mSource->kind == Source::Kind::Colour
                      ? CGRectInfinite
                      : CGRectApplyAffineTransform(
                            CGRectMake(0, 0, mSource->size.width, mSource->size.height), mTransform);
  // The crop is kept in the same transformed space as the extent. For example, the 2 x 1 picture
  // cropped to (1, 0, 5, 5) has the extent (1, 0, 1, 1).
  if (mCropped) extent = CGRectIsInfinite(extent) ? mCrop : CGRectIntersection(extent, mCrop);
  return extent;
}

CIImage* CIImage::imageByApplyingTransform(CGAffineTransform transform) const {
  CIImage* image = make(mSource);
  // Concat applies the earlier transform first and the new one second.
  image->mTransform = CGAffineTransformConcat(mTransform, transform);
  if (mCropped) {
    image->mCropped = true;
    // The crop is moved by the new transform so it keeps covering the same source pixels.
    image->mCrop = CGRectApplyAffineTransform(mCrop, transform);
  }
  return image;
}

CIImage* CIImage::imageByCroppingToRect(CGRect rect) const {
  CIImage* image = make(mSource);
  image->mTransform = mTransform;
  image->mCropped = true;
  // A second crop intersects with the first, so crops only ever narrow. A first crop is
  // standardized, so negative sizes are turned into positive ones.
  image->mCrop = mCropped ? CGRectIntersection(mCrop, rect) : CGRectStandardize(rect);
  return image;
}

bool CIImage::drawInContext(CGContextRef context, CGRect inRect, CGRect fromRect) const {
  // Fails with nothing drawn for a null context or an empty or unbounded rectangle. Passing a
  // colour image's infinite extent as fromRect therefore draws nothing.
  if (!context || !isFiniteRect(fromRect) || !isFiniteRect(inRect) || CGRectIsEmpty(fromRect) ||
      CGRectIsEmpty(inRect)) {
    return false;
  }
  fromRect = CGRectStandardize(fromRect);
  inRect = CGRectStandardize(inRect);
  CGContextSaveGState(context);
  // The clip to inRect is set while the CTM is still the caller's, so nothing is drawn outside the
  // target rectangle.
  CGContextClipToRect(context, inRect);
  // The image's space, fromRect onto inRect.
  CGContextTranslateCTM(context, inRect.origin.x, inRect.origin.y);
  // For example, fromRect (0, 0, 2, 1) onto inRect (0, 0, 20, 10) scales by 10 on both axes, so
  // source pixel 1 covers x 10 to 20.
  CGContextScaleCTM(context, inRect.size.width / fromRect.size.width,
                    inRect.size.height / fromRect.size.height);
  CGContextTranslateCTM(context, -fromRect.origin.x, -fromRect.origin.y);
  // The crop is applied after the fromRect mapping but before the image transform, because mCrop
  // is stored in the transformed extent space.
  if (mCropped) CGContextClipToRect(context, mCrop);
  CGContextConcatCTM(context, mTransform);
  // `area` is fromRect taken back through the inverse transform into source space. Only a colour
  // uses it, to know how much to fill.
  const CGRect area = CGRectApplyAffineTransform(fromRect, CGAffineTransformInvert(mTransform));
  const bool drawn = mSource->draw(context, area);
  // Restoring the state undoes the clips and the CTM changes, whether or not the source could be
  // read.
  CGContextRestoreGState(context);
  return drawn;
}
