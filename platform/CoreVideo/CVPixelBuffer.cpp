/*
 * The public pixel buffer calls check their arguments and hand the work to the CoreVideo backend:
 * CVPixelBufferCreate goes to createPixelBuffer, caller bytes and IOSurfaces are wrapped by
 * __CVPixelBuffer's create functions, and the allocator argument is ignored throughout. Every
 * other call first turns the opaque ref back into a __CVPixelBuffer through pixelBufferOf. When
 * that fails, getters yield zero, null or false and lock or unlock yield kCVReturnInvalidArgument,
 * so a bad ref is reported on stderr instead of being cast. Retain and release go through the
 * generic CVBuffer reference count.
 */
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFString.h>
#include <CoreVideo/CVPixelBuffer.h>
#include <CoreVideo/CVPixelBufferIOSurface.h>
#include <IOSurface/IOSurfaceAPI.h>

#include <cstdio>

#include "backend/CVAttributes.h"
#include "backend/CVPixelBufferCreation.h"
#include "backend/CVPixelBufferObject.h"
#include "backend/CVPixelFormats.h"

// Keys of the attributes dictionary; the tests show that a dictionary under
// kCVPixelBufferIOSurfacePropertiesKey gives a buffer over a new surface, and any other value
// under it is refused.
const CFStringRef kCVPixelBufferPixelFormatTypeKey = CFSTR("PixelFormatType");
const CFStringRef kCVPixelBufferWidthKey = CFSTR("Width");
const CFStringRef kCVPixelBufferHeightKey = CFSTR("Height");
const CFStringRef kCVPixelBufferBytesPerRowAlignmentKey = CFSTR("BytesPerRowAlignment");
const CFStringRef kCVPixelBufferIOSurfacePropertiesKey = CFSTR("IOSurfaceProperties");
const CFStringRef kCVPixelBufferOpenGLCompatibilityKey = CFSTR("OpenGLCompatibility");
const CFStringRef kCVPixelBufferIOSurfaceOpenGLTextureCompatibilityKey =
    CFSTR("IOSurfaceOpenGLTextureCompatibility");
const CFStringRef kCVPixelBufferIOSurfaceOpenGLFBOCompatibilityKey = CFSTR("IOSurfaceOpenGLFBOCompatibility");
const CFStringRef kCVPixelBufferCGImageCompatibilityKey = CFSTR("CGImageCompatibility");
const CFStringRef kCVPixelBufferCGBitmapContextCompatibilityKey = CFSTR("CGBitmapContextCompatibility");

namespace {

// A null ref or a ref of another CF type gets nullptr and a line on stderr naming the calling
// function, which each caller passes as __func__.
__CVPixelBuffer* pixelBufferOf(CVPixelBufferRef buffer, const char* function) {
  auto* object = reinterpret_cast<NSObject*>(buffer);
  if (!object || object->cfTypeID() != __CVPixelBuffer::typeID()) {
    std::fprintf(stderr, "%s: %p is not a CVPixelBuffer\n", function, static_cast<void*>(buffer));
    return nullptr;
  }
  return static_cast<__CVPixelBuffer*>(object);
}

}  // namespace

CFTypeID CVPixelBufferGetTypeID(void) { return __CVPixelBuffer::typeID(); }

// The last release frees the buffer and, for a buffer over caller bytes, calls the release
// callback once, as the tests show.
CVPixelBufferRef CVPixelBufferRetain(CVPixelBufferRef texture) { return CVBufferRetain(texture); }
void CVPixelBufferRelease(CVPixelBufferRef texture) { CVBufferRelease(texture); }

CVReturn CVPixelBufferCreate(CFAllocatorRef, size_t width, size_t height, OSType pixelFormatType,
                             CFDictionaryRef pixelBufferAttributes, CVPixelBufferRef* pixelBufferOut) {
  // Size, format and attribute checks all happen in createPixelBuffer; only the out pointer is
  // checked here.
  if (!pixelBufferOut) return kCVReturnInvalidArgument;
  *pixelBufferOut = nullptr;
  // buffer starts null, so a backend failure that never sets it leaves the caller's pointer null
  // after the store below.
  __CVPixelBuffer* buffer = nullptr;
  const CVReturn status =
      CoreVideo::createPixelBuffer(width, height, pixelFormatType, pixelBufferAttributes, buffer);
  *pixelBufferOut = buffer;
  return status;
}

// Wraps the caller's memory without copying it; the buffer's base address is baseAddress itself.
CVReturn CVPixelBufferCreateWithBytes(CFAllocatorRef, size_t width, size_t height, OSType pixelFormatType,
                                      void* baseAddress, size_t bytesPerRow,
                                      CVPixelBufferReleaseBytesCallback releaseCallback, void* releaseRefCon,
                                      CFDictionaryRef pixelBufferAttributes,
                                      CVPixelBufferRef* pixelBufferOut) {
  if (!pixelBufferOut || !baseAddress) return kCVReturnInvalidArgument;
  *pixelBufferOut = nullptr;
  // The checks run in this order, so a zero size is reported before an unknown format, and both
  // before bad attributes.
  if (width == 0 || height == 0) return kCVReturnInvalidSize;
  // A zero from bytesPerPixel is the only test for an unsupported format.
  if (CoreVideo::bytesPerPixel(pixelFormatType) == 0) return kCVReturnInvalidPixelFormat;
  if (pixelBufferAttributes && !CoreVideo::isDictionary(pixelBufferAttributes))
    return kCVReturnInvalidPixelBufferAttributes;
  // Rows shorter than the pixels would let every reader run past the caller's memory.
  if (bytesPerRow < CoreVideo::rowBytes(pixelFormatType, width)) return kCVReturnInvalidArgument;
  // The caller's bytesPerRow is kept as given, padding included; for example 8 pixels of 32BGRA
  // need 32 bytes, so 31 is refused while 32 or more is kept.
  __CVPixelBuffer::Layout layout{width, height, pixelFormatType, bytesPerRow};
  // With no callback, release stays empty and the buffer hands nothing back; the lambda captures
  // by value, so it still holds the same address when it runs after this call has returned.
  std::function<void()> release;
  if (releaseCallback)
    release = [releaseCallback, releaseRefCon, baseAddress] { releaseCallback(releaseRefCon, baseAddress); };
  *pixelBufferOut = __CVPixelBuffer::createWithBytes(layout, baseAddress, std::move(release));
  return kCVReturnSuccess;
}

// Wraps the surface's memory; width, format and row size come from the surface.
CVReturn CVPixelBufferCreateWithIOSurface(CFAllocatorRef, IOSurfaceRef surface,
                                          CFDictionaryRef pixelBufferAttributes,
                                          CVPixelBufferRef* pixelBufferOut) {
  if (!pixelBufferOut) return kCVReturnInvalidArgument;
  *pixelBufferOut = nullptr;
  // The CF type ID check refuses refs of any other type before any IOSurface call is made on them.
  if (!surface || CFGetTypeID(surface) != IOSurfaceGetTypeID()) return kCVReturnInvalidArgument;
  if (pixelBufferAttributes && !CoreVideo::isDictionary(pixelBufferAttributes))
    return kCVReturnInvalidPixelBufferAttributes;
  // Readers take a buffer's rows by its pixel format: one they do not know, or rows too short
  // for it, would have them read past the surface.
  const OSType format = IOSurfaceGetPixelFormat(surface);
  if (CoreVideo::bytesPerPixel(format) == 0) return kCVReturnInvalidPixelFormat;
  // For example, a 64-pixel 32BGRA surface needs at least 256 bytes per row; unlike
  // CreateWithBytes, this case yields kCVReturnInvalidSize.
  if (IOSurfaceGetBytesPerRow(surface) < CoreVideo::rowBytes(format, IOSurfaceGetWidth(surface)))
    return kCVReturnInvalidSize;
  *pixelBufferOut = __CVPixelBuffer::createWithSurface(surface);
  return kCVReturnSuccess;
}

// Null both for an invalid ref and for a buffer over plain memory.
IOSurfaceRef CVPixelBufferGetIOSurface(CVPixelBufferRef pixelBuffer) {
  __CVPixelBuffer* buffer = pixelBufferOf(pixelBuffer, __func__);
  return buffer ? buffer->surface() : nullptr;
}

// The tests show that an unlock must pass the same read-only flag as the lock it ends, and that an
// unlock with no lock is refused.
CVReturn CVPixelBufferLockBaseAddress(CVPixelBufferRef pixelBuffer, CVPixelBufferLockFlags lockFlags) {
  __CVPixelBuffer* buffer = pixelBufferOf(pixelBuffer, __func__);
  return buffer ? buffer->lock(lockFlags) : kCVReturnInvalidArgument;
}

CVReturn CVPixelBufferUnlockBaseAddress(CVPixelBufferRef pixelBuffer, CVPixelBufferLockFlags unlockFlags) {
  __CVPixelBuffer* buffer = pixelBufferOf(pixelBuffer, __func__);
  return buffer ? buffer->unlock(unlockFlags) : kCVReturnInvalidArgument;
}

// The expression is evaluated only after buffer has been checked, because it uses buffer; an
// invalid ref yields the zero of type, which is null for the base address and false for IsPlanar.
#define CVPIXELBUFFER_GETTER(type, name, expression)                      \
  type name(CVPixelBufferRef pixelBuffer) {                               \
    __CVPixelBuffer* buffer = pixelBufferOf(pixelBuffer, __func__);       \
    return buffer ? static_cast<type>(expression) : static_cast<type>(0); \
  }

// Every buffer here has a single plane: IsPlanar is false and the plane count is 0 even for 4:2:2
// formats, whose chroma is interleaved in the one plane.
CVPIXELBUFFER_GETTER(size_t, CVPixelBufferGetWidth, buffer->layout().width)
CVPIXELBUFFER_GETTER(size_t, CVPixelBufferGetHeight, buffer->layout().height)
CVPIXELBUFFER_GETTER(OSType, CVPixelBufferGetPixelFormatType, buffer->layout().pixelFormat)
CVPIXELBUFFER_GETTER(void*, CVPixelBufferGetBaseAddress, buffer->baseAddress())
CVPIXELBUFFER_GETTER(size_t, CVPixelBufferGetBytesPerRow, buffer->layout().bytesPerRow)
CVPIXELBUFFER_GETTER(size_t, CVPixelBufferGetDataSize, buffer->dataSize())
CVPIXELBUFFER_GETTER(Boolean, CVPixelBufferIsPlanar, false)
CVPIXELBUFFER_GETTER(size_t, CVPixelBufferGetPlaneCount, 0)

#undef CVPIXELBUFFER_GETTER
