/*
 * Copies what a control shows back into the objects its bindings observe. For each of the four
 * value-carrying binding names it reads the binding's info, reads the control's own value under
 * that name, turns it back through the binding's transformer if one is given, and sets it at the
 * observed key path.
 */
#include "backend/BoundValues.h"

#include <AppKit/NSControl.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSKeyValueBinding.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSValueTransformer.h>

namespace AppKitBackend::BoundValues {

namespace {

// A transformer object in the options wins over a transformer name; with no options, or with
// neither entry, there is no transformer.
NSValueTransformer* transformerOf(NSDictionary* options) {
  if (!options) return nullptr;
  if (auto* transformer =
          NSDynamicCast<NSValueTransformer>(options->objectForKey(NSValueTransformerBindingOption)))
    return transformer;
  auto* name = NSDynamicCast<NSString>(options->objectForKey(NSValueTransformerNameBindingOption));
  return name ? NSValueTransformer::valueTransformerForName(name) : nullptr;
}

}  // namespace

void writeBack(NSControl* control) {
  for (NSString* binding :
       {NSSTR("value"), NSSTR("selectedValue"), NSSTR("selectedIndex"), NSSTR("selectedObject")}) {
    NSDictionary* info = control->infoForBinding(binding);
    if (!info) continue;
    // Holding a reference keeps the observed object alive while its key path is set.
    RefPtr<NSObject> observed(info->objectForKey(NSObservedObjectKey));
    auto* keyPath = NSDynamicCast<NSString>(info->objectForKey(NSObservedKeyPathKey));
    if (!observed || !keyPath) continue;
    NSObject* value = control->valueForKeyPath(binding);
    if (NSValueTransformer* transformer =
            transformerOf(NSDynamicCast<NSDictionary>(info->objectForKey(NSOptionsKey)))) {
      if (!transformer->allowsReverseTransformation()) continue;
      value = transformer->reverseTransformedValue(value);
    }
    observed->setValue_forKeyPath(value, keyPath);
  }
}

}  // namespace AppKitBackend::BoundValues
