#pragma once
// A rectangle texture drawn texel for texel over the whole of a framebuffer of its own size:
// every fragment samples at a texel's centre (or a whole number of texels from it), where a
// linear filter gives that texel itself, exactly as the nearest filter does, which a software GL
// driver does at a fraction of the cost. For the length of such a draw the texture samples its
// nearest texel; a texture of another size, shown in part, or of another kind samples as it did.
#include <OpenGL/gl.h>

#include <cstdint>

#include "protocol_NSOGLTexture.h"

class NSOGLTexelForTexelSampling {
 public:
  // On the current context; the caller draws the texture's whole extent over the whole of a
  // viewport of targetWidth x targetHeight.
  NSOGLTexelForTexelSampling(protocol_NSOGLTexture* texture, uint32_t targetWidth, uint32_t targetHeight);
  ~NSOGLTexelForTexelSampling();
  NSOGLTexelForTexelSampling(const NSOGLTexelForTexelSampling&) = delete;
  NSOGLTexelForTexelSampling& operator=(const NSOGLTexelForTexelSampling&) = delete;

  // Whether a texture of this size and these coordinates, drawn over such a viewport, samples
  // only texel centres.
  static bool texelForTexel(protocol_NSOGLTexture* texture, uint32_t targetWidth, uint32_t targetHeight);

 private:
  // Sets the texture's filters, first keeping those it had when keepPrevious.
  void setFilters(GLint minifying, GLint magnifying, bool keepPrevious);

  GLuint mName = 0;
  GLint mMinifying = GL_LINEAR, mMagnifying = GL_LINEAR;
};
