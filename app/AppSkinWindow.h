#pragma once
// The application's windows and panels: one dark, slightly translucent look, movable by their
// background, with a gradient content view where the nib gives one.
#include <AppKit/NSColor.h>
#include <AppKit/NSPanel.h>
#include <AppKit/NSWindow.h>

class AppSkinWindow : public NSWindow {
  OBJC_CLASS_DECL(AppSkinWindow, NSWindow)

 public:
  static void setWindowProperties(NSWindow* window);
  static NSColor* windowBackgroundColor();
  static NSColor* windowBackgroundColorTwo();

  NSWindow* initWithContentRect_styleMask_backing_defer(NSRect contentRect, NSWindowStyleMask style,
                                                        NSBackingStoreType backing, bool defer) override;
  void awakeFromNib() override;

 protected:
  AppSkinWindow() = default;
};

// The main window: zooming and full screen are only logged.
class AppMainWindowClass : public AppSkinWindow {
  OBJC_CLASS_DECL(AppMainWindowClass, AppSkinWindow)

 public:
  void toggleFullscreen(NSObject* sender);
  void zoom(NSObject* sender);

 protected:
  AppMainWindowClass() = default;
};

class AppSkinPanel : public NSPanel {
  OBJC_CLASS_DECL(AppSkinPanel, NSPanel)

 public:
  static void setPanelProperties(NSWindow* panel);
  static NSColor* panelBackgroundColor();
  static NSColor* gradientStartColor() { return panelBackgroundColor(); }
  static NSColor* gradientEndColor() { return panelBackgroundColor(); }

  NSWindow* initWithContentRect_styleMask_backing_defer(NSRect contentRect, NSWindowStyleMask style,
                                                        NSBackingStoreType backing, bool defer) override;
  void awakeFromNib() override;

 protected:
  AppSkinPanel() = default;
};
