/*
 * Stores and reads a window's sharing state as a single 32-bit CARDINAL property on an X window.
 * Setting interns the property's atom, creating it if needed, and replaces any earlier value;
 * reading looks the atom up without creating it and answers read-only whenever the atom, the
 * property or a valid value is missing.
 */
#include <CoreGraphics/CGWindowSharing.h>

#include "backend/CGWindowSharingState.h"

#include <X11/Xatom.h>

bool CGWindowSetX11SharingState(void* xDisplay, unsigned long xWindow, CGWindowSharingType state) {
  auto* display = static_cast<Display*>(xDisplay);
  // Any state above kCGWindowSharingReadWrite (2) is refused.
  if (!display || xWindow == None || state > kCGWindowSharingReadWrite) return false;
  Atom property = XInternAtom(display, kCGWindowSharingStateX11Property, False);
  long value = long(state);
  XChangeProperty(display, Window(xWindow), property, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&value), 1);
  // Flushing sends the change now instead of leaving it in Xlib's output buffer.
  XFlush(display);
  return true;
}

namespace CGWindowServer {

CGWindowSharingType sharingStateOfX11Window(Display* display, Window window) {
  // Asking must not create the atom: a server where nobody marked a window has none.
  Atom property = XInternAtom(display, kCGWindowSharingStateX11Property, True);
  if (property == None) return kCGWindowSharingReadOnly;
  Atom actualType = None;
  int actualFormat = 0;
  unsigned long count = 0, bytesAfter = 0;
  unsigned char* data = nullptr;
  CGWindowSharingType state = kCGWindowSharingReadOnly;
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &actualType, &actualFormat,
                         &count, &bytesAfter, &data) == Success &&
      data && actualType == XA_CARDINAL && actualFormat == 32 && count == 1) {
    // Xlib hands format-32 data back as longs, so the item is read as an unsigned long.
    unsigned long value = *reinterpret_cast<unsigned long*>(data);
    // An out-of-range stored value such as 5 leaves the answer at read-only.
    if (value <= kCGWindowSharingReadWrite) state = CGWindowSharingType(value);
  }
  if (data) XFree(data);
  return state;
}

}  // namespace CGWindowServer
