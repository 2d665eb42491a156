#pragma once
// The application's menu bar (inner workings of AppKit): the strip at the top of the main
// window that shows the titles of the main menu's items, the first (the application's menu) in
// bold. A click on a title opens its submenu under it, or closes it when it is open; the open
// menu's title is highlighted.
#include <AppKit/NSView.h>

#include <vector>

class NSMenu;

namespace AppKitBackend {

class MenuBarView : public NSView {
  OBJC_CLASS_DECL(MenuBarView, NSView)

 public:
  static constexpr CGFloat kHeight = 22;

  static RefPtr<MenuBarView> make(NSMenu* menu);
  NSMenu* menu() const { return mMenu.get(); }
  void setMenu(NSMenu* menu);

  bool isOpaque() const override { return true; }
  bool acceptsFirstMouse(NSEvent*) override { return true; }
  void drawRect(NSRect dirtyRect) override;
  void mouseDown(NSEvent* event) override;

 protected:
  MenuBarView() = default;
  ~MenuBarView() override;

 private:
  struct Title {
    NSInteger index;
    NSRect rect;
  };
  // Where the titles of the items that have a submenu go, left to right.
  std::vector<Title> titles() const;

  RefPtr<NSMenu> mMenu;
};

}  // namespace AppKitBackend
