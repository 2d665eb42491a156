#pragma once
// A button of a titled window's title bar (inner workings of AppKit). The window manager draws
// the title bar; this button only stands for one of its buttons, and enabling or disabling it
// changes what the window manager offers for the window.
#include <AppKit/NSButton.h>
#include <objc/WeakPtr.h>

namespace AppKitBackend {

class TitleBarButton : public NSButton {
  OBJC_CLASS_DECL(TitleBarButton, NSButton)

 public:
  static TitleBarButton* buttonOfWindow(NSWindow* window);
  void setEnabled(bool enabled) override;

 protected:
  TitleBarButton() = default;

 private:
  WeakPtr<NSWindow> mTitleBarWindow;
};

}  // namespace AppKitBackend
