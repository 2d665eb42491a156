/*
 * Implements the Core Video texture-cache input stage. Its pixel-buffer format asks for BGRA,
 * OpenGL-compatible buffers backed by IOSurfaces. drawableInitialize creates the texture under the
 * shared context's lock and sets the frame size. After that, each changed frame is copied and
 * handed to renderOutputImageAndReleaseImageBuffer, which uploads it under the same lock. The
 * output-updated flag is cleared at the start of every upload and set only after the texture has
 * taken the frame.
 */
#include "NSOGLVideoCVInputFilter.h"

#include <Foundation/NSValue.h>

#include "NSOGLSharingContext.h"
#include "namespace_OpenGL_CGLContextState.h"

OBJC_CLASS_DEFINE(NSOGLVideoCVInputFilter)

NSDictionary* NSOGLVideoCVInputFilter::Meta::defaultPixelBufferFormat(Class cls) const {
  // Objects and keys pair up by position, so the IOSurface properties go under the IOSurface key,
  // and so on down both lists.
  return NSDictionary::dictionaryWithObjects_forKeys(
      {classMethods(cls).defaultIOSurfaceProperties(cls),
       NSNumber::numberWithUnsignedInt(kCVPixelFormatType_32BGRA), NSNumber::numberWithBool(true),
       NSNumber::numberWithBool(true)},
      {toNSString(kCVPixelBufferIOSurfacePropertiesKey), toNSString(kCVPixelBufferPixelFormatTypeKey),
       toNSString(kCVPixelBufferOpenGLCompatibilityKey),
       toNSString(kCVPixelBufferIOSurfaceOpenGLTextureCompatibilityKey)});
}

void NSOGLVideoCVInputFilter::dealloc() {
  setTexture(nullptr);
  QVTRControllerCVGrabber::dealloc();
}

bool NSOGLVideoCVInputFilter::drawableInitialize(NSObject*) {
  NSOpenGLContext* shared = NSOGLSharingContext::defaultSharedContext();
  // With no shared context there is nothing to make the texture on, so initialization fails.
  if (!shared) return false;
  {
    OpenGL::CGLContextStateLock guard(shared->CGLContextObj());
    setTexture(NSOGLCVTextureCacheTexture::textureWithDefaultSharedContext());
  }
  const Class cls = classObject();
  setVideoFrameSize(classMethods(cls).defaultVideoFrameSize(cls));
  // Success depends only on whether a texture was made.
  return texture() != nullptr;
}

void NSOGLVideoCVInputFilter::captureSessionBegin(NSObject* sender) {
  const Class cls = classObject();
  // The frame size goes back to the class default before the grabber starts the session.
  setVideoFrameSize(classMethods(cls).defaultVideoFrameSize(cls));
  QVTRControllerCVGrabber::captureSessionBegin(sender);
}

void NSOGLVideoCVInputFilter::videoFrameChanged() {
  // The copy is a reference of this filter's own, which the upload below always releases.
  CVBufferRef frame = videoFrameCopy();
  QVTRControllerCVGrabber::videoFrameChanged();
  renderOutputImageAndReleaseImageBuffer(frame);
}

void NSOGLVideoCVInputFilter::renderOutputImageAndReleaseImageBuffer(CVImageBufferRef frame) {
  // The flag is cleared first so that every early return leaves it saying no new image.
  setOutputImageUpdated(false);
  if (!frame) return;
  // The frame is adopted before any check, so its +1 is released on every path, including a
  // missing texture or context.
  const RefPtr<__CVBuffer> held = adopt(frame);
  // The local reference keeps the texture alive through the upload even if setTexture replaces it
  // meanwhile.
  RefPtr<NSOGLCVTextureCacheTexture> texture = this->texture();
  NSOpenGLContext* shared = NSOGLSharingContext::defaultSharedContext();
  if (!texture || !shared) return;
  OpenGL::CGLContextStateLock guard(shared->CGLContextObj());
  texture->updateTextureWithPixelBuffer(held.get());
  setOutputImageUpdated(true);
}
