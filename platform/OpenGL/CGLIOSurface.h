#pragma once
// Textures over shared surfaces.
//
// The texture currently bound to target on ctx shows the surface. Where the GL driver can take
// the surface's memory as the texture's storage, the two are one piece of memory; elsewhere the
// texture is filled from the memory now and again, when bound, after the surface's seed moved
// (another writer unlocked it), and what GL draws into it is copied into the memory (each way
// is backend/SurfaceMemoryStorage.h and backend/SurfaceTextures.h). Either way, what GL draws
// into it through a framebuffer is in the surface, for readers in any process, and the seed has
// moved, once that framebuffer stops being the draw framebuffer. GL row 0 is memory row 0. A
// texture over the surface's memory takes another image or surface as a new texture object of
// the same name, which framebuffers that held the old one must attach again. Formats: GL_BGRA or GL_RGBA with
// GL_UNSIGNED_BYTE, GL_UNSIGNED_INT_8_8_8_8 or GL_UNSIGNED_INT_8_8_8_8_REV (4 bytes a pixel), and
// GL_YCBCR_422_APPLE with GL_UNSIGNED_SHORT_8_8_APPLE or _REV_APPLE (2 bytes, not drawable).
// Plane 0 only. The texture is bound to the surface until it is deleted or given another
// image (glTexImage2D).
#include <IOSurface/IOSurface.h>
#include <OpenGL/CGLTypes.h>

// kCGLBadContext without a context, kCGLBadValue for a NULL surface, an unknown format, a
// plane other than 0, no texture bound, or a size that does not fit in the surface.
OPENGL_EXPORT CGLError CGLTexImageIOSurface2D(CGLContextObj ctx, GLenum target, GLenum internal_format,
                                              GLsizei width, GLsizei height, GLenum format, GLenum type,
                                              IOSurfaceRef ioSurface, GLuint plane);
