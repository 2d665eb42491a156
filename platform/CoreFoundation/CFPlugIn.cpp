/*
 * Keeps one process-wide table that maps each factory UUID to the factory that makes plug-in
 * instances. The table is filled from a bundle's info dictionary, where factory UUID strings map
 * to function names and type UUID strings map to arrays of factory UUID strings, or by functions
 * registered directly. registerBundle first records a bundle's factories and then attaches types
 * only to the factories that bundle won. Lookups by type and instance creation read the same table
 * under its single mutex. Instance creation resolves a bundle factory's function by name and calls
 * it outside the lock, while the add and remove instance calls count live instances per factory
 * and on the owning bundle.
 */
#include <CoreFoundation/CFPlugIn.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "backend/CFBundleObject.h"
#include "backend/CFPlugInRegistry.h"

// Keys of a bundle's info dictionary; registerBundle reads only the factories and types keys.
const CFStringRef kCFPlugInDynamicRegistrationKey = CFSTR("CFPlugInDynamicRegistration");
const CFStringRef kCFPlugInFactoriesKey = CFSTR("CFPlugInFactories");
const CFStringRef kCFPlugInTypesKey = CFSTR("CFPlugInTypes");

namespace {

using UUIDKey = std::array<UInt8, 16>;

// One registered factory: either bundle plus functionName, resolved by name when an instance is
// made, or a direct function; types lists the plug-in types it makes.
struct Factory {
  RefPtr<__CFBundle> bundle;  // null for a function registered in the process
  RefPtr<const __CFString> functionName;
  // Set only by CFPlugInRegisterFactoryFunction; bundle factories leave it null.
  CFPlugInFactoryFunction function = nullptr;
  std::vector<UUIDKey> types;
  // Live instances reported for this factory; removal stops at zero, so it never goes negative.
  long instances = 0;
};

// Keyed by the 16 raw UUID bytes, so equal UUIDs held in different objects find the same entry;
// std::map orders the keys bytewise.
struct FactoryRegistry {
  std::mutex lock;
  std::map<UUIDKey, Factory> factories;
};

FactoryRegistry& factoryRegistry() {
  static FactoryRegistry* registry = new FactoryRegistry();  // lives past every static destructor
  return *registry;
}

// Copies a CFUUID's bytes into key; false for null or any non-UUID object, which every public
// entry point below treats as nothing to do.
bool keyOf(CFUUIDRef uuid, UUIDKey& key) {
  if (!uuid || CFGetTypeID(uuid) != CFUUIDGetTypeID()) return false;
  CFUUIDBytes bytes = CFUUIDGetUUIDBytes(uuid);
  std::memcpy(key.data(), &bytes, key.size());
  return true;
}

// Parses a UUID string such as the keys of the info dictionary; false for a non-string, and a null
// result from CFUUIDCreateFromString also fails in keyOf.
bool keyOfString(CFTypeRef text, UUIDKey& key) {
  if (!text || CFGetTypeID(text) != CFStringGetTypeID()) return false;
  RefPtr<const __CFUUID> uuid = adopt(CFUUIDCreateFromString(nullptr, static_cast<CFStringRef>(text)));
  return keyOf(uuid.get(), key);
}

// The value under key when it is a dictionary, otherwise null, so a malformed entry counts as a
// missing one.
CFDictionaryRef dictionaryFor(CFDictionaryRef info, CFStringRef key) {
  CFTypeRef value = CFDictionaryGetValue(info, key);
  return value && CFGetTypeID(value) == CFDictionaryGetTypeID() ? static_cast<CFDictionaryRef>(value)
                                                                : nullptr;
}

// Calls visit(key, value) for each entry of a snapshot of the dictionary's keys and values, in the
// order CFDictionaryGetKeysAndValues gives them.
template <class Visit>
void forEachEntry(CFDictionaryRef dictionary, Visit visit) {
  const CFIndex count = CFDictionaryGetCount(dictionary);
  std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
  CFDictionaryGetKeysAndValues(dictionary, keys.data(), values.data());
  for (CFIndex i = 0; i < count; ++i)
    visit(static_cast<CFTypeRef>(keys[size_t(i)]), static_cast<CFTypeRef>(values[size_t(i)]));
}

}  // namespace

// Both passes run under the registry lock. An entry whose key is not a UUID string, or whose value
// has the wrong type, is skipped without notice.
void CFPlugInRegistry::registerBundle(__CFBundle* bundle) {
  CFDictionaryRef factories = dictionaryFor(bundle->mInfo.get(), kCFPlugInFactoriesKey);
  // A bundle without a factories dictionary registers nothing, not even its types.
  if (!factories) return;
  CFDictionaryRef types = dictionaryFor(bundle->mInfo.get(), kCFPlugInTypesKey);
  FactoryRegistry& registry = factoryRegistry();
  std::lock_guard<std::mutex> guard(registry.lock);
  forEachEntry(factories, [&](CFTypeRef factoryText, CFTypeRef functionName) {
    UUIDKey key;
    if (!keyOfString(factoryText, key) || !functionName || CFGetTypeID(functionName) != CFStringGetTypeID())
      return;
    // A factory already offered by another bundle or by the process keeps its first owner.
    auto [entry, added] = registry.factories.try_emplace(key);
    if (!added) return;
    entry->second.bundle = RefPtr(bundle);
    entry->second.functionName = RefPtr(static_cast<CFStringRef>(functionName));
  });
  if (!types) return;
  forEachEntry(types, [&](CFTypeRef typeText, CFTypeRef factoryList) {
    UUIDKey type;
    if (!keyOfString(typeText, type) || !factoryList || CFGetTypeID(factoryList) != CFArrayGetTypeID())
      return;
    CFArrayRef list = static_cast<CFArrayRef>(factoryList);
    for (CFIndex i = 0; i < CFArrayGetCount(list); ++i) {
      UUIDKey key;
      if (!keyOfString(CFArrayGetValueAtIndex(list, i), key)) continue;
      auto entry = registry.factories.find(key);
      // Types attach only to factories this bundle won in the first pass; an unknown factory UUID,
      // or one owned by another bundle or by the process, is left untouched.
      if (entry == registry.factories.end() || entry->second.bundle.get() != bundle) continue;
      entry->second.types.push_back(type);
    }
  });
}

// A plug-in is its bundle, so the type ID, creation and bundle lookup come straight from CFBundle.
CFTypeID CFPlugInGetTypeID(void) { return CFBundleGetTypeID(); }

CFPlugInRef CFPlugInCreate(CFAllocatorRef allocator, CFURLRef plugInURL) {
  return CFBundleCreate(allocator, plugInURL);
}

CFBundleRef CFPlugInGetBundle(CFPlugInRef plugIn) { return __CFBundle::from(plugIn); }

// Returns a new array (+1) in every case, empty for a non-UUID argument or an unmatched type; it
// holds a fresh CFUUID for each factory whose types contain typeUUID, in the map's byte order.
CFArrayRef CFPlugInFindFactoriesForPlugInType(CFUUIDRef typeUUID) {
  CFMutableArrayRef found = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  UUIDKey type;
  if (!keyOf(typeUUID, type)) return found;
  FactoryRegistry& registry = factoryRegistry();
  std::lock_guard<std::mutex> guard(registry.lock);
  for (const auto& [key, factory] : registry.factories) {
    if (std::find(factory.types.begin(), factory.types.end(), type) == factory.types.end()) continue;
    CFUUIDBytes bytes;
    std::memcpy(&bytes, key.data(), key.size());
    // The UUID is rebuilt from the stored bytes; a failed creation is simply left out.
    RefPtr<const __CFUUID> uuid = adopt(CFUUIDCreateFromUUIDBytes(nullptr, bytes));
    if (uuid) CFArrayAppendValue(found, uuid.get());
  }
  return found;
}

// Copies the entry's fields under the lock before calling out. Returns null for a bad or unknown
// factory UUID, or when no function is found for a bundle factory's name.
void* CFPlugInInstanceCreate(CFAllocatorRef allocator, CFUUIDRef factoryUUID, CFUUIDRef typeUUID) {
  UUIDKey key;
  if (!keyOf(factoryUUID, key)) return nullptr;
  RefPtr<__CFBundle> bundle;
  RefPtr<const __CFString> functionName;
  CFPlugInFactoryFunction function = nullptr;
  {
    FactoryRegistry& registry = factoryRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    auto entry = registry.factories.find(key);
    if (entry == registry.factories.end()) return nullptr;
    bundle = entry->second.bundle;
    functionName = entry->second.functionName;
    function = entry->second.function;
  }
  // The factory runs outside the lock: it registers its instance, which takes the lock again.
  if (bundle) {
    // Resolved by name on every call rather than cached in the entry.
    function = reinterpret_cast<CFPlugInFactoryFunction>(
        CFBundleGetFunctionPointerForName(bundle.get(), functionName.get()));
  }
  // typeUUID is passed through unchecked; the factory function decides what to return for it.
  return function ? function(allocator, typeUUID) : nullptr;
}

// False for a null function, a bad UUID, or a UUID already taken by a bundle or an earlier
// registration, which keeps its first owner.
Boolean CFPlugInRegisterFactoryFunction(CFUUIDRef factoryUUID, CFPlugInFactoryFunction func) {
  UUIDKey key;
  if (!func || !keyOf(factoryUUID, key)) return false;
  FactoryRegistry& registry = factoryRegistry();
  std::lock_guard<std::mutex> guard(registry.lock);
  auto [entry, added] = registry.factories.try_emplace(key);
  if (added) entry->second.function = func;
  return added;
}

// Adds typeUUID to any registered factory, whatever its owner; a type that is already listed is
// kept once and the call still answers true.
Boolean CFPlugInRegisterPlugInType(CFUUIDRef factoryUUID, CFUUIDRef typeUUID) {
  UUIDKey key, type;
  if (!keyOf(factoryUUID, key) || !keyOf(typeUUID, type)) return false;
  FactoryRegistry& registry = factoryRegistry();
  std::lock_guard<std::mutex> guard(registry.lock);
  auto entry = registry.factories.find(key);
  if (entry == registry.factories.end()) return false;
  std::vector<UUIDKey>& types = entry->second.types;
  if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
  return true;
}

// Counts one live instance for the factory and, for a bundle factory, also on the bundle's
// mLiveInstances; an unknown factory is ignored.
void CFPlugInAddInstanceForFactory(CFUUIDRef factoryID) {
  UUIDKey key;
  if (!keyOf(factoryID, key)) return;
  FactoryRegistry& registry = factoryRegistry();
  std::lock_guard<std::mutex> guard(registry.lock);
  auto entry = registry.factories.find(key);
  if (entry == registry.factories.end()) return;
  ++entry->second.instances;
  if (entry->second.bundle) ++entry->second.bundle->mLiveInstances;
}

void CFPlugInRemoveInstanceForFactory(CFUUIDRef factoryID) {
  UUIDKey key;
  if (!keyOf(factoryID, key)) return;
  FactoryRegistry& registry = factoryRegistry();
  std::lock_guard<std::mutex> guard(registry.lock);
  auto entry = registry.factories.find(key);
  // An instance removed twice must not let its plug-in be unloaded under the others.
  if (entry == registry.factories.end() || entry->second.instances == 0) return;
  --entry->second.instances;
  if (entry->second.bundle) --entry->second.bundle->mLiveInstances;
}
