#pragma once
// Where the output preview goes when it is shown: beside the main window, so that it hides none
// of the channels, the menu bar strip or the broadcast switch.
#include <AppKit/NSGeometry.h>

namespace PreviewPlacement {

// The frame of a window of `size` beside `occupied` (the main window's frame) on `screen` (its
// visible frame), `gap` apart: above it, below it, to its right or to its left, the first of
// these where the window lies on the screen. Where there is room for none at its size, the
// window is made smaller, keeping its aspect, to the largest that fits one of those sides; only
// where no side leaves room for a quarter of its width does it go over the main window, where
// it covers least of it.
NSRect frameBeside(NSSize size, NSRect occupied, NSRect screen, CGFloat gap = 8);

}  // namespace PreviewPlacement
