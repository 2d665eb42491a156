/*
 * Holds a text view's string, font and editable flag. The string is reachable by key-value coding
 * and as a method by name.
 */
#include <AppKit/NSFont.h>
#include <AppKit/NSTextView.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSCoder.h>
#include <Foundation/NSKeyValueCoding.h>
#include <objc/MethodTable.h>

OBJC_CLASS_DEFINE(NSTextView)
NS_PROPERTIES(NSTextView, NS_PROPERTY("string", &NSTextView::string, &NSTextView::setString))
OBJC_METHODS(NSTextView, OBJC_METHOD("string", &NSTextView::string))

NSObject* NSTextView::initWithCoder(NSCoder* coder) {
  NSView::initWithCoder(coder);
  // A missing or non-string entry leaves the empty string, and editable keeps its default unless
  // the nib sets it.
  setString(NSDynamicCast<NSString>(coder->decodeObjectForKey(NSSTR("string"))));
  if (coder->containsValueForKey(NSSTR("editable"))) mEditable = coder->decodeBoolForKey(NSSTR("editable"));
  return this;
}

NSString* NSTextView::string() const { return mString ? mString.get() : NSString::string(); }

void NSTextView::setString(NSString* string) {
  // Stores a copy, so later changes to a mutable string passed in do not show here. Null becomes
  // the empty string.
  mString = RefPtr<NSString>(string ? NSString::stringWithString(string) : NSString::string());
  setNeedsDisplay(true);
}

void NSTextView::setFont(NSFont* font) { mFont = RefPtr<NSFont>(font); }
