#include "backend/MenuTracking.h"

#include <AppKit/NSEvent.h>
#include <AppKit/NSMenu.h>
#include <AppKit/NSPanel.h>
#include <AppKit/NSScreen.h>
#include <AppKit/NSView.h>
#include <objc/WeakPtr.h>

#include <algorithm>

#include "backend/MenuView.h"
#include "backend/ServerWindow.h"

namespace AppKitBackend::MenuTracking {

namespace {

// The menus live on the main thread, as the windows do.
struct OpenMenu {
  RefPtr<NSWindow> window;
  RefPtr<NSMenu> menu;
  WeakPtr<NSView> owner;
};

OpenMenu& current() {
  static OpenMenu* const shared = new OpenMenu;
  return *shared;
}

// Where the menu goes: its top-left corner at the anchor's bottom-left; above the anchor when
// there is no room below it, and moved left where it would leave the screen on the right.
NSRect placeUnder(NSRect anchor, NSSize size, NSView* owner) {
  NSWindow* window = owner->window();
  NSScreen* screen = window ? window->screen() : NSScreen::mainScreen();
  const NSRect area = screen ? screen->frame() : NSMakeRect(anchor.origin.x, 0, size.width, NSMinY(anchor));
  NSRect frame = NSMakeRect(anchor.origin.x, NSMinY(anchor) - size.height, size.width, size.height);
  if (NSMinY(frame) < NSMinY(area) && NSMaxY(anchor) + size.height <= NSMaxY(area))
    frame.origin.y = NSMaxY(anchor);
  frame.origin.x = std::max(NSMinX(area), std::min(frame.origin.x, NSMaxX(area) - size.width));
  return frame;
}

// A click of the owner's own: inside the owner, in its window.
bool isOnOwner(NSEvent* event, NSView* owner) {
  if (!owner || event->window() != owner->window()) return false;
  NSView* parent = owner->superview();
  const NSPoint point =
      parent ? parent->convertPoint_fromView(event->locationInWindow(), nullptr) : event->locationInWindow();
  NSView* hit = owner->hitTest(point);
  return hit && hit->isDescendantOf(owner);
}

}  // namespace

void open(NSMenu* menu, NSView* owner, NSRect anchor, Items items, Choice choose) {
  close();
  if (!menu || !owner) return;
  // The menu closes before the choice acts, so that an action that opens a window or another
  // menu finds none open.
  RefPtr<MenuView> view = MenuView::make(menu, anchor.size.width, items, [choose](NSInteger index) {
    close();
    if (choose) choose(index);
  });
  const NSRect frame = placeUnder(anchor, view->frame().size, owner);
  RefPtr<NSPanel> window =
      adopt(static_cast<NSPanel*>(NSPanel::alloc()->initWithContentRect_styleMask_backing_defer(
          frame, NSBorderlessWindowMask, NSBackingStoreBuffered, false)));
  window->setLevel(NSPopUpMenuWindowLevel);
  window->setContentView(view.get());
  window->setAcceptsMouseMovedEvents(true);
  window->makeFirstResponder(view.get());
  OpenMenu& open = current();
  open.window = window;
  open.menu = RefPtr<NSMenu>(menu);
  open.owner = owner;
  window->orderFront(nullptr);
  if (ServerWindow* server = window->serverWindow()) server->grabPointer();
  owner->setNeedsDisplay(true);
}

void close() {
  OpenMenu& open = current();
  RefPtr<NSWindow> window = std::move(open.window);
  if (!window) return;
  RefPtr<NSView> owner = open.owner.get();
  open.menu = nullptr;
  open.owner = nullptr;
  if (ServerWindow* server = window->serverWindow()) server->ungrabPointer();
  window->orderOut(nullptr);
  if (owner) owner->setNeedsDisplay(true);
}

NSMenu* openMenu() { return current().menu.get(); }

NSView* owner() { return current().owner.get().get(); }

NSWindow* window() { return current().window.get(); }

bool consumes(NSEvent* event) {
  OpenMenu& open = current();
  if (!open.window || !event) return false;
  switch (event->type()) {
    case NSEventTypeKeyDown: {
      NSString* characters = event->charactersIgnoringModifiers();
      if (!characters || !characters->isEqualToString(NSSTR("\x1b"))) return false;
      close();
      return true;
    }
    case NSEventTypeLeftMouseDown:
    case NSEventTypeRightMouseDown:
    case NSEventTypeOtherMouseDown: {
      // While the pointer is taken, a click elsewhere on screen comes to the menu's window,
      // outside its rectangle.
      NSWindow* menuWindow = open.window.get();
      if (event->window() == menuWindow &&
          NSPointInRect(event->locationInWindow(),
                        NSMakeRect(0, 0, menuWindow->frame().size.width, menuWindow->frame().size.height)))
        return false;
      if (isOnOwner(event, open.owner.get().get())) return false;
      close();
      return true;
    }
    default:
      return false;
  }
}

}  // namespace AppKitBackend::MenuTracking
