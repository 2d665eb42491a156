/*
 * Implements text fields as controls whose state lives in their cell. The meta-class makes that
 * cell an NSTextFieldCell, and each setter forwards to the cell, when there is one, and then marks
 * the field for redraw.
 */
#include <AppKit/NSColor.h>
#include <AppKit/NSTextField.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSCoder.h>

OBJC_CLASS_DEFINE(NSTextField)

Class NSTextField::Meta::cellClass(Class) const { return NSTextFieldCell::class_(); }

NSTextField* NSTextField::labelWithString(NSString* string) {
  // A label starts with a zero frame and is not editable; the caller sizes it.
  auto* field = static_cast<NSTextField*>(NSTextField::alloc()->initWithFrame(NSZeroRect)->autorelease());
  field->setStringValue(string);
  field->setEditable(false);
  return field;
}

NSObject* NSTextField::initWithCoder(NSCoder* coder) {
  NSControl::initWithCoder(coder);
  NSCell* c = cell();
  // Without a cell there is nothing to decode the text keys into.
  if (!c) return this;
  if (coder->containsValueForKey(NSSTR("editable")))
    c->setEditable(coder->decodeBoolForKey(NSSTR("editable")));
  // The bezel follows editability unless the nib sets it, so it is decoded after editable. An
  // editable field without a bezeled key comes out bezeled.
  c->setBezeled(coder->containsValueForKey(NSSTR("bezeled")) ? coder->decodeBoolForKey(NSSTR("bezeled"))
                                                             : c->isEditable());
  if (coder->containsValueForKey(NSSTR("bordered")))
    c->setBordered(coder->decodeBoolForKey(NSSTR("bordered")));
  if (auto* color = NSDynamicCast<NSColor>(coder->decodeObjectForKey(NSSTR("textColor"))))
    setTextColor(color);
  return this;
}

NSTextFieldCell* NSTextField::textFieldCell() const { return NSDynamicCast<NSTextFieldCell>(cell()); }

void NSTextField::setEditable(bool editable) {
  if (cell()) cell()->setEditable(editable);
  setNeedsDisplay(true);
}

void NSTextField::setBezeled(bool bezeled) {
  if (cell()) cell()->setBezeled(bezeled);
  setNeedsDisplay(true);
}

void NSTextField::setBordered(bool bordered) {
  if (cell()) cell()->setBordered(bordered);
  setNeedsDisplay(true);
}

NSColor* NSTextField::textColor() const {
  NSTextFieldCell* c = textFieldCell();
  // Falls back to the control text colour when the cell is not a text field cell.
  return c ? c->textColor() : NSColor::controlTextColor();
}

void NSTextField::setTextColor(NSColor* color) {
  if (NSTextFieldCell* c = textFieldCell()) c->setTextColor(color);
  setNeedsDisplay(true);
}
