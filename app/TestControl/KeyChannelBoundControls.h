#pragma once
// The controls of a channel's video or audio controls panel, each with the key path its value is
// bound to: what a script or a test works the panel through.
#include <AppKit/NSControl.h>
#include <AppKit/NSView.h>

#include <functional>
#include <string>

namespace KeyChannelBoundControls {

// Calls `each` with each control of the panel whose value is bound, and the key path it is
// bound to, until `each` answers true; answers whether it did.
bool visit(NSView* panel, const std::function<bool(NSControl*, const std::string&)>& each);

}  // namespace KeyChannelBoundControls
