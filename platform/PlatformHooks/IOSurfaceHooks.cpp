/*
 * Three IOSurface entry points, each forwarding its one argument to the function that
 * CFPlatform::hook returns for its address, its own name and IOSurfaceGetID, and returning that
 * function's result.
 */
#include <CFPlatform/CFPlatformHooks.h>
#include <IOSurface/backend/IOSurfaceHooks.h>

int _IOSurfaceCopyFileDescriptor(IOSurfaceRef buffer) {
  return CFPlatform::hook(&_IOSurfaceCopyFileDescriptor, "_IOSurfaceCopyFileDescriptor",
                          &IOSurfaceGetID)(buffer);
}

IOSurfaceRef _IOSurfaceCreateFromFileDescriptor(int fd) {
  return CFPlatform::hook(&_IOSurfaceCreateFromFileDescriptor, "_IOSurfaceCreateFromFileDescriptor",
                          &IOSurfaceGetID)(fd);
}

size_t _IOSurfaceGetPixelOffset(IOSurfaceRef buffer) {
  return CFPlatform::hook(&_IOSurfaceGetPixelOffset, "_IOSurfaceGetPixelOffset", &IOSurfaceGetID)(buffer);
}
