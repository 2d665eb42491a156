/*
 * Implements a cell's value, its attributes and its decoding. The value is one retained object,
 * and the string, integer and double accessors convert to or from it on each call. Titles and
 * string values are stored as copies, and null becomes an empty string. setState normalises every
 * state it is given, and the attribute calls route the named attributes to their fields and keep
 * all others in a map.
 */
#include <AppKit/NSCell.h>
#include <AppKit/NSFont.h>
#include <AppKit/NSImage.h>
#include <AppKit/NSView.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSCoder.h>
#include <Foundation/NSDescription.h>
#include <Foundation/NSString+Values.h>
#include <Foundation/NSValue.h>

OBJC_CLASS_DEFINE(NSCell)
OBJC_CLASS_DEFINE(NSActionCell)

NSCell::~NSCell() = default;

// The title and the object value both start as the text, so a fresh text cell's stringValue equals
// its title.
NSCell* NSCell::initTextCell(NSString* text) {
  mType = NSTextCellType;
  setTitle(text);
  setObjectValue(text);
  return this;
}

// Only the type and the image change; the title and value keep what they had.
NSCell* NSCell::initImageCell(NSImage* image) {
  mType = NSImageCellType;
  setImage(image);
  return this;
}

// initTextCell is virtual, so a subclass's override, such as the button cell's, runs here before
// the decoded fields overwrite what it set. A missing or non-string title becomes empty.
NSObject* NSCell::initWithCoder(NSCoder* coder) {
  NSString* title = NSDynamicCast<NSString>(coder->decodeObjectForKey(NSSTR("title")));
  initTextCell(title ? title : NSString::string());
  // A decoded object value replaces the title that initTextCell stored as the value, but only when
  // one is present.
  if (NSObject* value = coder->decodeObjectForKey(NSSTR("objectValue"))) setObjectValue(value);
  mState = coder->decodeIntegerForKey(NSSTR("state"));
  mTag = coder->decodeIntegerForKey(NSSTR("tag"));
  // Without the key, the cell stays enabled.
  if (coder->containsValueForKey(NSSTR("enabled"))) mEnabled = coder->decodeBoolForKey(NSSTR("enabled"));
  mEditable = coder->decodeBoolForKey(NSSTR("editable"));
  mBordered = coder->decodeBoolForKey(NSSTR("bordered"));
  mBezeled = coder->decodeBoolForKey(NSSTR("bezeled"));
  // Only when present, so an alignment set by a subclass's initTextCell survives decoding.
  if (coder->containsValueForKey(NSSTR("alignment")))
    mAlignment = NSTextAlignment(coder->decodeIntegerForKey(NSSTR("alignment")));
  return this;
}

void NSCell::setObjectValue(NSObject* value) { mObjectValue = RefPtr<NSObject>(value); }

// Null gives an empty string and a string is returned as is; a number gives its own string form,
// and any other object its description.
NSString* NSCell::stringValue() const {
  NSObject* value = mObjectValue.get();
  if (!value) return NSString::string();
  if (auto* string = NSDynamicCast<NSString>(value)) return string;
  if (auto* number = NSDynamicCast<NSNumber>(value)) return number->stringValue();
  return NSDescriptionOf(value);
}

void NSCell::setStringValue(NSString* value) {
  setObjectValue(value ? NSString::stringWithString(value) : NSString::string());
}

// A string is parsed by NSStringValues::integerValue; any other object, or none, gives 0.
NSInteger NSCell::integerValue() const {
  if (auto* number = NSDynamicCast<NSNumber>(mObjectValue.get())) return number->longValue();
  if (auto* string = NSDynamicCast<NSString>(mObjectValue.get())) return NSStringValues::integerValue(string);
  return 0;
}

void NSCell::setIntegerValue(NSInteger value) { setObjectValue(NSNumber::numberWithLong(value)); }

double NSCell::doubleValue() const {
  if (auto* number = NSDynamicCast<NSNumber>(mObjectValue.get())) return number->doubleValue();
  if (auto* string = NSDynamicCast<NSString>(mObjectValue.get())) return NSStringValues::doubleValue(string);
  return 0;
}

void NSCell::setDoubleValue(double value) { setObjectValue(NSNumber::numberWithDouble(value)); }

// A copy is kept, so later changes to a mutable argument do not reach the cell; null becomes an
// empty string.
void NSCell::setTitle(NSString* title) {
  mTitle = RefPtr<NSString>(title ? NSString::stringWithString(title) : NSString::string());
}

void NSCell::setImage(NSImage* image) { mImage = RefPtr<NSImage>(image); }

void NSCell::setFont(NSFont* font) { mFont = RefPtr<NSFont>(font); }

// Any positive value becomes NSOnState and zero is kept. A negative value is kept only when mixed
// state is allowed, otherwise it becomes NSOnState; for example, 5 gives on.
void NSCell::setState(NSInteger state) {
  if (state < 0 && !mAllowsMixedState) state = NSOnState;
  mState = state > 0 ? NSOnState : state;
}

// Off goes to on, on goes to mixed when allowed, and anything else goes to off, giving the cycle
// off, on, mixed, off.
NSInteger NSCell::nextState() const {
  if (mState == NSOffState) return NSOnState;
  if (mState == NSOnState && mAllowsMixedState) return NSMixedState;
  return NSOffState;
}

// Attributes that have fields are read from them, with NSCellDisabled inverted from the enabled
// flag; any other attribute comes from the map, with 0 when it was never set.
NSInteger NSCell::cellAttribute(NSCellAttribute attribute) const {
  switch (attribute) {
    case NSCellDisabled:
      return mEnabled ? 0 : 1;
    case NSCellState:
      return mState;
    case NSCellEditable:
      return mEditable ? 1 : 0;
    case NSCellHighlighted:
      return mHighlighted ? 1 : 0;
    case NSCellIsBordered:
      return mBordered ? 1 : 0;
    case NSCellAllowsMixedState:
      return mAllowsMixedState ? 1 : 0;
    default:
      break;
  }
  auto found = mAttributes.find(attribute);
  return found == mAttributes.end() ? 0 : found->second;
}

// The state goes through setState, so setting NSCellState to 7 stores NSOnState. Attributes
// without a field are stored as given and read back by cellAttribute.
void NSCell::setCellAttribute_to(NSCellAttribute attribute, NSInteger value) {
  switch (attribute) {
    case NSCellDisabled:
      mEnabled = value == 0;
      return;
    case NSCellState:
      setState(value);
      return;
    case NSCellEditable:
      mEditable = value != 0;
      return;
    case NSCellHighlighted:
      mHighlighted = value != 0;
      return;
    case NSCellIsBordered:
      mBordered = value != 0;
      return;
    case NSCellAllowsMixedState:
      mAllowsMixedState = value != 0;
      return;
    default:
      mAttributes[attribute] = value;
  }
}

// The view is held weakly, as the action cell's target is, so the cell does not keep its control
// view alive.
NSView* NSCell::controlView() const { return mControlView.get().get(); }

void NSCell::setControlView(NSView* view) { mControlView = view; }
