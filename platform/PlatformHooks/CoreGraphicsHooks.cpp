/*
 * Window registry entry points, each passing its arguments unchanged to the function that
 * CFPlatform::hook returns for the entry point's own address, its name and
 * CGWindowListCopyWindowInfo, and returning that function's result. The string in each call spells
 * the entry point's own name, and all four share the same third argument.
 */
#include <CFPlatform/CFPlatformHooks.h>
#include <CoreGraphics/backend/CGWindowRegistry.h>

CGWindowID CGWindowRegistryAddWindow(const CGWindowRegistryWindow& window) {
  return CFPlatform::hook(&CGWindowRegistryAddWindow, "CGWindowRegistryAddWindow",
                          &CGWindowListCopyWindowInfo)(window);
}

bool CGWindowRegistryUpdateWindow(CGWindowID windowID, const CGWindowRegistryWindow& window) {
  return CFPlatform::hook(&CGWindowRegistryUpdateWindow, "CGWindowRegistryUpdateWindow",
                          &CGWindowListCopyWindowInfo)(windowID, window);
}

bool CGWindowRegistryOrderFront(CGWindowID windowID) {
  return CFPlatform::hook(&CGWindowRegistryOrderFront, "CGWindowRegistryOrderFront",
                          &CGWindowListCopyWindowInfo)(windowID);
}

void CGWindowRegistryRemoveWindow(CGWindowID windowID) {
  CFPlatform::hook(&CGWindowRegistryRemoveWindow, "CGWindowRegistryRemoveWindow",
                   &CGWindowListCopyWindowInfo)(windowID);
}
