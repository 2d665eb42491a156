/*
 * Gives the application's windows and panels their shared look in two ways. A window or panel
 * built in code gets it from its content-rect initializer, and awakeFromNib adds the gradient
 * (windows) or applies everything again (panels) once the nib has been loaded. The main window
 * registers its zoom and full-screen actions so the menu can reach them, and each one only logs
 * its sender.
 */
#include "AppSkinWindow.h"

#include <Foundation/NSBridging.h>
#include <objc/MethodTable.h>

#include "NSUIGradientView.h"

OBJC_CLASS_DEFINE(AppSkinWindow)
OBJC_CLASS_DEFINE(AppMainWindowClass)
OBJC_METHODS(AppMainWindowClass, OBJC_METHOD("toggleFullscreen:", &AppMainWindowClass::toggleFullscreen),
             OBJC_METHOD("zoom:", &AppMainWindowClass::zoom))
OBJC_CLASS_DEFINE(AppSkinPanel)

void AppSkinWindow::setWindowProperties(NSWindow* window) {
  window->setBackgroundColor(windowBackgroundColor());
  // Just short of opaque, so the window server keeps the window's alpha.
  window->setAlphaValue(0.99999);
  window->setOpaque(false);
  window->setHasShadow(true);
  window->setMovableByWindowBackground(true);
}

// Light grey (0.75). awakeFromNib uses it as the gradient's end colour.
NSColor* AppSkinWindow::windowBackgroundColor() { return NSColor::colorWithCalibratedWhite_alpha(0.75, 1.0); }

NSColor* AppSkinWindow::windowBackgroundColorTwo() {
  return NSColor::colorWithCalibratedWhite_alpha(0.15, 1.0);
}

NSWindow* AppSkinWindow::initWithContentRect_styleMask_backing_defer(NSRect contentRect,
                                                                     NSWindowStyleMask style,
                                                                     NSBackingStoreType backing, bool defer) {
  NSWindow::initWithContentRect_styleMask_backing_defer(contentRect, style, backing, defer);
  setWindowProperties(this);
  return this;
}

void AppSkinWindow::awakeFromNib() {
  NSWindow::awakeFromNib();
  // Only a content view that is an NSUIGradientView is changed, and its gradient runs from the
  // dark 0.15 grey to the 0.75 grey. Any other content view keeps its own drawing over the plain
  // background.
  if (auto* gradient = NSDynamicCast<NSUIGradientView>(contentView())) {
    gradient->setStartColor(windowBackgroundColorTwo());
    gradient->setEndColor(windowBackgroundColor());
  }
}

void AppMainWindowClass::toggleFullscreen(NSObject* sender) {
  NSLog(NSSTR("%s %s=%@\n"), "-[AppMainWindowClass toggleFullscreen:]", "sender", sender);
}

void AppMainWindowClass::zoom(NSObject* sender) {
  NSLog(NSSTR("%s %s=%@\n"), "-[AppMainWindowClass zoom:]", "sender", sender);
}

void AppSkinPanel::setPanelProperties(NSWindow* panel) {
  panel->setBackgroundColor(panelBackgroundColor());
  // A little more see-through than the windows' 0.99999.
  panel->setAlphaValue(0.975);
  panel->setOpaque(false);
  panel->setHasShadow(true);
  panel->setMovableByWindowBackground(true);
  // Both gradient ends come from panelBackgroundColor, so the view draws one flat 0.165 grey. The
  // start and end colours are passed crosswise.
  if (auto* gradient = NSDynamicCast<NSUIGradientView>(panel->contentView())) {
    gradient->setStartColor(gradientEndColor());
    gradient->setEndColor(gradientStartColor());
  }
}

NSColor* AppSkinPanel::panelBackgroundColor() { return NSColor::colorWithCalibratedWhite_alpha(0.165, 1.0); }

NSWindow* AppSkinPanel::initWithContentRect_styleMask_backing_defer(NSRect contentRect,
                                                                    NSWindowStyleMask style,
                                                                    NSBackingStoreType backing, bool defer) {
  NSPanel::initWithContentRect_styleMask_backing_defer(contentRect, style, backing, defer);
  setPanelProperties(this);
  return this;
}

void AppSkinPanel::awakeFromNib() {
  NSPanel::awakeFromNib();
  // Applied again after the nib has loaded, so that the gradient reaches the content view the nib
  // connected. Repeating the settings only sets the same values again.
  setPanelProperties(this);
}
