#pragma once
// Pop-up buttons: a button that shows the selected item of its menu (a pull-down one its first
// item) and lets the user choose another: a click opens the menu under the button. The
// selected item is marked on (the others off); choosing an item sends the item's action, then
// the button's. From a nib: "items", an array of titles, or "menu", a menu of items (which may
// carry represented objects), and "selectedIndex".
//
// Bindings: "contentValues" (the titles of the items), and the selection as "selectedValue" (the
// selected item's title), "selectedIndex" or "selectedObject" (its represented object, compared
// with isEqual). A title asked for through "selectedValue" that no item has yet is selected as
// soon as new content brings an item of that title.
#include <AppKit/NSButton.h>

class NSArray;
class NSMenu;
class NSMenuItem;

class APPKIT_CLASS NSPopUpButton : public NSButton {
  OBJC_CLASS_DECL(NSPopUpButton, NSButton)

 public:
  NSView* initWithFrame(NSRect frame) override { return initWithFrame_pullsDown(frame, false); }
  virtual NSPopUpButton* initWithFrame_pullsDown(NSRect frame, bool pullsDown);
  NSObject* initWithCoder(NSCoder* coder) override;

  NSMenu* menu() const { return mMenu.get(); }
  void setMenu(NSMenu* menu);
  bool pullsDown() const { return mPullsDown; }
  void setPullsDown(bool flag) { mPullsDown = flag; }

  void addItemWithTitle(NSString* title);
  void addItemsWithTitles(NSArray* titles);
  void insertItemWithTitle_atIndex(NSString* title, NSInteger index);
  void removeItemWithTitle(NSString* title);
  void removeItemAtIndex(NSInteger index);
  void removeAllItems();

  NSArray* itemArray() const;
  NSInteger numberOfItems() const;
  NSMenuItem* itemAtIndex(NSInteger index) const;
  NSMenuItem* itemWithTitle(NSString* title) const;
  NSMenuItem* lastItem() const;
  NSArray* itemTitles() const;
  NSInteger indexOfItemWithTitle(NSString* title) const;

  NSMenuItem* selectedItem() const;
  NSInteger indexOfSelectedItem() const;
  NSString* titleOfSelectedItem() const;
  void selectItem(NSMenuItem* item);
  void selectItemAtIndex(NSInteger index);
  // No item of the title: nothing is selected.
  void selectItemWithTitle(NSString* title);
  bool selectItemWithTag(NSInteger tag);
  // What the user's choice of an item does: selects it, sends its action, then the button's.
  void performClickOnItemAtIndex(NSInteger index);

  void mouseDown(NSEvent* event) override;
  void drawRect(NSRect dirtyRect) override;

  // What the bindings set: the items' titles (the selection kept by its title), and the title
  // of the selection asked for.
  APPKIT_PRIVATE void takeContentValues(NSArray* titles);
  APPKIT_PRIVATE void takeSelectedValue(NSString* title);
  APPKIT_PRIVATE void takeSelectedObject(NSObject* object);

 protected:
  NSPopUpButton() = default;

 private:
  RefPtr<NSMenu> mMenu;
  WeakPtr<NSMenuItem> mSelected;
  bool mPullsDown = false;
  RefPtr<NSString> mAskedTitle;
};
