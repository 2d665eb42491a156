/*
 * Matches menu items' key equivalents against key-down events and spells them out for menus. Both
 * sides are reduced to a Key: lower-case text plus the modifiers that count, with Control folded
 * into Command. An upper-case single-character equivalent becomes its lower-case letter with Shift
 * added.
 */
#include "backend/KeyEquivalents.h"

#include <AppKit/NSEvent.h>
#include <AppKit/NSMenuItem.h>

#include <cctype>

namespace AppKitBackend::KeyEquivalents {

namespace {

// Any other flag, such as Caps Lock, is masked off before comparing.
constexpr NSEventModifierFlags kCounted =
    NSShiftKeyMask | NSControlKeyMask | NSAlternateKeyMask | NSCommandKeyMask;

// The modifiers that count, with Control standing for Command.
NSEventModifierFlags held(NSEventModifierFlags flags) {
  flags &= kCounted;
  // Example: Control+Shift becomes Command+Shift; Control and Command held together count as
  // Command alone.
  if (flags & NSControlKeyMask) flags = (flags & ~NSEventModifierFlags(NSControlKeyMask)) | NSCommandKeyMask;
  return flags;
}

struct Key {
  std::string text;  // lower case
  NSEventModifierFlags modifiers = 0;
};

Key keyOf(const NSMenuItem* item) {
  Key key;
  NSString* equivalent = item ? item->keyEquivalent() : nullptr;
  const char* text = equivalent ? equivalent->UTF8String() : nullptr;
  if (!text || !*text) return key;
  key.text = text;
  key.modifiers = held(item->keyEquivalentModifierMask());
  // Example: "Q" with Command becomes "q" with Shift and Command, which is what Shift+Ctrl+Q
  // produces.
  if (key.text.size() == 1 && std::isupper(static_cast<unsigned char>(key.text[0]))) {
    key.modifiers |= NSShiftKeyMask;
    key.text[0] = char(std::tolower(static_cast<unsigned char>(key.text[0])));
  }
  return key;
}

std::string lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

bool matches(const NSMenuItem* item, NSEvent* event) {
  if (!event || event->type() != NSEventTypeKeyDown) return false;
  const Key key = keyOf(item);
  NSString* pressed = event->charactersIgnoringModifiers();
  const char* text = pressed ? pressed->UTF8String() : nullptr;
  if (key.text.empty() || !text || !*text) return false;
  // The event's text is lowered too, so a capital typed with Shift compares with the lower-case
  // key.
  return lower(text) == key.text && held(event->modifierFlags()) == key.modifiers;
}

std::string label(const NSMenuItem* item) {
  const Key key = keyOf(item);
  if (key.text.empty()) return {};
  std::string shown;
  if (key.modifiers & NSShiftKeyMask) shown += "Shift+";
  // Command is spelt "Ctrl+" because Control is the key that presses it.
  if (key.modifiers & NSCommandKeyMask) shown += "Ctrl+";
  if (key.modifiers & NSAlternateKeyMask) shown += "Alt+";
  std::string name = key.text;
  // Only single characters are upper-cased; longer names keep their case.
  if (name.size() == 1) name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
  return shown + name;
}

}  // namespace AppKitBackend::KeyEquivalents
