/*
 * Draws each frame of the stream into a pixel buffer taken from a pool made at Construct.
 * CopyPixelBufferForPresentationTime locks a pooled buffer, wraps its memory in an RGB bitmap
 * context of the stream's size and hands it to DrawFrameSelf. DrawFrameSelf calls the block given
 * to Construct, or DefaultDrawFrame when there is none. The block is shared with the timer's
 * ticks, so it is only read or replaced under mDrawBlockLock. CopyPixelBufferProperties describes
 * the buffers for both the pool and NewPixelBuffer, so their buffers share one format, size and
 * drawing compatibility.
 */
#include "CMIOStreamDrawContext.h"

#include <CoreFoundation/CFNumber.h>
#include <CoreGraphics/CGBitmapContext.h>
#include <CoreGraphics/CGColor.h>
#include <CoreGraphics/CGColorSpace.h>
#include <URequirements.h>
#include <mach/mach_time.h>

#include <cmath>

#include "NQCMIODictionary.h"

namespace NQCMIO {

CMIOStreamDrawContext::~CMIOStreamDrawContext() {
  // No tick may draw with a pool or block that is going away.
  Destruct();
}

bool CMIOStreamDrawContext::Construct(CGSize size, void* drawBlock) {
  // The base is built first. The pool below reads _width and _height when it is made, so its
  // buffers keep the size they have at this point.
  if (!CMIOStreamBase::Construct(size, nullptr)) return false;
  // The count goes to the pool's minimum buffer count option. A pool that could not be made makes
  // Construct answer false.
  mPixelBufferPool = adopt(CreatePixelBufferPoolWithMaxBufferCount(4));
  if (drawBlock) {
    std::lock_guard<std::mutex> guard(mDrawBlockLock);
    // The block is copied, not pointed to, so the caller's object may go away after this call. A
    // null pointer leaves an earlier block in place.
    mDrawBlock = *static_cast<const CMIODrawFrameBlock*>(drawBlock);
  }
  return bool(mPixelBufferPool);
}

CFDictionaryRef CMIOStreamDrawContext::CopyPixelBufferProperties() const {
  OSDictionary properties;
  CFMutableDictionaryRef dictionary = properties.Get();
  OSDictionary::CFDictionarySetSInt64Value(dictionary, kCVPixelBufferPixelFormatTypeKey, _pixelFormat);
  OSDictionary::CFDictionarySetSInt64Value(dictionary, kCVPixelBufferWidthKey, _width);
  OSDictionary::CFDictionarySetSInt64Value(dictionary, kCVPixelBufferHeightKey, _height);
  if (!dictionary) return nullptr;
  CFDictionarySetValue(dictionary, kCVPixelBufferCGImageCompatibilityKey, kCFBooleanTrue);
  CFDictionarySetValue(dictionary, kCVPixelBufferCGBitmapContextCompatibilityKey, kCFBooleanTrue);
  // The dictionary is retained here and that retain is handed to the caller, who must release it.
  return RefPtr(dictionary).leak();
}

CVPixelBufferPoolRef CMIOStreamDrawContext::CreatePixelBufferPoolWithMaxBufferCount(SInt64 count) {
  OSDictionary poolOptions;
  CFMutableDictionaryRef pixelBufferPoolOptions = poolOptions.Get();
  OSDictionary::CFDictionarySetSInt64Value(pixelBufferPoolOptions, kCVPixelBufferPoolMinimumBufferCountKey,
                                           count);
  const RefPtr<const __CFDictionary> heldOptions = adopt(CopyPixelBufferProperties());
  CFDictionaryRef options = heldOptions.get();
  CVPixelBufferPoolRef outputPool = nullptr;
  // Without buffer properties no pool is made and null is returned.
  if (REQUIRED_CFTYPEOF(options, CFDictionaryGetTypeID())) {
    if (REQUIRED_CVRETURN(
            CVPixelBufferPoolCreate( kCFAllocatorDefault, pixelBufferPoolOptions, options, &outputPool ))) {
      REQUIRED_CFTYPEOF(outputPool, CVPixelBufferPoolGetTypeID());
    }
  }
  return outputPool;
}

CVPixelBufferRef CMIOStreamDrawContext::NewPixelBufferFromPool() const {
  // The pool under the name that the report gives it.
  const CVPixelBufferPoolRef _pixelBufferPool = mPixelBufferPool.get();
  CVPixelBufferRef pixelBufferRef = nullptr;
  // Every buffer comes from the pool made in Construct, so it has the stream's size as it was
  // then.
  if (REQUIRED_CVRETURN(CVPixelBufferPoolCreatePixelBuffer(kCFAllocatorDefault,_pixelBufferPool,&pixelBufferRef))) {
    REQUIRED_CFTYPEOF(pixelBufferRef, CVPixelBufferGetTypeID());
  }
  return pixelBufferRef;
}

// Makes a buffer outside the pool with the same properties; the caller owns the returned buffer.
CVPixelBufferRef CMIOStreamDrawContext::NewPixelBuffer() const {
  const RefPtr<const __CFDictionary> heldOptions = adopt(CopyPixelBufferProperties());
  CFDictionaryRef options = heldOptions.get();
  REQUIRED_CFTYPEOF(options, CFDictionaryGetTypeID());
  CVPixelBufferRef pixelBufferRef = nullptr;
  if (REQUIRED_CVRETURN(
          CVPixelBufferCreate(kCFAllocatorDefault, _width, _height, _pixelFormat, options, &pixelBufferRef))) {
    REQUIRED_CFTYPEOF(pixelBufferRef, CVPixelBufferGetTypeID());
  }
  return pixelBufferRef;
}

CVPixelBufferRef CMIOStreamDrawContext::CopyPixelBufferForPresentationTime(CMTime presentationTime) {
  RefPtr<__CVBuffer> pixelBuffer = adopt(NewPixelBufferFromPool());
  CVPixelBufferRef pixelBufferRef = pixelBuffer.get();
  if (!REQUIRED_CFTYPEOF(pixelBufferRef, CVPixelBufferGetTypeID())) return pixelBuffer.leak();

  // The buffer is locked so that the bitmap context can draw straight into its memory.
  CVPixelBufferLockBaseAddress(pixelBufferRef, 0);
  void* pxdata = CVPixelBufferGetBaseAddress(pixelBufferRef);
  // No base address means no color space, and so no context either.
  const RefPtr<CGColorSpace> colorSpace = adopt(pxdata ? CGColorSpaceCreateDeviceRGB() : nullptr);
  CGColorSpaceRef rgbColorSpace = colorSpace.get();
  RefPtr<CGContext> bitmap;
  if (rgbColorSpace) {
    bitmap = adopt(CGBitmapContextCreate(pxdata, size_t(_width), size_t(_height), 8,
                                         CVPixelBufferGetBytesPerRow(pixelBufferRef), rgbColorSpace,
                                         kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little));
  }
  CGContextRef context = bitmap.get();
  // A buffer that could not be drawn holds whatever an earlier frame left in the pool's
  // memory: it is not delivered.
  const bool drawable =
      REQUIRED_NOT_NULL(pxdata) && REQUIRED_CFTYPEOF(rgbColorSpace, CGColorSpaceGetTypeID()) &&
                                                     REQUIRED_CFTYPEOF(context, CGContextGetTypeID());
  if (drawable) {
    DrawFrameSelf(context, CGSizeMake(_width, _height), presentationTime, FirstHostTime());
  }
  // The context is released before the unlock, so nothing keeps a pointer into memory that is no
  // longer locked.
  bitmap = nullptr;
  CVPixelBufferUnlockBaseAddress(pixelBufferRef, 0);
  // A drawn buffer goes out +1 for the base to release. An undrawn one is released here along with
  // pixelBuffer.
  return drawable ? pixelBuffer.leak() : nullptr;
}

void CMIOStreamDrawContext::DrawFrameSelf(CGContextRef context, CGSize size, CMTime presentationTime,
                                          UInt64 firstHostTime) {
  CMIODrawFrameBlock block;
  {
    std::lock_guard<std::mutex> guard(mDrawBlockLock);
    // The block is copied under the lock and called outside it. A Construct that replaces the
    // block therefore neither waits for a frame being drawn nor frees the function while it runs.
    block = mDrawBlock;
  }
  if (block) {
    block(context, size, presentationTime, firstHostTime);
  } else {
    DefaultDrawFrame(context, size, presentationTime, firstHostTime);
  }
}

// Fills the rectangle with opaque black.
void CMIOStreamDrawContext::ClearFrame(CGContextRef context, const CGRect& rect) const {
  const RefPtr<CGColor> black = adopt(CGColorCreateGenericRGB(0, 0, 0, 1));
  CGContextSetFillColorWithColor(context, black.get());
  CGContextFillRect(context, rect);
}

void CMIOStreamDrawContext::DefaultDrawFrame(CGContextRef context, CGSize size, CMTime,
                                             UInt64 firstHostTime) {
  const double elapsed = double(mach_absolute_time() - firstHostTime) / 1000000000.0;
  // phase runs from 1 down toward 0 across each whole unit of elapsed. An elapsed of 2.25 gives 2
  // - 2.25 + 1 = 0.75, so the square starts at 0.75 times the width. At 2.9 it starts at 0.1 times
  // the width, and it jumps back to the right edge at each whole unit.
  const double phase = std::floor(elapsed) - elapsed + 1.0;
  const RefPtr<CGColor> white = adopt(CGColorCreateGenericRGB(1, 1, 1, 1));
  CGContextSetFillColorWithColor(context, white.get());
  CGContextFillRect(context, CGRectMake(0, 0, size.width, size.height));
  const RefPtr<CGColor> pink = adopt(CGColorCreateGenericRGB(1.0, 0.0, 0.5, 1));
  CGContextSetFillColorWithColor(context, pink.get());
  // A 200 by 200 square whose left edge moves with phase, painted over the white that covers the
  // whole frame.
  CGContextFillRect(context, CGRectMake(phase * size.width, 310.0, 200.0, 200.0));
}

}  // namespace NQCMIO
