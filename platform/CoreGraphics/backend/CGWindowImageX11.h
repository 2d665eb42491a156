#pragma once
// Reading one window's pixels from the X server (inner workings of window images).
#include <cstdint>
#include <memory>

#include <CoreGraphics/CGWindow.h>

#include "backend/CGDisplayConnection.h"
#include "backend/CGSharedPictures.h"

#include <X11/Xutil.h>

namespace CGWindowServer {

// A window's pixels: rows of 32-bit little-endian words, A,R,G,B from the top byte down with
// premultiplied colour (Cairo's ARGB32), opaque for a window without alpha. The memory is this
// object's for as long as it lives: shared memory lent by the connection, or an image that came
// over the socket.
struct WindowPixels {
  struct DestroyImage {
    void operator()(XImage* image) const { XDestroyImage(image); }
  };

  std::unique_ptr<CGDisplayServer::SharedPicture> shared;
  std::unique_ptr<XImage, DestroyImage> copied;
  uint8_t* bytes = nullptr;
  int width = 0;
  int height = 0;
  int bytesPerRow = 0;
  CGRect bounds{};  // where the window lies on the screen
};

// Asks the server, once per process, to keep every top-level window's pixels off screen, so
// that covered windows can be read too. False when the server has no Composite extension.
bool keepWindowsOffScreen();

// The window's pixels, or null when it is unknown or not viewable.
std::unique_ptr<WindowPixels> readWindowPixels(CGDisplayServer::Connection& connection, CGWindowID window);

}  // namespace CGWindowServer
