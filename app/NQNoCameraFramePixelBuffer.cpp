/*
 * Makes IOSurface-backed 32-bit BGRA pixel buffers of the size given at initialisation, either
 * blank or drawn by a caller's block through a Core Graphics bitmap context that writes straight
 * into the buffer's memory; the black picture is such a block that fills the context. Each buffer
 * comes back retained for the caller to release.
 */
#include "NQNoCameraFramePixelBuffer.h"

#include <Foundation/NSDictionary.h>
#include <Foundation/NSString.h>
#include <Foundation/NSValue.h>
#include <URequirements.h>

OBJC_CLASS_DEFINE(NQNoCameraFramePixelBuffer)

NQNoCameraFramePixelBuffer* NQNoCameraFramePixelBuffer::initWithVideoDimenions_videoPixelFormat(
    CMVideoDimensions dimensions, FourCharCode pixelFormat) {
  NSObject::init();
  mDimensions = dimensions;
  mPixelFormat = pixelFormat;
  return this;
}

CVPixelBufferRef NQNoCameraFramePixelBuffer::newVideoPixelBuffer() {
  // The empty IOSurface properties dictionary is what asks Core Video to back the buffer with an
  // IOSurface.
  NSDictionary* attributes = NSDictionary::dictionaryWithObjects_forKeys(
      {NSNumber::numberWithUnsignedInt(kCVPixelFormatType_32BGRA), NSNumber::numberWithBool(true),
       NSDictionary::dictionary()},
      {toNSString(kCVPixelBufferPixelFormatTypeKey), toNSString(kCVPixelBufferOpenGLCompatibilityKey),
       toNSString(kCVPixelBufferIOSurfacePropertiesKey)});
  CVPixelBufferRef buffer = nullptr;
  const CVReturn status =
      CVPixelBufferCreate(nullptr, size_t(mDimensions.width), size_t(mDimensions.height),
                          kCVPixelFormatType_32BGRA, bridge_cast<CFDictionaryRef>(attributes), &buffer);
  // On failure the status is reported and no buffer comes back, so callers must check for null.
  if (status != kCVReturnSuccess) {
    __OSStatusRequiredBody(status, __func__, "NQNoCameraFramePixelBuffer", __LINE__, "CVPixelBufferCreate");
    return nullptr;
  }
  // A result that is not a pixel buffer is only reported here; the buffer is returned either way.
  if (!buffer || CFGetTypeID(buffer) != CVPixelBufferGetTypeID())
    __CFRequiredTypeOfBody("REQUIRED_CFTYPEOF", buffer, CVPixelBufferGetTypeID(),
                           "NQNoCameraFramePixelBuffer", __func__, __LINE__, "pixelBuffer");
  return buffer;
}

CVPixelBufferRef NQNoCameraFramePixelBuffer::newVideoPixelBufferWithDrawBlock(const DrawBlock& draw) {
  CVPixelBufferRef buffer = newVideoPixelBuffer();
  if (!buffer) return nullptr;
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  // The base address is usable only while locked; if locking fails, the buffer comes back undrawn.
  if (CVPixelBufferLockBaseAddress(buffer, 0) == kCVReturnSuccess) {
    const size_t width = CVPixelBufferGetWidth(buffer), height = CVPixelBufferGetHeight(buffer);
    // 'BGRA' in memory is a little-endian 32-bit word of premultiplied alpha, red, green and
    // blue; any other layout would put what is drawn in the wrong bytes.
    CGContextRef context = CGBitmapContextCreate(
        CVPixelBufferGetBaseAddress(buffer), width, height, 8, CVPixelBufferGetBytesPerRow(buffer), space,
        kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    if (context) {
      draw(context, double(width), double(height));
      CGContextRelease(context);
    } else {
      __CFRequiredNotCFNullBody(context, "NQNoCameraFramePixelBuffer", __func__, __LINE__, "context");
    }
    // Unlocked only after the context is released, so no drawing reaches the memory once it is
    // unlocked.
    CVPixelBufferUnlockBaseAddress(buffer, 0);
  }
  CGColorSpaceRelease(space);
  return buffer;
}

CVPixelBufferRef NQNoCameraFramePixelBuffer::newBlackVideoPixelBuffer() {
  return newVideoPixelBufferWithDrawBlock([](CGContextRef context, double width, double height) {
    // A new bitmap context's fill colour is black, so this fill gives the black frame.
    CGContextFillRect(context, CGRectMake(0, 0, width, height));
  });
}
