/*
 * Finds a component file among the resources or built-in plug-ins of the bundle that holds this
 * class, and registers it with the Component Manager for this process. registerComponentName
 * chains the lookup into registerComponentPathName. A file found nowhere ends there as a plain NO.
 * A path that cannot be turned into a file reference, or cannot be registered, is reported before
 * answering NO.
 */
#include "QComponentLoader.h"

#include <Carbon/Files.h>
#include <QuickTime/QuickTime.h>

#include "CoreMachDebug.h"

OBJC_CLASS_DEFINE_NO_FACTORY(QComponentLoader)

namespace {

// Answers folder/name only when something exists at that path. A null folder or name answers null
// without touching the disk.
NSString* existingFileIn(NSString* folder, NSString* name) {
  if (!folder || !name) return nullptr;
  NSString* path = NSString::stringWithFormat(NSSTR("%@/%@"), folder, name);
  return NSFileManager::defaultManager()->fileExistsAtPath(path) ? path : nullptr;
}

}  // namespace

NSBundle* QComponentLoader::wrapperBundle() {
  NSBundle* bundle = NSBundle::bundleForClass(QComponentLoader::class_());
  if (!bundle) {
    NSAssertionHandler::currentHandler()->handleFailureInFunction_file_lineNumber_description(
        NSSTR("+[QComponentLoader wrapperBundle]"), NSSTR("QComponentLoader"), __LINE__,
        NSSTR("Failed to get class bundle."));
  }
  return bundle;
}

NSString* QComponentLoader::wrapperComponentPathName(NSString* fileName) {
  NSBundle* bundle = wrapperBundle();
  // Resources are tried first, so a copy there hides the one among the built-in plug-ins.
  NSString* path = existingFileIn(bundle->resourcePath(), fileName);
  return path ? path : existingFileIn(bundle->builtInPlugInsPath(), fileName);
}

bool QComponentLoader::registerComponentName(NSString* fileName) {
  return registerComponentPathName(wrapperComponentPathName(fileName));
}

bool QComponentLoader::registerComponentPathName(NSString* path) {
  // A null path, as from a file found nowhere, answers NO without a report.
  const char* componentFilePath = path ? path->UTF8String() : nullptr;
  if (!componentFilePath) return false;
  FSRef componentFileRef;
  Boolean isDirectoryUnused = false;
  OSErr error =
      FSPathMakeRef(reinterpret_cast<const UInt8*>(componentFilePath), &componentFileRef, &isDirectoryUnused);
  if (error != noErr) {
    // The tests search standard error for the quoted call text in these reports, so changing it
    // breaks them.
    _CoreMachDebugVerifyOSerrBody(
        error, "+[QComponentLoader registerComponentPathName:]", "QComponentLoader", 55,
        " code : FSRef_ConstructFromPath(componentFileRef,componentFilePath,&isDirectoryUnused)");
    return false;
  }
  // Zero registers the component for this process only, not for every process.
  const SInt16 componentIsGlobal = 0;
  error = RegisterComponentFileRef(&componentFileRef, componentIsGlobal);
  if (error != noErr) {
    _CoreMachDebugVerifyOSerrBody(error, "+[QComponentLoader registerComponentPathName:]", "QComponentLoader",
                                  58,
                                  " code : RegisterComponentFileRef(&componentFileRef,componentIsGlobal)");
    return false;
  }
  return true;
}
