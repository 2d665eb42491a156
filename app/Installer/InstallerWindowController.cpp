/*
 * Builds the controller from the nib named kNibName whenever it is initialized.
 */
#include "InstallerWindowController.h"

int import_InstallerWindowController() { return 1; }

OBJC_CLASS_DEFINE(InstallerWindowController)

NSObject* InstallerWindowController::init() {
  return initWithWindowNibName(NSString::stringWithUTF8String(kNibName));
}
