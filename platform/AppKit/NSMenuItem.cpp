/*
 * Implements menu items: a title, action and target, tag, state, enabled flag, key equivalent and
 * an optional submenu, plus a reference to the menu that holds the item. setSubmenu keeps the
 * submenu's supermenu in step with the item's menu, and NSMenu::insertItem_atIndex sets that link
 * again when the item is inserted. The key-value names map onto these accessors.
 */
#include <AppKit/NSImage.h>
#include <AppKit/NSMenu.h>
#include <AppKit/NSMenuItem.h>
#include <Foundation/NSCoder.h>
#include <Foundation/NSKeyValueCoding.h>

OBJC_CLASS_DEFINE(NSMenuItem)
NS_PROPERTIES(NSMenuItem, NS_PROPERTY("title", &NSMenuItem::title, &NSMenuItem::setTitle),
              NS_PROPERTY("action", &NSMenuItem::action, &NSMenuItem::setAction),
              NS_PROPERTY("target", &NSMenuItem::target, &NSMenuItem::setTarget),
              NS_PROPERTY("tag", &NSMenuItem::tag, &NSMenuItem::setTag),
              NS_PROPERTY("state", &NSMenuItem::state, &NSMenuItem::setState),
              NS_PROPERTY("enabled", &NSMenuItem::isEnabled, &NSMenuItem::setEnabled),
              NS_PROPERTY("representedObject", &NSMenuItem::representedObject,
                          &NSMenuItem::setRepresentedObject))

NSMenuItem::~NSMenuItem() = default;

NSMenuItem* NSMenuItem::separatorItem() {
  auto* item = static_cast<NSMenuItem*>(NSMenuItem::alloc()->init());
  // Separators are made disabled, so NSMenu never sends an action for them.
  item->mSeparator = true;
  item->mEnabled = false;
  return static_cast<NSMenuItem*>(item->autorelease());
}

NSMenuItem* NSMenuItem::initWithTitle_action_keyEquivalent(NSString* title, SEL action,
                                                           NSString* keyEquivalent) {
  setTitle(title);
  mAction = action;
  // A null key equivalent becomes the empty string.
  mKeyEquivalent = RefPtr<NSString>(keyEquivalent ? keyEquivalent : NSString::string());
  return this;
}

NSObject* NSMenuItem::initWithCoder(NSCoder* coder) {
  // Decoded items get a null action; no action is read from the coder.
  initWithTitle_action_keyEquivalent(
      NSDynamicCast<NSString>(coder->decodeObjectForKey(NSSTR("title"))), nullptr,
      NSDynamicCast<NSString>(coder->decodeObjectForKey(NSSTR("keyEquivalent"))));
  mTag = coder->decodeIntegerForKey(NSSTR("tag"));
  mState = coder->decodeIntegerForKey(NSSTR("state"));
  // When the key is absent, the enabled flag keeps its default; the modifier mask below follows
  // the same rule.
  if (coder->containsValueForKey(NSSTR("enabled"))) mEnabled = coder->decodeBoolForKey(NSSTR("enabled"));
  mSeparator = coder->decodeBoolForKey(NSSTR("separator"));
  if (coder->containsValueForKey(NSSTR("keyEquivalentModifierMask"))) {
    mKeyEquivalentModifierMask =
        NSEventModifierFlags(coder->decodeIntegerForKey(NSSTR("keyEquivalentModifierMask")));
  }
  // A missing value, or one that is not a menu, leaves the submenu unset.
  if (auto* submenu = NSDynamicCast<NSMenu>(coder->decodeObjectForKey(NSSTR("submenu")))) setSubmenu(submenu);
  setRepresentedObject(coder->decodeObjectForKey(NSSTR("representedObject")));
  return this;
}

void NSMenuItem::setTitle(NSString* title) {
  mTitle = RefPtr<NSString>(title ? NSString::stringWithString(title) : NSString::string());
}

NSMenu* NSMenuItem::menu() const { return mMenu.get().get(); }

void NSMenuItem::setMenu(NSMenu* menu) { mMenu = menu; }

void NSMenuItem::setImage(NSImage* image) { mImage = RefPtr<NSImage>(image); }

void NSMenuItem::setSubmenu(NSMenu* submenu) {
  // The old submenu loses its supermenu link before it is replaced.
  if (mSubmenu) mSubmenu->setSupermenu(nullptr);
  mSubmenu = RefPtr<NSMenu>(submenu);
  // Uses the item's current menu, which is null before the item is inserted.
  if (mSubmenu) mSubmenu->setSupermenu(menu());
}
