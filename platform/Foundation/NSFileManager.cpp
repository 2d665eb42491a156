/*
 * Provides a shared immortal file manager and managers rooted at a chosen system root. It checks
 * whether a file exists with stat. It resolves the Library folder for the user, local and system
 * domains, in that order, as directory file URLs.
 */
#include <CFPlatform/CFPlatformRoot.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSString.h>
#include <Foundation/NSURL.h>
#include <sys/stat.h>

#include <string>

OBJC_CLASS_DEFINE(NSFileManager)

namespace {

// A folder of the system as macOS names it ("/Library"), under the system root: the given one,
// else the process's.
std::string systemFolder(const std::string& systemRoot, const std::string& macPath) {
  // An empty root means the process's platform root. Trailing slashes are dropped, so "/opt/root/"
  // with "/Library" gives "/opt/root/Library".
  std::string root = systemRoot.empty() ? std::string(_CFPlatformRootPath()) : systemRoot;
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root + macPath;
}

std::string libraryFolder(const std::string& systemRoot, NSSearchPathDomainMask domain) {
  switch (domain) {
    case NSUserDomainMask: {
      std::string home = NSHomeDirectory()->UTF8String();
      while (!home.empty() && home.back() == '/') home.pop_back();
      return home + "/Library";
    }
    case NSLocalDomainMask:
      return systemFolder(systemRoot, "/Library");
    case NSSystemDomainMask:
      return systemFolder(systemRoot, "/System/Library");
    default:
      // Combined or unknown masks give an empty path.
      return {};
  }
}

}  // namespace

NSFileManager* NSFileManager::defaultManager() {
  static NSFileManager* const manager = [] {
    auto* made = static_cast<NSFileManager*>(NSFileManager::alloc()->init());
    made->makeImmortal();
    return made;
  }();
  return manager;
}

NSFileManager* NSFileManager::initWithSystemRoot(NSString* systemRoot) {
  const char* root = systemRoot ? systemRoot->UTF8String() : nullptr;
  // The root must be absolute. Otherwise the object releases itself and returns nullptr, so the
  // caller must not touch the allocated object.
  if (!root || root[0] != '/') {
    release();
    return nullptr;
  }
  mSystemRoot = root;
  return this;
}

bool NSFileManager::fileExistsAtPath(NSString* path) const {
  if (!path) return false;
  struct stat info;
  // stat follows symbolic links, so a dangling link counts as missing.
  return stat(path->UTF8String(), &info) == 0;
}

NSArray* NSFileManager::URLsForDirectory_inDomains(NSSearchPathDirectory directory,
                                                   NSSearchPathDomainMask domains) const {
  NSMutableArray* urls = NSMutableArray::array();
  // Directories other than NSLibraryDirectory yield an empty array.
  if (directory != NSLibraryDirectory) return urls;
  for (NSSearchPathDomainMask domain : {NSUserDomainMask, NSLocalDomainMask, NSSystemDomainMask}) {
    if (!(domains & domain)) continue;
    NSString* path = NSString::stringWithUTF8String(libraryFolder(mSystemRoot, domain).c_str());
    // A path that cannot be made into a string or URL is skipped rather than added.
    if (NSURL* url = path ? NSURL::fileURLWithPath_isDirectory(path, true) : nullptr) urls->addObject(url);
  }
  return urls;
}
