#pragma once
// A global BGRA surface, as the application's sharing servers make them, for tests and test
// programs that stand in for a publisher. Header-only: the program links IOSurface itself.
#include "SurfaceOfFormat.h"

namespace moxicam::test {

// A new (+1) surface that any process can look up by its id, or null.
inline IOSurfaceRef createGlobalSurface(int width, int height) {
  return createSurfaceOfFormat(width, height, 0x42475241 /* 'BGRA' */, SurfaceReach::Global);
}

}  // namespace moxicam::test
