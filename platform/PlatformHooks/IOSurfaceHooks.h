#pragma once
// The descriptor form of IOSurfaceCreateMachPort and IOSurfaceLookupFromMachPort: a new
// descriptor of the surface's memory (-1 on failure), and a surface over a descriptor that
// stays the caller's (null when it holds no surface). Private hooks of IOSurface, for tests
// and the fuzz target of the surface header; the framework exports neither.
#include <IOSurface/IOSurfaceAPI.h>

CF_EXPORT int _IOSurfaceCopyFileDescriptor(IOSurfaceRef buffer);
CF_EXPORT IOSurfaceRef _IOSurfaceCreateFromFileDescriptor(int fd);
