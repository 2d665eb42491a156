/*
 * Defines four window and panel classes whose initialisers ignore the requested style, backing and
 * defer flag. Each one builds a borderless, buffered window through its superclass, then gives it
 * a clear background, the normal level, alpha 1, no opacity and a fixed shadow setting. Last, it
 * runs the subclass hook, which it reaches through a dynamic_cast to NSUIAlphaWindow. The panels
 * first verify the move-and-size category import. They also hand every mouse-down to
 * MouseMoveSize, so a drag from any point moves them.
 */
#include "NSUIAlphaWindow.h"

#include <AppKit/NSColor.h>
#include <CoreGraphics/CGWindowLevel.h>

#include "CoreMachDebug.h"

// Returns whatever the move-and-size category import returns, and does nothing else.
int import_NSUIAlphaWindow() { return import_category_NSWindow_MouseMoveSize(); }

OBJC_CLASS_DEFINE(NSAlphaWindowWithShadow)
OBJC_CLASS_DEFINE(NSAlphaWindowWithoutShadow)
OBJC_CLASS_DEFINE(NSAlphaPanelWithShadow)
OBJC_CLASS_DEFINE(NSAlphaPanelWithoutShadow)

void NSUIAlphaWindow::NSAlphaWindow_setProperties(NSWindow* window, bool shadow) {
  // A null window gets no properties and its hook does not run.
  if (!window) return;
  window->setBackgroundColor(NSColor::clearColor());
  // The normal level's value is 0, which the tests check.
  window->setLevel(CGWindowLevelForKey(kCGNormalWindowLevelKey));
  window->setAlphaValue(1.0);
  window->setOpaque(false);
  window->setHasShadow(shadow);
  // Only a window that also derives from NSUIAlphaWindow gets the hook. A plain NSWindow passed
  // here still gets every property above.
  if (auto* hooks = dynamic_cast<NSUIAlphaWindow*>(window)) hooks->NSAlphaWindow_initSubclass();
}

namespace {

// The superclass's initialiser, borderless and buffered whatever was asked, then the set-up.
template <class Window>
NSWindow* initAlphaWindow(Window* self, NSRect contentRect, bool shadow) {
  // The qualified call skips virtual dispatch, so it goes straight to the superclass and does not
  // re-enter the override that led here. The caller's style, backing and defer flag are dropped.
  NSWindow* result = self->Window::super::initWithContentRect_styleMask_backing_defer(
      contentRect, NSBorderlessWindowMask, NSBackingStoreBuffered, false);
  // If the superclass fails, the result is null and no properties are set.
  if (!VERIFY(result)) return nullptr;
  NSUIAlphaWindow::NSAlphaWindow_setProperties(result, shadow);
  return result;
}

template <class Panel>
NSWindow* initAlphaPanel(Panel* self, NSRect contentRect, bool shadow) {
  // The import result is only verified: the panel is built whether or not the check passes.
  VERIFY(import_category_NSWindow_MouseMoveSize());
  return initAlphaWindow(self, contentRect, shadow);
}

}  // namespace

NSWindow* NSAlphaWindowWithShadow::initWithContentRect_styleMask_backing_defer(NSRect contentRect,
                                                                               NSWindowStyleMask,
                                                                               NSBackingStoreType, bool) {
  return initAlphaWindow(this, contentRect, true);
}

NSWindow* NSAlphaWindowWithoutShadow::initWithContentRect_styleMask_backing_defer(NSRect contentRect,
                                                                                  NSWindowStyleMask,
                                                                                  NSBackingStoreType, bool) {
  return initAlphaWindow(this, contentRect, false);
}

NSWindow* NSAlphaPanelWithShadow::initWithContentRect_styleMask_backing_defer(NSRect contentRect,
                                                                              NSWindowStyleMask,
                                                                              NSBackingStoreType, bool) {
  return initAlphaPanel(this, contentRect, true);
}

NSWindow* NSAlphaPanelWithoutShadow::initWithContentRect_styleMask_backing_defer(NSRect contentRect,
                                                                                 NSWindowStyleMask,
                                                                                 NSBackingStoreType, bool) {
  return initAlphaPanel(this, contentRect, false);
}

void NSAlphaPanelWithShadow::mouseDown(NSEvent* event) {
  // Every press goes to MouseMoveSize with region 0, wherever it lands. The tests show this moves
  // the panel from corners and centre alike.
  MouseMoveSize::windowMouseMoveSize_FromHitRegion_inHitRegion(this, event, 0);
}

void NSAlphaPanelWithoutShadow::mouseDown(NSEvent* event) {
  MouseMoveSize::windowMouseMoveSize_FromHitRegion_inHitRegion(this, event, 0);
}
