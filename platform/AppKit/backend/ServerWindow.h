#pragma once
// The X window that shows an NSWindow (inner workings of AppKit). It is made when the
// NSWindow is, unmapped, and follows the window's frame, title, level and visibility; its
// pixels are the window's backing store, put on the server whenever the window flushes.
#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <CoreGraphics/CGGeometry.h>
#include <CoreGraphics/CGWindow.h>

class NSWindow;

namespace AppKitBackend {

class XConnection;

class ServerWindow {
 public:
  // Null when there is no X server.
  static ServerWindow* create(NSWindow* owner, CGRect cocoaFrame, bool borderless, bool transparent);
  ~ServerWindow();
  ServerWindow(const ServerWindow&) = delete;
  ServerWindow& operator=(const ServerWindow&) = delete;

  Window xid() const { return mWindow; }
  bool isTransparent() const { return mTransparent; }
  bool isBorderless() const { return mBorderless; }

  void setFrame(CGRect cocoaFrame);
  // Whether a ConfigureNotify of this serial may be older than the last frame asked for.
  bool isBeforeLastFrameRequest(unsigned long serial) const { return long(serial - mFrameRequestSerial) < 0; }
  // What the window manager offers for a managed window (_MOTIF_WM_HINTS): moving always.
  struct Functions {
    bool close = true;
    bool minimize = true;
    bool resize = true;
    bool maximize = true;
  };
  void setFunctions(const Functions& functions);
  // The proportion that the window manager keeps when the user resizes (the aspect fields of
  // WM_NORMAL_HINTS); a zero size sets none.
  void setAspectRatio(CGSize ratio);
  // The window manager's state of the window (_NET_WM_STATE) says it is maximized.
  bool isMaximized() const { return mMaximized; }
  // Reads that state again after it changed; answers whether the window became maximized.
  bool readMaximized();
  // Asks the window manager to take the maximized state back.
  void unmaximize();
  void setTitle(const std::string& title);
  // Floating levels stay above normal windows as the window manager allows.
  void setLevel(long level);
  void setAlpha(double alpha);
  void show();
  void hide();
  void raise();
  void lower();
  // Takes the pointer, so that every click on the screen comes to this process: on its own
  // windows as usual, anywhere else to this window. For open menus.
  void grabPointer();
  void ungrabPointer();
  // Marks whether other processes may read the window.
  void setSharingState(CGWindowSharingType state);
  // The pixels: premultiplied ARGB in host order, the layout of the backing store.
  void putImage(const uint8_t* pixels, size_t width, size_t height, size_t bytesPerRow);
  // The same pixels kept on the server for a window that is not on screen: in a pixmap of the
  // window's depth, named on the window (CGWindowBackingStore.h).
  void keepOffScreenImage(const uint8_t* pixels, size_t width, size_t height, size_t bytesPerRow);

 private:
  ServerWindow(std::shared_ptr<XConnection> connection, NSWindow* owner, CGRect cocoaFrame, bool borderless,
               bool transparent);
  void setSizeHints(CGRect serverFrame);
  void put(Drawable target, const uint8_t* pixels, size_t width, size_t height, size_t bytesPerRow);

  std::shared_ptr<XConnection> mConnection;
  Window mWindow = 0;
  GC mGC = nullptr;
  Pixmap mKeptPixmap = 0;
  size_t mKeptWidth = 0;
  size_t mKeptHeight = 0;
  int mDepth = 24;
  bool mBorderless = false;
  bool mTransparent = false;
  bool mMaximized = false;
  long mAspectWidth = 0;
  long mAspectHeight = 0;
  unsigned long mFrameRequestSerial = 0;
};

}  // namespace AppKitBackend
