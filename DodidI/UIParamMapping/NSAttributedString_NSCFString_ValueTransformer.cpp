/*
 * Converts values for display as text and back again. In the forward direction, any value becomes
 * a mutable attributed string. A plain string is wrapped, an attributed string is copied, and any
 * other value gives its `string` or `stringValue` answer, or failing both a marked description
 * that includes its class name. The result's whole range then gets one shared attribute set: the
 * user's fixed-pitch font at the small system size. In the reverse direction, attributed strings
 * and text-bearing objects come back as plain string copies, and anything else comes back as a
 * description in different markers.
 */
#include "NSAttributedString_NSCFString_ValueTransformer.h"

#include <AppKit/NSStringDrawing.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSDescription.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSValue.h>

int import_NSAttributedString_NSCFString_ValueTransformer() { return 1; }

OBJC_CLASS_DEFINE(NSAttributedString_NSCFString_ValueTransformer)

namespace {

// The private string class of the platform counts as a plain string too, where it exists.
const Class kPrivateStringClass = objc_getClass("NSCFString");

// The private class is tested only when `objc_getClass` found it, so a null class is never handed
// to the kind test.
bool isPlainString(NSObject* value) {
  return NSObjectIsKindOfClass(value, NSString::class_()) ||
         (kPrivateStringClass && NSObjectIsKindOfClass(value, kPrivateStringClass));
}

// [value string], [value stringValue], or null when it answers neither.
NSString* textOf(NSObject* value, const char* selector) {
  // An `NSNumber` asked for "stringValue" is answered directly, without a selector lookup; for
  // example, a number 42 gives "42".
  if (auto* number = NSDynamicCast<NSNumber>(value); number && std::string(selector) == "stringValue") {
    return number->stringValue();
  }
  // An object that does not answer the selector gives null, so the caller can fall through to its
  // next choice.
  if (!value->respondsToSelector(sel_registerName(selector))) return nullptr;
  // A non-string answer also counts as no text.
  return NSDynamicCast<NSString>(value->performSelector(sel_registerName(selector)));
}

NSString* classNameOf(NSObject* value) {
  return NSString::stringWithUTF8String(class_getName(NSObjectGetClass(value)));
}

}  // namespace

NSDictionary* NSAttributedString_NSCFString_ValueTransformer::defaultTextAttributes() {
  // Built once, on the first call. It is retained and made immortal because
  // `dictionaryWithObject_forKey` hands back an object the caller does not own.
  static NSDictionary* const attributes = [] {
    NSDictionary* made = NSDictionary::dictionaryWithObject_forKey(
        NSFont::userFixedPitchFontOfSize(NSFont::smallSystemFontSize()), NSFontAttributeName);
    made->retain()->makeImmortal();
    return made;
  }();
  return attributes;
}

NSObject* NSAttributedString_NSCFString_ValueTransformer::transformedValue(NSObject* value) {
  if (!value) return nullptr;
  RefPtr<NSMutableAttributedString> result;
  if (isPlainString(value)) {
    // `adopt` takes over the reference from `alloc`/`init` without adding another.
    result = adopt(static_cast<NSMutableAttributedString*>(
        NSMutableAttributedString::alloc()->initWithString(static_cast<NSString*>(value))));
  } else if (auto* attributed = NSDynamicCast<NSAttributedString>(value)) {
    // The copy's attributes are all replaced below, so only the text of an incoming attributed
    // string survives.
    result = adopt(attributed->mutableCopy());
  } else {
    NSString* text = textOf(value, "string");
    if (!text) text = textOf(value, "stringValue");
    if (!text)
      text = NSString::stringWithFormat(NSSTR("!!!%@(%@)!!!"), NSDescriptionOf(value), classNameOf(value));
    result = adopt(
        static_cast<NSMutableAttributedString*>(NSMutableAttributedString::alloc()->initWithString(text)));
  }
  result->setAttributes_range(defaultTextAttributes(), NSMakeRange(0, result->length()));
  // `leak` passes the owned reference on to `autorelease`, so the caller gets an autoreleased
  // object.
  return result.leak()->autorelease();
}

NSObject* NSAttributedString_NSCFString_ValueTransformer::reverseTransformedValue(NSObject* value) {
  if (!value) return nullptr;
  if (auto* attributed = NSDynamicCast<NSAttributedString>(value))
    return NSString::stringWithString(attributed->string());
  if (NSString* text = textOf(value, "string")) return NSString::stringWithString(text);
  // A plain string reaching this point is returned as it is, not copied.
  if (isPlainString(value)) return value;
  if (NSString* text = textOf(value, "stringValue")) return NSString::stringWithString(text);
  // These markers differ from the forward direction's, so the output shows which direction
  // produced it.
  return NSString::stringWithFormat(NSSTR("###%@(%@)###"), NSDescriptionOf(value), classNameOf(value));
}
