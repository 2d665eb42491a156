/*
 * Builds Core Foundation URLs for named items in standard system folders or in the main bundle's
 * folders, and turns a URL back into a file-system path. URLOfNameInLocation sends the system and
 * QuickTime locations to URLOfNameInFindFolder. That function asks FSFindFolder for the folder,
 * converts it to a URL, and appends an optional sub-folder and then the name. The main-bundle
 * locations go through copyMainBundleFolder instead. Each URL returned is a new reference, and a
 * failure at any step yields null rather than a partial URL.
 */
#include "CFBaseDLL.h"

#include <Carbon/Carbon.h>
#include <CoreFoundation/CFBundle.h>
#include <objc/RefPtr.h>

#include <cstring>

namespace CFBaseDLL {

// A new URL (+1) of the name inside a folder, or null for no folder.
static CFURLRef copyAppending(CFURLRef folder, CFStringRef name, bool isFolder) {
  // Null in gives null out, so a failed folder lookup passes through a chain of appends without
  // extra checks.
  if (!folder || !name) return nullptr;
  return CFURLCreateCopyAppendingPathComponent(nullptr, folder, name, isFolder);
}

CFURLRef URLOfNameInFindFolder(CFStringRef name, OSType folderType, SInt16 domain, CFStringRef subFolder) {
  FSRef folder;
  // kDontCreateFolder makes a missing folder fail here and return null instead of being created on
  // disk.
  if (FSFindFolder(domain, folderType, kDontCreateFolder, &folder) != noErr) return nullptr;
  UInt8 path[1024];
  // The path buffer is 1024 bytes, so a longer folder path makes FSRefMakePath fail and the
  // function returns null.
  if (FSRefMakePath(&folder, path, sizeof path) != noErr) return nullptr;
  // The Create call returns a +1 reference, which is handed to url through adopt.
  RefPtr<const __CFURL> url = adopt(CFURLCreateFromFileSystemRepresentation(
      nullptr, path, CFIndex(strlen(reinterpret_cast<const char*>(path))), true));
  // Reassigning url replaces the folder URL. If the append fails, url becomes null and the next
  // append also answers null.
  if (subFolder) url = adopt(copyAppending(url.get(), subFolder, true));
  return copyAppending(url.get(), name, false);
}

// A new URL (+1) of the main bundle's folder that a location names.
static CFURLRef copyMainBundleFolder(SInt32 location) {
  CFBundleRef mainBundle = CFBundleGetMainBundle();
  if (!mainBundle) return nullptr;
  switch (location) {
    case kLocation_MainExecutableFolder: {
      // The executable URL is needed only to derive its parent folder, so it is held just inside
      // this case.
      RefPtr<const __CFURL> executable = adopt(CFBundleCopyExecutableURL(mainBundle));
      return executable ? CFURLCreateCopyDeletingLastPathComponent(nullptr, executable.get()) : nullptr;
    }
    case kLocation_MainBundlePrivateFrameworks:
      return CFBundleCopyPrivateFrameworksURL(mainBundle);
    case kLocation_MainBundleSharedFrameworks:
      return CFBundleCopySharedFrameworksURL(mainBundle);
    case kLocation_MainBundleResources:
      return CFBundleCopyResourcesDirectoryURL(mainBundle);
    case kLocation_MainBundleBuiltInPlugIns:
      return CFBundleCopyBuiltInPlugInsURL(mainBundle);
    case kLocation_MainBundleSupportFiles:
      return CFBundleCopySupportFilesDirectoryURL(mainBundle);
    default:
      return nullptr;
  }
}

// Locations 1, 2 and 8 to 10 use FSFindFolder. Every other value, out-of-range ones included, goes
// to copyMainBundleFolder, which answers null for values it does not know, so no name is appended.
CFURLRef URLOfNameInLocation(CFStringRef name, SInt32 location) {
  switch (location) {
    case kLocation_SystemFrameworks:
      return URLOfNameInFindFolder(name, kFrameworksFolderType, kSystemDomain);
    case kLocation_LocalFrameworks:
      return URLOfNameInFindFolder(name, kFrameworksFolderType, kLocalDomain);
    case kLocation_LocalQuickTimeComponents:
      return URLOfNameInFindFolder(name, kQuickTimeComponentsFolderType, kLocalDomain);
    case kLocation_SystemQuickTimeComponents:
      return URLOfNameInFindFolder(name, kQuickTimeComponentsFolderType, kSystemDomain);
    case kLocation_UserQuickTimeComponents:
      return URLOfNameInFindFolder(name, kQuickTimeComponentsFolderType, kUserDomain);
    default: {
      RefPtr<const __CFURL> folder = adopt(copyMainBundleFolder(location));
      return copyAppending(folder.get(), name, false);
    }
  }
}

// path is left untouched when url is null or its representation does not fit 1024 bytes, so the
// result then shows whatever path held before. The pointer stays valid only while path is
// unchanged.
const char* PathFromURL(CFURLRef url, std::string& path) {
  UInt8 buffer[1024];
  if (url && CFURLGetFileSystemRepresentation(url, true, buffer, sizeof buffer)) {
    path = reinterpret_cast<const char*>(buffer);
  }
  return path.c_str();
}

void print_URL(const char*, CFURLRef) {}

}  // namespace CFBaseDLL
