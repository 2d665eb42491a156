#pragma once
// Copies the texels of one texture into another with a GL draw (no pixel goes through the CPU),
// optionally exchanging red and blue, which is how BGRA memory meets a texture of RGBA texels.
// Runs on the current context and leaves its state as it was.
#include <OpenGL/gltypes.h>

namespace OpenGLBackend {

struct TextureImage {
  GLenum target;  // GL_TEXTURE_2D or GL_TEXTURE_RECTANGLE_ARB
  GLuint name;
};

void drawTexture(TextureImage source, TextureImage destination, GLsizei width, GLsizei height,
                 bool exchangeRedAndBlue);

}  // namespace OpenGLBackend
