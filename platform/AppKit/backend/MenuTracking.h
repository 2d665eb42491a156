#pragma once
// The one menu the application has open (inner workings of AppKit): a menu of the menu bar or
// of a pop-up button, shown in a borderless window of its own at the pop-up menu level. On an
// X server the window takes the pointer while it is open, so that a click in another program
// closes the menu as a click in this one does.
#include <AppKit/NSGeometry.h>

#include <functional>

class NSEvent;
class NSMenu;
class NSView;
class NSWindow;

namespace AppKitBackend::MenuTracking {

// What choosing an item does, given its index in the menu.
using Choice = std::function<void(NSInteger index)>;

// How the items of a menu act: by their own actions (the menu bar's, whose items without an
// action, or whose action nobody answers, are grey), or through the owner (a pop-up button's).
enum class Items { ActOnTheirOwn, ActThroughOwner };

// Opens the menu under the anchor (a rectangle on screen), at least as wide as it, closing
// the menu that was open. The owner is the view that opened it: a click on the owner is the
// owner's to handle; the choice is made once the menu has closed.
void open(NSMenu* menu, NSView* owner, NSRect anchor, Items items, Choice choose);
void close();
// The open menu, the view that opened it and the window that shows it; null when none is open.
NSMenu* openMenu();
NSView* owner();
NSWindow* window();
// Whether the event only closes the open menu and goes no further: a click outside the menu
// and its owner, or Escape.
bool consumes(NSEvent* event);

}  // namespace AppKitBackend::MenuTracking
