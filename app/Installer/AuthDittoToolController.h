#pragma once
// The application's side of the install helper: finds the payloads the application carries and
// the helper itself, tells where a payload is installed and whether that copy is the one the
// application carries, and runs the helper to install or remove one.
//
// The helper runs as a child process; while it runs, the asking thread's run loop keeps
// turning, so the window system's events, timers and main-queue work go on being handled on
// the main thread. Only one helper runs at a time.
#include <Foundation/Foundation.h>

#include "BundlePayload.h"

int import_AuthDittoToolController();

class AuthDittoToolController : public NSObject {
  OBJC_CLASS_DECL(AuthDittoToolController, NSObject)

 public:
  NSObject* init() override;
  // From a nib: the helper's name, when the nib gives one.
  NSObject* initWithCoder(NSCoder* coder) override;

  NSString* authDittoToolHelperName() const { return mAuthDittoToolHelperName.get(); }
  void setAuthDittoToolHelperName(NSString* name) { mAuthDittoToolHelperName = RefPtr(name); }

  // The payload in the application's resources, built-in plug-ins or Contents/Helpers folder,
  // the first that exists; reported and null when there is none.
  NSString* mainBundlePayloadPathForPayloadName(NSString* name);
  // "errorNoToolPath" when the helper is not among the payloads.
  NSString* authDittoToolHelperPath();
  NSString* bundlePayloadSourcePath(const BundlePayload& payload);
  NSString* bundlePayloadSystemInstallationPath(const BundlePayload& payload);
  bool bundlePayloadIsInstalled(const BundlePayload& payload);
  // Installed, with the identifier and version of the bundle the application carries.
  bool bundlePayloadInstalledWithExtendedVerification(const BundlePayload& payload);
  // "Installed Version <CFBundleVersion>"; empty when there is no such bundle or version.
  NSString* bundleVersionSummaryString(NSString* bundlePath);
  NSString* bundlePayloadSourceVersionSummary(const BundlePayload& payload);
  // "NOT INSTALLED", or the installed version with "(IS UP TO DATE)" or "(NEEDS UPDATING)".
  NSString* bundlePayloadSystemVersionSummary(const BundlePayload& payload);

  // Installs a payload that is not installed, or removes one that is; NO when there is
  // nothing to do or the helper did not run to a successful end.
  bool bundlePayload_installYESRemoveNO(const BundlePayload& payload, bool install);
  bool install_bundlePayload(bool install, const BundlePayload& payload);
  // Runs the program the first element names with the whole array as its arguments (so it
  // sees its own path again first) and waits for it. NO for no arguments, a program that
  // cannot be run, one that ends with a failure status, or while another helper runs.
  bool launchHelperWithArguments(NSArray* arguments);
  // Waits, handling the run loop's sources, until the task has ended; NO for no task.
  bool sleepUntilTaskExits(NSTask* task);

 protected:
  AuthDittoToolController() = default;

 private:
  RefPtr<NSString> mAuthDittoToolHelperName;
  bool mHelperRunning = false;
};
