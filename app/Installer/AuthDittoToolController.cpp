/*
 * Finds the payloads the application bundle carries, works out where each one goes on the system,
 * judges an installed copy by its Info.plist, and runs the install helper as a child process.
 * Source paths come from the payload's file name alone; installation paths come from its location
 * name plus its file name, and the summaries and the up-to-date check build on those two paths. An
 * install or removal builds the helper's argument array and waits for the child while turning the
 * run loop, and mHelperRunning refuses a second launch from anything that runs during that wait.
 */
#include "AuthDittoToolController.h"

#include <CoreFoundation/CFBundle.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSPathUtilities.h>
#include <unistd.h>

#include "AuthDittoTool.h"
#include "CoreMachDebug.h"

int import_AuthDittoToolController() { return 1; }

OBJC_CLASS_DEFINE(AuthDittoToolController)
NS_PROPERTIES(AuthDittoToolController,
              NS_PROPERTY("authDittoToolHelperName", &AuthDittoToolController::authDittoToolHelperName,
                          &AuthDittoToolController::setAuthDittoToolHelperName))

namespace {

// The wait between two looks at a running helper.
constexpr double kHelperPollSeconds = 1.0;

// The Info.plist of the bundle at the path as it is now on disk (not as a bundle object seen
// earlier keeps it), so that a bundle replaced in place shows its new version; null when the
// path holds no bundle.
RefPtr<NSDictionary> infoDictionaryOfBundleAt(NSString* path) {
  if (!path) return nullptr;
  // The directory flag is set because a bundle is a folder.
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path->cfString(), kCFURLPOSIXPathStyle, true);
  if (!url) return nullptr;
  // This result follows the Copy rule: adopt takes over this reference, so it is released once,
  // together with the returned pointer.
  CFDictionaryRef info = CFBundleCopyInfoDictionaryForURL(url);
  CFRelease(url);
  return info ? adopt(bridge_cast<NSDictionary*>(info)) : nullptr;
}

// A value of another type under the key, or no dictionary at all, gives null.
NSString* infoString(NSDictionary* info, CFStringRef key) {
  return info ? NSDynamicCast<NSString>(info->objectForKey(toNSString(key))) : nullptr;
}

// Two nulls do not match, so two bundles that both lack an identifier or a version never count as
// the same.
bool sameStrings(NSString* a, NSString* b) { return a && b && a->isEqualToString(b); }

}  // namespace

NSObject* AuthDittoToolController::init() {
  NSObject::init();
  mAuthDittoToolHelperName = RefPtr<NSString>(NSSTR("AuthDittoTool"));
  return this;
}

NSObject* AuthDittoToolController::initWithCoder(NSCoder* coder) {
  // Sets the default name first; it stays when the nib has no string under the key.
  init();
  if (auto* name = NSDynamicCast<NSString>(coder->decodeObjectForKey(NSSTR("authDittoToolHelperName"))))
    setAuthDittoToolHelperName(name);
  return this;
}

NSString* AuthDittoToolController::mainBundlePayloadPathForPayloadName(NSString* name) {
  NSString* result = nullptr;
  try {
    // Looks in the resources, then the built-in plug-ins, then the helpers; the first path found
    // wins, so a resource with a plug-in's name hides that plug-in.
    result = AuthDittoTool::mainBundlePayloadPathForResourceName(name);
    if (!result) result = AuthDittoTool::mainBundlePayloadPathForPlugInName(name);
    if (!result) result = AuthDittoTool::mainBundlePayloadPathForHelperName(name);
  } catch (const NSException::Raised&) {
    // A bundle without the folder: the assertion said so; the payload is not there.
    result = nullptr;
  }
  // Every name that is not found is reported here, for payload lookups and helper lookups alike.
  if (!result) {
    _CoreMachDebugVerifyBody("-[AuthDittoToolController mainBundlePayloadPathForPayloadName:]",
                             "AuthDittoToolController", 56, " code : result!=nil");
  }
  return result;
}

NSString* AuthDittoToolController::authDittoToolHelperPath() {
  NSString* path = mainBundlePayloadPathForPayloadName(authDittoToolHelperName());
  return path ? path : NSSTR("errorNoToolPath");
}

NSString* AuthDittoToolController::bundlePayloadSourcePath(const BundlePayload& payload) {
  // Only the file name is used; the location plays no part in finding the source.
  return mainBundlePayloadPathForPayloadName(payload.FileName.get());
}

NSString* AuthDittoToolController::bundlePayloadSystemInstallationPath(const BundlePayload& payload) {
  if (!payload.FileName || !payload.SystemLocation) return nullptr;
  return AuthDittoTool::destinationWithLocationName_sourcePath(payload.SystemLocation.get(),
                                                               payload.FileName.get());
}

bool AuthDittoToolController::bundlePayloadIsInstalled(const BundlePayload& payload) {
  NSString* path = bundlePayloadSystemInstallationPath(payload);
  // Checks existence only: any file or folder at the path counts, whatever it holds.
  return path && NSFileManager::defaultManager()->fileExistsAtPath(path);
}

bool AuthDittoToolController::bundlePayloadInstalledWithExtendedVerification(const BundlePayload& payload) {
  if (!bundlePayloadIsInstalled(payload)) return false;
  try {
    RefPtr<NSDictionary> source = infoDictionaryOfBundleAt(bundlePayloadSourcePath(payload));
    RefPtr<NSDictionary> installed = infoDictionaryOfBundleAt(bundlePayloadSystemInstallationPath(payload));
    // Both the identifier and the version must be equal. Versions are not ordered, so an installed
    // 1.1 against a carried 1.0 also fails; an exception while reading also means not up to date.
    return sameStrings(infoString(source.get(), kCFBundleIdentifierKey),
                       infoString(installed.get(), kCFBundleIdentifierKey)) &&
           sameStrings(infoString(source.get(), kCFBundleVersionKey),
                       infoString(installed.get(), kCFBundleVersionKey));
  } catch (const NSException::Raised&) {
    return false;
  }
}

NSString* AuthDittoToolController::bundleVersionSummaryString(NSString* bundlePath) {
  try {
    RefPtr<NSDictionary> info = infoDictionaryOfBundleAt(bundlePath);
    NSString* version = infoString(info.get(), kCFBundleVersionKey);
    // A bundle with version 1.0 gives "Installed Version 1.0", and the carried copy gets the same
    // wording.
    return version ? NSString::stringWithFormat(NSSTR("Installed Version %@"), version) : NSSTR("");
  } catch (const NSException::Raised&) {
    return NSSTR("");
  }
}

NSString* AuthDittoToolController::bundlePayloadSourceVersionSummary(const BundlePayload& payload) {
  return bundleVersionSummaryString(bundlePayloadSourcePath(payload));
}

NSString* AuthDittoToolController::bundlePayloadSystemVersionSummary(const BundlePayload& payload) {
  if (!bundlePayloadIsInstalled(payload)) return NSSTR("NOT INSTALLED");
  // An installed copy without a version has an empty summary and fails the check, so the result is
  // " (NEEDS UPDATING)".
  NSString* format = bundlePayloadInstalledWithExtendedVerification(payload) ? NSSTR("%@ (IS UP TO DATE)")
                                                                             : NSSTR("%@ (NEEDS UPDATING)");
  return NSString::stringWithFormat(format,
                                    bundleVersionSummaryString(bundlePayloadSystemInstallationPath(payload)));
}

bool AuthDittoToolController::bundlePayload_installYESRemoveNO(const BundlePayload& payload, bool install) {
  // Installing a payload that is already installed, or removing one that is missing, returns NO
  // without starting the helper.
  if (bundlePayloadIsInstalled(payload) == install) return false;
  return install_bundlePayload(install, payload);
}

bool AuthDittoToolController::install_bundlePayload(bool install, const BundlePayload& payload) {
  NSString* source = bundlePayloadSourcePath(payload);
  // A payload the bundle lacks, or one without a location, stops here, before the helper is looked
  // up.
  if (!source || !payload.SystemLocation) return false;
  // The helper receives these in this order: helper path, command, location name, source path,
  // with its own path first.
  NSArray* arguments = NSArray::arrayWithObjects(
      {authDittoToolHelperPath(), install ? kAuthDittoTool_Command_Install : kAuthDittoTool_Command_Delete,
       payload.SystemLocation.get(), source});
  return launchHelperWithArguments(arguments);
}

bool AuthDittoToolController::launchHelperWithArguments(NSArray* arguments) {
  if (!arguments || arguments->count() == 0) return false;
  auto* path = NSDynamicCast<NSString>(arguments->objectAtIndex(0));
  // The wait below turns the run loop, so a timer or a button can call here again while a helper
  // runs; that call is refused instead of starting a second child.
  if (mHelperRunning) {
    NSLog(NSSTR("AuthDittoToolController: %@ is not started while another install or removal runs\n"), path);
    return false;
  }
  // A helper that is not there ("errorNoToolPath") or cannot be run is told, not raised.
  if (!path || access(path->UTF8String(), X_OK) != 0) {
    NSLog(NSSTR("AuthDittoToolController: no install helper can be run at %@\n"), path);
    return false;
  }
  NSTask* task = nullptr;
  try {
    task = NSTask::launchedTaskWithLaunchPath_arguments(path, arguments);
  } catch (const NSException::Raised& raised) {
    NSLog(NSSTR("AuthDittoToolController: %@ could not be started: %s\n"), path, raised.what());
    return false;
  }
  mHelperRunning = true;
  const bool ended = sleepUntilTaskExits(task);
  mHelperRunning = false;
  if (!ended) return false;
  // Refused or failed: what is installed is whatever the refresh then shows, and the answer
  // says the request was not carried out.
  if (task->terminationReason() != NSTaskTerminationReasonExit || task->terminationStatus() != 0) {
    NSLog(NSSTR("AuthDittoToolController: %@ %@ ended with status %d\n"), path, arguments->objectAtIndex(1),
          task->terminationStatus());
    return false;
  }
  return true;
}

bool AuthDittoToolController::sleepUntilTaskExits(NSTask* task) {
  if (!task) return false;
  // Keeps its own reference to the task for the whole wait.
  RefPtr<NSTask> kept(task);
  while (kept->isRunning()) {
    NSDate* look = NSDate::dateWithTimeIntervalSinceNow(kHelperPollSeconds);
    // The run loop returns after each source it handled, so the wait goes on up to the next
    // look; a run loop with nothing to handle in this mode simply waits.
    while (look->timeIntervalSinceNow() > 0 && kept->isRunning()) {
      // When the mode has no sources, the run loop returns NO at once; sleeping out the rest of
      // the second avoids a busy loop. For example, with 0.4 s left it sleeps 400000 µs.
      if (!NSRunLoop::currentRunLoop()->runMode_beforeDate(NSDefaultRunLoopMode, look))
        usleep(useconds_t(look->timeIntervalSinceNow() > 0 ? look->timeIntervalSinceNow() * 1e6 : 0));
    }
  }
  return true;
}
