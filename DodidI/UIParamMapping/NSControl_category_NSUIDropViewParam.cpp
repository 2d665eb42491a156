/*
 * Implements the drop-parameter accessors for any `NSControl`. Getters answer only when the
 * control derives from the category and its stored kind equals the kind asked for. Setters clear
 * the stored contents and then store through the primitives. After that they send the action
 * through `controlContentsChanged`, even on a control that stores nothing. The URL setter can
 * store the delegate's cached file path instead of the URL, and stores and sends nothing when the
 * string does not parse as a URL. A separate helper draws the drop highlight.
 */
#include "NSControl_category_NSUIDropViewParam.h"

#include <AppKit/NSColor.h>
#include <AppKit/NSGraphicsContext.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSURL.h>

#include "NSUITargetActionView.h"
#include "NSView_category_NSViewControlTarget.h"

// Importing this also imports the control-target category, and this function answers whatever that
// import answers.
int import_category_NSUIDropViewParam() { return import_category_NSViewControlTarget(); }

namespace {

category_NSUIDropViewParam* primitivesOf(NSControl* control) {
  // This is a cross-cast from the AppKit class to the mixin; it gives null for a control that does
  // not derive from the category.
  return dynamic_cast<category_NSUIDropViewParam*>(control);
}

NSString* contentsOfType(NSControl* control, NSUIDropViewParamContentsType type) {
  category_NSUIDropViewParam* primitives = primitivesOf(control);
  // A kind mismatch answers null; for example, after a path is set, `nameParamValue` and
  // `URLParamValue` both answer null.
  if (!primitives || primitives->contentsType() != type) return nullptr;
  return NSDynamicCast<NSString>(primitives->contents());
}

}  // namespace

void category_NSUIDropViewParam::setContentsParamValue_type(NSControl* control, NSString* value,
                                                            NSUIDropViewParamContentsType type) {
  if (!control) return;
  // A reference is held so the control stays alive while it sends its action.
  RefPtr<NSControl> keep(control);
  if (category_NSUIDropViewParam* primitives = primitivesOf(control)) {
    primitives->clearContents();
    primitives->setContents_type(value, type);
  }
  // The action is sent even when the control has no primitives or the value is null.
  controlContentsChanged(control, control);
}

NSString* category_NSUIDropViewParam::nameParamValue(NSControl* control) {
  return contentsOfType(control, kNSUIDropViewParamName);
}

void category_NSUIDropViewParam::setNameParamValue(NSControl* control, NSString* name) {
  setContentsParamValue_type(control, name, kNSUIDropViewParamName);
}

NSString* category_NSUIDropViewParam::pathParamValue(NSControl* control) {
  return contentsOfType(control, kNSUIDropViewParamPath);
}

void category_NSUIDropViewParam::setPathParamValue(NSControl* control, NSString* path) {
  setContentsParamValue_type(control, path, kNSUIDropViewParamPath);
}

NSString* category_NSUIDropViewParam::URLParamValue(NSControl* control) {
  return contentsOfType(control, kNSUIDropViewParamURL);
}

void category_NSUIDropViewParam::setURLParamValue(NSControl* control, NSString* url) {
  // `URLWithString` answers null for text it cannot parse, such as a string with a space. In that
  // case nothing is stored and no action is sent.
  NSURL* parsed = url ? NSURL::URLWithString(url) : nullptr;
  if (category_NSUIDropViewParam* primitives = primitivesOf(control)) {
    // The delegate is retained for the duration of the lookup.
    RefPtr<NSObject> delegate(primitives->contentsURLDelegate());
    // Only a delegate that implements the C++ cache interface is consulted; any other object is
    // ignored.
    if (auto* cache = dynamic_cast<NSUIDropViewParamURLDelegate*>(delegate.get())) {
      if (NSString* cached = parsed ? cache->getURLCachedPathName(parsed) : nullptr) {
        // The cached file replaces the URL, and the path setter sends the single action.
        setPathParamValue(control, cached);
        return;
      }
    }
  }
  if (parsed) setContentsParamValue_type(control, url, kNSUIDropViewParamURL);
}

void category_NSUIDropViewParam::controlContentsChanged(NSView* view, NSObject*) {
  // Target-action views send their action their own way; every other view goes through the
  // control-target category.
  if (auto* targetAction = NSDynamicCast<NSUITargetActionView>(view)) {
    targetAction->performTargetActionWithObject(view);
  } else {
    category_NSViewControlTarget::performTargetActionWithObject(view, view);
  }
}

void category_NSUIDropViewParam::drawRectDropHighlight(NSView* view, NSRect) {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  // Outside of drawing there is no current context, and nothing is drawn.
  if (!view || !context) return;
  // Converted to calibrated RGB so that the red, green and blue component readers have values to
  // give.
  NSColor* tint = NSColor::colorForControlTint(NSColor::currentControlTint())
                      ->colorUsingColorSpaceName(NSCalibratedRGBColorSpace);
  CGContextRef cg = context->CGContext();
  // Saving and restoring the graphics state keeps the stroke colour and width from leaking into
  // later drawing.
  CGContextSaveGState(cg);
  CGContextSetRGBStrokeColor(cg, float(tint->redComponent()), float(tint->greenComponent()),
                             float(tint->blueComponent()), 1.0);
  CGContextSetLineWidth(cg, 6.0);
  // The 6-wide stroke is centred on the bounds edge, so only the inner 3 points fall inside the
  // view.
  CGContextStrokeRect(cg, view->bounds());
  CGContextRestoreGState(cg);
}
