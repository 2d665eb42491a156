#include "CoreFoundationFramework.h"

#include <Foundation/Foundation.h>
#include <dlfcn.h>

#include <string>

void* coreFoundationFramework() {
  // Never closed: what is looked up in it may be called until the process ends.
  static void* const framework = [] {
    // The system domain's Library, as Foundation names it.
    objc::AutoreleasePool pool;
    NSArray* libraries =
        NSFileManager::defaultManager()->URLsForDirectory_inDomains(NSLibraryDirectory, NSSystemDomainMask);
    NSObject* library = libraries ? libraries->firstObject() : nullptr;
    const std::string path = std::string(library ? static_cast<NSURL*>(library)->path()->UTF8String() : "") +
                             "/Frameworks/CoreFoundation.framework/Versions/A/CoreFoundation";
    return dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  }();
  return framework;
}
