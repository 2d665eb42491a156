#pragma once
// Reading a window's sharing state from the X server (inner workings of the window list).
#include <CoreGraphics/CGWindow.h>

#include <X11/Xlib.h>

namespace CGWindowServer {

// The window's marked state; kCGWindowSharingReadOnly when it carries no valid mark.
CGWindowSharingType sharingStateOfX11Window(Display* display, Window window);

}  // namespace CGWindowServer
