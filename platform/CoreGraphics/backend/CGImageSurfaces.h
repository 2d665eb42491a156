#pragma once
// Cairo surfaces made from images for drawing: colour pictures and alpha masks.
#include <cairo.h>

#include <cstddef>
#include <cstdint>

#include "backend/CGObjects.h"

// ARGB32 pixels of a colour or gray image; null for a layout the layer cannot read. An image
// already in Cairo's words (ARGB32, or RGB24 without alpha) is not copied unless its memory
// overlaps `drawnInto` (the bytes that the drawing writes): the surface reads the image's own
// memory, so it must be finished before the image can go.
struct CGMemoryRange {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
};
cairo_surface_t* CGImageCreateCairoSurface(const CGImage* image, CGMemoryRange drawnInto = {});
// A8 coverage of an image used as a mask: an image mask covers where its samples are 0
// (a stencil), any other image covers in proportion to its gray level (white covers).
cairo_surface_t* CGImageCreateCoverageSurface(const CGImage* image);
