#pragma once
// The descriptor form of IOSurfaceCreateMachPort and IOSurfaceLookupFromMachPort: a new
// descriptor of the surface's memory (-1 on failure), and a surface over a descriptor that
// stays the caller's (null when it holds no surface). Private hooks of IOSurface, for tests,
// the fuzz target of the surface header and the OpenGL framework; IOSurface exports none.
#include <IOSurface/IOSurfaceAPI.h>

CF_EXPORT int _IOSurfaceCopyFileDescriptor(IOSurfaceRef buffer);
CF_EXPORT IOSurfaceRef _IOSurfaceCreateFromFileDescriptor(int fd);
// Where the base address lies in that memory, for the OpenGL framework, which gives a GL
// driver the memory as a texture's storage (0 when there is no surface). The first 64 bytes
// of the memory and the 8 right before the pixels are left to the driver's own record.
CF_EXPORT size_t _IOSurfaceGetPixelOffset(IOSurfaceRef buffer);
