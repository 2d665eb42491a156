#include "NSOGLTextureIOSurfaceFBO.h"

OBJC_CLASS_DEFINE(NSOGLTextureIOSurfaceFBO)

void NSOGLTextureIOSurfaceFBO::initTextureProperties() {
  NSOGLTextureIOSurface::initTextureProperties();
  constructFrameBufferObject(&_fbo);
}

void NSOGLTextureIOSurfaceFBO::surfaceRebound() {
  // Without binding the framebuffer: leaving it would write the texture back into the surface.
  if (_fbo._frameBufferName != 0)
    glNamedFramebufferTexture(_fbo._frameBufferName, GL_COLOR_ATTACHMENT0, textureName(), 0);
}

void NSOGLTextureIOSurfaceFBO::dealloc() {
  destructFrameBufferObject(&_fbo);
  NSOGLTextureIOSurface::dealloc();
}
