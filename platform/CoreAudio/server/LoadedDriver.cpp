/*
 * Loads audio server driver plug-ins from bundles and gives each driver a host interface that
 * routes its calls to the server. loadBundle reads the factory UUIDs listed under the audio server
 * plug-in type and loads the executable. It then creates one instance per factory and keeps each
 * one that yields the driver interface as a LoadedDriver, recording every failure as text in
 * problems. initialize fills the driver's host, registers it in a process-wide set of live hosts
 * and calls the driver's Initialize; the destructor removes the host before releasing the driver.
 * Host callbacks go through withHost, which reaches the server only while the host is still in the
 * set.
 */
#include "LoadedDriver.h"

#include <CoreFoundation/CFError.h>
#include <CoreFoundation/CFPlugIn.h>
#include <CoreFoundation/CFURL.h>

#include <set>
#include <shared_mutex>

#include "Server.h"

namespace AudioServer {

namespace {

// The hosts that lead to a server. Drivers call their host from their own threads and queues,
// possibly after the server that gave it is gone; such a call must find nothing.
std::shared_mutex sHostsLock;
// Every read of this set happens under sHostsLock held shared, and every insert and erase happens
// with it held exclusively.
std::set<const DriverHost*>& liveHosts() {
  static auto* hosts = new std::set<const DriverHost*>();  // outlives every driver's last call
  return *hosts;
}

// The host calls, forwarded to the server that owns the host.
OSStatus hostPropertiesChanged(AudioServerPlugInHostRef host, AudioObjectID objectID, UInt32 count,
                               const AudioObjectPropertyAddress* addresses) {
  // A non-zero count with no address array is refused before the host is looked up; a count of 0
  // with null addresses passes through.
  if (count > 0 && !addresses) return kAudioHardwareIllegalOperationError;
  return LoadedDriver::withHost(host, [&](LoadedDriver& driver, Server& server) {
    server.driverPropertiesChanged(driver, objectID, count, addresses);
    return OSStatus(kAudioHardwareNoError);
  });
}

// Storage calls are refused: this host keeps no per-driver settings.
OSStatus hostStorageUnsupported(AudioServerPlugInHostRef, CFStringRef, CFPropertyListRef*) {
  return kAudioHardwareUnsupportedOperationError;
}
OSStatus hostWriteUnsupported(AudioServerPlugInHostRef, CFStringRef, CFPropertyListRef) {
  return kAudioHardwareUnsupportedOperationError;
}
OSStatus hostDeleteUnsupported(AudioServerPlugInHostRef, CFStringRef) {
  return kAudioHardwareUnsupportedOperationError;
}

OSStatus hostRequestConfigurationChange(AudioServerPlugInHostRef host, AudioObjectID deviceID, UInt64 action,
                                        void* info) {
  return LoadedDriver::withHost(host, [&](LoadedDriver& driver, Server& server) {
    return server.requestDeviceConfigurationChange(driver, deviceID, action, info);
  });
}

// Reads the bundle's plug-in types dictionary, takes the array under the audio server type's UUID
// string, and turns each string entry into a UUID. Entries that are not strings or do not parse
// are skipped, and a missing or wrongly typed key yields an empty list.
std::vector<RefPtr<const __CFUUID>> driverFactories(CFBundleRef bundle) {
  std::vector<RefPtr<const __CFUUID>> factories;
  CFTypeRef types = CFBundleGetValueForInfoDictionaryKey(bundle, kCFPlugInTypesKey);
  if (!types || CFGetTypeID(types) != CFDictionaryGetTypeID()) return factories;
  RefPtr<const __CFString> typeText = adopt(CFUUIDCreateString(nullptr, kAudioServerPlugInTypeUUID));
  CFTypeRef list = CFDictionaryGetValue(static_cast<CFDictionaryRef>(types), typeText.get());
  if (!list || CFGetTypeID(list) != CFArrayGetTypeID()) return factories;
  for (CFIndex i = 0; i < CFArrayGetCount(static_cast<CFArrayRef>(list)); ++i) {
    CFTypeRef text = CFArrayGetValueAtIndex(static_cast<CFArrayRef>(list), i);
    if (!text || CFGetTypeID(text) != CFStringGetTypeID()) continue;
    RefPtr<const __CFUUID> factory = adopt(CFUUIDCreateFromString(nullptr, static_cast<CFStringRef>(text)));
    if (factory) factories.push_back(factory);
  }
  return factories;
}

std::string uuidText(CFUUIDRef uuid) {
  RefPtr<const __CFString> text = adopt(CFUUIDCreateString(nullptr, uuid));
  // 64 bytes is more than a 36-character UUID string; if there is no text, the buffer stays empty.
  char buffer[64] = "";
  if (text) CFStringGetCString(text.get(), buffer, sizeof buffer, kCFStringEncodingUTF8);
  return buffer;
}

}  // namespace

LoadedDriver::LoadedDriver(AudioServerPlugInDriverRef driver, std::string bundlePath,
                           RefPtr<__CFBundle> bundle)
    : mDriver(driver), mBundlePath(std::move(bundlePath)), mBundle(std::move(bundle)) {}

// Detaching first means a driver thread that calls its host during or after Release gets
// kAudioHardwareBadObjectError instead of reaching a destroyed driver.
LoadedDriver::~LoadedDriver() {
  detachHost();
  calls().Release(mDriver);
}

void LoadedDriver::detachHost() {
  std::unique_lock<std::shared_mutex> guard(sHostsLock);
  liveHosts().erase(&mHost);
}

std::vector<std::shared_ptr<LoadedDriver>> LoadedDriver::loadBundle(const std::string& path,
                                                                    std::vector<std::string>& problems) {
  std::vector<std::shared_ptr<LoadedDriver>> drivers;
  RefPtr<const __CFURL> url = adopt(CFURLCreateFromFileSystemRepresentation(
      nullptr, reinterpret_cast<const UInt8*>(path.c_str()), CFIndex(path.size()), true));
  RefPtr<__CFBundle> bundle = url ? adopt(CFPlugInCreate(nullptr, url.get())) : nullptr;
  if (!bundle) {
    problems.push_back(path + ": not a bundle");
    return drivers;
  }
  const std::vector<RefPtr<const __CFUUID>> factories = driverFactories(bundle.get());
  // An empty factory list records a problem, skips loading the executable and returns no drivers.
  if (factories.empty()) problems.push_back(path + ": names no audio server driver factory");
  CFErrorRef loadError = nullptr;
  if (!factories.empty() && !CFBundleLoadExecutableAndReturnError(bundle.get(), &loadError)) {
    RefPtr<__CFError> error = adopt(loadError);
    RefPtr<const __CFString> reason = error ? adopt(CFErrorCopyDescription(error.get())) : nullptr;
    char text[2048] = "the loader gave no reason";
    if (reason) CFStringGetCString(reason.get(), text, sizeof text, kCFStringEncodingUTF8);
    problems.push_back(path + ": cannot be loaded: " + text);
    return drivers;
  }
  for (const RefPtr<const __CFUUID>& factory : factories) {
    // Each instance is a COM-style object; QueryInterface asks it for the driver interface.
    void* instance = CFPlugInInstanceCreate(nullptr, factory.get(), kAudioServerPlugInTypeUUID);
    if (!instance) {
      problems.push_back(path + ": factory " + uuidText(factory.get()) + " made nothing");
      continue;
    }
    auto** unknown = static_cast<IUnknownVTbl**>(instance);
    AudioServerPlugInDriverRef driver = nullptr;
    const HRESULT answer =
        (*unknown)->QueryInterface(unknown, CFUUIDGetUUIDBytes(kAudioServerPlugInDriverInterfaceUUID),
                                   reinterpret_cast<LPVOID*>(&driver));
    // The factory's reference is not kept: the driver interface holds its own.
    (*unknown)->Release(unknown);
    if (answer != S_OK || !driver) {
      problems.push_back(path + ": factory " + uuidText(factory.get()) + " gives no driver interface");
      continue;
    }
    // Every driver from this bundle shares the same bundle reference, which keeps the bundle alive
    // while any of them lives.
    drivers.push_back(std::make_shared<LoadedDriver>(driver, path, bundle));
  }
  return drivers;
}

OSStatus LoadedDriver::initialize(Server& server) {
  // A second call after success does nothing. After a failure, the host is filled and inserted
  // again (inserting the same address adds nothing) and Initialize is retried.
  if (mInitialized) return kAudioHardwareNoError;
  mHost.interface = {hostPropertiesChanged, hostStorageUnsupported, hostWriteUnsupported,
                     hostDeleteUnsupported, hostRequestConfigurationChange};
  mHost.server = &server;
  mHost.driver = this;
  {
    // The host is registered before Initialize, so a call the driver makes to its host from inside
    // Initialize already finds it.
    std::unique_lock<std::shared_mutex> guard(sHostsLock);
    liveHosts().insert(&mHost);
  }
  const OSStatus status = calls().Initialize(mDriver, &mHost.interface);
  mInitialized = status == kAudioHardwareNoError;
  return status;
}

OSStatus LoadedDriver::withHost(AudioServerPlugInHostRef host,
                                const std::function<OSStatus(LoadedDriver&, Server&)>& work) {
  std::shared_lock<std::shared_mutex> guard(sHostsLock);
  const DriverHost* driverHost = reinterpret_cast<const DriverHost*>(host);
  // The shared lock is held while work runs, so detachHost, which takes it exclusively, waits for
  // any call in progress before the driver is released. A null or unknown host gets
  // kAudioHardwareBadObjectError.
  if (!host || !liveHosts().count(driverHost)) return kAudioHardwareBadObjectError;
  return work(*driverHost->driver, *driverHost->server);
}

}  // namespace AudioServer
