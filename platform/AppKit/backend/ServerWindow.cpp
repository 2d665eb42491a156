/*
 * Creates and drives the X window behind one NSWindow, turning Cocoa frames into server rectangles
 * and window state into ICCCM, EWMH and Motif properties that a window manager reads. Every setter
 * returns early once the shared connection is lost, and most flush so that the request is sent at
 * once. The constructor registers the window with the connection so that its events reach the
 * owner, and the destructor unregisters it before anything else. Pixels go straight onto the
 * window, or into a pixmap kept on the server and named by a property, through one XImage that
 * borrows the caller's buffer.
 */
#include "ServerWindow.h"

#include <CoreGraphics/CGWindowBackingStore.h>
#include <CoreGraphics/CGWindowSharing.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "ScreenSpace.h"
#include "XConnection.h"

#include <X11/Xatom.h>

namespace AppKitBackend {

namespace {

// X rejects zero sizes, so values below one become one and the rest are truncated: 0.4 gives 1,
// and 1919.7 gives 1919.
unsigned int dimension(CGFloat value) { return unsigned(std::max<CGFloat>(1, value)); }

}  // namespace

ServerWindow* ServerWindow::create(NSWindow* owner, CGRect cocoaFrame, bool borderless, bool transparent) {
  std::shared_ptr<XConnection> connection = XConnection::current();
  // With no X server, or a display that could not be opened, there is no window at all.
  if (!connection) return nullptr;
  return new ServerWindow(std::move(connection), owner, cocoaFrame, borderless, transparent);
}

ServerWindow::ServerWindow(std::shared_ptr<XConnection> connection, NSWindow* owner, CGRect cocoaFrame,
                           bool borderless, bool transparent)
    : mConnection(std::move(connection)), mBorderless(borderless) {
  Display* display = mConnection->display();
  CGRect frame = serverRectFromCocoa(cocoaFrame);
  XSetWindowAttributes attributes{};
  unsigned long mask = CWEventMask | CWBorderPixel | CWBackPixel | CWOverrideRedirect;
  attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                          KeyPressMask | KeyReleaseMask | StructureNotifyMask | PropertyChangeMask;
  // Override-redirect windows, used here for borderless ones, are placed by the program and never
  // managed or decorated by a window manager.
  attributes.override_redirect = borderless ? True : False;
  attributes.border_pixel = 0;
  attributes.background_pixel = 0;
  Visual* visual = CopyFromParent;
  int depth = CopyFromParent;
  // Unless transparency is asked for and the server has a 32-bit ARGB visual, the window uses the
  // parent's visual at the screen's default depth, and mTransparent stays false.
  mDepth = DefaultDepth(display, DefaultScreen(display));
  if (transparent && mConnection->argbVisual()) {
    visual = mConnection->argbVisual();
    depth = 32;
    mDepth = 32;
    // A window whose visual differs from its parent's needs its own colormap and border pixel,
    // which is why both are in the mask.
    attributes.colormap = mConnection->argbColormap();
    mask |= CWColormap;
    mTransparent = true;
  }
  mWindow = XCreateWindow(display, mConnection->root(), int(frame.origin.x), int(frame.origin.y),
                          dimension(frame.size.width), dimension(frame.size.height), 0, depth, InputOutput,
                          visual, mask, &attributes);
  mGC = XCreateGC(display, mWindow, 0, nullptr);
  long pid = getpid();
  XChangeProperty(display, mWindow, mConnection->atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  Atom deleteWindow = mConnection->atom("WM_DELETE_WINDOW");
  // With WM_DELETE_WINDOW listed, a close from the window manager arrives as a ClientMessage
  // instead of ending the connection.
  XSetWMProtocols(display, mWindow, &deleteWindow, 1);
  setSizeHints(frame);
  // Until this registration, the connection drops events for this xid.
  mConnection->addWindow(mWindow, owner);
  XFlush(display);
}

ServerWindow::~ServerWindow() {
  Display* display = mConnection->display();
  // Unregistered first, so that no later event reaches an owner being torn down; on a lost server
  // no X call is made at all.
  mConnection->removeWindow(mWindow);
  if (mConnection->lost()) return;
  if (mKeptPixmap) XFreePixmap(display, mKeptPixmap);
  if (mGC) XFreeGC(display, mGC);
  XDestroyWindow(display, mWindow);
  XFlush(display);
}

void ServerWindow::setSizeHints(CGRect serverFrame) {
  if (mConnection->lost()) return;
  // Placed where the program asks, not where a window manager would choose.
  XSizeHints hints{};
  hints.flags = USPosition | USSize;
  hints.x = int(serverFrame.origin.x);
  hints.y = int(serverFrame.origin.y);
  hints.width = int(dimension(serverFrame.size.width));
  hints.height = int(dimension(serverFrame.size.height));
  // The ratio stored by setAspectRatio is sent again here, because this call replaces every normal
  // hint.
  if (mAspectWidth > 0 && mAspectHeight > 0) {
    hints.flags |= PAspect;
    hints.min_aspect.x = hints.max_aspect.x = int(mAspectWidth);
    hints.min_aspect.y = hints.max_aspect.y = int(mAspectHeight);
  }
  XSetWMNormalHints(mConnection->display(), mWindow, &hints);
}

void ServerWindow::setFrame(CGRect cocoaFrame) {
  if (mConnection->lost()) return;
  CGRect frame = serverRectFromCocoa(cocoaFrame);
  setSizeHints(frame);
  // The serial is taken before the request goes out, so ConfigureNotify events with smaller
  // serials describe earlier states and can be ignored.
  mFrameRequestSerial = NextRequest(mConnection->display());
  XMoveResizeWindow(mConnection->display(), mWindow, int(frame.origin.x), int(frame.origin.y),
                    dimension(frame.size.width), dimension(frame.size.height));
  XFlush(mConnection->display());
}

void ServerWindow::setFunctions(const Functions& functions) {
  // An override-redirect window has no window manager frame, so there is nothing to offer.
  if (mConnection->lost() || mBorderless) return;
  enum : unsigned long {
    kHintsFunctions = 1,
    kHintsDecorations = 2,
    kFunctionResize = 2,
    kFunctionMove = 4,
    kFunctionMinimize = 8,
    kFunctionMaximize = 16,
    kFunctionClose = 32,
    kDecorationBorder = 2,
    kDecorationResizeHandle = 4,
    kDecorationTitle = 8,
    kDecorationMenu = 16,
    kDecorationMinimize = 32,
    kDecorationMaximize = 64,
  };
  // Moving, the border, the title and the window menu are always offered; each flag adds its
  // function and, except close, its title-bar button.
  unsigned long functionBits = kFunctionMove,
                decorations = kDecorationBorder | kDecorationTitle | kDecorationMenu;
  if (functions.resize) {
    functionBits |= kFunctionResize;
    decorations |= kDecorationResizeHandle;
  }
  if (functions.minimize) {
    functionBits |= kFunctionMinimize;
    decorations |= kDecorationMinimize;
  }
  if (functions.maximize) {
    functionBits |= kFunctionMaximize;
    decorations |= kDecorationMaximize;
  }
  if (functions.close) functionBits |= kFunctionClose;
  // flags, functions, decorations, input mode, status.
  long hints[5] = {long(kHintsFunctions | kHintsDecorations), long(functionBits), long(decorations), 0, 0};
  Atom motif = mConnection->atom("_MOTIF_WM_HINTS");
  XChangeProperty(mConnection->display(), mWindow, motif, motif, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(hints), 5);
  XFlush(mConnection->display());
}

void ServerWindow::setAspectRatio(CGSize ratio) {
  if (mConnection->lost()) return;
  // Parts that are negative or round to zero clear the ratio; the rest are reduced by their gcd,
  // so 1920 by 1080 becomes 16 by 9 (gcd 120).
  long width = std::lround(std::max<CGFloat>(0, ratio.width));
  long height = std::lround(std::max<CGFloat>(0, ratio.height));
  if (width <= 0 || height <= 0) {
    width = height = 0;
  } else {
    const long divisor = std::gcd(width, height);
    width /= divisor;
    height /= divisor;
  }
  mAspectWidth = width;
  mAspectHeight = height;
  XSizeHints current{};
  long supplied = 0;
  // The hints already on the window are read back and only their aspect part is changed; if none
  // can be read, only the stored ratio changes, and it is sent with the next setSizeHints.
  if (XGetWMNormalHints(mConnection->display(), mWindow, &current, &supplied)) {
    current.flags &= ~PAspect;
    if (mAspectWidth > 0) {
      current.flags |= PAspect;
      current.min_aspect.x = current.max_aspect.x = int(mAspectWidth);
      current.min_aspect.y = current.max_aspect.y = int(mAspectHeight);
    }
    XSetWMNormalHints(mConnection->display(), mWindow, &current);
  }
  XFlush(mConnection->display());
}

bool ServerWindow::readMaximized() {
  // The old value is kept so that only a change from not maximized to maximized answers true; on a
  // lost server the window counts as not maximized.
  const bool was = mMaximized;
  mMaximized = false;
  if (mConnection->lost()) return false;
  Display* display = mConnection->display();
  const Atom vertical = mConnection->atom("_NET_WM_STATE_MAXIMIZED_VERT");
  const Atom horizontal = mConnection->atom("_NET_WM_STATE_MAXIMIZED_HORZ");
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Up to 64 atoms of _NET_WM_STATE are read, and either maximized axis alone counts as maximized.
  if (XGetWindowProperty(display, mWindow, mConnection->atom("_NET_WM_STATE"), 0, 64, False, XA_ATOM, &type,
                         &format, &count, &after, &data) == Success &&
      data) {
    if (format == 32) {
      const auto* atoms = reinterpret_cast<const unsigned long*>(data);
      for (unsigned long i = 0; i < count; ++i)
        if (atoms[i] == vertical || atoms[i] == horizontal) mMaximized = true;
    }
    XFree(data);
  }
  return mMaximized && !was;
}

void ServerWindow::unmaximize() {
  if (mConnection->lost()) return;
  Display* display = mConnection->display();
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = mWindow;
  event.xclient.message_type = mConnection->atom("_NET_WM_STATE");
  event.xclient.format = 32;
  event.xclient.data.l[0] = 0;  // remove
  event.xclient.data.l[1] = long(mConnection->atom("_NET_WM_STATE_MAXIMIZED_VERT"));
  event.xclient.data.l[2] = long(mConnection->atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
  event.xclient.data.l[3] = 1;  // from an application
  // Sent to the root window with the substructure masks, which is where a window manager listens
  // for its clients' state requests.
  XSendEvent(display, mConnection->root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

void ServerWindow::setTitle(const std::string& title) {
  if (mConnection->lost()) return;
  Display* display = mConnection->display();
  // Both the legacy WM_NAME and the UTF-8 _NET_WM_NAME are set, so window managers reading either
  // one show the title.
  XStoreName(display, mWindow, title.c_str());
  XChangeProperty(display, mWindow, mConnection->atom("_NET_WM_NAME"), mConnection->atom("UTF8_STRING"), 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
  XFlush(display);
}

void ServerWindow::setLevel(long level) {
  if (mConnection->lost()) return;
  Display* display = mConnection->display();
  Atom state = mConnection->atom("_NET_WM_STATE");
  // A positive level replaces the whole _NET_WM_STATE list with ABOVE alone; zero or less deletes
  // the property.
  if (level > 0) {
    Atom above = mConnection->atom("_NET_WM_STATE_ABOVE");
    XChangeProperty(display, mWindow, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&above), 1);
  } else {
    XDeleteProperty(display, mWindow, state);
  }
  XFlush(display);
}

void ServerWindow::setAlpha(double alpha) {
  if (mConnection->lost()) return;
  Display* display = mConnection->display();
  Atom opacity = mConnection->atom("_NET_WM_WINDOW_OPACITY");
  // Full opacity removes the property; other values are clamped to 0 through 1 and scaled to 32
  // bits, so 0.5 gives 0x7FFFFFFF.
  if (alpha >= 1.0) {
    XDeleteProperty(display, mWindow, opacity);
  } else {
    unsigned long value = (unsigned long)(std::clamp(alpha, 0.0, 1.0) * 0xFFFFFFFFul);
    XChangeProperty(display, mWindow, opacity, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&value), 1);
  }
  XFlush(display);
}

void ServerWindow::show() {
  if (mConnection->lost()) return;
  // Mapping and raising in one request puts a newly shown window on top.
  XMapRaised(mConnection->display(), mWindow);
  XFlush(mConnection->display());
}

void ServerWindow::hide() {
  if (mConnection->lost()) return;
  XUnmapWindow(mConnection->display(), mWindow);
  XFlush(mConnection->display());
}

void ServerWindow::raise() {
  if (mConnection->lost()) return;
  XRaiseWindow(mConnection->display(), mWindow);
  XFlush(mConnection->display());
}

void ServerWindow::lower() {
  if (mConnection->lost()) return;
  XLowerWindow(mConnection->display(), mWindow);
  XFlush(mConnection->display());
}

void ServerWindow::grabPointer() {
  if (mConnection->lost()) return;
  Display* display = mConnection->display();
  const int taken =
      XGrabPointer(display, mWindow, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                   GrabModeAsync, GrabModeAsync, 0, 0, CurrentTime);
  // Another program holding the pointer leaves the menu open until a click in this one.
  if (taken != GrabSuccess) std::fprintf(stderr, "AppKit: the menu could not take the pointer (%d)\n", taken);
  XFlush(display);
}

void ServerWindow::ungrabPointer() {
  if (mConnection->lost()) return;
  XUngrabPointer(mConnection->display(), CurrentTime);
  XFlush(mConnection->display());
}

void ServerWindow::setSharingState(CGWindowSharingType state) {
  if (mConnection->lost()) return;
  CGWindowSetX11SharingState(mConnection->display(), mWindow, state);
}

void ServerWindow::putImage(const uint8_t* pixels, size_t width, size_t height, size_t bytesPerRow) {
  if (mConnection->lost()) return;
  put(mWindow, pixels, width, height, bytesPerRow);
}

void ServerWindow::keepOffScreenImage(const uint8_t* pixels, size_t width, size_t height,
                                      size_t bytesPerRow) {
  if (mConnection->lost()) return;
  // An empty image changes nothing, so an existing pixmap and its property stay as they were.
  if (!pixels || width == 0 || height == 0) return;
  Display* display = mConnection->display();
  // A pixmap is made again only when the size changes, and each new one is named on the window
  // through the backing store property, so readers always find the current one.
  if (!mKeptPixmap || mKeptWidth != width || mKeptHeight != height) {
    if (mKeptPixmap) XFreePixmap(display, mKeptPixmap);
    // It takes the window's depth because put draws with the window's GC, and a GC serves only
    // drawables of its own depth.
    mKeptPixmap = XCreatePixmap(display, mWindow, unsigned(width), unsigned(height), unsigned(mDepth));
    mKeptWidth = width;
    mKeptHeight = height;
    long named = long(mKeptPixmap);
    XChangeProperty(display, mWindow, mConnection->atom(kCGWindowBackingStoreX11Property), XA_PIXMAP, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&named), 1);
  }
  put(mKeptPixmap, pixels, width, height, bytesPerRow);
}

void ServerWindow::put(Drawable target, const uint8_t* pixels, size_t width, size_t height,
                       size_t bytesPerRow) {
  if (mConnection->lost()) return;
  if (!pixels || width == 0 || height == 0) return;
  Display* display = mConnection->display();
  XImage image{};
  image.width = int(width);
  image.height = int(height);
  image.format = ZPixmap;
  // The image borrows the caller's buffer without copying it, so the buffer must stay valid until
  // XPutImage returns.
  image.data = const_cast<char*>(reinterpret_cast<const char*>(pixels));
  // Each pixel is a 32-bit word read with the least significant byte first, with red, green and
  // blue in bits 16, 8 and 0 and alpha in the top byte.
  image.byte_order = LSBFirst;
  image.bitmap_unit = 32;
  image.bitmap_bit_order = LSBFirst;
  image.bitmap_pad = 32;
  image.depth = mDepth;
  image.bytes_per_line = int(bytesPerRow);
  image.bits_per_pixel = 32;
  image.red_mask = 0xFF0000;
  image.green_mask = 0x00FF00;
  image.blue_mask = 0x0000FF;
  // XInitImage fills in the image's access functions and rejects inconsistent fields; when it
  // fails, nothing is drawn.
  if (!XInitImage(&image)) return;
  XPutImage(display, target, mGC, &image, 0, 0, 0, 0, unsigned(width), unsigned(height));
  XFlush(display);
}

}  // namespace AppKitBackend
