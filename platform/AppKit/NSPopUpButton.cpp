/*
 * Keeps a pop-up's items in mMenu and its selection as a weak link to an item. That link is
 * checked against the menu on every read, so an item removed elsewhere stops counting as selected.
 * selectItem is the one place that turns states on and off and sets the cell's title. The
 * key-value bindings reach the button through takeContentValues, takeSelectedValue and
 * takeSelectedObject. mouseDown opens the menu through MenuTracking, whose choice returns to
 * performClickOnItemAtIndex. A pull-down button never selects an item by itself when items are
 * added or removed, and it draws its first item.
 */
#include <AppKit/NSApplication.h>
#include <AppKit/NSColor.h>
#include <AppKit/NSMenu.h>
#include <AppKit/NSMenuItem.h>
#include <AppKit/NSPopUpButton.h>
#include <AppKit/NSWindow.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSCoder.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSValue.h>

#include "backend/ControlDrawing.h"
#include "backend/MenuTracking.h"

using namespace AppKitBackend;

OBJC_CLASS_DEFINE(NSPopUpButton)

namespace {

// The arrows' column at the right, and the room before the title.
constexpr CGFloat kArrowsWidth = 20;
constexpr CGFloat kTitleInset = 8;

// An unchecked cast: the property accessors below treat self as an NSPopUpButton.
NSPopUpButton* popUp(NSObject* self) { return static_cast<NSPopUpButton*>(self); }

}  // namespace

NS_PROPERTIES(
    NSPopUpButton, NS_PROPERTY("menu", &NSPopUpButton::menu, &NSPopUpButton::setMenu),
    (NSKeyValueProperty{"contentValues",
                        [](NSObject* self) -> NSObject* { return popUp(self)->itemTitles(); },
                        [](NSObject* self, NSObject* value) {
                          // A value that is not an array casts to null, which leaves the button
                          // with no items.
                          popUp(self)->takeContentValues(NSDynamicCast<NSArray>(value));
                        }}),
    (NSKeyValueProperty{"selectedValue",
                        [](NSObject* self) -> NSObject* { return popUp(self)->titleOfSelectedItem(); },
                        [](NSObject* self, NSObject* value) {
                          // A value that is not a string casts to null and clears the title asked
                          // for.
                          popUp(self)->takeSelectedValue(NSDynamicCast<NSString>(value));
                        }}),
    (NSKeyValueProperty{"selectedIndex",
                        [](NSObject* self) -> NSObject* {
                          return NSNumber::numberWithInteger(popUp(self)->indexOfSelectedItem());
                        },
                        [](NSObject* self, NSObject* value) {
                          auto* number = NSDynamicCast<NSNumber>(value);
                          // A value that is not a number asks for index -1.
                          popUp(self)->selectItemAtIndex(number ? number->integerValue() : -1);
                        }}),
    (NSKeyValueProperty{"selectedObject",
                        [](NSObject* self) -> NSObject* {
                          NSMenuItem* item = popUp(self)->selectedItem();
                          // Null when nothing is selected or the selected item carries no
                          // represented object.
                          return item ? item->representedObject() : nullptr;
                        },
                        [](NSObject* self, NSObject* value) { popUp(self)->takeSelectedObject(value); }}))

NSPopUpButton* NSPopUpButton::initWithFrame_pullsDown(NSRect frame, bool pullsDown) {
  NSButton::initWithFrame(frame);
  mPullsDown = pullsDown;
  // adopt takes over init's +1 reference.
  mMenu = adopt(static_cast<NSMenu*>(NSMenu::alloc()->init()));
  return this;
}

NSObject* NSPopUpButton::initWithCoder(NSCoder* coder) {
  NSButton::initWithCoder(coder);
  mPullsDown = coder->decodeBoolForKey(NSSTR("pullsDown"));
  if (auto* menu = NSDynamicCast<NSMenu>(coder->decodeObjectForKey(NSSTR("menu")))) {
    // The decoded menu is not owned by this code, so the RefPtr takes a reference of its own.
    mMenu = RefPtr<NSMenu>(menu);
  } else {
    mMenu = adopt(static_cast<NSMenu*>(NSMenu::alloc()->init()));
  }
  if (auto* titles = NSDynamicCast<NSArray>(coder->decodeObjectForKey(NSSTR("items"))))
    addItemsWithTitles(titles);
  // A stored selectedIndex is applied even to a pull-down button; without one, only a pop-up
  // selects its first item.
  if (coder->containsValueForKey(NSSTR("selectedIndex"))) {
    selectItemAtIndex(coder->decodeIntegerForKey(NSSTR("selectedIndex")));
  } else if (numberOfItems() > 0 && !mPullsDown) {
    selectItemAtIndex(0);
  }
  return this;
}

void NSPopUpButton::setMenu(NSMenu* menu) {
  mMenu = RefPtr<NSMenu>(menu);
  // Selecting in the new menu must not turn off an item of the old one, so the old selection is
  // dropped first.
  mSelected = nullptr;
  if (mMenu && mMenu->numberOfItems() > 0 && !mPullsDown) selectItemAtIndex(0);
}

void NSPopUpButton::addItemWithTitle(NSString* title) { insertItemWithTitle_atIndex(title, numberOfItems()); }

void NSPopUpButton::addItemsWithTitles(NSArray* titles) {
  if (!titles) return;
  // Elements that are not strings become null and are skipped by insertItemWithTitle_atIndex.
  for (NSObject* title : *titles) addItemWithTitle(NSDynamicCast<NSString>(title));
}

void NSPopUpButton::insertItemWithTitle_atIndex(NSString* title, NSInteger index) {
  if (!mMenu || !title) return;
  // Titles are unique in a pop-up: an item of the same title gives way.
  removeItemWithTitle(title);
  // Indexes past the end append; negative indexes are passed on unchanged.
  index = std::min(index, numberOfItems());
  mMenu->insertItemWithTitle_action_keyEquivalent_atIndex(title, nullptr, NSString::string(), index);
  // Into an empty pop-up, the first item added becomes the selection.
  if (!selectedItem() && !mPullsDown) selectItemAtIndex(index);
}

void NSPopUpButton::removeItemWithTitle(NSString* title) {
  NSInteger index = indexOfItemWithTitle(title);
  if (index >= 0) removeItemAtIndex(index);
}

void NSPopUpButton::removeItemAtIndex(NSInteger index) {
  if (!mMenu || index < 0 || index >= numberOfItems()) return;
  // Compared before the removal, while the item is still in the menu.
  const bool wasSelected = mSelected.refersTo(itemAtIndex(index));
  mMenu->removeItemAtIndex(index);
  if (wasSelected) {
    mSelected = nullptr;
    // In a pop-up, losing the selected item selects the first remaining one.
    if (numberOfItems() > 0 && !mPullsDown) selectItemAtIndex(0);
  }
}

void NSPopUpButton::removeAllItems() {
  if (mMenu) mMenu->removeAllItems();
  // With no selection left, the next item added to a pop-up becomes selected.
  mSelected = nullptr;
}

NSArray* NSPopUpButton::itemArray() const { return mMenu ? mMenu->itemArray() : NSArray::array(); }
NSInteger NSPopUpButton::numberOfItems() const { return mMenu ? mMenu->numberOfItems() : 0; }
NSMenuItem* NSPopUpButton::itemAtIndex(NSInteger index) const {
  return mMenu ? mMenu->itemAtIndex(index) : nullptr;
}
NSMenuItem* NSPopUpButton::itemWithTitle(NSString* title) const {
  return mMenu ? mMenu->itemWithTitle(title) : nullptr;
}
// With no items this asks the menu for index -1.
NSMenuItem* NSPopUpButton::lastItem() const { return itemAtIndex(numberOfItems() - 1); }
NSInteger NSPopUpButton::indexOfItemWithTitle(NSString* title) const {
  return mMenu ? mMenu->indexOfItemWithTitle(title) : -1;
}

NSArray* NSPopUpButton::itemTitles() const {
  NSMutableArray* titles = NSMutableArray::array();
  for (NSInteger i = 0; i < numberOfItems(); ++i) titles->addObject(itemAtIndex(i)->title());
  return titles;
}

NSMenuItem* NSPopUpButton::selectedItem() const {
  // The RefPtr keeps the item alive while its menu is checked.
  RefPtr<NSMenuItem> item = mSelected.get();
  // An item removed from the menu by other code is no longer the selection.
  return item && item->menu() == mMenu.get() ? item.get() : nullptr;
}

NSInteger NSPopUpButton::indexOfSelectedItem() const {
  return mMenu ? mMenu->indexOfItem(selectedItem()) : -1;
}

NSString* NSPopUpButton::titleOfSelectedItem() const {
  NSMenuItem* item = selectedItem();
  return item ? item->title() : nullptr;
}

void NSPopUpButton::selectItem(NSMenuItem* item) {
  // The item losing the selection is turned off before the new one is turned on.
  if (NSMenuItem* previous = selectedItem()) previous->setState(NSOffState);
  // An item of another menu, or null, leaves nothing selected.
  mSelected = item && mMenu && item->menu() == mMenu.get() ? item : nullptr;
  if (NSMenuItem* now = selectedItem()) {
    now->setState(NSOnState);
    // With no selection, the cell keeps whatever title it had.
    if (cell()) cell()->setTitle(now->title());
  }
  // Redisplays even when the selection did not change.
  setNeedsDisplay(true);
}

void NSPopUpButton::selectItemAtIndex(NSInteger index) { selectItem(itemAtIndex(index)); }

void NSPopUpButton::selectItemWithTitle(NSString* title) { selectItem(itemWithTitle(title)); }

bool NSPopUpButton::selectItemWithTag(NSInteger tag) {
  NSMenuItem* item = mMenu ? mMenu->itemWithTag(tag) : nullptr;
  // An unknown tag leaves the selection as it was and returns false.
  if (!item) return false;
  selectItem(item);
  return true;
}

void NSPopUpButton::takeContentValues(NSArray* titles) {
  // The title asked for wins over the current selection. For example, if "Blue" was asked for
  // while only Red and Green existed, the new content Red, Green, Blue first selects Red on
  // insertion and then Blue here.
  RefPtr<NSString> kept(mAskedTitle ? mAskedTitle.get() : titleOfSelectedItem());
  removeAllItems();
  addItemsWithTitles(titles);
  if (kept && indexOfItemWithTitle(kept.get()) >= 0) selectItemWithTitle(kept.get());
}

void NSPopUpButton::takeSelectedValue(NSString* title) {
  // A copy is kept, so later changes to a mutable string that was passed in do not alter it.
  mAskedTitle = RefPtr<NSString>(title ? NSString::stringWithString(title) : nullptr);
  selectItemWithTitle(title);
}

void NSPopUpButton::takeSelectedObject(NSObject* object) {
  for (NSInteger i = 0; i < numberOfItems(); ++i) {
    NSObject* represented = itemAtIndex(i)->representedObject();
    // Pointer equality covers two nulls; otherwise isEqual decides.
    if (represented == object || (represented && object && represented->isEqual(object))) {
      selectItemAtIndex(i);
      return;
    }
  }
  // If no item matches, nothing is selected.
  selectItem(nullptr);
}

void NSPopUpButton::performClickOnItemAtIndex(NSInteger index) {
  // Held so the item outlives actions that might remove it from the menu.
  RefPtr<NSMenuItem> item(itemAtIndex(index));
  // A disabled item is ignored: no selection change and no actions.
  if (!item || !item->isEnabled()) return;
  selectItem(item.get());
  if (item->action())
    NSApplication::sharedApplication()->sendAction_to_from(item->action(), item->target(), item.get());
  // The button's own action is sent whether or not the item had one.
  sendAction_to(action(), target());
}

void NSPopUpButton::mouseDown(NSEvent*) {
  if (!isEnabled() || !mMenu || !window()) return;
  // A click while this button's menu is open closes it instead of reopening it.
  if (MenuTracking::owner() == this) {
    MenuTracking::close();
    return;
  }
  // The button's bounds in screen coordinates, for placing the menu.
  const NSRect anchor = window()->convertRectToScreen(convertRect_toView(bounds(), nullptr));
  // Captured weakly, so a choice that arrives after the button is gone does nothing.
  WeakPtr<NSPopUpButton> weakSelf(this);
  MenuTracking::open(mMenu.get(), this, anchor, MenuTracking::Items::ActThroughOwner,
                     [weakSelf](NSInteger index) {
                       if (RefPtr<NSPopUpButton> self = weakSelf.get())
                         self->performClickOnItemAtIndex(index);
                     });
}

void NSPopUpButton::drawRect(NSRect) {
  const NSRect frame = bounds();
  ControlDrawing::drawBezel(frame, isEnabled(), MenuTracking::owner() == this);
  // A pull-down button always shows its first item, whatever is selected.
  NSMenuItem* shown = mPullsDown ? itemAtIndex(0) : selectedItem();
  const NSRect arrows =
      NSMakeRect(NSMaxX(frame) - kArrowsWidth, NSMinY(frame), kArrowsWidth, frame.size.height);
  ControlDrawing::drawLine(shown ? shown->title() : nullptr,
                           NSMakeRect(NSMinX(frame) + kTitleInset, NSMinY(frame),
                                      NSMinX(arrows) - NSMinX(frame) - kTitleInset, frame.size.height),
                           font(),
                           isEnabled() ? NSColor::controlTextColor() : NSColor::disabledControlTextColor(),
                           NSLeftTextAlignment);
  ControlDrawing::drawPopUpArrows(arrows, isEnabled());
}
