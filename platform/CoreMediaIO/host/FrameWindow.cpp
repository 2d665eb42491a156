/*
 * Shows RGBA frames in an X window. open connects to the default display and accepts only a 24- or
 * 32-bit TrueColor visual, recording where each channel sits in a pixel word before it creates and
 * maps the window with the close protocol registered. show turns each frame into native pixel
 * words and puts them through an XImage that borrows mPixels, then refreshes the rate in the title
 * once a second. show and closed check the display first, so they do nothing before a successful
 * open.
 */
#include "FrameWindow.h"

#include <cstdio>
#include <cstdlib>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace CameraHost {

namespace {

// The position of the lowest bit of a colour mask.
int shiftOf(unsigned long mask) {
  // Counts trailing zero bits: a mask of 0xff0000 gives 16, and a zero mask gives 0 instead of
  // looping forever.
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

}  // namespace

FrameWindow::~FrameWindow() {
  if (!mDisplay) return;
  if (mContext) XFreeGC(mDisplay, mContext);
  if (mWindow) XDestroyWindow(mDisplay, mWindow);
  XCloseDisplay(mDisplay);
}

bool FrameWindow::open(const std::string& name, size_t width, size_t height, std::string& error) {
  mDisplay = XOpenDisplay(nullptr);
  if (!mDisplay) {
    const char* display = std::getenv("DISPLAY");
    error = display && *display ? std::string("the X server of DISPLAY=") + display + " does not answer"
                                : std::string("no X display: DISPLAY is not set");
    return false;
  }
  const int screen = DefaultScreen(mDisplay);
  Visual* visual = DefaultVisual(mDisplay, screen);
  const int depth = DefaultDepth(mDisplay, screen);
  // The words built in show hold 8 bits per channel at the mask shifts, so only true-colour
  // visuals of these depths can take them.
  if (visual->c_class != TrueColor || (depth != 24 && depth != 32)) {
    error = "the X display shows no 24-bit true colour";
    return false;
  }
  mShifts[0] = shiftOf(visual->red_mask);
  mShifts[1] = shiftOf(visual->green_mask);
  mShifts[2] = shiftOf(visual->blue_mask);
  mName = name;
  mWidth = width;
  mHeight = height;
  mWindow =
      XCreateSimpleWindow(mDisplay, RootWindow(mDisplay, screen), 0, 0, unsigned(width), unsigned(height), 0,
                          BlackPixel(mDisplay, screen), BlackPixel(mDisplay, screen));
  mContext = XCreateGC(mDisplay, mWindow, 0, nullptr);
  Atom deleteMessage = XInternAtom(mDisplay, "WM_DELETE_WINDOW", False);
  mDeleteMessage = deleteMessage;
  XSetWMProtocols(mDisplay, mWindow, &deleteMessage, 1);
  XSelectInput(mDisplay, mWindow, StructureNotifyMask);
  setTitle(name);
  XMapWindow(mDisplay, mWindow);
  XFlush(mDisplay);
  mSecondStarted = std::chrono::steady_clock::now();
  return true;
}

// Sets both WM_NAME through XStoreName and the UTF-8 _NET_WM_NAME, so window managers that read
// either one show the same title.
void FrameWindow::setTitle(const std::string& title) {
  mTitle = title;
  XStoreName(mDisplay, mWindow, title.c_str());
  const Atom utf8 = XInternAtom(mDisplay, "UTF8_STRING", False);
  XChangeProperty(mDisplay, mWindow, XInternAtom(mDisplay, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
}

void FrameWindow::show(const std::vector<uint8_t>& rgba, size_t width, size_t height) {
  // A buffer shorter than width × height × 4 bytes is ignored; for 640×480 that is 1228800 bytes.
  if (!mDisplay || rgba.size() < width * height * 4) return;
  if (width != mWidth || height != mHeight) {
    mWidth = width;
    mHeight = height;
    XResizeWindow(mDisplay, mWindow, unsigned(width), unsigned(height));
  }
  // mPixels is kept between frames, so its storage is only reallocated when a frame is larger than
  // any before it.
  mPixels.resize(width * height);
  for (size_t i = 0; i < mPixels.size(); ++i) {
    const uint8_t* p = &rgba[i * 4];
    // Each channel is scaled by alpha, so a channel of 200 with alpha 128 becomes 200*128/255 =
    // 100; the alpha byte itself is not stored.
    uint32_t pixel = 0;
    for (int channel = 0; channel < 3; ++channel)
      pixel |= uint32_t(p[channel] * p[3] / 255) << mShifts[channel];
    mPixels[i] = pixel;
  }
  XImage* image =
      XCreateImage(mDisplay, DefaultVisual(mDisplay, DefaultScreen(mDisplay)),
                   unsigned(DefaultDepth(mDisplay, DefaultScreen(mDisplay))), ZPixmap, 0,
                   reinterpret_cast<char*>(mPixels.data()), unsigned(width), unsigned(height), 32, 0);
  if (!image) return;
  // The pixels are words of this machine; Xlib puts them into the server's order.
  image->byte_order = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? LSBFirst : MSBFirst;
  XPutImage(mDisplay, mWindow, mContext, image, 0, 0, 0, 0, unsigned(width), unsigned(height));
  image->data = nullptr;  // the pixels are this object's
  XDestroyImage(image);
  XFlush(mDisplay);

  ++mFramesInSecond;
  const auto now = std::chrono::steady_clock::now();
  const double elapsed = std::chrono::duration<double>(now - mSecondStarted).count();
  // The rate is frames over the elapsed time: 45 frames in 1.5 s gives " - 30.0 fps". The title is
  // rebuilt from mName, so rates never pile up in it.
  if (elapsed >= 1.0) {
    char rate[64];
    std::snprintf(rate, sizeof rate, " - %.1f fps", double(mFramesInSecond) / elapsed);
    setTitle(mName + rate);
    mFramesInSecond = 0;
    mSecondStarted = now;
  }
}

bool FrameWindow::closed() {
  // Drains only the events already pending, without blocking. Once mClosed is set it stays set and
  // no more events are read.
  while (mDisplay && !mClosed && XPending(mDisplay)) {
    XEvent event;
    XNextEvent(mDisplay, &event);
    if (event.type == ClientMessage && static_cast<unsigned long>(event.xclient.data.l[0]) == mDeleteMessage)
      mClosed = true;
    if (event.type == DestroyNotify) mClosed = true;
  }
  return mClosed;
}

}  // namespace CameraHost
