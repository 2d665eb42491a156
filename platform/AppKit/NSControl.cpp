/*
 * Implements a control as a view that hands its target, action, tag, values, font, alignment and
 * enabled state to one retained cell. With no cell it answers a fallback instead: null, -1, 0, an
 * empty string, natural alignment or false. The cell comes from the metaclass's cellClass, either
 * in initWithFrame or when a decoded archive holds no cell, and setCell keeps the cell's control
 * view pointing back at the control. Setters that change what is shown mark the view for
 * redisplay, and drawRect hands the whole bounds to the cell. performClick advances the cell's
 * state and goes through sendAction_to, which writes bound values back before dispatching through
 * the shared application.
 */
#include <AppKit/NSApplication.h>
#include <AppKit/NSControl.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSCoder.h>
#include <Foundation/NSKeyValueCoding.h>
#include <objc/ClassMethods.h>
#include <objc/MethodTable.h>

#include "backend/BoundValues.h"

// "value" is registered as a second key for objectValue and setObjectValue, so key-value access
// through either key reads and writes the same cell value.
OBJC_CLASS_DEFINE(NSControl)
NS_PROPERTIES(NSControl, NS_PROPERTY("target", &NSControl::target, &NSControl::setTarget),
              NS_PROPERTY("action", &NSControl::action, &NSControl::setAction),
              NS_PROPERTY("objectValue", &NSControl::objectValue, &NSControl::setObjectValue),
              NS_PROPERTY("value", &NSControl::objectValue, &NSControl::setObjectValue),
              NS_PROPERTY("stringValue", &NSControl::stringValue, &NSControl::setStringValue),
              NS_PROPERTY("enabled", &NSControl::isEnabled, &NSControl::setEnabled),
              NS_PROPERTY("cell", &NSControl::cell, &NSControl::setCell))
OBJC_METHODS(NSControl, OBJC_METHOD("stringValue", &NSControl::stringValue),
             OBJC_METHOD("objectValue", &NSControl::objectValue),
             OBJC_METHOD("takeStringValueFrom:", &NSControl::takeStringValueFrom),
             OBJC_METHOD("takeIntegerValueFrom:", &NSControl::takeIntegerValueFrom),
             OBJC_METHOD("takeDoubleValueFrom:", &NSControl::takeDoubleValueFrom),
             OBJC_METHOD("performClick:", &NSControl::performClick))

Class NSControl::Meta::cellClass(Class) const { return NSActionCell::class_(); }

NSControl::~NSControl() = default;

// The class object's metaclass answers cellClass, so a subclass overriding Meta::cellClass gets
// its own cell type. A null class leaves the control with no cell, which every accessor below
// tolerates. adopt takes over the reference from class_createInstance, and setCell then retains
// the cell for the control.
void NSControl::makeCell() {
  Class cls = objc::classMethods<NSControl>(classObject()).cellClass(classObject());
  NSObject* made = cls ? class_createInstance(cls) : nullptr;
  RefPtr<NSCell> cell = made ? adopt(static_cast<NSCell*>(made->init())) : nullptr;
  setCell(cell.get());
}

// The view is set up first, because makeCell ends in setCell, which registers the control with the
// cell and marks the view for display.
NSView* NSControl::initWithFrame(NSRect frame) {
  NSView::initWithFrame(frame);
  makeCell();
  return this;
}

// An archived cell replaces making one. Title is applied before stringValue, so when both keys are
// present the string value is the one left in the cell. Each scalar key is applied only when
// present, so a missing "tag" keeps the cell's own tag instead of resetting it to 0.
NSObject* NSControl::initWithCoder(NSCoder* coder) {
  NSView::initWithCoder(coder);
  if (auto* cell = NSDynamicCast<NSCell>(coder->decodeObjectForKey(NSSTR("cell")))) {
    setCell(cell);
  } else {
    makeCell();
  }
  // With no cell (cellClass answered null) the remaining keys have nowhere to go and are skipped.
  if (!mCell) return this;
  if (auto* title = NSDynamicCast<NSString>(coder->decodeObjectForKey(NSSTR("title"))))
    mCell->setTitle(title);
  if (auto* value = NSDynamicCast<NSString>(coder->decodeObjectForKey(NSSTR("stringValue"))))
    mCell->setStringValue(value);
  if (coder->containsValueForKey(NSSTR("tag"))) mCell->setTag(coder->decodeIntegerForKey(NSSTR("tag")));
  if (coder->containsValueForKey(NSSTR("state"))) mCell->setState(coder->decodeIntegerForKey(NSSTR("state")));
  if (coder->containsValueForKey(NSSTR("enabled")))
    mCell->setEnabled(coder->decodeBoolForKey(NSSTR("enabled")));
  if (coder->containsValueForKey(NSSTR("alignment")))
    mCell->setAlignment(NSTextAlignment(coder->decodeIntegerForKey(NSSTR("alignment"))));
  if (coder->containsValueForKey(NSSTR("continuous")))
    mCell->setContinuous(coder->decodeBoolForKey(NSSTR("continuous")));
  return this;
}

// The old cell's control view is cleared first, so a cell taken off the control no longer points
// at it. Assigning to mCell retains the new cell and releases the old one, and passing null leaves
// the control without a cell.
void NSControl::setCell(NSCell* cell) {
  if (mCell) mCell->setControlView(nullptr);
  mCell = RefPtr<NSCell>(cell);
  if (mCell) mCell->setControlView(this);
  setNeedsDisplay(true);
}

NSObject* NSControl::target() const { return mCell ? mCell->target() : nullptr; }
void NSControl::setTarget(NSObject* target) {
  if (mCell) mCell->setTarget(target);
}
SEL NSControl::action() const { return mCell ? mCell->action() : nullptr; }
void NSControl::setAction(SEL action) {
  if (mCell) mCell->setAction(action);
}
// -1 is the tag answered when the control has no cell.
NSInteger NSControl::tag() const { return mCell ? mCell->tag() : -1; }
void NSControl::setTag(NSInteger tag) {
  if (mCell) mCell->setTag(tag);
}

NSObject* NSControl::objectValue() const { return mCell ? mCell->objectValue() : nullptr; }
void NSControl::setObjectValue(NSObject* value) {
  if (mCell) mCell->setObjectValue(value);
  setNeedsDisplay(true);
}
// The no-cell case answers an empty string rather than null, so callers get a string object.
NSString* NSControl::stringValue() const { return mCell ? mCell->stringValue() : NSString::string(); }
void NSControl::setStringValue(NSString* value) {
  if (mCell) mCell->setStringValue(value);
  setNeedsDisplay(true);
}
NSInteger NSControl::integerValue() const { return mCell ? mCell->integerValue() : 0; }
int NSControl::intValue() const { return int(integerValue()); }
void NSControl::setIntegerValue(NSInteger value) {
  if (mCell) mCell->setIntegerValue(value);
  setNeedsDisplay(true);
}
double NSControl::doubleValue() const { return mCell ? mCell->doubleValue() : 0; }
void NSControl::setDoubleValue(double value) {
  if (mCell) mCell->setDoubleValue(value);
  setNeedsDisplay(true);
}
NSFont* NSControl::font() const { return mCell ? mCell->font() : nullptr; }
void NSControl::setFont(NSFont* font) {
  if (mCell) mCell->setFont(font);
  setNeedsDisplay(true);
}
NSTextAlignment NSControl::alignment() const { return mCell ? mCell->alignment() : NSNaturalTextAlignment; }
void NSControl::setAlignment(NSTextAlignment alignment) {
  if (mCell) mCell->setAlignment(alignment);
  setNeedsDisplay(true);
}
bool NSControl::isEnabled() const { return mCell && mCell->isEnabled(); }
void NSControl::setEnabled(bool enabled) {
  if (mCell) mCell->setEnabled(enabled);
  setNeedsDisplay(true);
}

namespace {

// The sender's value as the platform reads it with [sender objectValue] / stringValue.
NSObject* valueOfSender(NSObject* sender) {
  // Tries a control, then a cell, then any object answering stringValue. Any other sender, null
  // included, is answered as itself.
  if (auto* control = NSDynamicCast<NSControl>(sender)) return control->objectValue();
  if (auto* cell = NSDynamicCast<NSCell>(sender)) return cell->objectValue();
  if (sender && sender->respondsToSelector(SELECTOR("stringValue")))
    return sender->performSelector(SELECTOR("stringValue"));
  return sender;
}

}  // namespace

// A control sender's stringValue replaces its object value, so a control holding a number still
// gives its text. A value that is not an NSString, such as a sender answered as itself, becomes
// the empty string.
void NSControl::takeStringValueFrom(NSObject* sender) {
  NSObject* value = valueOfSender(sender);
  if (auto* control = NSDynamicCast<NSControl>(sender)) value = control->stringValue();
  setStringValue(NSDynamicCast<NSString>(value) ? static_cast<NSString*>(value) : NSString::string());
}

// Only a control sender is read; a cell or any other sender leaves the value unchanged.
// takeDoubleValueFrom below follows the same rule.
void NSControl::takeIntegerValueFrom(NSObject* sender) {
  if (auto* control = NSDynamicCast<NSControl>(sender)) setIntegerValue(control->integerValue());
}

void NSControl::takeDoubleValueFrom(NSObject* sender) {
  if (auto* control = NSDynamicCast<NSControl>(sender)) setDoubleValue(control->doubleValue());
}

// The strong reference keeps the control alive through the write-back and the dispatch. The
// write-back runs even when action is null, so bound values are updated before the false return.
bool NSControl::sendAction_to(SEL action, NSObject* target) {
  RefPtr<NSControl> self(this);
  AppKitBackend::BoundValues::writeBack(this);
  if (!action) return false;
  return NSApplication::sharedApplication()->sendAction_to_from(action, target, this);
}

// A disabled control ignores the click. Otherwise the cell moves to its next state before the
// action is sent, so the target reads the new state.
void NSControl::performClick(NSObject*) {
  if (!isEnabled()) return;
  if (mCell) mCell->setState(mCell->nextState());
  setNeedsDisplay(true);
  sendAction_to(action(), target());
}

bool NSControl::acceptsFirstMouse(NSEvent*) { return false; }

// The cell draws the whole bounds, whatever the dirty rectangle.
void NSControl::drawRect(NSRect) {
  if (mCell) mCell->drawWithFrame_inView(bounds(), this);
}
