// Window pixels through the Composite extension (libxcomposite): each top-level window's
// off-screen pixmap, else the window's area of the screen; for a window that is not on screen,
// the pixmap its owner keeps (CGWindowBackingStore.h). Each is read through shared memory
// (MIT-SHM) where the server offers it, else over the socket (XGetImage).
#include "backend/CGWindowImageX11.h"

#include <CoreGraphics/CGWindowBackingStore.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

namespace CGWindowServer {

namespace {

// The top-level window (a child of the root) that holds the window.
Window topLevelOf(Display* display, Window window) {
  Window current = window;
  for (int depth = 0; depth < 64; ++depth) {
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, current, &root, &parent, &children, &count)) return None;
    if (children) XFree(children);
    if (parent == root || parent == None) return current;
    current = parent;
  }
  return None;
}

// A picture of 32-bit pixels in the server's little-endian words, which is what the pixels
// are read into; a server that gives anything else is not read.
bool isReadable(const XImage* image) {
  return image && image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
}

// The rectangle of a drawable: through the connection's shared memory where the server offers
// it, else over the socket.
std::unique_ptr<WindowPixels> readDrawable(CGDisplayServer::Connection& connection, Drawable drawable,
                                           Visual* visual, unsigned depth, int x, int y, unsigned width,
                                           unsigned height) {
  auto pixels = std::make_unique<WindowPixels>();
  pixels->shared = connection.sharedPictures().read(drawable, visual, depth, x, y, width, height);
  if (pixels->shared) {
    pixels->bytes = pixels->shared->bytes();
    pixels->bytesPerRow = pixels->shared->bytesPerRow();
  } else {
    pixels->copied.reset(XGetImage(connection.display(), drawable, x, y, width, height, AllPlanes, ZPixmap));
    if (connection.failedSoFar() || !isReadable(pixels->copied.get())) return nullptr;
    pixels->bytes = reinterpret_cast<uint8_t*>(pixels->copied->data);
    pixels->bytesPerRow = pixels->copied->bytes_per_line;
  }
  pixels->width = int(width);
  pixels->height = int(height);
  return pixels;
}

// The pixels of a drawable without alpha, whose top bytes the server leaves undefined, as
// opaque premultiplied pixels: in place, in memory the pixels hold for themselves.
void makeOpaque(WindowPixels& pixels) {
  // Four pixels at a time: the pass runs on every picture of such a window.
  using Words = uint32_t __attribute__((vector_size(16)));
  const size_t width = size_t(pixels.width), rowBytes = size_t(pixels.bytesPerRow);
  uint8_t* row = pixels.bytes;
  for (int y = 0; y < pixels.height; ++y, row += rowBytes) {
    auto* words = reinterpret_cast<uint32_t*>(row);
    size_t x = 0;
    for (; x + 4 <= width; x += 4) {
      Words four;
      std::memcpy(&four, words + x, sizeof four);
      four |= 0xFF000000u;
      std::memcpy(words + x, &four, sizeof four);
    }
    for (; x < width; ++x) words[x] |= 0xFF000000u;
  }
}

// The window's part of its top-level window's off-screen pixmap.
std::unique_ptr<WindowPixels> readFromOffScreenPixmap(CGDisplayServer::Connection& connection, Window window,
                                                      Window topLevel, const XWindowAttributes& attributes) {
  Display* display = connection.display();
  int eventBase = 0, errorBase = 0;
  {
    std::lock_guard extensions(CGDisplayServer::extensionLock());
    if (!XCompositeQueryExtension(display, &eventBase, &errorBase)) return nullptr;
  }
  // Without a window manager the window is its own top-level window, already asked about.
  XWindowAttributes topAttributes = attributes;
  int x = 0, y = 0;
  Window child = None;
  if (topLevel != window && (!XGetWindowAttributes(display, topLevel, &topAttributes) ||
                             !XTranslateCoordinates(display, window, topLevel, 0, 0, &x, &y, &child))) {
    return nullptr;
  }
  // Every request so far has had its answer: failures are known without a round trip.
  connection.failedSoFar();
  // Named afresh for each picture: a window that was resized or mapped again has a new one.
  Pixmap pixmap = XCompositeNameWindowPixmap(display, topLevel);
  // The pixmap holds the top-level window's border too.
  auto pixels = readDrawable(connection, pixmap, topAttributes.visual, unsigned(topAttributes.depth),
                             x + topAttributes.border_width, y + topAttributes.border_width,
                             unsigned(attributes.width), unsigned(attributes.height));
  XFreePixmap(display, pixmap);
  return pixels;
}

// The pixels an off-screen window's owner keeps in the pixmap it names on the window.
std::unique_ptr<WindowPixels> readFromBackingStore(CGDisplayServer::Connection& connection, Window window) {
  Display* display = connection.display();
  Atom property = XInternAtom(display, kCGWindowBackingStoreX11Property, True);
  if (property == None) return nullptr;
  Atom actualType = None;
  int actualFormat = 0;
  unsigned long count = 0, bytesAfter = 0;
  unsigned char* data = nullptr;
  Pixmap pixmap = None;
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_PIXMAP, &actualType, &actualFormat,
                         &count, &bytesAfter, &data) == Success &&
      data && actualType == XA_PIXMAP && actualFormat == 32 && count == 1) {
    pixmap = Pixmap(*reinterpret_cast<unsigned long*>(data));
  }
  if (data) XFree(data);
  if (pixmap == None || connection.failedSinceLastCheck()) return nullptr;
  // The property may name anything: only a pixmap of a sensible size is read.
  Window root = None;
  int x = 0, y = 0;
  unsigned int width = 0, height = 0, border = 0, depth = 0;
  if (!XGetGeometry(display, pixmap, &root, &x, &y, &width, &height, &border, &depth) ||
      connection.failedSinceLastCheck() || width == 0 || height == 0 || width > 32768 || height > 32768) {
    return nullptr;
  }
  XVisualInfo wanted{};
  wanted.depth = int(depth);
  wanted.screen = DefaultScreen(display);
  int visuals = 0;
  XVisualInfo* found = XGetVisualInfo(display, VisualDepthMask | VisualScreenMask, &wanted, &visuals);
  Visual* visual = found && visuals > 0 ? found[0].visual : DefaultVisual(display, DefaultScreen(display));
  if (found) XFree(found);
  auto pixels = readDrawable(connection, pixmap, visual, depth, 0, 0, width, height);
  if (pixels && depth != 32) makeOpaque(*pixels);
  return pixels;
}

std::unique_ptr<WindowPixels> readOffScreenPixels(CGDisplayServer::Connection& connection, Window window) {
  auto pixels = readFromBackingStore(connection, window);
  if (!pixels) return nullptr;
  int x = 0, y = 0;
  Window child = None;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(connection.display(), window, &attributes) ||
      !XTranslateCoordinates(connection.display(), window, attributes.root, 0, 0, &x, &y, &child)) {
    return nullptr;
  }
  pixels->bounds = CGRectMake(x, y, pixels->width, pixels->height);
  return pixels;
}

}  // namespace

bool keepWindowsOffScreen() {
  // The redirection lasts as long as the connection that asked for it: one stays open per X
  // server for the life of the process, kept here with whether the server could redirect. A
  // server that quit and came back under the same name has forgotten it, so the connection is
  // looked at before it is trusted.
  struct Redirection {
    std::unique_ptr<CGDisplayServer::Connection> connection;
    bool redirected = false;
  };
  static std::mutex lock;
  static auto* kept = new std::map<std::string, Redirection>();
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  std::lock_guard guard(lock);
  Redirection& entry = (*kept)[name];
  if (entry.connection && !entry.connection->isLost()) return entry.redirected;
  entry.connection = std::make_unique<CGDisplayServer::Connection>();
  int eventBase = 0, errorBase = 0;
  Display* display = entry.connection->display();
  {
    std::lock_guard extensions(CGDisplayServer::extensionLock());
    entry.redirected =
        entry.connection->isOpen() && XCompositeQueryExtension(display, &eventBase, &errorBase);
  }
  if (entry.redirected) {
    for (int screen = 0; screen < ScreenCount(display); ++screen) {
      XCompositeRedirectSubwindows(display, RootWindow(display, screen), CompositeRedirectAutomatic);
    }
    entry.redirected = !entry.connection->failedSinceLastCheck();
  }
  return entry.redirected;
}

std::unique_ptr<WindowPixels> readWindowPixels(CGDisplayServer::Connection& connection, CGWindowID windowID) {
  if (!connection.isOpen() || windowID == kCGNullWindowID) return nullptr;
  Display* display = connection.display();
  const Window window = Window(windowID);
  connection.failedSinceLastCheck();
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || connection.failedSoFar() ||
      attributes.c_class == InputOnly) {
    return nullptr;
  }
  if (attributes.map_state != IsViewable) return readOffScreenPixels(connection, window);
  const Window topLevel = topLevelOf(display, window);
  int x = 0, y = 0;
  Window child = None;
  if (topLevel == None || !XTranslateCoordinates(display, window, attributes.root, 0, 0, &x, &y, &child)) {
    return nullptr;
  }
  auto pixels = readFromOffScreenPixmap(connection, window, topLevel, attributes);
  if (!pixels) {
    pixels = readDrawable(connection, window, attributes.visual, unsigned(attributes.depth), 0, 0,
                          unsigned(attributes.width), unsigned(attributes.height));
  }
  if (!pixels) return nullptr;
  // The window's own depth tells whether its pixels carry alpha (its top-level may differ).
  if (attributes.depth != 32) makeOpaque(*pixels);
  pixels->bounds = CGRectMake(x, y, attributes.width, attributes.height);
  return pixels;
}

}  // namespace CGWindowServer
