/*
 * Maps install location names to a sub-folder of one search domain's Library folder, and payload
 * names to paths inside the bundle that holds this class. The location table pairs each exported
 * name with its sub-folder and domain; a lookup scans it, asks a file manager for the domain's
 * Library folder and joins the sub-folder. A destination adds only the payload's last path
 * component, after rejecting any name that could leave that folder. Payload lookups return a path
 * only when something exists there, and a null at any step carries through as a null result.
 */
#include "AuthDittoTool.h"

OBJC_CLASS_DEFINE_NO_FACTORY(AuthDittoTool)

NSString* const kAuthDittoTool_Command_Install = NSSTR("install");
NSString* const kAuthDittoTool_Command_Delete = NSSTR("delete");

// The words a request names a location by; each appears once in kLocations.
NSString* const kAuthDittoTool_Location_LibraryQuickTime = NSSTR("Library.QuickTime");
NSString* const kAuthDittoTool_Location_LibraryCoreMediaIOPlugInsDAL = NSSTR("Library.CoreMediaIO");
NSString* const kAuthDittoTool_Location_LibraryGraphicsImageUnits = NSSTR("Library.CoreImage");
NSString* const kAuthDittoTool_Location_LibraryGraphicsQuartzComposer = NSSTR("Library.QuartzComposer");
NSString* const kAuthDittoTool_Location_LibraryQuartzCompositions = NSSTR("Library.Compositions");
NSString* const kAuthDittoTool_Location_LibraryAudioPlugInsHAL = NSSTR("Library.Audio.PlugIns.HAL");
NSString* const kAuthDittoTool_Location_SystemLibraryKEXT = NSSTR("System.Library.KEXT");

// Paths below a domain's Library folder; some span several levels, such as
// "CoreMediaIO/Plug-Ins/DAL".
NSString* const kLibraryQuickTimeSubFolder = NSSTR("QuickTime");
NSString* const kLibraryCoreMediaIOSubFolder = NSSTR("CoreMediaIO/Plug-Ins/DAL");
NSString* const kLibraryGraphicsImageUnitsSubFolder = NSSTR("Graphics/Image Units");
NSString* const kLibraryGraphicsQCSubFolder = NSSTR("Graphics/Quartz Composer Plug-Ins");
NSString* const kLibraryCompositionsSubFolder = NSSTR("Compositions");
NSString* const kLibraryAudioPlugInsHAL = NSSTR("Audio/Plug-Ins/HAL");
NSString* const kLibraryExtensionsSubFolder = NSSTR("Extensions");

// Components appended to a bundle path to reach its helpers.
NSString* const NSBundleContentsFolderDoNotLocalize = NSSTR("Contents");
NSString* const NSBundleHelpersFolderDoNotLocalize = NSSTR("Helpers");

namespace {

// Holds addresses of the exported strings, so the table is built without their values and reads
// them only at lookup.
struct Location {
  NSString* const* name;
  NSString* const* subFolder;
  // The Local domain for every Library location; only the KEXT row uses the System domain.
  NSSearchPathDomainMask domain;
};

// In the order in which names are looked up.
const Location kLocations[] = {
    {&kAuthDittoTool_Location_LibraryQuickTime, &kLibraryQuickTimeSubFolder, NSLocalDomainMask},
    {&kAuthDittoTool_Location_LibraryCoreMediaIOPlugInsDAL, &kLibraryCoreMediaIOSubFolder, NSLocalDomainMask},
    {&kAuthDittoTool_Location_LibraryGraphicsImageUnits, &kLibraryGraphicsImageUnitsSubFolder,
     NSLocalDomainMask},
    {&kAuthDittoTool_Location_LibraryGraphicsQuartzComposer, &kLibraryGraphicsQCSubFolder, NSLocalDomainMask},
    {&kAuthDittoTool_Location_LibraryQuartzCompositions, &kLibraryCompositionsSubFolder, NSLocalDomainMask},
    {&kAuthDittoTool_Location_LibraryAudioPlugInsHAL, &kLibraryAudioPlugInsHAL, NSLocalDomainMask},
    {&kAuthDittoTool_Location_SystemLibraryKEXT, &kLibraryExtensionsSubFolder, NSSystemDomainMask},
};

// The source of the assertions below, as the reports name it.
NSString* const kAssertionSource = NSSTR("AuthDittoToolConst");

// Null when either part is null, so a lookup that failed earlier gives no path rather than a
// partial one.
NSString* joined(NSString* folder, NSString* name) {
  if (!folder || !name) return nullptr;
  return NSString::stringWithFormat(NSSTR("%@/%@"), folder, name);
}

// A single component that stays in its folder: "Foo.plugin" passes, while "", ".", ".." and "a/b"
// fail.
bool isPlainName(NSString* name) {
  if (!name || name->length() == 0) return false;
  return !name->isEqualToString(NSSTR(".")) && !name->isEqualToString(NSSTR("..")) &&
         !NSStringValues::rangeOfString(name, NSSTR("/")).length;
}

// The named payload in a folder of the payload bundle when it exists there; a bundle without
// that folder is a failed assertion.
NSString* payloadIn(NSString* folder, NSString* name, NSString* method, NSInteger line,
                    NSString* missingFolder) {
  if (!folder) {
    // If the handler returns, execution goes on; joined then yields null for the missing folder,
    // so the result is null.
    NSAssertionHandler::currentHandler()->handleFailureInFunction_file_lineNumber_description(
        method, kAssertionSource, line, missingFolder);
  }
  return AuthDittoTool::bundleValidPathThatExistsOrNil(joined(folder, name));
}

}  // namespace

NSBundle* AuthDittoTool::payloadBundle() {
  // Whichever bundle carries this class is the one searched for payloads.
  NSBundle* bundle = NSBundle::bundleForClass(AuthDittoTool::class_());
  if (!bundle) {
    NSAssertionHandler::currentHandler()->handleFailureInFunction_file_lineNumber_description(
        NSSTR("+[AuthDittoTool payloadBundle]"), kAssertionSource, 44, NSSTR("Failed to get class bundle."));
  }
  return bundle;
}

NSString* AuthDittoTool::bundleValidPathThatExistsOrNil(NSString* path) {
  // Existence only: a bundle, which is a folder, counts as existing.
  return path && NSFileManager::defaultManager()->fileExistsAtPath(path) ? path : nullptr;
}

NSString* AuthDittoTool::mainBundlePayloadPathForPlugInName(NSString* name) {
  // The bundle's built-in plug-ins folder; a null folder takes the assertion path in payloadIn.
  return payloadIn(payloadBundle()->builtInPlugInsPath(), name,
                   NSSTR("+[AuthDittoTool mainBundlePayloadPathForPlugInName:]"), 52,
                   NSSTR("unable to find bundle plug-ins folder"));
}

NSString* AuthDittoTool::mainBundlePayloadPathForResourceName(NSString* name) {
  return payloadIn(payloadBundle()->resourcePath(), name,
                   NSSTR("+[AuthDittoTool mainBundlePayloadPathForResourceName:]"), 63,
                   NSSTR("unable to find bundle resources folder"));
}

NSString* AuthDittoTool::mainBundlePayloadPathForHelperName(NSString* name) {
  // Builds bundlePath/Contents/Helpers/name one component at a time, so "/Apps/X.app" and "tool"
  // give "/Apps/X.app/Contents/Helpers/tool".
  NSString* path = payloadBundle()->bundlePath();
  if (!path || !name) return nullptr;
  for (NSString* component :
       {NSBundleContentsFolderDoNotLocalize, NSBundleHelpersFolderDoNotLocalize, name}) {
    path = NSStringPathExtensions::stringByAppendingPathComponent(path, component);
  }
  return bundleValidPathThatExistsOrNil(path);
}

NSString* AuthDittoTool::pathForDirectory_searchDomain(NSSearchPathDirectory directory,
                                                       NSSearchPathDomainMask domain,
                                                       NSFileManager* fileManager) {
  // A null manager means the default one; only the first URL is used, so with a mask covering
  // several domains the result is whichever the manager lists first.
  if (!fileManager) fileManager = NSFileManager::defaultManager();
  NSArray* urls = fileManager->URLsForDirectory_inDomains(directory, domain);
  NSObject* first = urls ? urls->firstObject() : nullptr;
  return first ? static_cast<NSURL*>(first)->path() : nullptr;
}

NSString* AuthDittoTool::libraryFolderInDomain_folderPath(NSSearchPathDomainMask domain, NSString* subFolder,
                                                          NSFileManager* fileManager) {
  // NSLocalDomainMask with "Audio/Plug-Ins/HAL" gives the local Library folder plus
  // "/Audio/Plug-Ins/HAL"; a domain with no Library folder gives null.
  return joined(pathForDirectory_searchDomain(NSLibraryDirectory, domain, fileManager), subFolder);
}

NSString* AuthDittoTool::usersLibraryFolderWithSubDirectoryPathName(NSString* subFolder) {
  // These three wrappers always use the default file manager.
  return libraryFolderInDomain_folderPath(NSUserDomainMask, subFolder);
}

NSString* AuthDittoTool::slashLibraryFolderWithSubDirectoryPathName(NSString* subFolder) {
  return libraryFolderInDomain_folderPath(NSLocalDomainMask, subFolder);
}

NSString* AuthDittoTool::systemLibraryFolderWithSubDirectoryPathName(NSString* subFolder) {
  return libraryFolderInDomain_folderPath(NSSystemDomainMask, subFolder);
}

NSString* AuthDittoTool::locationPathWithLocationName(NSString* locationName, NSFileManager* fileManager) {
  if (!locationName) return nullptr;
  // Table order with an exact match; the first hit returns, so "Library.CoreImage" gives the local
  // Library folder plus "/Graphics/Image Units".
  for (const Location& location : kLocations) {
    if (!locationName->isEqualToString(*location.name)) continue;
    return libraryFolderInDomain_folderPath(location.domain, *location.subFolder, fileManager);
  }
  return nullptr;
}

NSString* AuthDittoTool::destinationWithLocationName_sourcePath(NSString* locationName, NSString* sourcePath,
                                                                NSFileManager* fileManager) {
  // Only the last component is kept: "/x/y/Foo.plugin" for "Library.QuickTime" goes to the
  // QuickTime folder as "Foo.plugin", while a source of "/" keeps its slash and is refused.
  NSString* name = NSStringPathExtensions::lastPathComponent(sourcePath);
  if (!isPlainName(name)) return nullptr;
  return joined(locationPathWithLocationName(locationName, fileManager), name);
}

bool AuthDittoTool::destinationRequiresCoreAudioRestart(NSString* locationName) {
  // Only the HAL audio location asks for the rescan; a null name is false.
  return locationName && locationName->isEqualToString(kAuthDittoTool_Location_LibraryAudioPlugInsHAL);
}
