#pragma once
// The textures of the process that show a surface (CGLTexImageIOSurface2D), by GL name (one
// name space: every context shares one group). Memory and GL meet at three moments:
//   - when the texture is bound to the surface, and again when it is bound for use after the
//     surface's seed moved (a CPU writer unlocked it), memory is uploaded into the texture;
//   - when a framebuffer whose colour attachment is such a texture stops being the draw
//     framebuffer, what GL drew is read back into memory.
// GL row 0 is memory row 0 both ways; each move is counted (SurfaceCopyCounter.h). Where the GL driver takes
// the surface's memory as the texture's storage (SurfaceMemoryStorage.h), nothing moves: the texture is the
// memory, held with the surface's write lock from when a framebuffer that draws into it is bound until that
// framebuffer is left, when the drawing has landed and the seed moves. Such a texture may hold the surface's
// B, G, R, A bytes with red and blue exchanged (ExchangedDrawing.h).
// Every call works on the context current on the calling thread and leaves its bindings and pixel-store
// state as they were.
#include <IOSurface/IOSurface.h>
#include <OpenGL/gltypes.h>

#include "SurfacePixelLayout.h"

namespace OpenGLBackend::SurfaceTextures {

// Gives the texture bound to target the surface's picture and keeps the pair.
void attach(GLenum target, GLuint texture, const SurfacePixelLayout& layout, GLsizei width, GLsizei height,
            IOSurfaceRef surface);

// Hooks of the entry points that GLInterposers.cpp takes over, called around the real call.
void textureBound(GLenum target, GLuint texture);
void drawFramebufferChanging(GLuint next);
void drawFramebufferBound();
// Deletes the textures (the real call), letting go of the memory of those over a surface's memory.
void deleteTextures(GLsizei count, const GLuint* textures);
void textureRespecified(GLenum target, GLint level);

// Whether the texture that the framebuffer bound to target (GL_DRAW_FRAMEBUFFER or
// GL_READ_FRAMEBUFFER) draws into, or the texture bound to target on the active unit, holds its
// surface with red and blue exchanged.
bool framebufferExchanged(GLenum target);
bool boundTextureExchanged(GLenum target);

}  // namespace OpenGLBackend::SurfaceTextures
