#pragma once
// The installer window, made from its own nib the first time the menu asks for it: one row per
// plug-in the application carries.
#include <AppKit/NSWindowController.h>

int import_InstallerWindowController();

class InstallerWindowController : public NSWindowController {
  OBJC_CLASS_DECL(InstallerWindowController, NSWindowController)

 public:
  static constexpr const char* kNibName = "AuthDittoInstaller";

  NSObject* init() override;
  NSObject* initWithCoder(NSCoder*) override { return init(); }

 protected:
  InstallerWindowController() = default;
};
