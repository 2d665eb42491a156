/*
 * Implements the table view. The row count is asked of the data source and cached until
 * reloadData. Rows are laid out top down at a pitch of row height plus intercell spacing height.
 * Every selection change goes through changeSelection, which posts the selection notification only
 * when the set really differs. mouseDown runs its own tracking loop that ends either in a click
 * or, past the drag threshold, in a drag of the rows the data source writes. Drops are proposed at
 * the nearest row boundary, then validated and accepted by the data source.
 */
#include <AppKit/NSApplication.h>
#include <AppKit/NSColor.h>
#include <AppKit/NSGraphics.h>
#include <AppKit/NSPasteboard.h>
#include <AppKit/NSTableColumn.h>
#include <AppKit/NSTableView.h>
#include <AppKit/NSWindow.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSCoder.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSNotificationCenter.h>

#include <algorithm>
#include <cmath>

#include "backend/EventLocation.h"

NSString* const NSTableViewSelectionDidChangeNotification =
    NSSTR("NSTableViewSelectionDidChangeNotification");

OBJC_CLASS_DEFINE(NSTableView)

NS_PROPERTIES(NSTableView, NS_PROPERTY("dataSource", &NSTableView::dataSource, &NSTableView::setDataSource),
              NS_PROPERTY("delegate", &NSTableView::delegate, &NSTableView::setDelegate))

namespace {

// How far the mouse goes with the button down before rows are dragged rather than clicked.
constexpr CGFloat kDragThreshold = 4;

}  // namespace

// Columns may still be held elsewhere after the table goes, so each one loses its link back to it.
NSTableView::~NSTableView() {
  for (const RefPtr<NSTableColumn>& column : mColumns) column->setTableView(nullptr);
}

// Both initialisers call this before anything touches mSelection, because isRowSelected,
// selectedRow and changeSelection use it without a null check. The empty set is made mutable by
// copying.
void NSTableView::setUp() { mSelection = adopt(NSMutableIndexSet::indexSet()->mutableCopy()); }

NSView* NSTableView::initWithFrame(NSRect frame) {
  if (!NSControl::initWithFrame(frame)) return nullptr;
  setUp();
  return this;
}

NSObject* NSTableView::initWithCoder(NSCoder* coder) {
  if (!NSControl::initWithCoder(coder)) return nullptr;
  setUp();
  // Columns go through addTableColumn so each gets its back link, and objects that are not columns
  // are skipped. The row height is set only when present, so the default of 17 otherwise stays.
  if (auto* columns = NSDynamicCast<NSArray>(coder->decodeObjectForKey(NSSTR("tableColumns")))) {
    for (NSObject* object : *columns) {
      if (auto* column = NSDynamicCast<NSTableColumn>(object)) addTableColumn(column);
    }
  }
  if (coder->containsValueForKey(NSSTR("rowHeight")))
    setRowHeight(coder->decodeDoubleForKey(NSSTR("rowHeight")));
  // An absent key reads as false, which leaves single selection.
  mAllowsMultipleSelection = coder->decodeBoolForKey(NSSTR("allowsMultipleSelection"));
  return this;
}

// The data source is stored as a plain object. It counts as a source only when it also derives
// from NSTableViewDataSource; otherwise the table acts as if it had none, with no rows, drags or
// drops.
NSTableViewDataSource* NSTableView::source() const {
  return dynamic_cast<NSTableViewDataSource*>(mDataSource.get().get());
}

void NSTableView::setDataSource(NSObject* dataSource) {
  mDataSource = dataSource;
  reloadData();
}

// Columns.

NSArray* NSTableView::tableColumns() const {
  NSMutableArray* columns = NSMutableArray::array();
  for (const RefPtr<NSTableColumn>& column : mColumns) columns->addObject(column.get());
  return columns;
}

// Null and already present columns are ignored. A column still in another table is first taken out
// of it, so it belongs to one table at a time.
void NSTableView::addTableColumn(NSTableColumn* column) {
  if (!column || std::find(mColumns.begin(), mColumns.end(), RefPtr<NSTableColumn>(column)) != mColumns.end())
    return;
  if (NSTableView* previous = column->tableView()) previous->removeTableColumn(column);
  mColumns.emplace_back(column);
  column->setTableView(this);
  setNeedsDisplay(true);
}

void NSTableView::removeTableColumn(NSTableColumn* column) {
  auto found = std::find(mColumns.begin(), mColumns.end(), RefPtr<NSTableColumn>(column));
  if (found == mColumns.end()) return;
  // The back link is cleared before erasing, while the vector's reference still keeps the column
  // alive.
  column->setTableView(nullptr);
  mColumns.erase(found);
  setNeedsDisplay(true);
}

NSTableColumn* NSTableView::tableColumnWithIdentifier(NSString* identifier) const {
  for (const RefPtr<NSTableColumn>& column : mColumns) {
    // A null identifier, or a column without one, never matches; the first match wins.
    if (identifier && column->identifier() && column->identifier()->isEqualToString(identifier))
      return column.get();
  }
  return nullptr;
}

// Rows.

void NSTableView::reloadData() {
  NSTableViewDataSource* dataSource = source();
  // Negative counts from the data source are clamped to zero, and without a source there are no
  // rows.
  mNumberOfRows = dataSource ? std::max<NSInteger>(0, dataSource->numberOfRowsInTableView(this)) : 0;
  // Selected rows at or past the new count are cut by removing everything from the count up.
  // Example: with 5 rows and rows 2 and 7 selected, only 2 stays. This branch runs only when
  // something is removed, so the notification is always posted from here.
  if (mSelection && mSelection->count() > 0 && mSelection->lastIndex() >= NSUInteger(mNumberOfRows)) {
    RefPtr<NSMutableIndexSet> kept = adopt(mSelection->mutableCopy());
    kept->removeIndexesInRange(
        NSMakeRange(NSUInteger(mNumberOfRows), NSUInteger(NSNotFound) - NSUInteger(mNumberOfRows)));
    changeSelection(kept.get());
  }
  setNeedsDisplay(true);
}

NSInteger NSTableView::numberOfRows() {
  // mNumberOfRows starts at -1, meaning not yet asked. The first call loads it, and later calls
  // return the cache until reloadData.
  if (mNumberOfRows < 0) reloadData();
  return mNumberOfRows;
}

void NSTableView::setRowHeight(CGFloat height) {
  mRowHeight = height > 0 ? height : 0;
  setNeedsDisplay(true);
}

void NSTableView::setIntercellSpacing(NSSize spacing) {
  mIntercellSpacing = NSMakeSize(std::max<CGFloat>(0, spacing.width), std::max<CGFloat>(0, spacing.height));
  setNeedsDisplay(true);
}

NSRect NSTableView::rectOfRow(NSInteger row) const {
  if (row < 0) return NSZeroRect;
  // Rows stack downward at rowPitch each. With the default height 17 and spacing 2, row 3 starts
  // at y 57 and is 19 high, spacing included.
  return NSMakeRect(0, row * rowPitch(), bounds().size.width, rowPitch());
}

NSInteger NSTableView::rowAtPoint(NSPoint point) {
  // Points above the rows or beside the bounds hit no row, and neither does any point when the
  // pitch is 0.
  if (rowPitch() <= 0 || point.y < 0 || point.x < 0 || point.x >= bounds().size.width) return -1;
  // With a pitch of 19, y 56.9 is row 2 and y 57 is row 3. A row past the last is rejected, and
  // asking numberOfRows may load the count.
  const NSInteger row = NSInteger(std::floor(point.y / rowPitch()));
  return row < numberOfRows() ? row : -1;
}

// Selection.

NSIndexSet* NSTableView::selectedRowIndexes() const {
  // The copy does not follow later selection changes.
  return static_cast<NSIndexSet*>(mSelection->copy()->autorelease());
}

NSInteger NSTableView::selectedRow() const {
  // Prefers the anchor, the row last clicked or asked for, while it is still selected; otherwise
  // returns the highest selected index.
  if (mSelectionAnchor >= 0 && isRowSelected(mSelectionAnchor)) return mSelectionAnchor;
  return mSelection->count() ? NSInteger(mSelection->lastIndex()) : -1;
}

void NSTableView::changeSelection(NSMutableIndexSet* selection) {
  // This is the only place mSelection is replaced. An equal set causes no redisplay and no
  // notification. A private copy is stored, so later changes to the caller's set do not leak in.
  if (mSelection->isEqualToIndexSet(selection)) return;
  mSelection = adopt(selection->mutableCopy());
  setNeedsDisplay(true);
  NSNotificationCenter::defaultCenter()->postNotificationName_object(
      NSTableViewSelectionDidChangeNotification, this);
}

void NSTableView::selectRowIndexes_byExtendingSelection(NSIndexSet* indexes, bool extend) {
  // The new set starts from a copy of the current selection when extending, or from an empty set.
  RefPtr<NSMutableIndexSet> selection =
      adopt(extend ? mSelection->mutableCopy() : NSMutableIndexSet::indexSet()->mutableCopy());
  if (indexes) selection->addIndexes(indexes);
  const NSUInteger rows = NSUInteger(numberOfRows());
  // A length of NSNotFound minus rows covers every index from the row count up.
  selection->removeIndexesInRange(NSMakeRange(rows, NSUInteger(NSNotFound) - rows));
  // The row asked for last (when it exists) leads: it is the anchor, and the one row kept
  // without multiple selection.
  const bool askedExists = indexes && indexes->count() && selection->containsIndex(indexes->lastIndex());
  // When the asked-for last row was cut off, the highest remaining row leads. Example: without
  // multiple selection, extending {1} with {4} in a 6-row table gives {1,4}, cut to {4}, with
  // anchor 4.
  const NSUInteger lead = askedExists ? indexes->lastIndex() : selection->lastIndex();
  if (!mAllowsMultipleSelection && selection->count() > 1) {
    selection->removeAllIndexes();
    selection->addIndex(lead);
  }
  // An empty result keeps the old anchor, which selectedRow then skips because it is not selected.
  if (selection->count()) mSelectionAnchor = NSInteger(lead);
  changeSelection(selection.get());
}

void NSTableView::deselectRow(NSInteger row) {
  // Unselected rows, negative ones included, change nothing.
  if (!isRowSelected(row)) return;
  RefPtr<NSMutableIndexSet> selection = adopt(mSelection->mutableCopy());
  selection->removeIndex(NSUInteger(row));
  changeSelection(selection.get());
}

void NSTableView::deselectAll(NSObject*) {
  RefPtr<NSMutableIndexSet> none = adopt(NSMutableIndexSet::indexSet()->mutableCopy());
  changeSelection(none.get());
}

// Dragging.

void NSTableView::setDraggingSourceOperationMask_forLocal(NSDragOperation mask, bool isLocal) {
  (isLocal ? mLocalDragMask : mExternalDragMask) = mask;
}

NSDragOperation NSTableView::draggingSourceOperationMaskForLocal(bool isLocal) {
  // By default rows dragged within this application offer every operation, and other applications
  // get none.
  return isLocal ? mLocalDragMask : mExternalDragMask;
}

void NSTableView::setDropRow_dropOperation(NSInteger row, NSTableViewDropOperation operation) {
  // The data source may call this from its validate method to retarget the drop.
  // performDragOperation then uses the stored row and operation.
  mDropRow = row;
  mDropOperation = operation;
  setNeedsDisplay(true);
}

NSDragOperation NSTableView::validateDropAt(NSDraggingInfo* info) {
  NSTableViewDataSource* dataSource = source();
  // Without a data source nothing can be dropped. The dragging location is converted from window
  // coordinates.
  if (!dataSource) return NSDragOperationNone;
  const NSPoint point = convertPoint_fromView(info->draggingLocation(), nullptr);
  const NSInteger rows = numberOfRows();
  const CGFloat pitch = rowPitch();
  // The row boundary nearest the pointer: drops land between rows.
  NSInteger proposed = pitch > 0 ? NSInteger(std::lround(point.y / pitch)) : rows;
  // With a pitch of 0 every drop goes after the last row. At pitch 19, y 28 gives 1.47, which
  // rounds to boundary 1, above row 1. The result is clamped to 0 through rows, where rows means
  // after the last one.
  proposed = std::clamp<NSInteger>(proposed, 0, rows);
  // The proposal is stored before the data source sees it, so a retarget made inside its validate
  // call overrides it.
  setDropRow_dropOperation(proposed, NSTableViewDropAbove);
  return dataSource->tableView_validateDrop_proposedRow_proposedDropOperation(this, info, proposed,
                                                                              NSTableViewDropAbove);
}

NSDragOperation NSTableView::draggingEntered(NSDraggingInfo* sender) { return validateDropAt(sender); }

NSDragOperation NSTableView::draggingUpdated(NSDraggingInfo* sender) { return validateDropAt(sender); }

// Clearing the drop row hides the drop bar.
void NSTableView::draggingExited(NSDraggingInfo*) { setDropRow_dropOperation(-1, NSTableViewDropOn); }

bool NSTableView::performDragOperation(NSDraggingInfo* sender) {
  NSTableViewDataSource* dataSource = source();
  // Keeps the table alive across the data source's accept call.
  RefPtr<NSTableView> self(this);
  const bool accepted =
      dataSource && mDropRow >= 0 &&
      dataSource->tableView_acceptDrop_row_dropOperation(this, sender, mDropRow, mDropOperation);
  // The drop place is cleared whether or not the drop was taken. An accepted drop reloads to pick
  // up the data source's new rows.
  setDropRow_dropOperation(-1, NSTableViewDropOn);
  if (accepted) reloadData();
  return accepted;
}

// Mouse.

void NSTableView::clickRow(NSInteger row, NSEventModifierFlags flags) {
  NSIndexSet* rowSet = NSIndexSet::indexSetWithIndex(NSUInteger(row));
  // Command toggles one row, and Shift extends from the anchor; both need multiple selection, and
  // Shift also needs an anchor. A plain click on an unselected row selects it alone. A plain click
  // on a selected row changes nothing here; mouseDown narrows the selection on mouse-up, so a drag
  // can still carry the whole selection.
  if (mAllowsMultipleSelection && (flags & NSEventModifierFlagCommand)) {
    if (isRowSelected(row)) {
      deselectRow(row);
    } else {
      selectRowIndexes_byExtendingSelection(rowSet, true);
    }
  } else if (mAllowsMultipleSelection && (flags & NSEventModifierFlagShift) && mSelectionAnchor >= 0) {
    // Example: with anchor 2, a click on 5 gives a range from 2 of length 4, rows 2 to 5, and a
    // click on 0 gives rows 0 to 2.
    const NSInteger from = std::min(row, mSelectionAnchor);
    const NSInteger anchor = mSelectionAnchor;
    selectRowIndexes_byExtendingSelection(NSIndexSet::indexSetWithIndexesInRange(NSMakeRange(
                                              NSUInteger(from), NSUInteger(std::abs(row - anchor) + 1))),
                                          true);
    // Selecting moved the anchor to the range's highest row. Restoring it lets the next Shift
    // click stretch from the same row.
    mSelectionAnchor = anchor;
  } else if (!isRowSelected(row)) {
    selectRowIndexes_byExtendingSelection(rowSet, false);
  }
}

void NSTableView::dragRowsFrom(NSEvent* event, NSInteger row) {
  NSTableViewDataSource* dataSource = source();
  if (!dataSource) return;
  // A press on a selected row drags the whole selection; otherwise only that row is dragged.
  NSIndexSet* rows =
      isRowSelected(row) ? selectedRowIndexes() : NSIndexSet::indexSetWithIndex(NSUInteger(row));
  NSPasteboard* pasteboard = NSPasteboard::pasteboardWithName(NSDragPboard);
  // The data source may refuse to write the rows, and then no session starts.
  if (!dataSource->tableView_writeRowsWithIndexes_toPasteboard(this, rows, pasteboard)) return;
  RefPtr<NSDraggingSession> session =
      adopt(NSDraggingSession::alloc()->initWithPasteboard_source(pasteboard, this));
  // The session starts from the event that crossed the threshold, with the table as source, so its
  // operation masks apply.
  session->runWithEvent(event);
}

void NSTableView::mouseDown(NSEvent* event) {
  RefPtr<NSTableView> self(this);
  // A press below the rows or beside them clears the selection when an empty selection is allowed.
  const NSInteger row = rowAtPoint(convertPoint_fromView(event->locationInWindow(), nullptr));
  const NSPoint start = AppKitBackend::screenLocationOf(event);
  if (row < 0) {
    if (mAllowsEmptySelection) deselectAll(nullptr);
    return;
  }
  // Read before clickRow changes the selection, so mouse-up can tell a press on a row that was
  // already selected.
  const bool wasSelected = isRowSelected(row);
  const NSEventModifierFlags flags = event->modifierFlags();
  clickRow(row, flags);
  NSApplication* app = NSApplication::sharedApplication();
  // Only drag and mouse-up events are taken from the queue until one of them ends the tracking.
  while (NSEvent* next = app->nextEventMatchingMask_untilDate_inMode_dequeue(
             NSLeftMouseDraggedMask | NSLeftMouseUpMask, NSDate::distantFuture(), NSEventTrackingRunLoopMode,
             true)) {
    if (next->type() == NSEventTypeLeftMouseUp) {
      // A plain click on a row of a multiple selection selects that row alone.
      if (wasSelected && !(flags & (NSEventModifierFlagCommand | NSEventModifierFlagShift))) {
        selectRowIndexes_byExtendingSelection(NSIndexSet::indexSetWithIndex(NSUInteger(row)), false);
      }
      return;
    }
    const NSPoint now = AppKitBackend::screenLocationOf(next);
    // Moving 4 points or more, for example 3 across and 3 down (4.24), starts a drag, but only
    // from a selected row. A row that a Command click just deselected ends the press without a
    // drag.
    if (std::hypot(now.x - start.x, now.y - start.y) >= kDragThreshold) {
      if (isRowSelected(row)) dragRowsFrom(next, row);
      return;
    }
  }
}

// Drawing.

void NSTableView::drawRect(NSRect) {
  NSTableViewDataSource* dataSource = source();
  const NSInteger rows = numberOfRows();
  // Rows are drawn from the top, stopping at the first row that starts below the bounds. The dirty
  // rect is ignored.
  for (NSInteger row = 0; row < rows; ++row) {
    const NSRect rowRect = rectOfRow(row);
    if (rowRect.origin.y >= bounds().size.height) break;
    if (isRowSelected(row)) {
      NSColor::colorForControlTint(NSColor::currentControlTint())->set();
      NSRectFill(rowRect);
    }
    // Cells sit side by side at each column's width plus the spacing width, shifted by half the
    // spacing. With spacing 3, columns of 100 and 50 are drawn at x 1.5 and 104.5. Cells are
    // mRowHeight high, so the spacing height stays empty below each one.
    CGFloat x = 0;
    for (const RefPtr<NSTableColumn>& column : mColumns) {
      NSCell* cell = column->dataCellForRow(row);
      if (cell && dataSource) {
        // One data cell serves every row of its column, so its value is set just before each draw.
        cell->setObjectValue(dataSource->tableView_objectValueForTableColumn_row(this, column.get(), row));
        cell->drawWithFrame_inView(
            NSMakeRect(x + mIntercellSpacing.width / 2, rowRect.origin.y, column->width(), mRowHeight), this);
      }
      x += column->width() + mIntercellSpacing.width;
    }
  }
  if (mDropRow >= 0) {
    NSColor::colorForControlTint(NSColor::currentControlTint())->set();
    // The drop bar is 2 points high, centred on the boundary above the drop row. At pitch 19, row
    // 2 fills y 37 to 39.
    NSRectFill(NSMakeRect(0, mDropRow * rowPitch() - 1, bounds().size.width, 2));
  }
}
