#pragma once
// Drawing into a texture that holds its surface's B, G, R, A bytes as R, G, B, A
// (SurfaceMemoryStorage.h). GL would write red where the surface keeps blue, so each way of
// writing colour into such a texture exchanges red and blue on the way out, and each way of
// reading one back exchanges them again:
//   - a fragment shader that writes gl_FragColor gets a main of its own that writes
//     gl_FragColor.bgra while its program draws into such a texture (a uniform, set at each
//     draw);
//   - a draw without a program (fixed function) samples each enabled texture, and takes the
//     current colour, with red and blue exchanged for the length of the draw: texture
//     environments work channel by channel, so what they give comes out exchanged;
//   - a clear clears to its colour with red and blue exchanged;
//   - glReadPixels and glGetTexImage read with red and blue of their format exchanged.
// Blending works channel by channel and needs nothing. Not followed: a shader that writes its
// colour otherwise than through gl_FragColor (said once when it draws into such a texture), a
// texture environment's constant colour, fog, lighting, colour arrays and colours given between
// glBegin and glEnd, and copies between framebuffers and textures.
#include <OpenGL/gltypes.h>

#include <string>

namespace OpenGLBackend::ExchangedDrawing {

// The source of a fragment shader that writes gl_FragColor, with a main that exchanges red and
// blue while asked to; any other source as it is.
std::string fragmentSource(const std::string& source);

// Gives the shader its source (as glShaderSource takes it), through fragmentSource when the
// shader is a fragment shader.
void shaderSource(GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths);

// Around each draw call on the current context (glBegin to glEnd, glDrawArrays, glDrawElements).
void drawBegins();
void drawEnded();

void clear(GLbitfield mask);

// The format that reads a texture or framebuffer's pixels in the surface's own order.
GLenum readFormat(GLenum format, bool exchanged);

}  // namespace OpenGLBackend::ExchangedDrawing
