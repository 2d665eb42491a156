/*
 * Walks the direct subviews of a panel and reports each control that has a value binding, together
 * with the key path that binding observes. It checks four binding names per control and reads the
 * key path from the binding's info dictionary. A control bound under more than one of those names
 * is reported once per binding. The walk stops at the first report the caller answers true to.
 */
#include "KeyChannelBoundControls.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSKeyValueBinding.h>

namespace KeyChannelBoundControls {

bool visit(NSView* panel, const std::function<bool(NSControl*, const std::string&)>& each) {
  // A null panel gives no subviews, so the loop never runs and the answer is false.
  NSArray* subviews = panel ? panel->subviews() : nullptr;
  for (NSUInteger i = 0; subviews && i < subviews->count(); ++i) {
    auto* control = NSDynamicCast<NSControl>(subviews->objectAtIndex(i));
    if (!control) continue;
    // Controls of different kinds bind their value under different names: sliders and check boxes
    // under "value", pop-up buttons under a selection binding.
    for (NSString* binding :
         {NSSTR("value"), NSSTR("selectedValue"), NSSTR("selectedIndex"), NSSTR("selectedObject")}) {
      NSDictionary* info = control->infoForBinding(binding);
      auto* keyPath = info ? NSDynamicCast<NSString>(info->objectForKey(NSObservedKeyPathKey)) : nullptr;
      // Returning at once lets a caller that looks for one key path stop without visiting the
      // remaining controls.
      if (keyPath && each(control, keyPath->UTF8String())) return true;
    }
  }
  return false;
}

}  // namespace KeyChannelBoundControls
