/*
 * A pop-up button acting as the multi-view switching control. Choosing an item passes its title to
 * the delegate if the delegate is a protocol_MultiViewHost. A refresh makes the items match the
 * host's title list: stale titles are removed and missing ones are appended. The selection title
 * passed to the refresh is not used, so the selected item is whatever the menu keeps.
 */
#include "NSUIMultiViewPopUpButton.h"

#include <AppKit/NSMenuItem.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSKeyValueCoding.h>
#include <objc/MethodTable.h>

// Always 1.
int import_NSUIMultiViewPopUpButton() { return 1; }

OBJC_CLASS_DEFINE(NSUIMultiViewPopUpButton)
NS_PROPERTIES(NSUIMultiViewPopUpButton, NS_PROPERTY("delegate", &NSUIMultiViewPopUpButton::delegate,
                                                    &NSUIMultiViewPopUpButton::setDelegate))
OBJC_METHODS(NSUIMultiViewPopUpButton,
             OBJC_METHOD("selectionChangedAction:", &NSUIMultiViewPopUpButton::selectionChangedAction))

void NSUIMultiViewPopUpButton::selectionChangedAction(NSObject*) {
  // The delegate is held weakly. The local RefPtr keeps it alive for the length of the call.
  RefPtr<NSObject> delegate = mDelegate.get();
  if (auto* host = dynamic_cast<protocol_MultiViewHost*>(delegate.get()))
    host->setSelectedMultiViewTitle(selectedMultiViewTitle());
}

void NSUIMultiViewPopUpButton::refreshMultiViewTitlesWithSelection(NSString*) {
  RefPtr<NSObject> delegate = mDelegate.get();
  auto* host = dynamic_cast<protocol_MultiViewHost*>(delegate.get());
  if (!host) return;
  RefPtr<NSArray> titles(host->switchingMultiViewTitleList());
  if (!titles) return;
  // Titles that changed with the language would stay as items nobody can choose.
  for (NSInteger i = numberOfItems() - 1; i >= 0; --i) {
    if (!titles->containsObject(itemAtIndex(i)->title())) removeItemAtIndex(i);
  }
  // New titles are appended at the end, so after a rename the menu order can differ from the
  // host's sorted order.
  for (NSObject* title : *titles) {
    if (!isTitleMemberOfPopUpMenu(static_cast<NSString*>(title)))
      addItemWithTitle(static_cast<NSString*>(title));
  }
}

bool NSUIMultiViewPopUpButton::isTitleMemberOfPopUpMenu(NSString* title) const {
  return itemWithTitle(title) != nullptr;
}

bool NSUIMultiViewPopUpButton::setSelectedMultiViewTitle(NSString* title) {
  // True only when the item now selected carries exactly the asked title. A null title always
  // gives false.
  selectItemWithTitle(title);
  NSString* selected = titleOfSelectedItem();
  return title && selected && title->isEqualToString(selected);
}
