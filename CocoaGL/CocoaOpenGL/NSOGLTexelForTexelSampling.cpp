/*
 * Decides whether a rectangle texture, drawn over a viewport of a given size, samples only texel
 * centres, and if so switches it to nearest filtering for the object's lifetime. The constructor
 * checks with texelForTexel, stores the texture's name and sets nearest filters while saving the
 * old ones. The destructor puts those saved filters back. setFilters leaves the rectangle binding
 * as it found it.
 */
#include "NSOGLTexelForTexelSampling.h"

namespace {

// Whether the coordinates run over the whole of a side of `size` texels, either way.
bool wholeSide(float from, float to, uint32_t size) {
  // For a side of 640 texels, 0 to 640 and the flipped 640 to 0 both count; 0 to 639 does not.
  const auto texels = static_cast<float>(size);
  return (from == 0.0f && to == texels) || (from == texels && to == 0.0f);
}

}  // namespace

bool NSOGLTexelForTexelSampling::texelForTexel(protocol_NSOGLTexture* texture, uint32_t targetWidth,
                                               uint32_t targetHeight) {
  // A name of 0 is no texture. Only rectangle textures qualify, and their size must equal the
  // target's.
  return texture && texture->textureName() != 0 && texture->textureTarget() == GL_TEXTURE_RECTANGLE_ARB &&
         texture->textureWidth() == targetWidth && texture->textureHeight() == targetHeight &&
         wholeSide(texture->textureCoordSMin(), texture->textureCoordSMax(), targetWidth) &&
         wholeSide(texture->textureCoordTMin(), texture->textureCoordTMax(), targetHeight);
}

NSOGLTexelForTexelSampling::NSOGLTexelForTexelSampling(protocol_NSOGLTexture* texture, uint32_t targetWidth,
                                                       uint32_t targetHeight) {
  // When the texture does not qualify, mName stays 0 and the destructor changes nothing.
  if (!texelForTexel(texture, targetWidth, targetHeight)) return;
  mName = texture->textureName();
  setFilters(GL_NEAREST, GL_NEAREST, true);
}

NSOGLTexelForTexelSampling::~NSOGLTexelForTexelSampling() {
  if (mName) setFilters(mMinifying, mMagnifying, false);
}

void NSOGLTexelForTexelSampling::setFilters(GLint minifying, GLint magnifying, bool keepPrevious) {
  GLint bound = 0;
  // The binding found here is put back at the end, so callers see no change.
  glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE_ARB, &bound);
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, mName);
  if (keepPrevious) {
    // Read before the new filters overwrite them.
    glGetTexParameteriv(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, &mMinifying);
    glGetTexParameteriv(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, &mMagnifying);
  }
  glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, minifying);
  glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, magnifying);
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, static_cast<GLuint>(bound));
}
