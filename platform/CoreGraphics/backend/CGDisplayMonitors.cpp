// Displays read from RandR (libxrandr): each monitor of the default screen is one display.
#include "backend/CGDisplayMonitors.h"

#include <algorithm>

#include <X11/extensions/Xrandr.h>

namespace CGDisplayServer {

namespace {

// XRRGetMonitors needs RandR 1.5 or later, so 1.4 answers false and 2.0 answers true. The
// extension is checked first so that the version query is only sent to a server that has RandR.
bool hasMonitors(Display* display) {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XRRQueryExtension(display, &eventBase, &errorBase)) return false;
  if (!XRRQueryVersion(display, &major, &minor)) return false;
  return major > 1 || (major == 1 && minor >= 5);
}

}  // namespace

std::vector<DisplayRecord> readDisplays(Connection& connection) {
  std::vector<DisplayRecord> displays;
  if (!connection.isOpen()) return displays;
  Display* display = connection.display();
  Window root = DefaultRootWindow(display);
  // The RandR calls below may set the extension up on this display, so the lock is taken before
  // any of them and held until the function returns, fallback included.
  std::lock_guard extensions(extensionLock());
  if (hasMonitors(display)) {
    int count = 0;
    // True asks for active monitors only. A null result with count 0 skips the loop.
    XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
    for (int i = 0; i < count; ++i) {
      const XRRMonitorInfo& monitor = monitors[i];
      // A monitor of zero width or height is left out, so a server whose monitors all have zero
      // size falls through to the whole-screen record.
      if (monitor.width <= 0 || monitor.height <= 0) continue;
      DisplayRecord record{CGDirectDisplayID(monitor.name),
                           CGRectMake(monitor.x, monitor.y, monitor.width, monitor.height)};
      if (monitor.primary) {
        // The primary monitor goes to the front, so displays[0] is the primary whenever one is
        // reported. The others keep the server's order.
        displays.insert(displays.begin(), record);
      } else {
        displays.push_back(record);
      }
    }
    if (monitors) XRRFreeMonitors(monitors);
  }
  // This also covers RandR older than 1.5, so the list is never empty for an open connection.
  if (displays.empty()) {
    // A server without monitors shows its screen as one display, named by the root window.
    const int screen = DefaultScreen(display);
    displays.push_back(DisplayRecord{CGDirectDisplayID(root), CGRectMake(0, 0, DisplayWidth(display, screen),
                                                                         DisplayHeight(display, screen))});
  }
  return displays;
}

std::optional<DisplayRecord> findDisplay(Connection& connection, CGDirectDisplayID display) {
  // A null id returns nothing without asking the server.
  if (display == kCGNullDirectDisplay) return std::nullopt;
  // Each lookup reads the whole list from the server again, costing its round trips.
  std::vector<DisplayRecord> displays = readDisplays(connection);
  auto found = std::find_if(displays.begin(), displays.end(),
                            [display](const DisplayRecord& record) { return record.id == display; });
  if (found == displays.end()) return std::nullopt;
  return *found;
}

}  // namespace CGDisplayServer
