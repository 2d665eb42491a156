#pragma once
// The items of an open menu (inner workings of AppKit): from the top down, each with its state
// mark (a tick for on, a dash for mixed), its title and its key equivalent at the right, grey
// when it cannot act (disabled, or, acting on its own, without an action that somebody
// answers); separators as lines. The item under the pointer is highlighted, and a click on one
// that can act chooses it.
#include <AppKit/NSView.h>

#include <vector>

#include "backend/MenuTracking.h"

class NSMenu;
class NSMenuItem;

namespace AppKitBackend {

class MenuView : public NSView {
  OBJC_CLASS_DECL(MenuView, NSView)

 public:
  // A view sized to show every item of the menu, at least minimumWidth wide.
  static RefPtr<MenuView> make(NSMenu* menu, CGFloat minimumWidth, MenuTracking::Items items,
                               MenuTracking::Choice choose);

  // The index in the menu of the item under a point of the view; -1 for none.
  NSInteger indexOfItemAtPoint(NSPoint point) const;

  bool isFlipped() const override { return true; }
  bool isOpaque() const override { return true; }
  bool acceptsFirstMouse(NSEvent*) override { return true; }
  bool acceptsFirstResponder() override { return true; }
  void drawRect(NSRect dirtyRect) override;
  void mouseMoved(NSEvent* event) override;
  void mouseDragged(NSEvent* event) override;
  void mouseUp(NSEvent* event) override;

 protected:
  MenuView() = default;
  ~MenuView() override;

 private:
  struct Row {
    NSInteger index;
    NSRect rect;
  };

  void layOut(CGFloat minimumWidth);
  bool canAct(NSMenuItem* item) const;
  void highlightItemUnder(NSEvent* event);
  void drawRow(const Row& row, NSMenuItem* item);

  RefPtr<NSMenu> mMenu;
  MenuTracking::Items mItems = MenuTracking::Items::ActOnTheirOwn;
  MenuTracking::Choice mChoose;
  std::vector<Row> mRows;
  NSInteger mHighlighted = -1;
};

}  // namespace AppKitBackend
