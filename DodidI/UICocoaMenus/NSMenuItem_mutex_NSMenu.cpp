/*
 * Keeps the items of an NSMenu mutually exclusive. Selecting an item turns every state off and
 * then turns the chosen item on, and the selection reads back as the first item whose state is on.
 * Titles act as string values: setting one selects the first item with exactly that title and
 * sends its action through performAction. performAction runs the target's selector on the main
 * thread and waits for it. NSPopUpButton overloads forward to the button's menu.
 */
#include "NSMenuItem_mutex_NSMenu.h"

#include <Foundation/NSBridging.h>
#include <objc/MethodTable.h>

#include <algorithm>

#include "CoreMachDebug.h"

int import_NSMenuItem_mutex_NSMenu() { return 1; }

namespace {

// The category's action methods, found by selector like the classes' own.
[[maybe_unused]] const bool kActions =
    objc::addMethods(NSMenu::class_(), {{sel_registerName("setNoneSelected:"),
                                         [](NSObject* self, NSObject*) -> NSObject* {
                                           mutex_NSMenu::setNoneSelected(static_cast<NSMenu*>(self));
                                           return nullptr;
                                         }}}) &&
    objc::addMethods(NSMenuItem::class_(),
                     {{sel_registerName("performAction:"),
                       [](NSObject* self, NSObject* sender) -> NSObject* {
                         mutex_NSMenu::performAction(static_cast<NSMenuItem*>(self), sender);
                         return nullptr;
                       }},
                      {sel_registerName("selectExclusive"), [](NSObject* self, NSObject*) -> NSObject* {
                         mutex_NSMenu::selectExclusive(static_cast<NSMenuItem*>(self));
                         return nullptr;
                       }}});

}  // namespace

namespace mutex_NSMenu {

void setNoneSelected(NSMenu* menu) {
  if (!menu) return;
  for (NSInteger i = 0; i < menu->numberOfItems(); ++i) menu->itemAtIndex(i)->setState(NSOffState);
}

void selectExclusive(NSMenu* menu, NSMenuItem* item) {
  setNoneSelected(menu);
  if (item) item->setState(NSOnState);
}

// When items exist but none is on, the first item answers as the selection.
NSMenuItem* exclusiveSelection(NSMenu* menu) {
  if (!menu) return nullptr;
  for (NSInteger i = 0; i < menu->numberOfItems(); ++i) {
    if (menu->itemAtIndex(i)->state() == NSOnState) return menu->itemAtIndex(i);
  }
  // An empty menu has no first item to answer.
  return menu->itemAtIndex(0);
}

// compare is case-sensitive here, so "green" does not match "Green". Only the first matching item
// is selected and acted on. When nothing matches, no state changes and no action is sent.
void selectExclusiveTitle_performAction(NSMenu* menu, NSString* title, bool perform) {
  if (!menu || !title) return;
  for (NSInteger i = 0; i < menu->numberOfItems(); ++i) {
    RefPtr<NSMenuItem> item(menu->itemAtIndex(i));
    if (item->title()->compare(title) != NSOrderedSame) continue;
    selectExclusive(menu, item.get());
    // The item is its own sender, so the action can tell which item was chosen.
    if (perform) performAction(item.get(), item.get());
    return;
  }
}

void selectExclusiveTitle(NSMenu* menu, NSString* title) {
  selectExclusiveTitle_performAction(menu, title, true);
}

NSString* stringParamValue(NSMenu* menu) {
  NSMenuItem* item = exclusiveSelection(menu);
  return item ? item->title() : nullptr;
}

void setStringParamValue(NSMenu* menu, NSString* title) { selectExclusiveTitle(menu, title); }

void selectExclusive(NSMenuItem* item) {
  if (item) selectExclusive(item->menu(), item);
}

void performAction(NSMenuItem* item, NSObject* sender) {
  if (!item) return;
  RefPtr<NSObject> target(item->target());
  if (!target) {
    _CoreMachDebugVerifyBody(__FUNCTION__, __FILE__, __LINE__, "[self target]");
    return;
  }
  SEL action = item->action();
  if (!action) {
    _CoreMachDebugVerifyBody(__FUNCTION__, __FILE__, __LINE__, " code : [self action]");
    return;
  }
  // waitUntilDone true blocks the caller until the action has run on the main thread.
  target->performSelectorOnMainThread_withObject_waitUntilDone(action, sender, true);
}

NSMenuItem* exclusiveSelection(NSPopUpButton* button) {
  return button ? exclusiveSelection(button->menu()) : nullptr;
}

NSString* stringParamValue(NSPopUpButton* button) {
  return button ? stringParamValue(button->menu()) : nullptr;
}

void setStringParamValue(NSPopUpButton* button, NSString* title) {
  if (button) setStringParamValue(button->menu(), title);
}

}  // namespace mutex_NSMenu

void NSMenuRemoveItemsFromIndex(NSMenu* menu, NSInteger index) {
  if (!menu || index < 0 || menu->numberOfItems() <= index) return;
  // The count is fixed before the loop, and each removal shifts later items down onto index. With
  // four items and index 2, the item at 2 is removed twice, leaving two items.
  for (NSInteger count = menu->numberOfItems() - index; count > 0; --count) menu->removeItemAtIndex(index);
}

void NSMenuRemoveItemsInRange(NSMenu* menu, NSInteger from, NSInteger to) {
  if (!menu || from < 0) return;
  // The range is half-open, and to is clipped to the item count. From 2 to 10 on four items
  // becomes 2 to 4 and removes two items; from >= to removes none.
  to = std::min(to, menu->numberOfItems());
  if (menu->numberOfItems() <= from || from >= to) return;
  for (NSInteger count = to - from; count > 0; --count) menu->removeItemAtIndex(from);
}
