/*
 * Makes title-bar buttons that hold their window weakly and, only when setEnabled really changes
 * the state, have a still-living window send its functions to the window manager again.
 */
#include "backend/TitleBarButton.h"

#include <AppKit/NSWindow.h>

namespace AppKitBackend {

OBJC_CLASS_DEFINE(TitleBarButton)

TitleBarButton* TitleBarButton::buttonOfWindow(NSWindow* window) {
  auto* button = static_cast<TitleBarButton*>(TitleBarButton::alloc()->initWithFrame(NSZeroRect));
  button->mTitleBarWindow = window;
  return button;
}

void TitleBarButton::setEnabled(bool enabled) {
  const bool was = isEnabled();
  NSButton::setEnabled(enabled);
  if (was == enabled) return;
  if (RefPtr<NSWindow> window = mTitleBarWindow.get()) window->updateServerFunctions();
}

}  // namespace AppKitBackend
