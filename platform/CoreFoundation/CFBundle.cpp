// Bundles over folders and dlopen. Info.plist files are read with the CFPropertyList reader.
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFPropertyList.h>
#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "backend/CFBundleDependencies.h"
#include "backend/CFBundleEmbeddedInfo.h"
#include "backend/CFBundleObject.h"
#include "backend/CFPlugInRegistry.h"
#include "backend/CFStringObject.h"

// Info.plist keys that bundles read, such as the executable name and the identifier.
const CFStringRef kCFBundleInfoDictionaryVersionKey = CFSTR("CFBundleInfoDictionaryVersion");
const CFStringRef kCFBundleExecutableKey = CFSTR("CFBundleExecutable");
const CFStringRef kCFBundleIdentifierKey = CFSTR("CFBundleIdentifier");
const CFStringRef kCFBundleVersionKey = CFSTR("CFBundleVersion");
const CFStringRef kCFBundleNameKey = CFSTR("CFBundleName");

// Error codes of the Cocoa error domain that loading reports.
static constexpr CFIndex kNoSuchFileError = 4;
static constexpr CFIndex kExecutableLoadError = 3587;

namespace {

// The live bundles by canonical folder path. Entries are not references: a bundle removes
// itself when it goes.
struct BundleRegistry {
  // Guards byPath for dealloc, CFBundleCreate, CFBundleGetMainBundle and identifier lookup.
  std::mutex lock;
  // Keyed by canonicalPath. The raw pointers hold no references.
  std::map<std::string, __CFBundle*> byPath;
};

BundleRegistry& bundleRegistry() {
  static BundleRegistry* registry = new BundleRegistry();  // lives past every static destructor
  return *registry;
}

// realpath resolves "." and ".." segments and symbolic links, so "/a/./B.bundle" and "/a/B.bundle"
// share one key. When realpath fails, the path is used as given.
std::string canonicalPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// Gives an empty path for null, for non-URL objects and for URLs with no file-system form; callers
// treat an empty path as no bundle.
std::string pathOfURL(CFURLRef url) {
  if (!url || CFGetTypeID(url) != CFURLGetTypeID()) return {};
  char buffer[PATH_MAX];
  if (!CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(buffer), sizeof buffer))
    return {};
  return buffer;
}

CFURLRef createURL(const std::string& path, bool isFolder) {
  return CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                                 CFIndex(path.size()), isFolder);
}

// Non-string arguments give empty text.
std::string textOf(CFStringRef string) {
  if (!string || CFGetTypeID(string) != CFStringGetTypeID()) return {};
  return CFStringText::utf8(string);
}

// Lets every bundle hold a non-null info dictionary even without a readable Info.plist.
CFDictionaryRef createEmptyDictionary() {
  return CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                            &kCFTypeDictionaryValueCallBacks);
}

// The dictionary that property-list text holds, or null when it holds none.
CFDictionaryRef createDictionaryFromText(const std::string& text) {
  // The data object is released when this function returns; the property list is created
  // immutable.
  RefPtr<const __CFData> data =
      adopt(CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(text.data()), CFIndex(text.size())));
  CFPropertyListRef plist =
      data ? CFPropertyListCreateWithData(nullptr, data.get(), kCFPropertyListImmutable, nullptr, nullptr)
           : nullptr;
  // A dictionary passes to the caller with its creation reference; any other kind of property list
  // is released here.
  if (plist && CFGetTypeID(plist) == CFDictionaryGetTypeID()) return static_cast<CFDictionaryRef>(plist);
  if (plist) CFRelease(plist);
  return nullptr;
}

// The bundle's Info.plist, or an empty dictionary when it has none or it is not a dictionary.
CFDictionaryRef createInfoDictionary(const std::string& path) {
  // Read in binary mode so the bytes reach the parser unchanged; a file that cannot be opened
  // yields the empty dictionary.
  std::ifstream file(path, std::ios::binary);
  if (!file) return createEmptyDictionary();
  std::ostringstream bytes;
  bytes << file.rdbuf();
  CFDictionaryRef info = createDictionaryFromText(bytes.str());
  return info ? info : createEmptyDictionary();
}

// A program outside any bundle describes itself with the property list it embeds, when it has
// one; otherwise its folder's Info.plist stands for it.
CFDictionaryRef createMainInfoDictionary(const CFBundleLayout& layout) {
  if (!layout.fixedExecutablePath.empty()) {
    const std::string embedded = CFBundleEmbeddedInfo::read(layout.fixedExecutablePath);
    // Empty embedded text, or text that holds no dictionary, falls through to the folder's
    // Info.plist.
    if (CFDictionaryRef info = embedded.empty() ? nullptr : createDictionaryFromText(embedded)) return info;
  }
  return createInfoDictionary(layout.infoPlistPath);
}

// When the description string cannot be created, the user info is built with zero entries. The
// caller owns the returned error.
CFErrorRef createLoadError(CFIndex code, const std::string& message) {
  RefPtr<const __CFString> description =
      adopt(CFStringCreateWithCString(nullptr, message.c_str(), kCFStringEncodingUTF8));
  const void* keys[] = {kCFErrorLocalizedDescriptionKey};
  const void* values[] = {description.get()};
  RefPtr<const __CFDictionary> userInfo =
      adopt(CFDictionaryCreate(nullptr, keys, values, description ? 1 : 0, &kCFTypeDictionaryKeyCallBacks,
                               &kCFTypeDictionaryValueCallBacks));
  return CFErrorCreate(nullptr, kCFErrorDomainCocoa, code, userInfo.get());
}

// Empty when the Info.plist has no executable key or its value is not a string.
std::string executableNameOf(const __CFBundle* bundle) {
  CFTypeRef name = CFDictionaryGetValue(bundle->mInfo.get(), kCFBundleExecutableKey);
  return name && CFGetTypeID(name) == CFStringGetTypeID() ? textOf(static_cast<CFStringRef>(name))
                                                          : std::string();
}

}  // namespace

// adopt takes over the reference that the create helpers return, so the bundle does not retain
// info a second time.
__CFBundle::__CFBundle(CFBundleLayout layout, CFDictionaryRef info)
    : mLayout(std::move(layout)), mInfo(adopt(info)) {}

CFTypeID __CFBundle::typeID() {
  static const CFTypeID id = _CFRuntimeRegisterClass("CFBundle");
  return id;
}

unsigned long __CFBundle::cfTypeID() const { return typeID(); }

// Returns null for null or non-bundle objects; the const is cast away because CF references are
// const pointers.
__CFBundle* __CFBundle::from(CFTypeRef object) {
  if (!object || CFGetTypeID(object) != typeID()) return nullptr;
  return static_cast<__CFBundle*>(const_cast<NSObject*>(static_cast<const NSObject*>(object)));
}

const __CFString* __CFBundle::copyDescription() const {
  std::string text = "CFBundle " + mLayout.path + (isLoaded() ? " (loaded)" : " (not loaded)");
  return CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
}

// mRevivals counts CFBundleCreate calls that found this bundle at count 0 and retained it again.
// Each such call cancels one dealloc, so a revived bundle is not freed under its new owner. The
// registry entry is found by pointer because the canonical key is not stored on the bundle.
void __CFBundle::dealloc() {
  BundleRegistry& registry = bundleRegistry();
  {
    std::lock_guard<std::mutex> guard(registry.lock);
    // A revival answers one dealloc call: the bundle lives on (or has already been handed to
    // the dealloc call that follows its newer last release).
    if (mRevivals > 0) {
      --mRevivals;
      return;
    }
    for (auto entry = registry.byPath.begin(); entry != registry.byPath.end(); ++entry) {
      if (entry->second == this) {
        registry.byPath.erase(entry);
        break;
      }
    }
  }
  // The code stays mapped: function pointers taken from it may still be in use. Only
  // CFBundleUnloadExecutable unmaps it.
  NSObject::dealloc();
}

// mLoadLock makes concurrent loads open the executable once; a bundle that is already loaded
// returns true at once. RTLD_NOW makes unresolved symbols fail here rather than at a later call.
bool __CFBundle::loadExecutable(CFErrorRef* error) {
  std::lock_guard<std::mutex> guard(mLoadLock);
  if (mHandle) return true;
  const std::string path = mLayout.executablePath(executableNameOf(this));
  if (path.empty()) {
    if (error)
      *error = createLoadError(kNoSuchFileError, "The bundle " + mLayout.path + " has no executable.");
    return false;
  }
  CFBundleDependencies::loadPlatformLibraries(path);
  mHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!mHandle) {
    // dlerror may give null, in which case a fixed message stands in.
    const char* reason = dlerror();
    const std::string text = reason ? reason : "The executable could not be loaded.";
    if (error) {
      *error = createLoadError(kExecutableLoadError, text);
    } else {
      // A caller that takes no error still learns why, as the platform logs it.
      std::fprintf(stderr, "Error loading %s: %s\n", path.c_str(), text.c_str());
    }
    return false;
  }
  return true;
}

bool __CFBundle::isLoaded() const {
  std::lock_guard<std::mutex> guard(mLoadLock);
  return mHandle != nullptr;
}

// mLiveInstances is read under mLoadLock. A nonzero value leaves the code loaded without any
// report.
void __CFBundle::unloadExecutable() {
  std::lock_guard<std::mutex> guard(mLoadLock);
  // Unmapping code that live plug-in instances still run would crash them at their next call.
  if (!mHandle || mLiveInstances.load() > 0) return;
  dlclose(mHandle);
  mHandle = nullptr;
}

// loadExecutable takes and releases mLoadLock itself, so the lock is taken again here. mHandle is
// checked once more because an unload may have run in between. An empty or non-string name returns
// null without loading.
void* __CFBundle::symbol(CFStringRef name) {
  const std::string text = textOf(name);
  if (text.empty() || !loadExecutable(nullptr)) return nullptr;
  std::lock_guard<std::mutex> guard(mLoadLock);
  return mHandle ? dlsym(mHandle, text.c_str()) : nullptr;
}

CFTypeID CFBundleGetTypeID(void) { return __CFBundle::typeID(); }

// The static local is initialised once, even across threads. The main bundle is immortal and
// registered under its canonical folder, so CFBundleCreate on that folder returns it.
CFBundleRef CFBundleGetMainBundle(void) {
  static __CFBundle* const mainBundle = [] {
    CFBundleLayout layout = CFBundleLayout::forMainProgram();
    auto* bundle = new __CFBundle(layout, createMainInfoDictionary(layout));
    bundle->makeImmortal();
    BundleRegistry& registry = bundleRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    registry.byPath.emplace(canonicalPath(layout.path), bundle);
    return bundle;
  }();
  return mainBundle;
}

// Gives a folder the same bundle object each time it is created. A registered bundle is retained
// and returned, and a new one is registered before the lock is released. For example, if a release
// has just dropped an entry's count to 0, retain raises it to 1, mRevivals becomes 1, and the
// pending dealloc then only lowers mRevivals.
CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL) {
  const std::string path = pathOfURL(bundleURL);
  CFBundleLayout layout;
  if (!CFBundleLayout::forFolder(path, layout)) return nullptr;
  CFBundleGetMainBundle();  // so that the main bundle's folder always answers the main bundle
  const std::string key = canonicalPath(layout.path);
  BundleRegistry& registry = bundleRegistry();
  __CFBundle* bundle = nullptr;
  {
    std::lock_guard<std::mutex> guard(registry.lock);
    auto found = registry.byPath.find(key);
    if (found != registry.byPath.end()) {
      __CFBundle* existing = found->second;
      existing->retain();
      // Only this lock's holder can raise a count from 0, so a count of 1 here almost always
      // means a revival; counting one too many only keeps the bundle alive, never frees it early.
      if (existing->retainCount() == 1) ++existing->mRevivals;
      return existing;
    }
    // The registry keeps only the pointer; the reference from creation goes to the caller.
    bundle = new __CFBundle(layout, createInfoDictionary(layout.infoPlistPath));
    registry.byPath.emplace(key, bundle);
  }
  // Runs after the registry lock is released, with the new bundle already findable by path.
  CFPlugInRegistry::registerBundle(bundle);
  return bundle;
}

// Returns a bundle without retaining it. The main bundle is checked first; otherwise the first
// registered bundle in path order whose identifier matches is returned.
CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID) {
  if (!bundleID || CFGetTypeID(bundleID) != CFStringGetTypeID()) return nullptr;
  CFBundleRef mainBundle = CFBundleGetMainBundle();
  CFStringRef mainIdentifier = CFBundleGetIdentifier(mainBundle);
  if (mainIdentifier && CFEqual(mainIdentifier, bundleID)) return mainBundle;
  BundleRegistry& registry = bundleRegistry();
  std::lock_guard<std::mutex> guard(registry.lock);
  for (const auto& [path, bundle] : registry.byPath) {
    if (bundle->retainCount() == 0) continue;  // on its way out
    CFStringRef identifier = CFBundleGetIdentifier(bundle);
    if (identifier && CFEqual(identifier, bundleID)) return bundle;
  }
  return nullptr;
}

// An identifier that is not a string counts as absent.
CFStringRef CFBundleGetIdentifier(CFBundleRef bundle) {
  CFTypeRef identifier = CFBundleGetValueForInfoDictionaryKey(bundle, kCFBundleIdentifierKey);
  return identifier && CFGetTypeID(identifier) == CFStringGetTypeID() ? static_cast<CFStringRef>(identifier)
                                                                      : nullptr;
}

// A bundle folder gives its Info.plist, or an empty dictionary when it has none. Any other path is
// read as a program with an embedded property list. Null results when neither applies. The caller
// owns the result.
CFDictionaryRef CFBundleCopyInfoDictionaryForURL(CFURLRef url) {
  const std::string path = pathOfURL(url);
  CFBundleLayout layout;
  if (CFBundleLayout::forFolder(path, layout)) return createInfoDictionary(layout.infoPlistPath);
  const std::string embedded = path.empty() ? std::string() : CFBundleEmbeddedInfo::read(path);
  return embedded.empty() ? nullptr : createDictionaryFromText(embedded);
}

// Not retained; it stays valid only as long as the bundle does.
CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle) {
  __CFBundle* object = __CFBundle::from(bundle);
  return object ? object->mInfo.get() : nullptr;
}

// A null key gives null without a lookup.
CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key) {
  CFDictionaryRef info = CFBundleGetInfoDictionary(bundle);
  return info && key ? CFDictionaryGetValue(info, key) : nullptr;
}

// Takes a plain function pointer, which the capture-free lambdas below convert to.
static CFURLRef copyFolderURL(CFBundleRef bundle, std::string (*folderOf)(const CFBundleLayout&)) {
  __CFBundle* object = __CFBundle::from(bundle);
  return object ? createURL(folderOf(object->mLayout), true) : nullptr;
}

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle) {
  return copyFolderURL(bundle, [](const CFBundleLayout& layout) { return layout.path; });
}

CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle) {
  __CFBundle* object = __CFBundle::from(bundle);
  if (!object) return nullptr;
  // A bundle with no resolvable executable path gives null rather than a URL.
  const std::string path = object->mLayout.executablePath(executableNameOf(object));
  return path.empty() ? nullptr : createURL(path, false);
}

CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle) {
  return copyFolderURL(bundle, [](const CFBundleLayout& layout) { return layout.resourcesPath; });
}

CFURLRef CFBundleCopyBuiltInPlugInsURL(CFBundleRef bundle) {
  return copyFolderURL(bundle, [](const CFBundleLayout& layout) { return layout.contentsPath + "/PlugIns"; });
}

CFURLRef CFBundleCopyPrivateFrameworksURL(CFBundleRef bundle) {
  return copyFolderURL(bundle,
                       [](const CFBundleLayout& layout) { return layout.contentsPath + "/Frameworks"; });
}

CFURLRef CFBundleCopySharedFrameworksURL(CFBundleRef bundle) {
  return copyFolderURL(
      bundle, [](const CFBundleLayout& layout) { return layout.contentsPath + "/SharedFrameworks"; });
}

CFURLRef CFBundleCopySharedSupportURL(CFBundleRef bundle) {
  return copyFolderURL(bundle,
                       [](const CFBundleLayout& layout) { return layout.contentsPath + "/SharedSupport"; });
}

CFURLRef CFBundleCopySupportFilesDirectoryURL(CFBundleRef bundle) {
  return copyFolderURL(bundle, [](const CFBundleLayout& layout) { return layout.contentsPath; });
}

// The folder that resources of a sub-folder lie in; empty when the sub-folder would leave the bundle.
static std::string resourceFolder(const __CFBundle* bundle, CFStringRef subDirName) {
  const std::string subFolder = textOf(subDirName);
  if (!CFBundlePaths::staysInside(subFolder)) return {};
  return subFolder.empty() ? bundle->mLayout.resourcesPath : bundle->mLayout.resourcesPath + "/" + subFolder;
}

// Drops one leading dot, so ".png" and "png" both give "png".
static std::string extensionText(CFStringRef type) {
  std::string extension = textOf(type);
  if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
  return extension;
}

// Builds the file name from the resource name and extension, for example "icon" and ".png" give
// "icon.png". The name is checked as well as the sub-folder, so neither can lead outside the
// bundle. Null results when the bundle, the name, the folder or the file is missing. The URL is
// marked as a folder when the path is a directory.
CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName, CFStringRef resourceType,
                                 CFStringRef subDirName) {
  __CFBundle* object = __CFBundle::from(bundle);
  const std::string name = textOf(resourceName);
  const std::string extension = extensionText(resourceType);
  if (!object || name.empty()) return nullptr;
  const std::string folder = resourceFolder(object, subDirName);
  const std::string fileName = extension.empty() ? name : name + "." + extension;
  if (folder.empty() || !CFBundlePaths::staysInside(fileName)) return nullptr;
  const std::string path = folder + "/" + fileName;
  if (!CFBundlePaths::exists(path)) return nullptr;
  return createURL(path, CFBundlePaths::isFolder(path));
}

// Always returns an array, empty when the folder is missing or rejected; the caller owns it.
CFArrayRef CFBundleCopyResourceURLsOfType(CFBundleRef bundle, CFStringRef resourceType,
                                          CFStringRef subDirName) {
  __CFBundle* object = __CFBundle::from(bundle);
  if (!object) return nullptr;
  CFMutableArrayRef urls = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  const std::string folder = resourceFolder(object, subDirName);
  // With no type the suffix is just ".", its size of 1 disables the filter, and every entry is
  // listed.
  const std::string suffix = "." + extensionText(resourceType);
  std::vector<std::string> names;
  if (DIR* directory = folder.empty() ? nullptr : opendir(folder.c_str())) {
    while (dirent* entry = readdir(directory)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      // A name must be longer than the suffix and end with it, so "a.png" matches ".png" but a
      // file named ".png" does not.
      if (suffix.size() > 1 && (name.size() <= suffix.size() || !name.ends_with(suffix))) continue;
      names.push_back(name);
    }
    closedir(directory);
  }
  // readdir gives no set order, so names are sorted to make the result repeatable.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    RefPtr<const __CFURL> url = adopt(createURL(path, CFBundlePaths::isFolder(path)));
    if (url) CFArrayAppendValue(urls, url.get());
  }
  return urls;
}

Boolean CFBundleLoadExecutable(CFBundleRef bundle) {
  return CFBundleLoadExecutableAndReturnError(bundle, nullptr);
}

Boolean CFBundleLoadExecutableAndReturnError(CFBundleRef bundle, CFErrorRef* error) {
  // Cleared first so that the caller sees null whenever no error is set.
  if (error) *error = nullptr;
  __CFBundle* object = __CFBundle::from(bundle);
  return object && object->loadExecutable(error);
}

Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle) {
  __CFBundle* object = __CFBundle::from(bundle);
  return object && object->isLoaded();
}

void CFBundleUnloadExecutable(CFBundleRef bundle) {
  if (__CFBundle* object = __CFBundle::from(bundle)) object->unloadExecutable();
}

// Loads the executable on demand before looking the name up.
void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName) {
  __CFBundle* object = __CFBundle::from(bundle);
  return object ? object->symbol(functionName) : nullptr;
}

// dlsym finds data and functions alike, so the same lookup serves both.
void* CFBundleGetDataPointerForName(CFBundleRef bundle, CFStringRef symbolName) {
  return CFBundleGetFunctionPointerForName(bundle, symbolName);
}
