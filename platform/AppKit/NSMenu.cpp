/*
 * Implements a menu's ordered item list. Each inserted item is told its menu, and an item's
 * submenu is told its supermenu. Every insertion and removal posts a notification carrying the
 * index involved. Actions go out through the shared NSApplication, either for an item chosen by
 * index or for the first enabled item whose key equivalent matches a key event. Submenus are
 * searched depth first.
 */
#include <AppKit/NSApplication.h>
#include <AppKit/NSMenu.h>
#include <AppKit/NSMenuItem.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSCoder.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSValue.h>

#include "backend/KeyEquivalents.h"

NSString* const NSMenuDidChangeItemNotification = NSSTR("NSMenuDidChangeItemNotification");
NSString* const NSMenuDidAddItemNotification = NSSTR("NSMenuDidAddItemNotification");
NSString* const NSMenuDidRemoveItemNotification = NSSTR("NSMenuDidRemoveItemNotification");

OBJC_CLASS_DEFINE(NSMenu)
NS_PROPERTIES(NSMenu, NS_PROPERTY("title", &NSMenu::title, &NSMenu::setTitle))

NSMenu::~NSMenu() {
  // Clears each item's back-reference, so items that outlive the menu no longer name it.
  for (const RefPtr<NSMenuItem>& item : mItems) item->setMenu(nullptr);
}

NSMenu* NSMenu::initWithTitle(NSString* title) {
  setTitle(title);
  return this;
}

NSObject* NSMenu::initWithCoder(NSCoder* coder) {
  // A missing or non-string title becomes empty through setTitle.
  initWithTitle(NSDynamicCast<NSString>(coder->decodeObjectForKey(NSSTR("title"))));
  if (auto* items = NSDynamicCast<NSArray>(coder->decodeObjectForKey(NSSTR("items")))) {
    for (NSObject* object : *items) {
      // Entries of the decoded array that are not menu items are skipped.
      if (auto* item = NSDynamicCast<NSMenuItem>(object)) addItem(item);
    }
  }
  return this;
}

void NSMenu::setTitle(NSString* title) {
  // The title is copied, so a mutable string passed in can change later without changing the menu.
  // Null becomes the empty string.
  mTitle = RefPtr<NSString>(title ? NSString::stringWithString(title) : NSString::string());
}

NSArray* NSMenu::itemArray() const {
  NSMutableArray* items = NSMutableArray::arrayWithCapacity(mItems.size());
  for (const RefPtr<NSMenuItem>& item : mItems) items->addObject(item.get());
  return items;
}

NSMenuItem* NSMenu::itemAtIndex(NSInteger index) const {
  // Indices out of range, including the -1 answered by the lookups below, give null; itemWithTitle
  // and itemWithTag rely on this.
  return index >= 0 && index < numberOfItems() ? mItems[size_t(index)].get() : nullptr;
}

NSMenuItem* NSMenu::itemWithTitle(NSString* title) const { return itemAtIndex(indexOfItemWithTitle(title)); }

NSMenuItem* NSMenu::itemWithTag(NSInteger tag) const { return itemAtIndex(indexOfItemWithTag(tag)); }

NSInteger NSMenu::indexOfItem(const NSMenuItem* item) const {
  for (size_t i = 0; i < mItems.size(); ++i) {
    if (mItems[i].get() == item) return NSInteger(i);
  }
  return -1;
}

NSInteger NSMenu::indexOfItemWithTitle(NSString* title) const {
  if (!title) return -1;
  for (size_t i = 0; i < mItems.size(); ++i) {
    // Answers the first item whose title is equal; later duplicates are never found.
    if (mItems[i]->title()->isEqualToString(title)) return NSInteger(i);
  }
  return -1;
}

NSInteger NSMenu::indexOfItemWithTag(NSInteger tag) const {
  for (size_t i = 0; i < mItems.size(); ++i) {
    if (mItems[i]->tag() == tag) return NSInteger(i);
  }
  return -1;
}

void NSMenu::postItemNotification(NSString* name, NSInteger index) {
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
      name, this,
      NSDictionary::dictionaryWithObject_forKey(NSNumber::numberWithLong(index), NSSTR("NSMenuItemIndex")));
}

void NSMenu::addItem(NSMenuItem* item) { insertItem_atIndex(item, numberOfItems()); }

void NSMenu::insertItem_atIndex(NSMenuItem* item, NSInteger index) {
  if (!item) return;
  // An item that belongs to another menu raises before anything changes.
  if (item->menu() && item->menu() != this) {
    NSException::raise_format(NSInternalInconsistencyException,
                              NSSTR("Item to be inserted into menu already is in another menu"));
  }
  // An index equal to the count appends: with 3 items, 0 through 3 are accepted.
  if (index < 0 || index > numberOfItems()) {
    NSException::raise_format(NSRangeException, NSSTR("Menu index %ld out of bounds (0...%ld)"), long(index),
                              long(numberOfItems()));
  }
  mItems.insert(mItems.begin() + index, RefPtr<NSMenuItem>(item));
  item->setMenu(this);
  // The submenu's supermenu follows the item into this menu.
  if (NSMenu* submenu = item->submenu()) submenu->setSupermenu(this);
  postItemNotification(NSMenuDidAddItemNotification, index);
}

NSMenuItem* NSMenu::addItemWithTitle_action_keyEquivalent(NSString* title, SEL action,
                                                          NSString* keyEquivalent) {
  return insertItemWithTitle_action_keyEquivalent_atIndex(title, action, keyEquivalent, numberOfItems());
}

NSMenuItem* NSMenu::insertItemWithTitle_action_keyEquivalent_atIndex(NSString* title, SEL action,
                                                                     NSString* keyEquivalent,
                                                                     NSInteger index) {
  RefPtr<NSMenuItem> item =
      adopt(NSMenuItem::alloc()->initWithTitle_action_keyEquivalent(title, action, keyEquivalent));
  insertItem_atIndex(item.get(), index);
  return item.get();
}

void NSMenu::removeItemAtIndex(NSInteger index) {
  if (index < 0 || index >= numberOfItems()) {
    NSException::raise_format(NSRangeException, NSSTR("Menu index %ld out of bounds (0...%ld)"), long(index),
                              long(numberOfItems()) - 1);
  }
  // Holds a reference so the item survives the erase until setMenu(nullptr) and the notification.
  RefPtr<NSMenuItem> item = mItems[size_t(index)];
  mItems.erase(mItems.begin() + index);
  item->setMenu(nullptr);
  postItemNotification(NSMenuDidRemoveItemNotification, index);
}

void NSMenu::removeItem(NSMenuItem* item) {
  NSInteger index = indexOfItem(item);
  if (index >= 0) removeItemAtIndex(index);
}

// Removes from the end, so every index stays valid and each removal posts its own notification
// with the index it had.
void NSMenu::removeAllItems() {
  while (numberOfItems() > 0) removeItemAtIndex(numberOfItems() - 1);
}

void NSMenu::performActionForItemAtIndex(NSInteger index) {
  // Held so the item survives even if its action removes it from the menu.
  RefPtr<NSMenuItem> item(itemAtIndex(index));
  // Missing or disabled items, and items without an action, do nothing.
  if (!item || !item->isEnabled() || !item->action()) return;
  NSApplication::sharedApplication()->sendAction_to_from(item->action(), item->target(), item.get());
}

bool NSMenu::performKeyEquivalent(NSEvent* event) {
  // A copy: the action may change the menu.
  const std::vector<RefPtr<NSMenuItem>> items = mItems;
  for (const RefPtr<NSMenuItem>& item : items) {
    // An item with a submenu is only searched through; it never matches itself, even when it has
    // an action.
    if (NSMenu* submenu = item->submenu()) {
      // The RefPtr keeps the submenu alive while its search runs.
      if (RefPtr<NSMenu>(submenu)->performKeyEquivalent(event)) return true;
      continue;
    }
    if (!item->isEnabled() || !item->action() || !AppKitBackend::KeyEquivalents::matches(item.get(), event))
      continue;
    // When sendAction_to_from answers false, the search goes on with the next item.
    if (NSApplication::sharedApplication()->sendAction_to_from(item->action(), item->target(), item.get()))
      return true;
  }
  return false;
}
