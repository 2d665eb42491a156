#include "VDIGPlugInBundle.h"

#include <Carbon/Folders.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "CFBaseDLL.h"
#include "CoreUnixPath.h"

VDIGPlugInBundle shared_vdig_bundle;

namespace {

using PointerEntry = intptr_t (*)(void*);
using SelectorEntry = intptr_t (*)(int32_t, void*);

// The entry points a component may offer, by index: "__public_fn_" first, then
// "__public_fn0" to "__public_fn5".
const CFStringRef kEntryPointNames[] = {CFSTR("__public_fn_"), CFSTR("__public_fn0"), CFSTR("__public_fn1"),
                                        CFSTR("__public_fn2"), CFSTR("__public_fn3"), CFSTR("__public_fn4"),
                                        CFSTR("__public_fn5")};

// Where the component is looked for, in this order: the installer puts it in the local folder.
constexpr SInt32 kComponentFolders[] = {CFBaseDLL::kLocation_UserQuickTimeComponents,
                                        CFBaseDLL::kLocation_SystemQuickTimeComponents,
                                        CFBaseDLL::kLocation_LocalQuickTimeComponents};

std::string pathOfNameIn(CFStringRef name, SInt32 location) {
  CFURLRef url = CFBaseDLL::URLOfNameInLocation(name, location);
  if (!url) return {};
  std::string path;
  CFBaseDLL::PathFromURL(url, path);
  CFRelease(url);
  CoreUnixPath::RemoveTrailingSlash(path);
  return path;
}

// The user's components folder, made when it is missing; `made` is then its path.
bool userComponentsFolder(std::string* made) {
  FSRef folder;
  made->clear();
  if (FSFindFolder(kUserDomain, kQuickTimeComponentsFolderType, kDontCreateFolder, &folder) == noErr)
    return true;
  if (FSFindFolder(kUserDomain, kQuickTimeComponentsFolderType, kCreateFolder, &folder) != noErr)
    return false;
  UInt8 path[PATH_MAX];
  if (FSRefMakePath(&folder, path, sizeof path) == noErr) *made = reinterpret_cast<const char*>(path);
  return true;
}

}  // namespace

VDIGPlugInBundle::VDIGPlugInBundle() : CorePlugInBundle(CFSTR("Moxicam.VDIG.component"), "Moxicam.VDIG") {}

bool VDIGPlugInBundle::IsInstalled(SInt32) {
  // A component the administrator installed is not the user's to write, but hosts load it all
  // the same: linking another copy would register the component twice.
  for (SInt32 location : kComponentFolders) {
    const std::string path = pathOfNameIn(LinkName(), location);
    if (!path.empty() && CoreUnixPath::FileExistsRead(path.c_str())) return true;
  }
  return false;
}

bool VDIGPlugInBundle::IsLoaded() { return Loader().IsLoaded(); }

bool VDIGPlugInBundle::InstallOrRemoveUserLink(bool install) {
  std::string madeFolder;
  if (install && !userComponentsFolder(&madeFolder)) return false;
  const bool done = InstallOrRemoveSymbolicLink(install, CFBaseDLL::kLocation_UserQuickTimeComponents);
  // A folder made for a link that then failed goes again (only while it is empty).
  if (!done && !madeFolder.empty()) rmdir(madeFolder.c_str());
  return done;
}

bool VDIGPlugInBundle::LoadOnDemand() {
  if (IsLoaded()) return true;
  for (SInt32 location : kComponentFolders) {
    CFURLRef url = CFBaseDLL::URLOfNameInLocation(LinkName(), location);
    if (!url) continue;
    const bool loaded = Loader().LoadFromURL(url);
    CFRelease(url);
    if (loaded) return true;
  }
  return false;
}

void* VDIGPlugInBundle::entryPoint(int index) {
  if (!LoadOnDemand()) return nullptr;
  return Loader().FunctionPointerForName(kEntryPointNames[index]);
}

intptr_t VDIGPlugInBundle::public_fn_(void* argument) {
  auto entry = reinterpret_cast<PointerEntry>(entryPoint(0));
  return entry ? entry(argument) : 0;
}

intptr_t VDIGPlugInBundle::public_fn0(int32_t selector, void* argument) {
  auto entry = reinterpret_cast<SelectorEntry>(entryPoint(1));
  return entry ? entry(selector, argument) : 0;
}

intptr_t VDIGPlugInBundle::public_fn5(void* argument) {
  auto entry = reinterpret_cast<PointerEntry>(entryPoint(6));
  return entry ? entry(argument) : 0;
}
