/*
 * A view that hosts other views as subviews: the view in its installThisView outlet at
 * awakeFromNib, any view passed to installView, or the sender of installSender:. Both initialisers
 * hand over to initViewAttributes once the superclass has initialised. installView only adds, so
 * earlier subviews stay underneath.
 */
#include "NSUIViewPlaceholder.h"

#include <Foundation/NSBridging.h>
#include <Foundation/NSKeyValueCoding.h>
#include <objc/MethodTable.h>

#include "CoreMachDebug.h"
#include "NSUIViewHolder.h"

// Succeeds exactly when the holder class's import does.
int import_NSUIViewPlaceholder() { return import_NSUIViewHolder(); }

OBJC_CLASS_DEFINE(NSUIViewPlaceholder)
NS_PROPERTIES(NSUIViewPlaceholder, NS_PROPERTY("installThisView", &NSUIViewPlaceholder::initialView,
                                               &NSUIViewPlaceholder::setInstallThisView))
OBJC_METHODS(NSUIViewPlaceholder, OBJC_METHOD("installSender:", &NSUIViewPlaceholder::installSender))

NSView* NSUIViewPlaceholder::initWithFrame(NSRect frame) {
  NSView* result = NSView::initWithFrame(frame);
  // The result of initViewAttributes is what the caller gets back.
  return result ? static_cast<NSUIViewPlaceholder*>(result)->initViewAttributes() : nullptr;
}

NSObject* NSUIViewPlaceholder::initWithCoder(NSCoder* coder) {
  NSObject* result = NSView::initWithCoder(coder);
  return result ? static_cast<NSUIViewPlaceholder*>(result)->initViewAttributes() : nullptr;
}

void NSUIViewPlaceholder::awakeFromNib() {
  // The outlet is weak. The local RefPtr holds the view while it is installed.
  if (RefPtr<NSView> view = mInstallThisView.get()) installView(view.get());
}

void NSUIViewPlaceholder::installView(NSView* view) {
  if (!view) return;
  addSubview(view);
  setNeedsDisplay(true);
}

void NSUIViewPlaceholder::installSender(NSObject* sender) {
  auto* view = NSDynamicCast<NSView>(sender);
  // A sender that is not a view is reported and nothing is installed.
  if (!view) {
    _CoreMachDebugVerifyBody(__FUNCTION__, __FILE__, __LINE__, "sender");
    return;
  }
  installView(view);
}
