/*
 * Keeps one shared X connection for each DISPLAY name and turns what arrives on it into NSEvents
 * and window updates. current() opens a connection or reuses one after a round trip shows that its
 * server is still there. Each connection's socket sits on the main run loop, whose readable
 * callback pumps every open connection, handing each event to the NSWindow registered for its xid.
 * Process-wide Xlib error and I/O handlers report errors on these connections and record servers
 * that went away in a locked set, which later calls check before they touch a display.
 */
#include "XConnection.h"

#include <AppKit/NSApplication.h>
#include <AppKit/NSEvent.h>
#include <AppKit/NSWindow.h>
#include <CoreGraphics/CGDisplay.h>
#include <Foundation/NSString.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

#include "ScreenSpace.h"
#include "ServerWindow.h"

#include <X11/Xatom.h>

namespace AppKitBackend {

namespace {

// Xlib has one error handler for the whole process: errors on this layer's connections are
// reported and survived (a window that another client destroyed, a visual the server lacks),
// errors on other connections go to the handler that was there before.
std::mutex gLock;
std::set<Display*>* gOwnDisplays = new std::set<Display*>();
// Connections whose server went away; the next window on that DISPLAY opens a new one.
std::set<Display*>* gLostDisplays = new std::set<Display*>();
XErrorHandler gPreviousHandler = nullptr;

// Xlib ignores the return value. The lock is released before the previous handler runs; when there
// is none, errors on other displays are ignored too.
int onXError(Display* display, XErrorEvent* event) {
  {
    std::lock_guard guard(gLock);
    if (gOwnDisplays->count(display)) {
      char text[256] = {};
      XGetErrorText(display, event->error_code, text, sizeof text);
      std::fprintf(stderr, "AppKit: X request %d failed: %s\n", int(event->request_code), text);
      return 0;
    }
  }
  return gPreviousHandler ? gPreviousHandler(display, event) : 0;
}

// Xlib calls this instead of exiting after an I/O error on a display it was set for; it only
// records the loss.
void onConnectionLost(Display* display, void*) {
  std::lock_guard guard(gLock);
  gLostDisplays->insert(display);
}

XIOErrorHandler gPreviousIOHandler = nullptr;

// A server that goes away ends its windows here, not the process.
int onIOError(Display* display) {
  {
    std::lock_guard guard(gLock);
    // Own displays are marked lost and the handler returns; Xlib then calls the exit handler set
    // in current() rather than ending the process.
    if (gOwnDisplays->count(display)) {
      gLostDisplays->insert(display);
      return 0;
    }
  }
  return gPreviousIOHandler ? gPreviousIOHandler(display) : 0;
}

bool isLost(Display* display) {
  std::lock_guard guard(gLock);
  return gLostDisplays->count(display) > 0;
}

struct Connections {
  std::mutex lock;
  std::map<std::string, std::shared_ptr<XConnection>> byName;
};

Connections& connections() {
  // Made once and never destroyed, so it stays usable during static destruction.
  static Connections* const shared = new Connections;
  return *shared;
}

double now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Mod1 is taken as Option and Mod4 as Command; other modifier bits are dropped.
NSEventModifierFlags modifierFlags(unsigned int state) {
  NSEventModifierFlags flags = 0;
  if (state & ShiftMask) flags |= NSShiftKeyMask;
  if (state & LockMask) flags |= NSAlphaShiftKeyMask;
  if (state & ControlMask) flags |= NSControlKeyMask;
  if (state & Mod1Mask) flags |= NSAlternateKeyMask;
  if (state & Mod4Mask) flags |= NSCommandKeyMask;
  return flags;
}

// X numbers the middle button 2 and the right button 3; the bits here are left 1, right 2, middle
// 4.
NSUInteger pressedButtons(unsigned int state) {
  NSUInteger buttons = 0;
  if (state & Button1Mask) buttons |= 1;
  if (state & Button3Mask) buttons |= 2;
  if (state & Button2Mask) buttons |= 4;
  return buttons;
}

void onReadable(CFFileDescriptorRef descriptor, CFOptionFlags, void*) {
  XConnection::pumpAll();
  // A CFFileDescriptor disables its callback each time it fires, so it is enabled again for the
  // next readable event.
  CFFileDescriptorEnableCallBacks(descriptor, kCFFileDescriptorReadCallBack);
}

std::vector<CGRect> readMonitors(Display* display) {
  std::vector<CGRect> monitors;
  uint32_t count = 0;
  // The first call only counts the active displays; the second fills in their ids and may lower
  // the count.
  if (CGGetActiveDisplayList(0, nullptr, &count) == kCGErrorSuccess && count > 0) {
    std::vector<CGDirectDisplayID> ids(count);
    if (CGGetActiveDisplayList(count, ids.data(), &count) == kCGErrorSuccess) {
      for (uint32_t i = 0; i < count; ++i) monitors.push_back(CGDisplayBounds(ids[i]));
    }
  }
  // With no CoreGraphics display, the X default screen's size at the origin is used.
  if (monitors.empty()) {
    Screen* screen = DefaultScreenOfDisplay(display);
    monitors.push_back(CGRectMake(0, 0, WidthOfScreen(screen), HeightOfScreen(screen)));
  }
  return monitors;
}

}  // namespace

std::shared_ptr<XConnection> XConnection::current() {
  const char* name = std::getenv("DISPLAY");
  // An unset or empty DISPLAY gives null, and nothing is cached for it.
  if (!name || !*name) return nullptr;
  Connections& all = connections();
  std::lock_guard guard(all.lock);
  auto found = all.byName.find(name);
  if (found != all.byName.end()) {
    // A server that ended (and perhaps another that now has its name) shows in a round trip.
    if (!found->second) return nullptr;
    // XSync forces a round trip, so a server that went away is marked lost before the cached
    // connection is handed out; a lost one is erased and a new display is opened under the same
    // name.
    XSync(found->second->display(), False);
    if (!isLost(found->second->display())) return found->second;
    all.byName.erase(found);
  }
  static std::once_flag installHandler;
  // Installed once per process, before the first display opens, keeping the handlers already there
  // so they can be chained to.
  std::call_once(installHandler, [] {
    gPreviousHandler = XSetErrorHandler(onXError);
    gPreviousIOHandler = XSetIOErrorHandler(onIOError);
  });
  Display* display = XOpenDisplay(name);
  std::shared_ptr<XConnection> connection;
  if (display) {
    // Without this exit handler, Xlib ends the process after an I/O error on this display.
    XSetIOErrorExitHandler(display, onConnectionLost, nullptr);
    {
      std::lock_guard ownGuard(gLock);
      gOwnDisplays->insert(display);
    }
    connection.reset(new XConnection(display));
  } else {
    std::fprintf(stderr, "AppKit: cannot open the X display \"%s\"; windows stay off screen\n", name);
  }
  // A display that cannot be opened is not tried again.
  all.byName[name] = connection;
  return connection;
}

// The list is copied under the lock and pumped outside it, so event handling may call current()
// without waiting on the lock, and the copies keep each connection alive while it pumps.
void XConnection::pumpAll() {
  std::vector<std::shared_ptr<XConnection>> open;
  {
    Connections& all = connections();
    std::lock_guard guard(all.lock);
    for (auto& [name, connection] : all.byName) {
      if (connection) open.push_back(connection);
    }
  }
  for (auto& connection : open) connection->pump();
}

XConnection::XConnection(Display* display) : mDisplay(display), mRoot(DefaultRootWindow(display)) {
  XVisualInfo info{};
  // A 32-bit TrueColor visual, when the server has one, supplies transparent windows with their
  // visual and a colormap made for it.
  if (XMatchVisualInfo(display, DefaultScreen(display), 32, TrueColor, &info)) {
    mArgbVisual = info.visual;
    mArgbColormap = XCreateColormap(display, mRoot, info.visual, AllocNone);
  }
  // Monitors are read once, when the connection opens.
  mMonitors = readMonitors(display);
  mDescriptor = CFFileDescriptorCreate(nullptr, ConnectionNumber(display), false, onReadable, nullptr);
  if (mDescriptor) {
    mSource = CFFileDescriptorCreateRunLoopSource(nullptr, mDescriptor, 0);
    // Added in the common modes, so events keep arriving while the run loop runs in tracking or
    // modal modes.
    CFRunLoopAddSource(CFRunLoopGetMain(), mSource, kCFRunLoopCommonModes);
    CFFileDescriptorEnableCallBacks(mDescriptor, kCFFileDescriptorReadCallBack);
  }
}

bool XConnection::lost() const { return isLost(mDisplay); }

XConnection::~XConnection() {
  bool lost;
  {
    std::lock_guard guard(gLock);
    // Removed from the own set first, so errors from here on go to the previous handlers.
    gOwnDisplays->erase(mDisplay);
    // Xlib cannot free a display whose connection broke without writing to it again: a lost
    // display stays listed (and so held) for the life of the process.
    lost = gLostDisplays->count(mDisplay) > 0;
  }
  if (mSource) {
    CFRunLoopSourceInvalidate(mSource);
    CFRelease(mSource);
  }
  if (mDescriptor) {
    CFFileDescriptorInvalidate(mDescriptor);
    CFRelease(mDescriptor);
  }
  if (!lost) XCloseDisplay(mDisplay);
}

// Each name is interned once per connection; XInternAtom costs a round trip, and later lookups
// come from the cache.
Atom XConnection::atom(const char* name) {
  auto found = mAtoms.find(name);
  if (found != mAtoms.end()) return found->second;
  Atom made = XInternAtom(mDisplay, name, False);
  mAtoms[name] = made;
  return made;
}

// A second call for the same xid replaces its owner.
void XConnection::addWindow(Window window, NSWindow* owner) { mWindows[window] = owner; }

void XConnection::removeWindow(Window window) { mWindows.erase(window); }

RefPtr<NSWindow> XConnection::windowFor(Window window) {
  auto found = mWindows.find(window);
  return found == mWindows.end() ? nullptr : found->second.get();
}

void XConnection::pump() {
  if (isLost(mDisplay)) {
    // Its descriptor would only ever say that the server hung up.
    if (mDescriptor) CFFileDescriptorInvalidate(mDescriptor);
    return;
  }
  // Loss is checked before every event, because handling one can lead the I/O handler to mark the
  // display lost.
  while (!isLost(mDisplay) && XPending(mDisplay) > 0) {
    XEvent event;
    XNextEvent(mDisplay, &event);
    handle(event);
  }
}

void XConnection::handle(XEvent& event) {
  RefPtr<NSWindow> window = windowFor(event.xany.window);
  // Events for xids that no NSWindow registered are dropped.
  if (!window) return;
  NSApplication* app = NSApplication::sharedApplication();
  // Events are made without a window number and given their window directly.
  const NSInteger number = 0;
  auto locationIn = [&](int xRoot, int yRoot) { return cocoaPointFromServer(xRoot, yRoot); };
  auto post = [&](NSEvent* made) {
    made->attachToWindow(window.get(), made->locationInWindow());
    // Appended at the end of the queue, so the events keep the server's order.
    app->postEvent_atStart(made, false);
  };
  switch (event.type) {
    case Expose:
      // count is the number of Expose events still to come for this window, so the window is
      // flushed once per series.
      if (event.xexpose.count == 0) window->flushWindow();
      break;
    case ConfigureNotify: {
      const XConfigureEvent& c = event.xconfigure;
      ServerWindow* server = window->serverWindow();
      // What the server did before it saw the frame last asked for is no news.
      if (!server || server->isBeforeLastFrameRequest(c.serial)) break;
      // A synthetic ConfigureNotify from the window manager carries root coordinates; a real one
      // is relative to the frame's parent, so only its size is used.
      if (c.send_event) {
        // A window manager may place a framed window elsewhere than asked: the frame follows.
        window->noteServerFrame(cocoaRectFromServer(CGRectMake(c.x, c.y, c.width, c.height)));
      } else if (CGFloat(c.width) != window->frame().size.width ||
                 CGFloat(c.height) != window->frame().size.height) {
        // Resized by someone else (the user, through a window manager): the top-left corner
        // stays where the window has it, since a framed window's place is its frame's.
        const CGRect was = serverRectFromCocoa(window->frame());
        // Example: a window at server (100, 50), 400 by 300, that the user widens to 500 stays at
        // (100, 50) with a size of 500 by 300.
        window->noteServerFrame(
            cocoaRectFromServer(CGRectMake(was.origin.x, was.origin.y, c.width, c.height)));
      }
      break;
    }
    case PropertyNotify:
      // readMaximized answers true only when the window has just become maximized, so each zoom is
      // noted once.
      if (event.xproperty.atom == atom("_NET_WM_STATE") && window->serverWindow() &&
          window->serverWindow()->readMaximized())
        window->noteServerZoom();
      break;
    case ClientMessage:
      // Only data.l[0] is compared; the window is then closed as if its close button had been
      // pressed.
      if (Atom(event.xclient.data.l[0]) == atom("WM_DELETE_WINDOW")) window->performClose(nullptr);
      break;
    case ButtonPress:
    case ButtonRelease: {
      const XButtonEvent& b = event.xbutton;
      NSEvent::noteInputState(cocoaPointFromServer(b.x_root, b.y_root), modifierFlags(b.state),
                              pressedButtons(b.state));
      // Buttons 4 and 5 are the vertical wheel and 6 and 7 the horizontal one; each notch sends a
      // press and a release, and only the press becomes a scroll event.
      if (b.button == 4 || b.button == 5 || b.button == 6 || b.button == 7) {
        if (event.type == ButtonRelease) break;
        NSEvent* scroll = NSEvent::
            mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
                NSEventTypeScrollWheel, locationIn(b.x_root, b.y_root), modifierFlags(b.state), now(), number,
                nullptr, 0, 0, 0);
        // Button 6 gives an x delta of +1 and 7 gives -1; button 4 gives a y delta of +1 and 5
        // gives -1.
        scroll->setScrollDeltas(b.button == 6   ? 1
                                : b.button == 7 ? -1
                                                : 0,
                                b.button == 4   ? 1
                                : b.button == 5 ? -1
                                                : 0);
        post(scroll);
        break;
      }
      const bool down = event.type == ButtonPress;
      if (down) {
        const double time = now();
        // Example: presses of one button at 0, 0.3 and 0.7 s count 1, 2 and 3; another button, or
        // a gap of 0.5 s or more, starts again at 1. A release carries the count of its press.
        mClickCount = (b.button == mLastButton && time - mLastPressTime < 0.5) ? mClickCount + 1 : 1;
        mLastButton = b.button;
        mLastPressTime = time;
      }
      // Button 1 is left and 3 is right; 2 and every other button become other-mouse events, and
      // only 2 gets its number set.
      NSEventType type = b.button == 1   ? (down ? NSEventTypeLeftMouseDown : NSEventTypeLeftMouseUp)
                         : b.button == 3 ? (down ? NSEventTypeRightMouseDown : NSEventTypeRightMouseUp)
                                         : (down ? NSEventTypeOtherMouseDown : NSEventTypeOtherMouseUp);
      NSEvent* mouse = NSEvent::
          mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
              type, locationIn(b.x_root, b.y_root), modifierFlags(b.state), now(), number, nullptr, 0,
              mClickCount, down ? 1.0f : 0.0f);
      if (b.button == 2) mouse->setButtonNumber(2);
      post(mouse);
      break;
    }
    case MotionNotify: {
      const XMotionEvent& m = event.xmotion;
      NSEvent::noteInputState(cocoaPointFromServer(m.x_root, m.y_root), modifierFlags(m.state),
                              pressedButtons(m.state));
      // When several buttons are held, the drag is of the first of left, right and middle.
      NSEventType type = (m.state & Button1Mask)   ? NSEventTypeLeftMouseDragged
                         : (m.state & Button3Mask) ? NSEventTypeRightMouseDragged
                         : (m.state & Button2Mask) ? NSEventTypeOtherMouseDragged
                                                   : NSEventTypeMouseMoved;
      // Plain moves reach only windows that ask for them; drags always do.
      if (type == NSEventTypeMouseMoved && !window->acceptsMouseMovedEvents()) break;
      post(
          NSEvent::
              mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
                  type, locationIn(m.x_root, m.y_root), modifierFlags(m.state), now(), number, nullptr, 0, 0,
                  type == NSEventTypeMouseMoved ? 0.0f : 1.0f));
      break;
    }
    case KeyPress:
    case KeyRelease: {
      XKeyEvent& k = event.xkey;
      char text[32] = {};
      KeySym symbol = 0;
      // The text is looked up twice: once with the modifiers for characters, and once with shift,
      // control, Mod1, Mod4 and lock cleared for charactersIgnoringModifiers. One byte is kept for
      // the terminating NUL, and a negative length counts as none.
      int length = XLookupString(&k, text, sizeof text - 1, &symbol, nullptr);
      text[length > 0 ? length : 0] = '\0';
      XKeyEvent plain = k;
      plain.state &= ~(ShiftMask | ControlMask | Mod1Mask | Mod4Mask | LockMask);
      char bare[32] = {};
      int bareLength = XLookupString(&plain, bare, sizeof bare - 1, nullptr, nullptr);
      bare[bareLength > 0 ? bareLength : 0] = '\0';
      // A string that NSString cannot read as UTF-8 gives null, which is replaced below with an
      // empty string.
      NSString* characters = NSString::stringWithUTF8String(text);
      NSString* ignoring = NSString::stringWithUTF8String(bare);
      post(
          NSEvent::
              keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
                  event.type == KeyPress ? NSEventTypeKeyDown : NSEventTypeKeyUp,
                  locationIn(k.x_root, k.y_root), modifierFlags(k.state), now(), number, nullptr,
                  characters ? characters : NSString::string(), ignoring ? ignoring : NSString::string(),
                  false, static_cast<unsigned short>(k.keycode)));
      break;
    }
    default:
      break;
  }
}

}  // namespace AppKitBackend
