#pragma once
// The way back of a control's bindings (inner workings of AppKit): what the user sets through a
// control goes into the key path its value is bound to, as the control sends its action. The
// bindings that carry such a value are "value" (a slider's number, a button's state) and a
// pop-up button's "selectedValue", "selectedIndex" and "selectedObject"; the others
// ("contentValues", "enabled", ...) only show what they are bound to. A transformer of the
// binding turns the value back when it allows it; one that does not leaves the key path alone.
class NSControl;

namespace AppKitBackend::BoundValues {

void writeBack(NSControl* control);

}  // namespace AppKitBackend::BoundValues
