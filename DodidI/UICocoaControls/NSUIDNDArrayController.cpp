/*
 * Makes an array controller the data source of a table view whose rows can be dragged: within the
 * table to move them, with the option key to duplicate them, to another table to copy them.
 * Dropped files and URLs become new rows. awakeFromNib sets the table's drag masks and types, and
 * tableView_writeRowsWithIndexes_toPasteboard puts both the dragged indexes and the rows
 * themselves on the pasteboard. validateDrop answers move or copy, and acceptDrop reads back
 * whichever payload applies, changing the arranged objects and the selection. Moves go through
 * moveObjectsInArrangedObjectsFromIndexes_toIndex, which uses countOfIndexesInRange to find where
 * the rows land.
 */
#include "NSUIDNDArrayController.h"

#include <AppKit/NSApplication.h>
#include <AppKit/NSPasteboard.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSKeyedArchiver.h>
#include <Foundation/NSKeyedUnarchiver.h>
#include <Foundation/NSURL.h>

#include <algorithm>

int import_NSUIDNDArrayController() { return 1; }

// Pasteboard type carrying the dragged indexes as a keyed archive of an index set; it is read back
// only for a move within the source table.
NSString* const NSUIDNDArrayController_MovedRowsTypeID = NSSTR("NSUIDNDArrayController_MovedRowsTypeID");
// Pasteboard type carrying the dragged rows themselves as a property list; it is read back for
// copies into this or another table.
NSString* const NSUIDNDArrayController_CopiedRowsTypeID = NSSTR("NSUIDNDArrayController_CopiedRowsTypeID");

OBJC_CLASS_DEFINE(NSUIDNDArrayController)

NS_PROPERTIES(NSUIDNDArrayController,
              NS_PROPERTY("tableView", &NSUIDNDArrayController::tableView,
                          &NSUIDNDArrayController::setTableView),
              NS_PROPERTY("delegate", &NSUIDNDArrayController::delegate,
                          &NSUIDNDArrayController::setDelegate))

namespace CountOfIndexesInRange {

// Walks the set from its first index at or above location and counts each index below location +
// length; a null set counts 0.
NSUInteger countOfIndexesInRange(const NSIndexSet* set, NSRange range) {
  if (!set) return 0;
  // The end is clamped to NSNotFound when location + length would pass it, so a huge length cannot
  // wrap; with location 0 and length ~0 the end becomes NSNotFound and the whole set counts.
  const NSUInteger end = range.length > NSUInteger(NSNotFound) - range.location
                             ? NSUInteger(NSNotFound)
                             : range.location + range.length;
  NSUInteger count = 0;
  for (NSUInteger index = set->indexGreaterThanOrEqualToIndex(range.location);
       index != NSUInteger(NSNotFound) && index < end; index = set->indexGreaterThanIndex(index)) {
    ++count;
  }
  return count;
}

}  // namespace CountOfIndexesInRange

namespace {

// Bit tested in the current event's modifier flags; when set, a drag from the own table copies
// instead of moving.
constexpr NSUInteger kOptionKey = 0x80000;

// The row's "url" as a URL; null when it has none or it is no URL.
NSURL* urlOfRow(NSObject* row) {
  // A row without a "url" key makes valueForKey raise; that, a value that is no string, and a
  // string URLWithString rejects all answer null.
  try {
    auto* text = NSDynamicCast<NSString>(row->valueForKey(NSSTR("url")));
    return text ? NSURL::URLWithString(text) : nullptr;
  } catch (const NSException::Raised&) {
    return nullptr;
  }
}

// Rows read back from a property list are immutable; the copies must stay editable like the
// rows the controller makes.
NSArray* editableRows(NSArray* rows) {
  NSMutableArray* editable = NSMutableArray::array();
  for (NSObject* row : *rows) {
    // Only dictionaries are copied mutably; any other row is added as it was read back.
    if (auto* dictionary = NSDynamicCast<NSDictionary>(row)) {
      RefPtr<NSMutableDictionary> copy = adopt(dictionary->mutableCopy());
      editable->addObject(copy.get());
    } else {
      editable->addObject(row);
    }
  }
  return editable;
}

}  // namespace

void NSUIDNDArrayController::awakeFromNib() {
  if (RefPtr<NSTableView> table = mTableView.get()) {
    // Drags leaving the application may only link; drags inside it may copy or move, the kind
    // chosen in validateDrop.
    table->setDraggingSourceOperationMask_forLocal(NSDragOperationLink, false);
    table->setDraggingSourceOperationMask_forLocal(NSDragOperationCopy | NSDragOperationMove, true);
    table->registerForDraggedTypes(NSArray::arrayWithObjects(
        {NSUIDNDArrayController_CopiedRowsTypeID, NSUIDNDArrayController_MovedRowsTypeID, NSURLPboardType}));
    table->setAllowsMultipleSelection(true);
  }
  NSArrayController::awakeFromNib();
}

NSInteger NSUIDNDArrayController::numberOfRowsInTableView(NSTableView*) {
  // Content that is null or not an array counts as no rows.
  auto* content = NSDynamicCast<NSArray>(this->content());
  return content ? NSInteger(content->count()) : 0;
}

bool NSUIDNDArrayController::tableView_writeRowsWithIndexes_toPasteboard(NSTableView*, NSIndexSet* rows,
                                                                         NSPasteboard* pasteboard) {
  // Without indexes or a pasteboard nothing is written and false is answered.
  if (!rows || !pasteboard) return false;
  NSArray* arranged = arrangedObjects();
  // Indexes at or past the end of the arranged objects are dropped, so a stale set writes only
  // rows still present: {1, 9} over three rows becomes {1}.
  RefPtr<NSMutableIndexSet> present = adopt(rows->mutableCopy());
  present->removeIndexesInRange(NSMakeRange(arranged->count(), NSUInteger(NSNotFound) - arranged->count()));
  NSMutableArray* types = NSMutableArray::arrayWithObjects(
      {NSUIDNDArrayController_CopiedRowsTypeID, NSUIDNDArrayController_MovedRowsTypeID});
  // A URL is offered only when exactly one row is dragged and its "url" parses; otherwise the URL
  // type is not declared at all.
  NSURL* url = present->count() == 1 ? urlOfRow(arranged->objectAtIndex(present->firstIndex())) : nullptr;
  if (url) types->addObject(NSURLPboardType);
  // Types are declared before any data is written for them; declaring also clears earlier
  // contents, so a reused pasteboard loses the URL type when the new drag has none.
  pasteboard->declareTypes_owner(types, this);
  if (url) NSPasteboardSupport::writeToPasteboard(url, pasteboard);
  // The index set is archived without secure coding; acceptDrop decodes it as an NSIndexSet only.
  pasteboard->setData_forType(
      NSKeyedArchiver::archivedDataWithRootObject_requiringSecureCoding_error(present.get(), false, nullptr),
      NSUIDNDArrayController_MovedRowsTypeID);
  // The rows go out as a property list and come back immutable, which is why acceptDrop passes
  // them through editableRows.
  pasteboard->setPropertyList_forType(arranged->objectsAtIndexes(present.get()),
                                      NSUIDNDArrayController_CopiedRowsTypeID);
  return true;
}

bool NSUIDNDArrayController::isLocalMove(NSDraggingInfo* info) const {
  // A move needs the drag to come from this controller's own table; a foreign drag, or a table
  // already gone, is never a move.
  RefPtr<NSTableView> table = mTableView.get();
  if (!table || info->draggingSource() != table.get()) return false;
  // With no current event the drag counts as a move; with the option bit in its flags, as a copy.
  NSEvent* event = NSApplication::sharedApplication()->currentEvent();
  return !(event && (event->modifierFlags() & kOptionKey));
}

NSDragOperation NSUIDNDArrayController::tableView_validateDrop_proposedRow_proposedDropOperation(
    NSTableView* tableView, NSDraggingInfo* info, NSInteger row, NSTableViewDropOperation) {
  // Every drop is retargeted between rows, above the proposed one, so a drop onto row 4 inserts
  // before it.
  if (tableView) tableView->setDropRow_dropOperation(row, NSTableViewDropAbove);
  // acceptDrop asks isLocalMove again, so its branch matches this answer as long as the modifiers
  // are unchanged in between.
  return info && isLocalMove(info) ? NSDragOperationMove : NSDragOperationCopy;
}

namespace {

// Turns the selection of inserted objects off for its life, then back to what it was.
class SelectionKept {
 public:
  // Remembers the setting before turning it off, so the destructor restores it on any way out of
  // the scope; copying is deleted because two copies would each restore it.
  explicit SelectionKept(NSArrayController* controller)
      : mController(controller), mSelectsInserted(controller->selectsInsertedObjects()) {
    controller->setSelectsInsertedObjects(false);
  }
  ~SelectionKept() { mController->setSelectsInsertedObjects(mSelectsInserted); }
  SelectionKept(const SelectionKept&) = delete;
  SelectionKept& operator=(const SelectionKept&) = delete;

 private:
  NSArrayController* mController;
  bool mSelectsInserted;
};

}  // namespace

bool NSUIDNDArrayController::tableView_acceptDrop_row_dropOperation(NSTableView*, NSDraggingInfo* info,
                                                                    NSInteger row, NSTableViewDropOperation) {
  NSPasteboard* pasteboard = info ? info->draggingPasteboard() : nullptr;
  if (!pasteboard) return false;
  // Holds a reference to the controller until the drop returns.
  RefPtr<NSUIDNDArrayController> self(this);
  // A drop past the end (a stale row) lands at the end.
  const NSUInteger count = arrangedObjects()->count();
  // Negative rows land at 0 and rows past the end at the end: with two rows, row 99 gives 2 and
  // row -3 gives 0.
  const NSUInteger at = row < 0 ? 0 : std::min(NSUInteger(row), count);

  // Payloads are tried in this order: own move, copied rows, file names, URL. The copied rows come
  // before the URL because a one-row drag carries both, and the file names come before the URL
  // because a file drag may carry both.
  if (isLocalMove(info)) {
    auto* moved = NSDynamicCast<NSIndexSet>(NSKeyedUnarchiver::unarchivedObjectOfClass_fromData_error(
        NSIndexSet::class_(), pasteboard->dataForType(NSUIDNDArrayController_MovedRowsTypeID), nullptr));
    // An archive that does not decode to an index set refuses the drop and changes nothing.
    if (!moved) return false;
    setSelectionIndexes(moveObjectsInArrangedObjectsFromIndexes_toIndex(moved, at));
    return true;
  }
  if (auto* copied =
          NSDynamicCast<NSArray>(pasteboard->propertyListForType(NSUIDNDArrayController_CopiedRowsTypeID))) {
    // The copies take at, at + 1, and so on, and are selected: two rows dropped at 0 get {0, 1}.
    NSIndexSet* indexes = NSIndexSet::indexSetWithIndexesInRange(NSMakeRange(at, copied->count()));
    insertObjects_atArrangedObjectIndexes(editableRows(copied), indexes);
    setSelectionIndexes(indexes);
    return true;
  }
  if (auto* paths = NSDynamicCast<NSArray>(pasteboard->propertyListForType(NSFilenamesPboardType))) {
    // Dropped files join the table without taking the selection, whatever the controller does
    // with inserted objects otherwise: the rows selected before stay selected.
    const SelectionKept kept(this);
    // Files go in one after another from at, in pasteboard order; an entry that is no string, or
    // for which newObject gives nothing, is skipped without using an index.
    NSUInteger index = at;
    for (NSObject* entry : *paths) {
      auto* path = NSDynamicCast<NSString>(entry);
      NSURL* url = path ? NSURL::fileURLWithPath(path) : nullptr;
      RefPtr<NSObject> object = adopt(url ? newObject() : nullptr);
      if (!object) continue;
      insertObject_atArrangedObjectIndex(object.get(), index++);
      object->setValue_forKey(url->absoluteString(), NSSTR("url"));
    }
    return true;
  }
  // The new row gets the URL and the current date and becomes the only selected row; if newObject
  // gives nothing, the drop is refused.
  if (NSURL* url = NSPasteboardSupport::URLFromPasteboard(pasteboard)) {
    RefPtr<NSObject> object = adopt(newObject());
    if (!object) return false;
    insertObject_atArrangedObjectIndex(object.get(), at);
    object->setValue_forKey(url->absoluteString(), NSSTR("url"));
    object->setValue_forKey(NSDate::date(), NSSTR("date"));
    setSelectionIndexes(NSIndexSet::indexSetWithIndex(at));
    return true;
  }
  // A pasteboard with none of these payloads, such as plain text, is refused.
  return false;
}

NSIndexSet* NSUIDNDArrayController::moveObjectsInArrangedObjectsFromIndexes_toIndex(NSIndexSet* indexes,
                                                                                    NSUInteger index) {
  // Indexes and a target past the end (stale ones) stand for nothing and for the end.
  const NSUInteger count = arrangedObjects()->count();
  // A null index set counts as empty, and indexes at or past count are dropped; with nothing left,
  // an empty set is answered and the content is untouched.
  RefPtr<NSMutableIndexSet> present =
      adopt(indexes ? indexes->mutableCopy() : NSMutableIndexSet::indexSet()->mutableCopy());
  present->removeIndexesInRange(NSMakeRange(count, NSUInteger(NSNotFound) - count));
  if (present->count() == 0) return NSIndexSet::indexSet();
  index = std::min(index, count);
  // Each moved row above the target shifts it up by one: moving {1, 3} to 4 among a..e counts 2
  // below, so the rows land at {2, 3}, giving a c b d e.
  const NSUInteger below = CountOfIndexesInRange::countOfIndexesInRange(present.get(), NSMakeRange(0, index));
  NSIndexSet* destination =
      NSIndexSet::indexSetWithIndexesInRange(NSMakeRange(index - below, present->count()));
  // The moved rows stay referenced here while they are out of the content, and they go back in
  // their old relative order.
  RefPtr<NSArray> objects(arrangedObjects()->objectsAtIndexes(present.get()));
  removeObjectsAtArrangedObjectIndexes(present.get());
  insertObjects_atArrangedObjectIndexes(objects.get(), destination);
  return destination;
}
