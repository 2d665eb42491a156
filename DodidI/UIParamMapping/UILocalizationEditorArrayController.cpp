/*
 * A table data source that edits the key/value dictionary stored as a code string in the selected
 * record of another array controller, the presets outlet. That code is parsed into rows, one
 * mutable dictionary per key, holding the key path and its value and sorted by key. A change of
 * selection or of records in the presets controller, seen through KVO, reloads the rows. Editing a
 * value marks the rows dirty. `updateValues` writes the serialised rows back into the selected
 * record by replacing it. `revertValues` writes back the code as it was when last loaded.
 * `awakeFromNib` must run with the outlet set: it loads once and then starts observing.
 */
#include "UILocalizationEditorArrayController.h"

#include <AppKit/NSTableColumn.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSIndexSet.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSKeyValueObserving.h>
#include <Foundation/NSString+Values.h>
#include <objc/MethodTable.h>

#include "NSUIBookmarksTarget.h"
#include "NSUIDNDArrayController.h"
#include "NSUIDesignCodes.h"

int import_UILocalizationEditorArrayController() {
  import_NSUIDNDArrayController();
  import_NSUIDesignCodes();
  return 1;
}

OBJC_CLASS_DEFINE(UILocalizationEditorArrayController)
OBJC_METHODS(UILocalizationEditorArrayController,
             OBJC_METHOD("updateValues:", &UILocalizationEditorArrayController::updateValues),
             OBJC_METHOD("revertValues:", &UILocalizationEditorArrayController::revertValues),
             OBJC_METHOD("doubleClickEditSelection:",
                         &UILocalizationEditorArrayController::doubleClickEditSelection))
NS_PROPERTIES(UILocalizationEditorArrayController,
              NS_PROPERTY("arrangedObjects", &UILocalizationEditorArrayController::arrangedObjects,
                          &UILocalizationEditorArrayController::setArrangedObjects),
              NS_READONLY_PROPERTY("stringValue", &UILocalizationEditorArrayController::stringValue),
              NS_PROPERTY("outletArrayController",
                          &UILocalizationEditorArrayController::outletArrayController,
                          &UILocalizationEditorArrayController::setOutletArrayController),
              NS_PROPERTY("outletTableView", &UILocalizationEditorArrayController::outletTableView,
                          &UILocalizationEditorArrayController::setOutletTableView))

namespace {

// These are the keys within each row dictionary, and also the identifiers the table columns must
// carry.
NSString* const kKeyPath = NSSTR("propertyKeyPath");
NSString* const kValue = NSSTR("propertyKeyValue");
// The key of the code string in each preset record.
NSString* const kBookmarkCode = NSSTR("presetCodeString");
// Only the address of this constant matters; it tags this class's KVO registrations.
const int kSelectionContext = 0;

}  // namespace

NSInteger UILocalizationEditorArrayController::numberOfRowsInTableView(NSTableView*) {
  NSMutableArray* rows = arrangedObjects();
  // No rows array gives 0 rows.
  return rows ? NSInteger(rows->count()) : 0;
}

NSObject* UILocalizationEditorArrayController::tableView_objectValueForTableColumn_row(NSTableView*,
                                                                                       NSTableColumn* column,
                                                                                       NSInteger row) {
  NSMutableArray* rows = arrangedObjects();
  // Out-of-range rows and a missing column show an empty string rather than null.
  if (!rows || !column || row < 0 || NSUInteger(row) >= rows->count()) return NSString::string();
  NSObject* value =
      static_cast<NSDictionary*>(rows->objectAtIndex(NSUInteger(row)))->objectForKey(column->identifier());
  return value ? value : NSString::string();
}

void UILocalizationEditorArrayController::tableView_setObjectValue_forTableColumn_row(NSTableView*,
                                                                                      NSObject* value,
                                                                                      NSTableColumn* column,
                                                                                      NSInteger row) {
  NSMutableArray* rows = arrangedObjects();
  if (!rows || !column || !value || row < 0 || NSUInteger(row) >= rows->count()) return;
  NSString* identifier = column->identifier();
  // Only the value column is editable; edits to the key column are dropped.
  if (!identifier || !identifier->isEqualToString(kValue)) return;
  // The cast relies on the rows being the mutable dictionaries built by
  // `setArrangedObjectsDictionary`.
  static_cast<NSMutableDictionary*>(rows->objectAtIndex(NSUInteger(row)))->setObject_forKey(value, kValue);
  setArrangedObjectsDirty(true);
}

void UILocalizationEditorArrayController::setArrangedObjectsDictionary(NSDictionary* dictionary) {
  NSMutableArray* rows = NSMutableArray::array();
  if (dictionary) {
    // The keys are assumed to be strings. Sorting is localised and case-insensitive, so for
    // example "apple", "Banana" and "cherry" keep that order.
    NSArray* keys = dictionary->allKeys()->sortedArrayUsingComparator([](NSObject* a, NSObject* b) {
      return NSStringValues::localizedCaseInsensitiveCompare(static_cast<NSString*>(a),
                                                             static_cast<NSString*>(b));
    });
    for (NSObject* key : *keys) {
      NSMutableDictionary* row = NSMutableDictionary::dictionaryWithCapacity(2);
      row->setObject_forKey(key, kKeyPath);
      row->setObject_forKey(dictionary->objectForKey(key), kValue);
      rows->addObject(row);
    }
  }
  setArrangedObjects(rows);
  // A freshly loaded set of rows is not dirty.
  setArrangedObjectsDirty(false);
  // The rows were replaced wholesale, so the table reloads everything.
  if (RefPtr<NSTableView> table = mTable.get()) table->reloadData();
}

NSDictionary* UILocalizationEditorArrayController::arrangedObjectsDictionary() const {
  NSMutableDictionary* dictionary = NSMutableDictionary::dictionary();
  if (NSMutableArray* rows = arrangedObjects()) {
    for (NSObject* value : *rows) {
      auto* row = static_cast<NSDictionary*>(value);
      NSObject* key = row->objectForKey(kKeyPath);
      NSObject* text = row->objectForKey(kValue);
      // Rows missing either entry are skipped; if two rows share a key, the later row wins.
      if (key && text) dictionary->setObject_forKey(text, key);
    }
  }
  // An immutable, autoreleased snapshot is returned.
  return static_cast<NSDictionary*>(dictionary->copy()->autorelease());
}

NSString* UILocalizationEditorArrayController::arrangedObjectsStringValue() const {
  return scriptFromDictionary(arrangedObjectsDictionary());
}

void UILocalizationEditorArrayController::setArrangedObjectsStringValue(NSString* script) {
  if (script) {
    // A script that fails to parse leaves the rows as they were, but it is still recorded as the
    // saved script.
    if (NSDictionary* dictionary = dictionaryFromScript(script)) setArrangedObjectsDictionary(dictionary);
  }
  mSaved.set(script ? NSString::stringWithString(script) : nullptr);
}

NSDictionary* UILocalizationEditorArrayController::dictionaryFromScript(NSString* script) {
  // A null script parses as an empty dictionary; a script the codes parser rejects gives null.
  if (!script) return NSDictionary::dictionary();
  NSUIDesignCodes* codes = NSUIDesignCodes::codesWithCodeString(script);
  return codes ? codes->codeDictionary() : nullptr;
}

NSString* UILocalizationEditorArrayController::scriptFromDictionary(NSDictionary* dictionary) {
  return NSObject_protocol_NSUIBookmarksTarget::scriptFromDictionary(dictionary);
}

NSString* UILocalizationEditorArrayController::selectedPresetCodeString() const {
  RefPtr<NSArrayController> presets = mPresets.get();
  NSArray* selected = presets ? presets->selectedObjects() : nullptr;
  // No selection, or more than one selected record, answers null.
  if (!selected || selected->count() != 1) return nullptr;
  auto* record = NSDynamicCast<NSDictionary>(selected->firstObject());
  auto* script = record ? NSDynamicCast<NSString>(record->objectForKey(kBookmarkCode)) : nullptr;
  // An empty code string also counts as none.
  return script && script->length() ? script : nullptr;
}

void UILocalizationEditorArrayController::setSelectedPresetCodeString(NSString* script) {
  RefPtr<NSArrayController> presets = mPresets.get();
  if (!presets || !script) return;
  NSIndexSet* selection = presets->selectionIndexes();
  // Writing back needs exactly one selected record.
  if (selection->count() != 1) return;
  NSUInteger index = selection->firstIndex();
  auto* record = NSDynamicCast<NSDictionary>(presets->arrangedObjects()->objectAtIndex(index));
  if (!record) return;
  // The record is replaced with an edited copy rather than changed in place, so observers of the
  // arranged objects see the change.
  RefPtr<NSMutableDictionary> replacement = adopt(record->mutableCopy());
  replacement->setObject_forKey(script, kBookmarkCode);
  presets->removeObjectAtArrangedObjectIndex(index);
  presets->insertObject_atArrangedObjectIndex(replacement.get(), index);
  // Removing the record moves the selection, so the same index is selected again.
  presets->setSelectionIndex(index);
}

void UILocalizationEditorArrayController::updateValues(NSObject*) {
  // Serialises the current rows and stores them in the selected preset.
  setSelectedPresetCodeString(arrangedObjectsStringValue());
}

void UILocalizationEditorArrayController::revertValues(NSObject*) {
  // A copy is taken from the atomic property; a null saved script makes the write-back do nothing.
  RefPtr<NSString> saved = mSaved.copy();
  setSelectedPresetCodeString(saved.get());
}

void UILocalizationEditorArrayController::controllerSelectionChanged(NSObject* value) {
  // Bracketed by will/did-change notifications so that bindings to the arranged objects refresh.
  willChangeValueForKey(NSSTR("arrangedObjects"));
  auto* script = NSDynamicCast<NSString>(value);
  // An empty string or a value that is not a string is passed on as null.
  setArrangedObjectsStringValue(script && script->length() ? script : nullptr);
  didChangeValueForKey(NSSTR("arrangedObjects"));
}

void UILocalizationEditorArrayController::outletArrayControllerSelectionChanged() {
  controllerSelectionChanged(selectedPresetCodeString());
}

void UILocalizationEditorArrayController::observeValueForKeyPath_ofObject_change_context(NSString*, NSObject*,
                                                                                         NSDictionary* change,
                                                                                         void* context) {
  if (context != &kSelectionContext) return;
  auto* kind = change ? NSDynamicCast<NSNumber>(change->objectForKey(NSKeyValueChangeKindKey)) : nullptr;
  // A change with no kind entry proceeds; insertion, removal and replacement kinds are ignored.
  if (kind && kind->unsignedLongValue() != NSKeyValueChangeSetting) return;
  outletArrayControllerSelectionChanged();
}

void UILocalizationEditorArrayController::setOutletArrayController(NSArrayController* controller) {
  // Setting the outlet does not move the observation; that is set up in `awakeFromNib`.
  mPresets = controller;
}

void UILocalizationEditorArrayController::stopObserving() {
  // `mObserved` records which controller holds this observer, so removal reaches it even if the
  // outlet has since changed.
  RefPtr<NSArrayController> observed = mObserved.get();
  if (!observed) return;
  observed->removeObserver_forKeyPath(this, NSSTR("selectionIndexes"));
  observed->removeObserver_forKeyPath(this, NSSTR("arrangedObjects"));
  mObserved = nullptr;
}

void UILocalizationEditorArrayController::awakeFromNib() {
  NSArrayController::awakeFromNib();
  // The rows start empty, and the saved script starts as an empty string.
  setArrangedObjects(NSMutableArray::array());
  mSaved.set(NSString::string());
  RefPtr<NSArrayController> presets = mPresets.get();
  if (!presets) return;
  // Loads once before observing, so the table reflects the selection that was already in place.
  outletArrayControllerSelectionChanged();
  // Any earlier registration is removed first, so awaking again does not register twice.
  stopObserving();
  // The selected preset's code changes when the selection moves and when its record is
  // replaced: both are watched.
  for (NSString* key : {NSSTR("selectionIndexes"), NSSTR("arrangedObjects")}) {
    // The context is the address that `observeValueForKeyPath_ofObject_change_context` checks for.
    presets->addObserver_forKeyPath_options_context(this, key, NSKeyValueObservingOptionNew,
                                                    const_cast<int*>(&kSelectionContext));
  }
  mObserved = presets.get();
}
