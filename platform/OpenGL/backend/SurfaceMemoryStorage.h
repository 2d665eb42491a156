#pragma once
// A surface's own memory as the storage of the texture that shows it, where the GL driver can
// take it (GL_EXT_memory_object_fd): the texture and the surface are then one piece of memory,
// so what GL draws into the texture is in the surface, and what a CPU writer puts in the
// surface is in the texture, without a copy.
//
// How Mesa's software driver (llvmpipe) takes memory from a descriptor: it reads a record at
// the start of the memory (the size to map, where the texels begin, and the first 16 bytes of
// the SHA-1 of its own name, so that it takes only memory meant for it), maps that size, and
// when it lets the memory go it reads the texels' offset again from the 8 bytes right before
// them and unmaps from there. Its texels are rows of whole 64-byte lines, and it reads and
// writes whole blocks of four rows. Deleting the memory object unmaps the memory at once, even
// under a texture that still uses it. Its desktop GL (Mesa 22) has no texture format over such
// memory that keeps bytes in the order B, G, R, A (it takes GL_BGRA8_EXT in GLES only, and
// GL_RGBA8 lays out R, G, B, A): a surface whose pixels are in that order is then held as
// R, G, B, A bytes with red and blue exchanged. The texture samples them exchanged back
// (texture swizzle), and what draws into it exchanges them on the way out (ExchangedDrawing.h),
// so every reader, in GL or in memory, sees the surface's own pixels.
//
// Where the driver cannot take a surface's memory, the surface is copied between memory and GL
// (SurfaceTextures.h), and the log says why, once for each reason.
//
// MOXICAM_SURFACE_TEXTURES=copied in the environment copies every surface: benchmarks compare
// the two ways with it.
#include <IOSurface/IOSurface.h>
#include <OpenGL/gltypes.h>

#include "SurfacePixelLayout.h"

namespace OpenGLBackend::SurfaceMemoryStorage {

struct Storage {
  // The memory object, which must outlive the texture (release); 0 when the texture has to copy.
  GLuint memoryObject = 0;
  // Whether GL holds the surface's B, G, R, A bytes as R, G, B, A.
  bool exchanged = false;
};

// Gives the texture bound to target on the current context the surface's memory as its storage
// (width x height from the surface's first row); the texture's binding is kept.
Storage give(GLenum target, const SurfacePixelLayout& layout, GLsizei width, GLsizei height,
             IOSurfaceRef surface);

// Lets the memory object go, once no texture over it can be used any more; waits for the GL
// work that may still reach the memory.
void release(GLuint memoryObject, IOSurfaceRef surface);

}  // namespace OpenGLBackend::SurfaceMemoryStorage
