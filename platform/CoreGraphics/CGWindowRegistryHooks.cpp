// The window registry is the window layer's (AppKit's) and the tests', not names of the
// framework: it is offered as private hooks, which those reach through the PlatformHooks library.
#include <CFPlatform/CFPlatformHooks.h>

#include "backend/CGWindowRegistry.h"

namespace {
[[maybe_unused]] const bool sRegistryHooks =
    CFPlatform::registerHook("CGWindowRegistryAddWindow", &CGWindowRegistryAddWindow) &&
    CFPlatform::registerHook("CGWindowRegistryUpdateWindow", &CGWindowRegistryUpdateWindow) &&
    CFPlatform::registerHook("CGWindowRegistryOrderFront", &CGWindowRegistryOrderFront) &&
    CFPlatform::registerHook("CGWindowRegistryRemoveWindow", &CGWindowRegistryRemoveWindow);
}  // namespace
