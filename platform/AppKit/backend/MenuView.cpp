/*
 * Shows one open menu as rows and turns pointer movement and release into a highlight and a
 * choice. make() stores the menu, how items act and the choice, then lays out rows of item index
 * and rectangle, skipping hidden items. Drawing, hit-testing and highlighting all use those rows;
 * mHighlighted holds the item index under the pointer, or -1.
 */
#include "backend/MenuView.h"

#include <AppKit/NSApplication.h>
#include <AppKit/NSBezierPath.h>
#include <AppKit/NSColor.h>
#include <AppKit/NSEvent.h>
#include <AppKit/NSMenu.h>
#include <AppKit/NSMenuItem.h>

#include <algorithm>
#include <cmath>

#include "backend/ControlDrawing.h"
#include "backend/KeyEquivalents.h"

namespace AppKitBackend {

OBJC_CLASS_DEFINE(MenuView)

namespace {

constexpr CGFloat kItemHeight = 20;
constexpr CGFloat kSeparatorHeight = 9;
// Room above the first item and below the last.
constexpr CGFloat kEdge = 4;
// The state mark's column at the left, the room between a title and its key equivalent, and
// the room at the right.
constexpr CGFloat kMarkColumn = 22;
constexpr CGFloat kKeyGap = 28;
constexpr CGFloat kRightMargin = 14;

NSString* stringOf(const std::string& text) { return NSString::stringWithUTF8String(text.c_str()); }

}  // namespace

MenuView::~MenuView() = default;

RefPtr<MenuView> MenuView::make(NSMenu* menu, CGFloat minimumWidth, MenuTracking::Items items,
                                MenuTracking::Choice choose) {
  RefPtr<MenuView> view = adopt(static_cast<MenuView*>(MenuView::alloc()->initWithFrame(NSZeroRect)));
  view->mMenu = RefPtr<NSMenu>(menu);
  view->mItems = items;
  view->mChoose = std::move(choose);
  view->layOut(minimumWidth);
  return view;
}

// Rows stack from kEdge, each adding its height. Example: widest title 80.2 and widest key label
// 30 give ceil(22 + 80.2 + 28 + 30 + 14) = 175, or the minimum width if larger.
void MenuView::layOut(CGFloat minimumWidth) {
  CGFloat titles = 0, keys = 0, y = kEdge;
  mRows.clear();
  for (NSInteger i = 0; i < mMenu->numberOfItems(); ++i) {
    NSMenuItem* item = mMenu->itemAtIndex(i);
    if (item->isHidden()) continue;
    const CGFloat height = item->isSeparatorItem() ? kSeparatorHeight : kItemHeight;
    mRows.push_back({i, NSMakeRect(0, y, 0, height)});
    y += height;
    // Both widths are measured in the default font, which drawRow() also uses.
    titles = std::max(titles, ControlDrawing::lineWidth(item->title(), nullptr));
    keys = std::max(keys, ControlDrawing::lineWidth(stringOf(KeyEquivalents::label(item)), nullptr));
  }
  const CGFloat width = std::max(
      minimumWidth, std::ceil(kMarkColumn + titles + (keys > 0 ? kKeyGap + keys : 0) + kRightMargin));
  for (Row& row : mRows) row.rect.size.width = width;
  setFrameSize(NSMakeSize(width, y + kEdge));
}

// Disabled items and separators never act. Through the owner, an item without an action still
// acts, as the choice handles it; otherwise the item needs an action that some target answers.
bool MenuView::canAct(NSMenuItem* item) const {
  if (!item->isEnabled() || item->isSeparatorItem()) return false;
  if (mItems == MenuTracking::Items::ActThroughOwner && !item->action()) return true;
  return item->action() &&
         NSApplication::sharedApplication()->targetForAction_to_from(item->action(), item->target(), item);
}

NSInteger MenuView::indexOfItemAtPoint(NSPoint point) const {
  for (const Row& row : mRows) {
    // The result is the item's index in the menu, not the row's position; points in the top and
    // bottom edges give -1.
    if (NSMouseInRect(point, row.rect, true)) return row.index;
  }
  return -1;
}

void MenuView::drawRect(NSRect) {
  const NSRect all = bounds();
  ControlDrawing::fill(all, NSColor::colorWithCalibratedWhite_alpha(0.97, 1));
  NSColor::colorWithCalibratedWhite_alpha(0.6, 1)->setStroke();
  NSBezierPath::strokeRect(NSInsetRect(all, 0.5, 0.5));
  for (const Row& row : mRows) drawRow(row, mMenu->itemAtIndex(row.index));
}

void MenuView::drawRow(const Row& row, NSMenuItem* item) {
  if (!item) return;
  const NSRect rect = row.rect;
  if (item->isSeparatorItem()) {
    ControlDrawing::fill(NSMakeRect(NSMinX(rect) + 1, std::floor(NSMidY(rect)), rect.size.width - 2, 1),
                         NSColor::colorWithCalibratedWhite_alpha(0.82, 1));
    return;
  }
  const bool acts = canAct(item);
  // Items that cannot act are not highlighted, even under the pointer.
  const bool highlighted = acts && row.index == mHighlighted;
  if (highlighted) ControlDrawing::fill(NSInsetRect(rect, 1, 0), ControlDrawing::selectionColor());
  NSColor* color = highlighted ? NSColor::whiteColor()
                   : acts      ? NSColor::controlTextColor()
                               : NSColor::disabledControlTextColor();
  if (item->state() != NSOffState) {
    // On draws a tick and any other non-off state a dash.
    ControlDrawing::drawLine(item->state() == NSOnState ? NSSTR("\u2713") : NSSTR("\u2013"),
                             NSMakeRect(NSMinX(rect), NSMinY(rect), kMarkColumn, rect.size.height), nullptr,
                             color, NSCenterTextAlignment);
  }
  const NSRect text = NSMakeRect(NSMinX(rect) + kMarkColumn, NSMinY(rect),
                                 rect.size.width - kMarkColumn - kRightMargin, rect.size.height);
  // Title and key label share one rectangle, left- and right-aligned; layOut's width keeps kKeyGap
  // between the widest of each.
  ControlDrawing::drawLine(item->title(), text, nullptr, color, NSLeftTextAlignment);
  ControlDrawing::drawLine(stringOf(KeyEquivalents::label(item)), text, nullptr, color, NSRightTextAlignment);
}

void MenuView::highlightItemUnder(NSEvent* event) {
  const NSInteger index = indexOfItemAtPoint(convertPoint_fromView(event->locationInWindow(), nullptr));
  // Redraws only when the item under the pointer changes.
  if (index == mHighlighted) return;
  mHighlighted = index;
  setNeedsDisplay(true);
}

void MenuView::mouseMoved(NSEvent* event) { highlightItemUnder(event); }

void MenuView::mouseDragged(NSEvent* event) { highlightItemUnder(event); }

void MenuView::mouseUp(NSEvent* event) {
  const NSInteger index = indexOfItemAtPoint(convertPoint_fromView(event->locationInWindow(), nullptr));
  NSMenuItem* item = index >= 0 ? mMenu->itemAtIndex(index) : nullptr;
  // Releasing over a separator, a grey item or the edges does nothing, and the menu stays open.
  if (!item || !canAct(item)) return;
  // The choice may close the menu and with it this view.
  RefPtr<MenuView> self(this);
  // The copy keeps the callable alive if the view and its mChoose go away while it runs.
  MenuTracking::Choice choose = mChoose;
  if (choose) choose(index);
}

}  // namespace AppKitBackend
