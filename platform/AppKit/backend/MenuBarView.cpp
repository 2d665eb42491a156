/*
 * Draws the menu bar's titles and opens their submenus through MenuTracking. titles() lays the bar
 * out again on every draw and click, so both follow changes to the menu without a cached layout.
 * Whether a title is highlighted, or whether a click closes rather than opens, depends on this
 * view owning MenuTracking's open menu.
 */
#include "backend/MenuBarView.h"

#include <AppKit/NSColor.h>
#include <AppKit/NSEvent.h>
#include <AppKit/NSFont.h>
#include <AppKit/NSMenu.h>
#include <AppKit/NSMenuItem.h>
#include <AppKit/NSWindow.h>

#include <cmath>

#include "backend/ControlDrawing.h"
#include "backend/MenuTracking.h"

namespace AppKitBackend {

OBJC_CLASS_DEFINE(MenuBarView)

namespace {

// Room before the first title, and on either side of each.
constexpr CGFloat kLeftMargin = 6;
// Example: a title 31.4 wide takes ceil(31.4) + 2 × 9 = 50 points, so the first title spans 6 to
// 56 and the next starts at 56.
constexpr CGFloat kTitlePadding = 9;

// The position counts shown titles only, so the first shown title is bold even when item 0 is
// hidden or has no submenu.
NSFont* titleFont(size_t position) {
  return position == 0 ? NSFont::boldSystemFontOfSize(NSFont::systemFontSize())
                       : ControlDrawing::defaultFont();
}

}  // namespace

MenuBarView::~MenuBarView() = default;

RefPtr<MenuBarView> MenuBarView::make(NSMenu* menu) {
  RefPtr<MenuBarView> view =
      adopt(static_cast<MenuBarView*>(MenuBarView::alloc()->initWithFrame(NSMakeRect(0, 0, 0, kHeight))));
  view->setMenu(menu);
  return view;
}

void MenuBarView::setMenu(NSMenu* menu) {
  // A menu this bar opened is closed before the bar's menu is replaced.
  if (MenuTracking::owner() == this) MenuTracking::close();
  mMenu = RefPtr<NSMenu>(menu);
  setNeedsDisplay(true);
}

std::vector<MenuBarView::Title> MenuBarView::titles() const {
  std::vector<Title> laid;
  CGFloat x = kLeftMargin;
  for (NSInteger i = 0; mMenu && i < mMenu->numberOfItems(); ++i) {
    NSMenuItem* item = mMenu->itemAtIndex(i);
    if (!item->hasSubmenu() || item->isHidden()) continue;
    const CGFloat width = std::ceil(ControlDrawing::lineWidth(item->title(), titleFont(laid.size())));
    laid.push_back({i, NSMakeRect(x, 0, width + 2 * kTitlePadding, kHeight)});
    x += width + 2 * kTitlePadding;
  }
  return laid;
}

void MenuBarView::drawRect(NSRect) {
  const NSRect all = bounds();
  ControlDrawing::fill(all, NSColor::colorWithCalibratedWhite_alpha(0.93, 1));
  // A 1-point grey line along y 0, below the titles.
  ControlDrawing::fill(NSMakeRect(0, 0, all.size.width, 1), NSColor::colorWithCalibratedWhite_alpha(0.7, 1));
  const std::vector<Title> laid = titles();
  for (size_t position = 0; position < laid.size(); ++position) {
    const Title& title = laid[position];
    NSMenuItem* item = mMenu->itemAtIndex(title.index);
    const bool open = MenuTracking::owner() == this && MenuTracking::openMenu() == item->submenu();
    if (open) {
      // The highlight starts at y 1, leaving the bottom line visible.
      ControlDrawing::fill(NSMakeRect(NSMinX(title.rect), 1, title.rect.size.width, kHeight - 1),
                           ControlDrawing::selectionColor());
    }
    ControlDrawing::drawLine(item->title(), NSInsetRect(title.rect, kTitlePadding, 0), titleFont(position),
                             open ? NSColor::whiteColor() : NSColor::controlTextColor(),
                             NSCenterTextAlignment);
  }
}

void MenuBarView::mouseDown(NSEvent* event) {
  const NSPoint point = convertPoint_fromView(event->locationInWindow(), nullptr);
  for (const Title& title : titles()) {
    if (!NSMouseInRect(point, title.rect, false)) continue;
    RefPtr<NSMenu> submenu(mMenu->itemAtIndex(title.index)->submenu());
    // Read before close(), which clears the owner and the open menu.
    const bool wasOpen = MenuTracking::owner() == this && MenuTracking::openMenu() == submenu.get();
    MenuTracking::close();
    // A second click on an open title only closes it. Without a window there is no place on screen
    // to open under.
    if (wasOpen || !window()) return;
    // The title goes from view to window to screen coordinates, because open() takes its anchor on
    // screen.
    const NSRect anchor = window()->convertRectToScreen(convertRect_toView(title.rect, nullptr));
    MenuTracking::open(submenu.get(), this, anchor, MenuTracking::Items::ActOnTheirOwn,
                       [submenu](NSInteger index) { submenu->performActionForItemAtIndex(index); });
    return;
  }
  // A click on the bar outside every title closes any open menu.
  MenuTracking::close();
}

}  // namespace AppKitBackend
