#pragma once
// Textures whose storage is a surface's own memory (GL_EXT_memory_object_fd), so that GL and
// the surface's readers and writers in any process share the pages. The texture holds the
// memory's four bytes a pixel as its r, g, b, a in memory order, rows as the driver lays them
// out (linear); only surfaces whose rows match that layout can be shared.
//
// Whether the driver can take the memory at all is learnt once per process, on a small probe
// surface; when it cannot, the reason is logged once and surfaces are copied instead.
#include <IOSurface/IOSurface.h>
#include <OpenGL/gltypes.h>

namespace OpenGLBackend::SharedSurfaceStorage {

struct Storage {
  GLuint memoryObject = 0;
  GLuint texture = 0;  // a GL_TEXTURE_2D
  explicit operator bool() const { return texture != 0; }
};

// A texture over the first `height` rows of `width` pixels of the surface, on the current
// context; empty when the driver or the surface's row layout does not allow it.
Storage import(IOSurfaceRef surface, GLsizei width, GLsizei height);

// Deletes the texture and its memory object on the current context.
void release(const Storage& storage);

}  // namespace OpenGLBackend::SharedSurfaceStorage
