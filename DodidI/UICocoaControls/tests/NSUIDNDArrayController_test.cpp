/*
 * Tests the drag-and-drop array controller headlessly: countOfIndexesInRange on fixed cases, the
 * table setup done on awaking, what a drag writes to the pasteboard, and row moves with their
 * landing indexes. It also covers moves and option copies within a table, copies to another table,
 * dropped files and URLs, refused payloads, and real mouse drags in a table loaded from a nib.
 * Controllers come from makeControlled, and drags are dragging sessions over unique pasteboards.
 * The modifiers each test sees come from the application's current event, which SetUp resets and
 * holdModifiers sets.
 */
#include "NSUIDNDArrayController.h"

#include <AppKit/AppKit.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSKeyedUnarchiver.h>
#include <Foundation/NSNib.h>
#include <Foundation/NSURL.h>
#include <NibBuilder.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

const char* g_CoreMachDebug_LogPrefix = "DNDArrayControllerTest";
const char* g_CoreMachDebug_LogFileName = "DNDArrayControllerTest.log";

namespace {

// Runs at static initialisation, before any test creates the application, so it starts in the
// changed environment.
const bool kHeadless = [] {
  unsetenv("DISPLAY");
  setenv("MOXICAM_EVENT_WAIT_LIMIT", "5", 1);
  return true;
}();

NSString* str(const char* text) { return NSString::stringWithUTF8String(text); }

// A row as the controller's tests store it: a mutable dictionary holding only a "url" string.
NSMutableDictionary* row(const char* url) {
  NSMutableDictionary* made = NSMutableDictionary::dictionary();
  made->setObject_forKey(str(url), str("url"));
  return made;
}

// Joins each row's "url" with single spaces, writing "-" for a row without a string there, so a
// whole order compares as one string.
std::string urlsOf(NSArray* rows) {
  std::string urls;
  for (NSObject* object : *rows) {
    if (!urls.empty()) urls += " ";
    auto* text = NSDynamicCast<NSString>(object->valueForKey(str("url")));
    urls += text ? text->UTF8String() : "-";
  }
  return urls;
}

std::vector<NSUInteger> indexesOf(NSIndexSet* set) {
  std::vector<NSUInteger> indexes;
  set->enumerateIndexesUsingBlock([&](NSUInteger index, bool*) { indexes.push_back(index); });
  return indexes;
}

// The list's order does not matter: {2, 0} gives the set {0, 2}.
NSIndexSet* indexes(std::initializer_list<NSUInteger> list) {
  NSMutableIndexSet* set = NSMutableIndexSet::indexSet();
  for (NSUInteger index : list) set->addIndex(index);
  return set;
}

// Dequeues every pending event without waiting, since the limit date is already past.
void drain() {
  while (NSApplication::sharedApplication()->nextEventMatchingMask_untilDate_inMode_dequeue(
      NSAnyEventMask, NSDate::distantPast(), NSDefaultRunLoopMode, true)) {
  }
}

// Makes an event with the modifier flags the application's current event.
void holdModifiers(NSEventModifierFlags flags) {
  // The queue is emptied first so the event posted at its end is the next one dequeued, which
  // makes it current.
  drain();
  NSApplication* app = NSApplication::sharedApplication();
  app->postEvent_atStart(
      NSEvent::
          mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
              NSEventTypeLeftMouseDragged, NSZeroPoint, flags, 0, 0, nullptr, 0, 1, 1),
      false);
  app->nextEventMatchingMask_untilDate_inMode_dequeue(NSAnyEventMask, NSDate::distantPast(),
                                                      NSDefaultRunLoopMode, true);
}

// A controller with rows "a".."e" as the data source of its table, set up as from its nib.
struct Controlled {
  RefPtr<NSUIDNDArrayController> controller;
  RefPtr<NSTableView> table;
};

Controlled makeControlled(std::initializer_list<const char*> urls) {
  Controlled made;
  made.controller = adopt(static_cast<NSUIDNDArrayController*>(NSUIDNDArrayController::alloc()->init()));
  NSMutableArray* rows = NSMutableArray::array();
  for (const char* url : urls) rows->addObject(row(url));
  made.controller->setContent(rows);
  made.table =
      adopt(static_cast<NSTableView*>(NSTableView::alloc()->initWithFrame(NSMakeRect(0, 0, 200, 190))));
  // The table is wired before awakeFromNib is called by hand, because awaking configures only a
  // table already set.
  made.table->setDataSource(made.controller.get());
  made.controller->setTableView(made.table.get());
  made.controller->awakeFromNib();
  return made;
}

// A drag whose pasteboard the table's data source has written, from the table (or another source).
RefPtr<NSDraggingSession> dragOf(Controlled& from, NSIndexSet* rows, NSObject* source = nullptr) {
  // Each drag gets its own pasteboard so tests do not see each other's data.
  NSPasteboard* pasteboard = NSPasteboard::pasteboardWithUniqueName();
  EXPECT_TRUE(
      from.controller->tableView_writeRowsWithIndexes_toPasteboard(from.table.get(), rows, pasteboard));
  // The source defaults to the table itself, which makes the drag local to the controller; another
  // source makes it foreign.
  return adopt(
      NSDraggingSession::alloc()->initWithPasteboard_source(pasteboard, source ? source : from.table.get()));
}

RefPtr<NSDraggingSession> dragOfPasteboard(NSPasteboard* pasteboard) {
  // With no source the drag is never local, so acceptDrop goes straight to the payloads.
  return adopt(NSDraggingSession::alloc()->initWithPasteboard_source(pasteboard, nullptr));
}

class NSUIDNDArrayControllerTest : public testing::Test {
 protected:
  // Every test starts with a current event carrying no modifiers, so an option key left by an
  // earlier test cannot turn moves into copies.
  void SetUp() override { holdModifiers(0); }
  // Pending events are discarded so none reaches the next test.
  void TearDown() override { drain(); }
};

struct CountCase {
  NSRange range;
  NSUInteger expected;
};

TEST(CountOfIndexesInRange, CountsTheIndexesInsideTheRange) {
  objc::AutoreleasePool pool;
  NSIndexSet* set = indexes({1, 3, 5, 6});
  // Over {1, 3, 5, 6}: [3, 6) holds 3 and 5, [6, 106) only 6, and length ~0 from 0 would wrap, so
  // the end is clamped and all four count.
  const CountCase cases[] = {
      {NSMakeRange(0, 0), 0},
      {NSMakeRange(0, 4), 2},
      {NSMakeRange(3, 3), 2},
      {NSMakeRange(6, 100), 1},
      {NSMakeRange(7, 5), 0},
      {NSMakeRange(1, 1), 1},
      {NSMakeRange(0, ~NSUInteger(0)), 4},
  };
  for (const CountCase& c : cases) {
    EXPECT_EQ(CountOfIndexesInRange::countOfIndexesInRange(set, c.range), c.expected)
        << c.range.location << "+" << c.range.length;
  }
  // An empty set and a null set both count zero.
  EXPECT_EQ(CountOfIndexesInRange::countOfIndexesInRange(NSIndexSet::indexSet(), NSMakeRange(0, 10)), 0u);
  EXPECT_EQ(CountOfIndexesInRange::countOfIndexesInRange(nullptr, NSMakeRange(0, 10)), 0u);
}

TEST_F(NSUIDNDArrayControllerTest, AwakingSetsItsTableUpForDragsAndDrops) {
  objc::AutoreleasePool pool;
  Controlled c = makeControlled({"a"});
  // Local drags may copy or move; drags leaving the application may only link.
  EXPECT_EQ(c.table->draggingSourceOperationMaskForLocal(true), NSDragOperationCopy | NSDragOperationMove);
  EXPECT_EQ(c.table->draggingSourceOperationMaskForLocal(false), NSDragOperationLink);
  EXPECT_TRUE(c.table->allowsMultipleSelection());
  NSArray* types = c.table->registeredDraggedTypes();
  EXPECT_TRUE(types->containsObject(NSUIDNDArrayController_MovedRowsTypeID));
  EXPECT_TRUE(types->containsObject(NSUIDNDArrayController_CopiedRowsTypeID));
  EXPECT_TRUE(types->containsObject(NSURLPboardType));
  EXPECT_EQ(c.controller->numberOfRowsInTableView(c.table.get()), 1);
  EXPECT_EQ(c.controller->tableView_objectValueForTableColumn_row(c.table.get(), nullptr, 0), nullptr);
  // Null content reads as no rows.
  c.controller->setContent(nullptr);
  EXPECT_EQ(c.controller->numberOfRowsInTableView(c.table.get()), 0);
}

TEST_F(NSUIDNDArrayControllerTest, AWrittenDragCarriesIndexesRowsAndASingleRowsURL) {
  objc::AutoreleasePool pool;
  Controlled c = makeControlled({"http://example.org/a", "not a url", "http://example.org/c"});
  NSPasteboard* board = NSPasteboard::pasteboardWithUniqueName();
  // Two rows: indexes {2, 0} are archived as {0, 2}, the rows are written in table order, and no
  // URL type is declared.
  ASSERT_TRUE(
      c.controller->tableView_writeRowsWithIndexes_toPasteboard(c.table.get(), indexes({2, 0}), board));
  EXPECT_EQ(board->availableTypeFromArray(NSArray::arrayWithObject(NSURLPboardType)), nullptr);
  auto* moved = NSDynamicCast<NSIndexSet>(NSKeyedUnarchiver::unarchivedObjectOfClass_fromData_error(
      NSIndexSet::class_(), board->dataForType(NSUIDNDArrayController_MovedRowsTypeID), nullptr));
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(indexesOf(moved), (std::vector<NSUInteger>{0, 2}));
  auto* copied = NSDynamicCast<NSArray>(board->propertyListForType(NSUIDNDArrayController_CopiedRowsTypeID));
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(urlsOf(copied), "http://example.org/a http://example.org/c");

  // The same pasteboard is written again; declaring the types anew replaces the old contents, so a
  // single row with a URL now offers it.
  ASSERT_TRUE(c.controller->tableView_writeRowsWithIndexes_toPasteboard(c.table.get(), indexes({2}), board));
  NSURL* url = NSPasteboardSupport::URLFromPasteboard(board);
  ASSERT_NE(url, nullptr);
  EXPECT_TRUE(url->absoluteString()->isEqualToString(str("http://example.org/c")));
  // A single row whose "url" is no URL offers none.
  ASSERT_TRUE(c.controller->tableView_writeRowsWithIndexes_toPasteboard(c.table.get(), indexes({1}), board));
  EXPECT_EQ(board->availableTypeFromArray(NSArray::arrayWithObject(NSURLPboardType)), nullptr);
}

struct MoveCase {
  std::vector<NSUInteger> rows;
  NSUInteger target;
  const char* order;
  std::vector<NSUInteger> landed;
};

TEST_F(NSUIDNDArrayControllerTest, MovingRowsKeepsTheirOrderAndCountsTheRowsAboveTheTarget) {
  objc::AutoreleasePool pool;
  // Each case gives the rows moved, the target before the move, the resulting order and where the
  // rows landed. Moving {0, 4} to 2 counts one row below the target, so a and e land at {1, 2};
  // {2} to 3 counts c itself below, so c stays at 2.
  const MoveCase cases[] = {
      {{1, 3}, 4, "a c b d e", {2, 3}},  // before the fifth row: two moved rows lay above it
      {{2}, 2, "a b c d e", {2}},        // onto its own place
      {{2}, 3, "a b c d e", {2}},        // just below its own place
      {{0, 4}, 2, "b a e c d", {1, 2}}, {{3}, 0, "d a b c e", {0}}, {{0}, 5, "b c d e a", {4}},
      {{1, 9}, 99, "a c d e b", {4}},  // stale indexes and targets past the end
  };
  for (const MoveCase& m : cases) {
    // Each case starts from a fresh controller with rows a to e.
    Controlled c = makeControlled({"a", "b", "c", "d", "e"});
    NSMutableIndexSet* rows = NSMutableIndexSet::indexSet();
    for (NSUInteger index : m.rows) rows->addIndex(index);
    NSIndexSet* landed = c.controller->moveObjectsInArrangedObjectsFromIndexes_toIndex(rows, m.target);
    EXPECT_EQ(urlsOf(c.controller->arrangedObjects()), m.order) << "target " << m.target;
    EXPECT_EQ(indexesOf(landed), m.landed) << "target " << m.target;
  }
}

TEST_F(NSUIDNDArrayControllerTest, ADragWithinTheTableMovesTheRowsAndSelectsThem) {
  objc::AutoreleasePool pool;
  Controlled c = makeControlled({"a", "b", "c", "d", "e"});
  RefPtr<NSDraggingSession> drag = dragOf(c, indexes({1, 3}));
  // A drop proposed onto row 4 is retargeted above it and answered Move, since the drag comes from
  // the own table without option.
  EXPECT_EQ(c.controller->tableView_validateDrop_proposedRow_proposedDropOperation(c.table.get(), drag.get(),
                                                                                   4, NSTableViewDropOn),
            NSDragOperationMove);
  EXPECT_EQ(c.table->dropRow(), 4);
  EXPECT_EQ(c.table->dropOperation(), NSTableViewDropAbove);
  EXPECT_TRUE(c.controller->tableView_acceptDrop_row_dropOperation(c.table.get(), drag.get(), 4,
                                                                   NSTableViewDropAbove));
  // b and d move before e; two of them were above the target, so they end at {2, 3} and are
  // selected.
  EXPECT_EQ(urlsOf(c.controller->arrangedObjects()), "a c b d e");
  EXPECT_EQ(indexesOf(c.controller->selectionIndexes()), (std::vector<NSUInteger>{2, 3}));
}

TEST_F(NSUIDNDArrayControllerTest, OptionDraggingWithinTheTableDuplicatesEditableRows) {
  objc::AutoreleasePool pool;
  Controlled c = makeControlled({"a", "b", "c"});
  RefPtr<NSDraggingSession> drag = dragOf(c, indexes({1, 2}));
  // Set after the drag is written, since the option state is read only when validating and
  // accepting.
  holdModifiers(NSEventModifierFlagOption);
  EXPECT_EQ(c.controller->tableView_validateDrop_proposedRow_proposedDropOperation(c.table.get(), drag.get(),
                                                                                   0, NSTableViewDropAbove),
            NSDragOperationCopy);
  // Row -3 is clamped to 0, so the copies of b and c go to the top and are selected.
  EXPECT_TRUE(c.controller->tableView_acceptDrop_row_dropOperation(c.table.get(), drag.get(), -3,
                                                                   NSTableViewDropAbove));
  EXPECT_EQ(urlsOf(c.controller->arrangedObjects()), "b c a b c");
  EXPECT_EQ(indexesOf(c.controller->selectionIndexes()), (std::vector<NSUInteger>{0, 1}));
  // The copy is a separate, mutable object: editing it leaves the original b at index 3 untouched.
  NSObject* copy = c.controller->arrangedObjects()->objectAtIndex(0);
  EXPECT_NE(copy, c.controller->arrangedObjects()->objectAtIndex(3));
  copy->setValue_forKey(str("edited"), str("url"));
  EXPECT_EQ(urlsOf(c.controller->arrangedObjects()), "edited c a b c");
}

TEST_F(NSUIDNDArrayControllerTest, RowsDraggedToAnotherTableAreCopiedThere) {
  objc::AutoreleasePool pool;
  Controlled from = makeControlled({"a", "b", "c"});
  Controlled to = makeControlled({"x", "y"});
  RefPtr<NSDraggingSession> drag = dragOf(from, indexes({0, 2}));
  EXPECT_EQ(to.controller->tableView_validateDrop_proposedRow_proposedDropOperation(
                to.table.get(), drag.get(), 1, NSTableViewDropAbove),
            NSDragOperationCopy);
  // Row 99 past the two rows lands at the end; the source table keeps its rows.
  EXPECT_TRUE(to.controller->tableView_acceptDrop_row_dropOperation(to.table.get(), drag.get(), 99,
                                                                    NSTableViewDropAbove));
  EXPECT_EQ(urlsOf(to.controller->arrangedObjects()), "x y a c");
  EXPECT_EQ(indexesOf(to.controller->selectionIndexes()), (std::vector<NSUInteger>{2, 3}));
  EXPECT_EQ(urlsOf(from.controller->arrangedObjects()), "a b c");
}

TEST_F(NSUIDNDArrayControllerTest, DroppedFilesBecomeRowsOfFileURLsInOrder) {
  objc::AutoreleasePool pool;
  Controlled c = makeControlled({"x"});
  // The controller selects inserted objects by default; the file drop must leave that setting as
  // it found it.
  ASSERT_TRUE(c.controller->selectsInsertedObjects());
  c.controller->setSelectionIndex(0);
  NSPasteboard* board = NSPasteboard::pasteboardWithUniqueName();
  // The pasteboard also carries a URL, but file names are read first, so only the three file rows
  // are added.
  board->declareTypes_owner(NSArray::arrayWithObjects({NSFilenamesPboardType, NSURLPboardType}), nullptr);
  board->setPropertyList_forType(
      NSArray::arrayWithObjects({str("/tmp/a b.txt"), str("/data/movie.mov"), str("/x")}),
      NSFilenamesPboardType);
  NSPasteboardSupport::writeToPasteboard(NSURL::fileURLWithPath(str("/tmp/a b.txt")), board);
  RefPtr<NSDraggingSession> drag = dragOfPasteboard(board);
  EXPECT_TRUE(c.controller->tableView_acceptDrop_row_dropOperation(c.table.get(), drag.get(), 0,
                                                                   NSTableViewDropAbove));
  // Files are inserted from row 0 in pasteboard order, before x, with their paths turned into file
  // URLs.
  EXPECT_EQ(urlsOf(c.controller->arrangedObjects()),
            "file:///tmp/a%20b.txt file:///data/movie.mov file:///x x");
  // File rows get no date.
  EXPECT_EQ(c.controller->arrangedObjects()->objectAtIndex(0)->valueForKey(str("date")), nullptr);
  // The selection is left alone: it still holds "x", and the controller still selects what
  // other inserts bring.
  EXPECT_EQ(urlsOf(c.controller->selectedObjects()), "x");
  EXPECT_TRUE(c.controller->selectsInsertedObjects());
}

TEST_F(NSUIDNDArrayControllerTest, ADroppedURLBecomesADatedSelectedRow) {
  objc::AutoreleasePool pool;
  Controlled c = makeControlled({"x", "y"});
  NSPasteboard* board = NSPasteboard::pasteboardWithUniqueName();
  board->declareTypes_owner(NSArray::arrayWithObject(NSURLPboardType), nullptr);
  NSPasteboardSupport::writeToPasteboard(NSURL::URLWithString(str("http://example.org/feed?a=1")), board);
  RefPtr<NSDraggingSession> drag = dragOfPasteboard(board);
  // A foreign URL drag is answered Copy; accepting at row 1 inserts between x and y.
  EXPECT_EQ(c.controller->tableView_validateDrop_proposedRow_proposedDropOperation(c.table.get(), drag.get(),
                                                                                   1, NSTableViewDropOn),
            NSDragOperationCopy);
  EXPECT_TRUE(c.controller->tableView_acceptDrop_row_dropOperation(c.table.get(), drag.get(), 1,
                                                                   NSTableViewDropAbove));
  EXPECT_EQ(urlsOf(c.controller->arrangedObjects()), "x http://example.org/feed?a=1 y");
  auto* date =
      NSDynamicCast<NSDate>(c.controller->arrangedObjects()->objectAtIndex(1)->valueForKey(str("date")));
  ASSERT_NE(date, nullptr);
  // The date is the time of the drop, checked to within a minute.
  EXPECT_LT(std::abs(date->timeIntervalSinceNow()), 60.0);
  EXPECT_EQ(indexesOf(c.controller->selectionIndexes()), (std::vector<NSUInteger>{1}));
}

TEST_F(NSUIDNDArrayControllerTest, ATextThatIsNoURLIsRefused) {
  objc::AutoreleasePool pool;
  Controlled c = makeControlled({"x"});
  NSPasteboard* board = NSPasteboard::pasteboardWithUniqueName();
  // With no file names and no URL read from this text, no branch applies and the drop is refused
  // with the content unchanged.
  board->declareTypes_owner(NSArray::arrayWithObjects({NSStringPboardType, NSURLPboardType}), nullptr);
  board->setString_forType(str("just some words"), NSStringPboardType);
  board->setPropertyList_forType(NSArray::arrayWithObjects({str("just some words"), str("")}),
                                 NSURLPboardType);
  RefPtr<NSDraggingSession> drag = dragOfPasteboard(board);
  EXPECT_FALSE(c.controller->tableView_acceptDrop_row_dropOperation(c.table.get(), drag.get(), 0,
                                                                    NSTableViewDropAbove));
  EXPECT_EQ(urlsOf(c.controller->arrangedObjects()), "x");
  // A move whose index archive is damaged is refused too.
  RefPtr<NSDraggingSession> move = dragOf(c, indexes({0}));
  const char junk[] = "junk";
  move->draggingPasteboard()->setData_forType(NSData::dataWithBytes_length(junk, 4),
                                              NSUIDNDArrayController_MovedRowsTypeID);
  EXPECT_FALSE(c.controller->tableView_acceptDrop_row_dropOperation(c.table.get(), move.get(), 1,
                                                                    NSTableViewDropAbove));
  EXPECT_EQ(urlsOf(c.controller->arrangedObjects()), "x");
}

// A mouse event at window coordinates in the given window, with the given modifier flags.
NSEvent* mouse(NSEventType type, NSWindow* window, CGFloat x, CGFloat y, NSEventModifierFlags flags) {
  return NSEvent::
      mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
          type, NSMakePoint(x, y), flags, 0, window->windowNumber(), nullptr, 0, 1, 1);
}

TEST_F(NSUIDNDArrayControllerTest, ANibControllerTakesMouseDragsOfItsTable) {
  objc::AutoreleasePool pool;
  NibBuilder nib;
  // The nib wires controller and table both ways through outlets; loading it runs awakeFromNib, so
  // the table allows multiple selection with no further setup.
  nib.object("NSTableView", "table").setString("frame", "{{0, 0}, {200, 190}}");
  nib.object("NSUIDNDArrayController", "controller");
  nib.outlet("controller", "tableView", "table");
  nib.outlet("table", "dataSource", "controller");
  const std::string xml = nib.xml();
  RefPtr<NSNib> loaded = adopt(
      NSNib::alloc()->initWithNibData_bundle(NSData::dataWithBytes_length(xml.data(), xml.size()), nullptr));
  ASSERT_NE(loaded, nullptr);
  NSArray* objects = nullptr;
  ASSERT_TRUE(loaded->instantiateWithOwner_topLevelObjects(nullptr, &objects));
  NSTableView* table = nullptr;
  NSUIDNDArrayController* controller = nullptr;
  for (NSObject* object : *objects) {
    if (auto* t = NSDynamicCast<NSTableView>(object)) table = t;
    if (auto* c = NSDynamicCast<NSUIDNDArrayController>(object)) controller = c;
  }
  ASSERT_NE(table, nullptr);
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->tableView(), table);
  EXPECT_TRUE(table->allowsMultipleSelection());
  // Rows are set after loading, and the table is reloaded to show them.
  controller->setContent(NSArray::arrayWithObjects({row("a"), row("b"), row("c"), row("d")}));
  table->reloadData();

  RefPtr<NSWindow> window = adopt(NSWindow::alloc()->initWithContentRect_styleMask_backing_defer(
      NSMakeRect(100, 100, 200, 190), NSBorderlessWindowMask, NSBackingStoreBuffered, false));
  window->setContentView(table);
  window->orderFront(nullptr);
  // Row r's middle is 9.5 + 19 r below the top. Drag "a" down to the boundary below "c".
  NSApplication* app = NSApplication::sharedApplication();
  // The drags and the mouse-up are queued first, in order, so that handling the mouse-down sent
  // below finds them. y counts up from the bottom of the 190-point window, so 190 - 57 is the
  // boundary below row 2, at 3 × 19.
  app->postEvent_atStart(mouse(NSEventTypeLeftMouseDragged, window.get(), 50, 190 - 30, 0), false);
  app->postEvent_atStart(mouse(NSEventTypeLeftMouseDragged, window.get(), 50, 190 - 57, 0), false);
  app->postEvent_atStart(mouse(NSEventTypeLeftMouseUp, window.get(), 50, 190 - 57, 0), false);
  window->sendEvent(mouse(NSEventTypeLeftMouseDown, window.get(), 50, 190 - 9.5, 0));
  // Dropping a above row 3 counts one moved row below the target, so a lands at 2, giving b c a d
  // with a selected.
  EXPECT_EQ(urlsOf(controller->arrangedObjects()), "b c a d");
  EXPECT_EQ(indexesOf(controller->selectionIndexes()), (std::vector<NSUInteger>{2}));

  // With the option key the dragged row is copied.
  app->postEvent_atStart(
      mouse(NSEventTypeLeftMouseDragged, window.get(), 50, 190 - 30, NSEventModifierFlagOption), false);
  app->postEvent_atStart(
      mouse(NSEventTypeLeftMouseDragged, window.get(), 50, 190 - 1, NSEventModifierFlagOption), false);
  app->postEvent_atStart(mouse(NSEventTypeLeftMouseUp, window.get(), 50, 190 - 1, NSEventModifierFlagOption),
                         false);
  // The option mouse-down on b, now the first row, drags it to 1 point below the top, above row 0;
  // option makes the drag a copy, so a second b goes on top.
  window->sendEvent(mouse(NSEventTypeLeftMouseDown, window.get(), 50, 190 - 9.5, NSEventModifierFlagOption));
  EXPECT_EQ(urlsOf(controller->arrangedObjects()), "b b c a d");
  window->orderOut(nullptr);
}

}  // namespace
