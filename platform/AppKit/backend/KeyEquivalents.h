#pragma once
// Menu items' key equivalents as keys on this system (inner workings of AppKit).
//
// Linux programs take their shortcuts with Control, and desktops keep the Super key (which
// the window server reports as Command) for themselves: the Control key stands for Command
// here, so that an item whose key equivalent is Command-Q is pressed as Ctrl+Q. Super still
// counts as Command where it reaches the application. Shift, Option (Alt) and Command must be
// held exactly as the item says; Caps Lock does not count, and an upper-case key equivalent
// asks for Shift.
#include <string>

class NSEvent;
class NSMenuItem;

namespace AppKitBackend::KeyEquivalents {

// Whether the key-down event presses the item's key equivalent.
bool matches(const NSMenuItem* item, NSEvent* event);
// The key equivalent as the user presses it ("Ctrl+Q", "Shift+Ctrl+N"); empty for none.
std::string label(const NSMenuItem* item);

}  // namespace AppKitBackend::KeyEquivalents
