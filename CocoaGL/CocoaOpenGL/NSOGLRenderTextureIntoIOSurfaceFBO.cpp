/*
 * Renders a source texture into an IOSurface-backed framebuffer on the default shared context.
 * renderScene holds that context's state and runs the steps in a fixed order: set up the viewport
 * and projection, bind and erase the framebuffer, draw the source quad texel for texel under its
 * lock, unbind and optionally flush. A new texture starts with no source and zeroed surface
 * pixels.
 */
#include "NSOGLRenderTextureIntoIOSurfaceFBO.h"

#include "NSOGLSharingContext.h"
#include "NSOGLTexelForTexelSampling.h"
#include "namespace_OpenGL_CGLContextState.h"

OBJC_CLASS_DEFINE(NSOGLRenderTextureIntoIOSurfaceFBO)

NSOGLRenderTextureIntoIOSurfaceFBO* NSOGLRenderTextureIntoIOSurfaceFBO::textureWithIOSurface(
    IOSurfaceRef surface) {
  auto* texture = static_cast<NSOGLRenderTextureIntoIOSurfaceFBO*>(
      NSOGLRenderTextureIntoIOSurfaceFBO::alloc()->initWithIOSurface(surface));
  // Autoreleased; a failed init gives null.
  return texture ? static_cast<NSOGLRenderTextureIntoIOSurfaceFBO*>(texture->autorelease()) : nullptr;
}

NSOGLTextureIOSurface* NSOGLRenderTextureIntoIOSurfaceFBO::initWithIOSurface_manageUseCount(
    IOSurfaceRef surface, bool manageUseCount) {
  // A failed base init answers null without touching the source or the pixels.
  if (!NSOGLTextureIOSurfaceFBO::initWithIOSurface_manageUseCount(surface, manageUseCount)) return nullptr;
  setSourceTexture(nullptr);
  setSurfacePixelsInitialValue(0);
  return this;
}

NSOpenGLContext* NSOGLRenderTextureIntoIOSurfaceFBO::glContext() {
  // Every texture of this class renders into the process's default shared context.
  return NSOGLSharingContext::defaultSharedContext();
}

CGLContextObj NSOGLRenderTextureIntoIOSurfaceFBO::renderContext() {
  NSOpenGLContext* context = glContext();
  return context ? context->CGLContextObj() : nullptr;
}

RefPtr<protocol_NSOGLDynamicTexture> NSOGLRenderTextureIntoIOSurfaceFBO::sourceTexture() const {
  return mSourceTexture.get();
}

void NSOGLRenderTextureIntoIOSurfaceFBO::setSourceTexture(protocol_NSOGLDynamicTexture* texture) {
  mSourceTexture.set(RefPtr<protocol_NSOGLDynamicTexture>(texture));
}

void NSOGLRenderTextureIntoIOSurfaceFBO::renderScene(bool flush) {
  OpenGL::CGLContextState guard(renderContext());
  renderSceneBegin();
  renderSceneSelf();
  renderSceneEnd(flush);
}

void NSOGLRenderTextureIntoIOSurfaceFBO::renderSceneBegin() {
  // The viewport covers the whole texture, for example 0, 0, 1280, 720, and the projection is
  // reset before the framebuffer is bound.
  glViewport(0, 0, static_cast<GLsizei>(textureWidth()), static_cast<GLsizei>(textureHeight()));
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  beginRenderToFrameBuffer();
  // The texture is erased on every render, so areas the source does not cover come out transparent
  // instead of keeping the last frame.
  drawableEraseTransparent();
  drawableOrthoCubeViewBegin(false);
}

void NSOGLRenderTextureIntoIOSurfaceFBO::renderSceneSelf() {
  const CGRect rect = drawableRectFromRenderBoundsRect(renderBounds());
  RefPtr<protocol_NSOGLDynamicTexture> source = sourceTexture();
  // Without a source, only the erased frame is produced; begin and end still run around it.
  if (!source) return;
  source->lock();
  // Samples the source one texel per output pixel for the duration of the draw; the source stays
  // locked until the draw is done.
  NSOGLTexelForTexelSampling sampling(source.get(), textureWidth(), textureHeight());
  drawableDrawQuad_texture(rect, source.get());
  source->unlock();
}

bool NSOGLRenderTextureIntoIOSurfaceFBO::renderSceneEnd(bool flush) {
  drawableOrthoCubeViewEnd();
  const bool ended = endRenderToFrameBuffer(false);
  // The flush is done only when asked for; renderScene ignores the answer of the end step.
  if (flush) glFlush();
  return ended;
}

void NSOGLRenderTextureIntoIOSurfaceFBO::dealloc() {
  // The source is released before the base class tears down.
  setSourceTexture(nullptr);
  NSOGLTextureIOSurfaceFBO::dealloc();
}
