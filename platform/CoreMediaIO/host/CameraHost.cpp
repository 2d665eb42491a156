/*
 * Loads DAL camera plug-ins and lists the devices they publish. Bundles are loaded in sorted path
 * order per folder, their info dictionaries are read for camera factory ids, their executables are
 * loaded, and one LoadedPlugIn is created per factory. Every failure becomes a line of text in
 * mProblems. Device listing goes through the system hooks: published devices of the system object,
 * matched to a loaded plug-in by interface pointer, and each device's published streams.
 * waitForDevice and waitUntilSettled pair the generation counter with the change wait so they
 * sleep until the tree changes instead of polling.
 */
#include "CameraHost.h"

#include <CoreFoundation/CFError.h>
#include <CoreFoundation/CFURL.h>
#include <CoreMediaIO/backend/CoreMediaIOHooks.h>
#include <Foundation/Foundation.h>

#include <algorithm>
#include <filesystem>

#include "PropertyText.h"

namespace CameraHost {

// Popping from the back destroys plug-ins in the reverse of their load order; mBundles is released
// later, when members are destroyed.
Host::~Host() {
  // Plug-ins go before the bundles whose code they are.
  while (!mPlugIns.empty()) mPlugIns.pop_back();
}

std::vector<std::string> Host::plugInFolders() {
  // The pool releases the autoreleased arrays and URLs when the function ends, after their paths
  // have been copied into std::string.
  objc::AutoreleasePool pool;
  std::vector<std::string> folders;
  for (NSSearchPathDomainMask domain : {NSSystemDomainMask, NSLocalDomainMask}) {
    NSArray* libraries =
        NSFileManager::defaultManager()->URLsForDirectory_inDomains(NSLibraryDirectory, domain);
    NSObject* library = libraries ? libraries->firstObject() : nullptr;
    // A domain with no library URL still yields an entry, the suffix alone:
    // "/CoreMediaIO/Plug-Ins/DAL".
    folders.push_back(std::string(library ? static_cast<NSURL*>(library)->path()->UTF8String() : "") +
                      "/CoreMediaIO/Plug-Ins/DAL");
  }
  return folders;
}

void Host::loadPlugIns() {
  for (const std::string& folder : plugInFolders()) {
    // With the error_code overload, a missing or unreadable folder gives an empty listing at
    // construction and adds no problem entry.
    std::error_code error;
    std::vector<std::string> bundles;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      if (entry.path().extension() == ".plugin") bundles.push_back(entry.path().string());
    }
    // Sorting makes plug-ins load in path order whatever order the file system lists the entries
    // in.
    std::sort(bundles.begin(), bundles.end());
    for (const std::string& bundle : bundles) loadBundle(bundle);
  }
}

// The factory ids that the bundle's information list names for the camera plug-in type.
static std::vector<RefPtr<const __CFUUID>> cameraFactories(CFBundleRef bundle) {
  std::vector<RefPtr<const __CFUUID>> factories;
  // The types entry is expected to map type UUID strings to arrays of factory UUID strings;
  // anything of another type is skipped.
  CFTypeRef types = CFBundleGetValueForInfoDictionaryKey(bundle, kCFPlugInTypesKey);
  if (!types || CFGetTypeID(types) != CFDictionaryGetTypeID()) return factories;
  RefPtr<const __CFString> typeText = adopt(CFUUIDCreateString(nullptr, kCMIOHardwarePlugInTypeID));
  const CFIndex count = CFDictionaryGetCount(static_cast<CFDictionaryRef>(types));
  std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
  CFDictionaryGetKeysAndValues(static_cast<CFDictionaryRef>(types), keys.data(), values.data());
  for (CFIndex i = 0; i < count; ++i) {
    // Keys that are not strings become null and are skipped. Comparing parsed UUIDs rather than
    // text means the hex digits' case in the key does not matter.
    RefPtr<const __CFUUID> type =
        keys[size_t(i)] && CFGetTypeID(keys[size_t(i)]) == CFStringGetTypeID()
            ? adopt(CFUUIDCreateFromString(nullptr, static_cast<CFStringRef>(keys[size_t(i)])))
            : nullptr;
    CFTypeRef list = values[size_t(i)];
    if (!type || !CFEqual(type.get(), kCMIOHardwarePlugInTypeID) || !list ||
        CFGetTypeID(list) != CFArrayGetTypeID()) {
      continue;
    }
    for (CFIndex j = 0; j < CFArrayGetCount(static_cast<CFArrayRef>(list)); ++j) {
      CFTypeRef text = CFArrayGetValueAtIndex(static_cast<CFArrayRef>(list), j);
      if (!text || CFGetTypeID(text) != CFStringGetTypeID()) continue;
      RefPtr<const __CFUUID> factory = adopt(CFUUIDCreateFromString(nullptr, static_cast<CFStringRef>(text)));
      if (factory) factories.push_back(factory);
    }
  }
  return factories;
}

bool Host::loadBundle(const std::string& path) {
  RefPtr<const __CFURL> url = adopt(CFURLCreateFromFileSystemRepresentation(
      nullptr, reinterpret_cast<const UInt8*>(path.c_str()), CFIndex(path.size()), true));
  RefPtr<__CFBundle> bundle = url ? adopt(CFPlugInCreate(nullptr, url.get())) : nullptr;
  if (!bundle) {
    mProblems.push_back(path + ": not a bundle");
    return false;
  }
  // The bundle is kept for the host's lifetime, including when a later step fails.
  mBundles.push_back(bundle);
  std::vector<RefPtr<const __CFUUID>> factories = cameraFactories(bundle.get());
  if (factories.empty()) {
    mProblems.push_back(path + ": names no camera plug-in factory");
    return false;
  }
  // The executable is loaded only after factories were found, so a bundle naming no camera factory
  // never has its code loaded.
  CFErrorRef loadError = nullptr;
  if (!CFBundleLoadExecutableAndReturnError(bundle.get(), &loadError)) {
    RefPtr<__CFError> error = adopt(loadError);
    RefPtr<const __CFString> reason = error ? adopt(CFErrorCopyDescription(error.get())) : nullptr;
    // This default remains when the error gives no description.
    char text[2048] = "the loader gave no reason";
    if (reason) CFStringGetCString(reason.get(), text, sizeof text, kCFStringEncodingUTF8);
    mProblems.push_back(path + ": cannot be loaded: " + text);
    // Only this case counts for hasLoadFailures. Non-bundles and bundles without camera factories
    // are listed as problems but not counted.
    ++mLoadFailures;
    return false;
  }
  bool loaded = false;
  for (const auto& factory : factories) {
    std::string error;
    std::unique_ptr<LoadedPlugIn> plugIn = LoadedPlugIn::create(factory.get(), path, error);
    // A null plug-in with no error text is passed over without a problem entry.
    if (!plugIn && error.empty()) continue;
    if (!plugIn) {
      RefPtr<const __CFString> text = adopt(CFUUIDCreateString(nullptr, factory.get()));
      char name[64] = "";
      CFStringGetCString(text.get(), name, sizeof name, kCFStringEncodingUTF8);
      mProblems.push_back(path + ": factory " + name + ": " + error);
      continue;
    }
    mPlugIns.push_back(std::move(plugIn));
    loaded = true;
  }
  // True when at least one factory produced a plug-in; errors from the other factories are still
  // recorded.
  return loaded;
}

namespace {

// The published objects of a class that an object owns.
std::vector<CMIOSystemObject> publishedObjects(CMIOObjectID owner, CMIOClassID classID) {
  // With capacity 0 and no array, the first call only counts.
  std::vector<CMIOSystemObject> objects(_CMIOSystemGetPublishedObjects(owner, classID, 0, nullptr));
  // The tree may grow between the two calls: what does not fit waits for the next look.
  objects.resize(std::min<size_t>(
      objects.size(),
      _CMIOSystemGetPublishedObjects(owner, classID, UInt32(objects.size()), objects.data())));
  // If the tree shrank between the calls, the resize trims to the second count, so no default
  // records remain. For example, 4 then 3 leaves 3.
  return objects;
}

}  // namespace

std::vector<Device> Host::devices() const {
  std::vector<Device> found;
  for (const CMIOSystemObject& record : publishedObjects(kCMIOObjectSystemObject, kCMIODeviceClassID)) {
    // Devices whose plug-in this host did not load are skipped.
    auto owner = std::find_if(mPlugIns.begin(), mPlugIns.end(),
                              [&](const auto& plugIn) { return plugIn->interface() == record.plugIn; });
    if (owner == mPlugIns.end()) continue;
    Device device;
    device.plugIn = owner->get();
    device.deviceID = record.objectID;
    device.name = readStringProperty(record.plugIn, record.objectID, kCMIOObjectPropertyName);
    device.uid = readStringProperty(record.plugIn, record.objectID, kCMIODevicePropertyDeviceUID);
    for (const CMIOSystemObject& stream : publishedObjects(record.objectID, kCMIOStreamClassID)) {
      device.streams.push_back(stream.objectID);
    }
    found.push_back(device);
  }
  return found;
}

bool Host::waitForDevice(const std::string& uid, std::chrono::milliseconds deadline, Device& found) const {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (true) {
    // The generation is read before listing, so a change during devices() makes the wait return at
    // once instead of being missed.
    const UInt64 seen = _CMIOSystemGetGeneration();
    for (const Device& device : devices()) {
      // A device qualifies only once it has at least one published stream.
      if ((uid.empty() || device.uid == uid) && !device.streams.empty()) {
        found = device;
        return true;
      }
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    // Each round waits only for the time left before the overall deadline. For example, a 500 ms
    // deadline with 200 ms used waits at most 300 ms.
    if (left.count() <= 0 || !_CMIOSystemWaitForChange(seen, UInt32(left.count()))) return false;
  }
}

bool Host::waitUntilSettled(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) const {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (true) {
    const UInt64 seen = _CMIOSystemGetGeneration();
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // Each round waits at most quiet, and any change restarts the quiet period. A timeout means
    // settled only if a whole quiet period fit: with quiet at 200 ms and 150 ms left, the wait
    // ends with no change and the call answers false.
    if (!_CMIOSystemWaitForChange(seen, UInt32(std::min(quiet, left).count()))) return left >= quiet;
  }
}

}  // namespace CameraHost
