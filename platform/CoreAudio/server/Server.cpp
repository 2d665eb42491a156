/*
 * Keeps the server-wide registry that ties loaded drivers, their devices and connected clients
 * together under one mutex, mLock. Drivers enter through addDriver or scanPlugInFolder. Publishing
 * a driver reads its device list, and syncDevices turns that list into ServerDevice objects,
 * server-wide object ids and per-client AddDeviceClient calls, then tells every client endpoint
 * what changed. Driver calls and endpoint notifications are made with mLock released, from copies
 * of the lists taken under it. Device list and configuration changes that drivers report run on
 * the serial mConfigurationQueue, which waitForConfigurationChanges and the destructor drain.
 */
#include "Server.h"

#include <CoreAudio/AudioHardware.h>
#include <Foundation/Foundation.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "DriverProperties.h"
#include "PropertyAddresses.h"

namespace AudioServer {

Server::Server(HostClock& clock)
    : mClock(clock),
      mConfigurationQueue(dispatch_queue_create("AudioServer.ConfigurationChanges", nullptr)) {}

// Tears down in an order where each step can still reach what it needs: clients go first so
// drivers hear every RemoveDeviceClient, queued configuration work drains before sessions stop,
// and the host is detached only once no device runs. The second drain waits for blocks queued
// before the detach, and the queue is released last.
Server::~Server() {
  // Ids and drivers are copied under the lock because removeClient and the driver calls below take
  // mLock themselves.
  std::vector<UInt32> clients;
  std::vector<std::shared_ptr<LoadedDriver>> drivers;
  {
    std::lock_guard<std::mutex> guard(mLock);
    for (const Client& client : mClients) clients.push_back(client.clientID);
    for (const DriverRecord& record : mDrivers) drivers.push_back(record.driver);
  }
  for (UInt32 client : clients) removeClient(client);
  // dispatch_sync of an empty block on this serial queue returns only after every block queued
  // before it has run.
  dispatch_sync(mConfigurationQueue, [] {});
  for (const std::shared_ptr<ServerDevice>& device : devices()) device->removeAllSessions();
  // A driver that calls its host from now on finds no server.
  for (const auto& driver : drivers) driver->detachHost();
  dispatch_sync(mConfigurationQueue, [] {});
  dispatch_release(mConfigurationQueue);
}

std::string Server::defaultPlugInFolder() {
  objc::AutoreleasePool pool;
  NSArray* libraries =
      NSFileManager::defaultManager()->URLsForDirectory_inDomains(NSLibraryDirectory, NSLocalDomainMask);
  // With no local Library URL the prefix is empty and the result is just "/Audio/Plug-Ins/HAL".
  NSObject* library = libraries ? libraries->firstObject() : nullptr;
  return std::string(library ? static_cast<NSURL*>(library)->path()->UTF8String() : "") +
         "/Audio/Plug-Ins/HAL";
}

std::vector<std::string> Server::problems() const {
  std::lock_guard<std::mutex> guard(mLock);
  return mProblems;
}

std::vector<std::string> Server::deviceDescriptions() const {
  std::vector<std::string> lines;
  for (const std::shared_ptr<ServerDevice>& device : devices()) {
    // Reads a CFString property of the device; any value returned is released below even when the
    // read reports failure, and a failed read gives an empty string.
    auto text = [&](AudioObjectPropertySelector selector) {
      CFStringRef value = nullptr;
      std::string result;
      if (readDriverValue(*device->driver(), device->localID(), selector, kAudioObjectPropertyScopeGlobal,
                          value) &&
          value) {
        char buffer[512] = "";
        CFStringGetCString(value, buffer, sizeof buffer, kCFStringEncodingUTF8);
        result = buffer;
      }
      if (value) CFRelease(value);
      return result;
    };
    auto channels = [&](bool input) {
      UInt32 total = 0;
      for (const StreamRecord& stream : device->streams(input)) total += stream.channels;
      return total;
    };
    // Starts at 0 and is printed as "0 Hz" unless the read sets it.
    Float64 rate = 0;
    readDriverValue(*device->driver(), device->localID(), kAudioDevicePropertyNominalSampleRate,
                    kAudioObjectPropertyScopeGlobal, rate);
    char line[1200];
    // Example line: "Speakers (spk-1): 0 in, 2 out, 48000 Hz", with the rate printed without
    // decimals.
    std::snprintf(line, sizeof line, "%s (%s): %u in, %u out, %.0f Hz",
                  text(kAudioObjectPropertyName).c_str(), text(kAudioDevicePropertyDeviceUID).c_str(),
                  unsigned(channels(true)), unsigned(channels(false)), rate);
    lines.push_back(line);
  }
  return lines;
}

// ----- Objects -----

AudioObjectID Server::globalIDLocked(LoadedDriver* driver, AudioObjectID localID) {
  // Maps (driver, local id) to a server id, creating one on first sight. Ids come from
  // mNextObjectID, which only grows, so an id is never reused even after withdrawal. Both maps are
  // written together: mGlobalIDs for this lookup, mObjects for resolve. An unknown local id, or a
  // driver with no record in mDrivers, gets kAudioObjectUnknown and nothing is stored. Example:
  // with the counter at 32, the first object seen gets 32 and the next 33.
  if (localID == kAudioObjectUnknown) return kAudioObjectUnknown;
  auto found = mGlobalIDs.find({driver, localID});
  if (found != mGlobalIDs.end()) return found->second;
  std::shared_ptr<LoadedDriver> owner;
  for (const DriverRecord& record : mDrivers) {
    // The shared_ptr is kept so that the mObjects entry owns a reference to the driver.
    if (record.driver.get() == driver) owner = record.driver;
  }
  if (!owner) return kAudioObjectUnknown;
  const AudioObjectID globalID = mNextObjectID++;
  mGlobalIDs[{driver, localID}] = globalID;
  mObjects[globalID] = {owner, localID};
  return globalID;
}

AudioObjectID Server::globalIDOf(LoadedDriver* driver, AudioObjectID localID) {
  std::lock_guard<std::mutex> guard(mLock);
  return globalIDLocked(driver, localID);
}

bool Server::resolve(AudioObjectID globalID, ObjectEntry& entry) const {
  std::lock_guard<std::mutex> guard(mLock);
  auto found = mObjects.find(globalID);
  if (found == mObjects.end()) return false;
  entry = found->second;
  return true;
}

std::shared_ptr<ServerDevice> Server::device(AudioObjectID globalID) const {
  std::lock_guard<std::mutex> guard(mLock);
  for (const std::shared_ptr<ServerDevice>& device : mDevices) {
    if (device->globalID() == globalID) return device;
  }
  return nullptr;
}

std::vector<std::shared_ptr<ServerDevice>> Server::devices() const {
  std::lock_guard<std::mutex> guard(mLock);
  return mDevices;
}

pid_t Server::clientPID(UInt32 clientID) const {
  std::lock_guard<std::mutex> guard(mLock);
  for (const Client& client : mClients) {
    if (client.clientID == clientID) return client.pid;
  }
  // An unknown client id yields the server's own process id.
  return getpid();
}

// ----- Drivers -----

void Server::scanPlugInFolder(const std::string& folder) {
  std::vector<std::string> present;
  std::error_code error;
  // The error_code overload turns a missing or unreadable folder into an empty scan instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".driver") present.push_back(entry.path().string());
  }
  // Sorting makes new bundles load in path order.
  std::sort(present.begin(), present.end());

  std::vector<std::shared_ptr<LoadedDriver>> withdrawn;
  std::vector<std::shared_ptr<LoadedDriver>> republished;
  std::set<std::string> known;
  {
    std::lock_guard<std::mutex> guard(mLock);
    for (DriverRecord& record : mDrivers) {
      const std::string& path = record.driver->bundlePath();
      // Drivers added in-process have no bundle path and are never withdrawn or republished by a
      // scan.
      if (path.empty()) continue;
      known.insert(path);
      const bool there = std::find(present.begin(), present.end(), path) != present.end();
      // Drivers stay in mDrivers once loaded: a bundle that disappears is only unpublished, and
      // one that comes back is published again without a second load.
      if (!there && record.published) withdrawn.push_back(record.driver);
      if (there && !record.published) republished.push_back(record.driver);
    }
  }
  // Both lists are acted on after the lock is released, since publishing and withdrawing take
  // mLock and call into the driver.
  for (const auto& driver : withdrawn) removeDriver(driver);
  for (const auto& driver : republished) publishDriver(driver);
  for (const std::string& path : present) {
    if (known.count(path)) continue;
    std::vector<std::string> problems;
    // A bundle may yield several drivers; each is added and initialised in turn, and the bundle's
    // load problems are kept for problems().
    for (const auto& driver : LoadedDriver::loadBundle(path, problems)) addDriver(driver);
    std::lock_guard<std::mutex> guard(mLock);
    mProblems.insert(mProblems.end(), problems.begin(), problems.end());
  }
}

OSStatus Server::addDriver(const std::shared_ptr<LoadedDriver>& driver) {
  {
    std::lock_guard<std::mutex> guard(mLock);
    // The record goes in before initialize so that globalIDLocked, which grants ids only to
    // recorded drivers, serves the driver from its first call onward. If initialisation fails the
    // record stays, unpublished.
    mDrivers.push_back({driver, false});
  }
  const OSStatus status = driver->initialize(*this);
  if (status != kAudioHardwareNoError) {
    std::lock_guard<std::mutex> guard(mLock);
    mProblems.push_back(driver->bundlePath() + ": the driver did not initialise");
    return status;
  }
  publishDriver(driver);
  return kAudioHardwareNoError;
}

void Server::removeDriver(const std::shared_ptr<LoadedDriver>& driver) { withdrawDriver(driver.get()); }

void Server::publishDriver(const std::shared_ptr<LoadedDriver>& driver) {
  {
    std::lock_guard<std::mutex> guard(mLock);
    for (DriverRecord& record : mDrivers) {
      if (record.driver == driver) record.published = true;
    }
    // The plug-in object gets its id here at the latest, before any device is synced.
    globalIDLocked(driver.get(), kAudioObjectPlugInObject);
  }
  // The device list is read from the driver with mLock released.
  syncDevices(driver.get(),
              readDriverIDList(*driver, kAudioObjectPlugInObject, kAudioPlugInPropertyDeviceList,
                               kAudioObjectPropertyScopeGlobal));
}

void Server::withdrawDriver(LoadedDriver* driver) {
  {
    std::lock_guard<std::mutex> guard(mLock);
    for (DriverRecord& record : mDrivers) {
      if (record.driver.get() == driver) record.published = false;
    }
  }
  // An empty list withdraws every device of the driver through the usual path, with sessions
  // stopped, drivers told and clients notified.
  syncDevices(driver, {});
  std::lock_guard<std::mutex> guard(mLock);
  // Then every remaining id of the driver, the plug-in object's included, is forgotten, so a
  // republished driver gets fresh ids.
  for (auto it = mGlobalIDs.begin(); it != mGlobalIDs.end();) {
    if (it->first.first == driver) {
      mObjects.erase(it->second);
      it = mGlobalIDs.erase(it);
    } else {
      ++it;
    }
  }
}

// Publishes the devices of the list that the server does not have, and withdraws those of the
// driver that the list no longer names (with their streams' ids, so that clients asking about
// them hear '!obj').
void Server::syncDevices(LoadedDriver* driver, const std::vector<AudioObjectID>& listed) {
  std::shared_ptr<LoadedDriver> owner;
  std::vector<std::shared_ptr<ServerDevice>> gone;
  std::vector<AudioObjectID> added;
  std::vector<Client> clients;
  {
    // Under the lock only the lists change: withdrawn devices leave mDevices at once so device()
    // stops finding them, and new local ids are merely collected.
    std::lock_guard<std::mutex> guard(mLock);
    for (const DriverRecord& record : mDrivers) {
      if (record.driver.get() == driver) owner = record.driver;
    }
    for (auto it = mDevices.begin(); it != mDevices.end();) {
      const bool mine = (*it)->driver().get() == driver;
      if (mine && std::find(listed.begin(), listed.end(), (*it)->localID()) == listed.end()) {
        gone.push_back(*it);
        it = mDevices.erase(it);
      } else {
        ++it;
      }
    }
    for (AudioObjectID local : listed) {
      const bool known = std::any_of(mDevices.begin(), mDevices.end(), [&](const auto& device) {
        return device->driver().get() == driver && device->localID() == local;
      });
      if (!known) added.push_back(local);
    }
    // Clients are copied so drivers can be told about them with the lock released.
    clients = mClients;
  }
  // Each withdrawn device stops its sessions before the driver hears its clients go.
  for (const auto& device : gone) {
    device->removeAllSessions();
    for (const Client& client : clients) removeDeviceClient(*device, client);
    // The device's own lock is never taken inside the server's.
    std::vector<AudioObjectID> locals = {device->localID()};
    for (bool input : {true, false}) {
      for (const StreamRecord& stream : device->streams(input)) locals.push_back(stream.localID);
    }
    std::lock_guard<std::mutex> guard(mLock);
    for (AudioObjectID local : locals) {
      auto found = mGlobalIDs.find({driver, local});
      if (found == mGlobalIDs.end()) continue;
      mObjects.erase(found->second);
      mGlobalIDs.erase(found);
    }
  }
  // A driver no longer in mDrivers gets no new devices; owner also holds the driver while they are
  // built.
  if (owner) {
    const auto globalOf = [this, driver](AudioObjectID local) { return globalIDOf(driver, local); };
    for (AudioObjectID local : added) {
      // The device and its streams get their ids and configuration before the device is listed.
      // The client list is copied again after each listing, so a client that arrived before it is
      // still told about the device.
      auto device = std::make_shared<ServerDevice>(owner, local, globalOf(local), mClock);
      device->readConfiguration(globalOf);
      {
        std::lock_guard<std::mutex> guard(mLock);
        mDevices.push_back(device);
        clients = mClients;
      }
      for (const Client& client : clients) addDeviceClient(*device, client);
    }
  }
  // The system-level lists are reported changed on every sync, even when nothing was added or
  // removed.
  std::vector<AudioObjectPropertyAddress> changed = {
      GlobalAddress(kAudioHardwarePropertyDevices), GlobalAddress(kAudioHardwarePropertyPlugInList),
      GlobalAddress(kAudioHardwarePropertyBoxList), GlobalAddress(kAudioObjectPropertyOwnedObjects)};
  if (chooseDefaultDevices()) {
    changed.push_back(GlobalAddress(kAudioHardwarePropertyDefaultInputDevice));
    changed.push_back(GlobalAddress(kAudioHardwarePropertyDefaultOutputDevice));
    changed.push_back(GlobalAddress(kAudioHardwarePropertyDefaultSystemOutputDevice));
  }
  notifyClients(kAudioObjectSystemObject, changed);
}

void Server::addDeviceClient(const ServerDevice& device, const Client& client) {
  // Called only with mLock released; mIsNativeEndianUser is set true for every client.
  const AudioServerPlugInClientInfo info{client.clientID, client.pid, true, client.bundleID.get()};
  device.driver()->calls().AddDeviceClient(device.driver()->ref(), device.localID(), &info);
}

void Server::removeDeviceClient(const ServerDevice& device, const Client& client) {
  const AudioServerPlugInClientInfo info{client.clientID, client.pid, true, client.bundleID.get()};
  device.driver()->calls().RemoveDeviceClient(device.driver()->ref(), device.localID(), &info);
}

// A default device must be able to be one; devices of the machine come before virtual ones.
bool Server::chooseDefaultDevices() {
  // Candidates are gathered from the drivers with mLock released; the choice and the commit of all
  // three defaults happen under one hold of it. CanBeDefault is read once, in output scope, and
  // used for both directions.
  struct Candidate {
    AudioObjectID id;
    bool input, output, canBeDefault, isVirtual;
  };
  std::vector<Candidate> candidates;
  for (const auto& device : devices()) {
    UInt32 canBeDefault = 0, transport = 0;
    readDriverValue(*device->driver(), device->localID(), kAudioDevicePropertyDeviceCanBeDefaultDevice,
                    kAudioObjectPropertyScopeOutput, canBeDefault);
    readDriverValue(*device->driver(), device->localID(), kAudioDevicePropertyTransportType,
                    kAudioObjectPropertyScopeGlobal, transport);
    candidates.push_back({device->globalID(), !device->streams(true).empty(), !device->streams(false).empty(),
                          canBeDefault != 0, transport == kAudioDeviceTransportTypeVirtual});
  }
  // A current default that still has streams in the wanted direction is kept as is. Otherwise the
  // first capable non-virtual device in mDevices order wins, then the first capable virtual one,
  // else kAudioObjectUnknown. Example: with a capable virtual output listed before a capable
  // hardware output and no current default, the hardware one is chosen.
  auto choose = [&](AudioObjectID current, bool input) {
    for (const Candidate& candidate : candidates) {
      if (candidate.id == current && (input ? candidate.input : candidate.output)) return current;
    }
    for (bool virtualAllowed : {false, true}) {
      for (const Candidate& candidate : candidates) {
        if ((input ? candidate.input : candidate.output) && candidate.canBeDefault &&
            (virtualAllowed || !candidate.isVirtual)) {
          return candidate.id;
        }
      }
    }
    return AudioObjectID(kAudioObjectUnknown);
  };
  std::lock_guard<std::mutex> guard(mLock);
  const AudioObjectID input = choose(mDefaultInput, true);
  const AudioObjectID output = choose(mDefaultOutput, false);
  // System output is chosen like output but from its own current value, so the two can differ.
  const AudioObjectID systemOutput = choose(mDefaultSystemOutput, false);
  const bool changed =
      input != mDefaultInput || output != mDefaultOutput || systemOutput != mDefaultSystemOutput;
  mDefaultInput = input;
  mDefaultOutput = output;
  mDefaultSystemOutput = systemOutput;
  return changed;
}

// ----- Clients -----

UInt32 Server::addClient(pid_t pid, CFStringRef bundleID, ClientEndpoint* endpoint) {
  // Ids start at 1 and count up. The client is listed before drivers are told, so devices
  // published later also reach it through syncDevices.
  Client client{0, pid, RefPtr<const __CFString>(bundleID), endpoint};
  std::vector<std::shared_ptr<ServerDevice>> known;
  {
    std::lock_guard<std::mutex> guard(mLock);
    client.clientID = mNextClientID++;
    mClients.push_back(client);
    known = mDevices;
  }
  // Drivers hear of the client with mLock released, one call per device known at that moment.
  for (const auto& device : known) addDeviceClient(*device, client);
  return client.clientID;
}

void Server::removeClient(UInt32 clientID) {
  Client client{};
  std::vector<std::shared_ptr<ServerDevice>> known;
  {
    std::lock_guard<std::mutex> guard(mLock);
    auto found = std::find_if(mClients.begin(), mClients.end(),
                              [&](const Client& candidate) { return candidate.clientID == clientID; });
    // An unknown id is ignored.
    if (found == mClients.end()) return;
    client = *found;
    mClients.erase(found);
    known = mDevices;
  }
  { std::unique_lock<std::shared_mutex> barrier(mNotifyLock); }
  // The empty exclusive lock of mNotifyLock just above returns only once every notifyClients that
  // copied the endpoint list earlier has finished; later ones no longer find this client.
  for (const auto& device : known) {
    // Sessions stop before the driver hears the client go.
    device->removeSession(clientID);
    removeDeviceClient(*device, client);
  }
}

void Server::notifyClients(AudioObjectID objectID, std::vector<AudioObjectPropertyAddress> addresses) {
  // An empty list sends nothing.
  if (addresses.empty()) return;
  // Held shared through the endpoint calls, which is what removeClient's exclusive lock waits for.
  // Endpoints are copied under mLock so those calls run with mLock released; clients without an
  // endpoint are skipped.
  std::shared_lock<std::shared_mutex> notifying(mNotifyLock);
  std::vector<ClientEndpoint*> endpoints;
  {
    std::lock_guard<std::mutex> guard(mLock);
    for (const Client& client : mClients) {
      if (client.endpoint) endpoints.push_back(client.endpoint);
    }
  }
  for (ClientEndpoint* endpoint : endpoints)
    endpoint->propertiesChanged(objectID, UInt32(addresses.size()), addresses.data());
}

// ----- I/O -----

OSStatus Server::startIO(UInt32 clientID, AudioObjectID deviceID, const EndpointFactory& makeEndpoint) {
  std::shared_ptr<ServerDevice> found = device(deviceID);
  if (!found) return kAudioHardwareBadDeviceError;
  // An existing session is reported as success without making an endpoint.
  if (found->hasSession(clientID)) return kAudioHardwareNoError;
  std::unique_ptr<IOSessionEndpoint> endpoint = makeEndpoint(found->layout());
  // A factory that returns null gives kAudioHardwareUnspecifiedError and no session.
  if (!endpoint) return kAudioHardwareUnspecifiedError;
  return found->addSession(clientID, std::move(endpoint));
}

OSStatus Server::stopIO(UInt32 clientID, AudioObjectID deviceID) {
  std::shared_ptr<ServerDevice> found = device(deviceID);
  if (!found) return kAudioHardwareBadDeviceError;
  // A client with no session on the device gets removeSession's kAudioHardwareNotRunningError.
  return found->removeSession(clientID);
}

OSStatus Server::getCurrentTime(AudioObjectID deviceID, AudioTimeStamp* outTime) {
  std::shared_ptr<ServerDevice> found = device(deviceID);
  if (!found) return kAudioHardwareBadDeviceError;
  return found->currentTime(outTime);
}

DeviceLayout Server::deviceLayout(AudioObjectID deviceID) {
  std::shared_ptr<ServerDevice> found = device(deviceID);
  // An unknown device gives an empty layout.
  return found ? found->layout() : DeviceLayout{};
}

void Server::advanceClock(uint64_t hostTime) {
  // Only a ManualHostClock is advanced; under any other clock the call does nothing.
  auto* manual = dynamic_cast<ManualHostClock*>(&mClock);
  if (!manual) return;
  // Runs due cycles one at a time, earliest first, setting the clock to each cycle's time before
  // it runs. Example: two devices due at 100 and 150 with a target of 200 run at 100, then 150,
  // then any further cycle due by 200, and the clock ends at 200.
  while (true) {
    std::shared_ptr<ServerDevice> next;
    uint64_t nextTime = UINT64_MAX;
    // Devices that are not cycling report UINT64_MAX and are never picked; on a tie the earlier
    // device in the list runs first.
    for (const auto& device : devices()) {
      const uint64_t time = device->nextCycleHostTime();
      if (time < nextTime) nextTime = time, next = device;
    }
    if (!next || nextTime > hostTime) break;
    manual->set(nextTime);
    next->runNextCycle();
  }
  manual->set(hostTime);
}

void Server::waitForConfigurationChanges() {
  // Returns only after every configuration block queued before this call has run.
  dispatch_sync(mConfigurationQueue, [] {});
}

// ----- From the drivers -----

void Server::driverPropertiesChanged(LoadedDriver& driver, AudioObjectID localID, UInt32 count,
                                     const AudioObjectPropertyAddress* addresses) {
  // A first report from an object creates its id. Reports with an unknown local id, or from a
  // driver no longer recorded, are dropped.
  const AudioObjectID globalID = globalIDOf(&driver, localID);
  if (globalID == kAudioObjectUnknown) return;
  std::vector<AudioObjectPropertyAddress> changed(addresses, addresses + count);
  // A driver whose device list changed publishes or withdraws devices, out of its call.
  if (localID == kAudioObjectPlugInObject &&
      std::any_of(changed.begin(), changed.end(), [](const AudioObjectPropertyAddress& address) {
        return address.mSelector == kAudioPlugInPropertyDeviceList;
      })) {
    // The owner is held as a shared_ptr so the queued block keeps the driver alive until it has
    // run.
    std::shared_ptr<LoadedDriver> owner;
    ObjectEntry entry;
    if (resolve(globalID, entry)) owner = entry.driver;
    if (owner) {
      dispatch_async(mConfigurationQueue, [this, owner] {
        syncDevices(owner.get(),
                    readDriverIDList(*owner, kAudioObjectPlugInObject, kAudioPlugInPropertyDeviceList,
                                     kAudioObjectPropertyScopeGlobal));
      });
    }
  }
  // Clients hear the driver's addresses unchanged, under the server id, right away and before the
  // queued sync runs.
  notifyClients(globalID, std::move(changed));
}

OSStatus Server::requestDeviceConfigurationChange(LoadedDriver& driver, AudioObjectID localDeviceID,
                                                  UInt64 action, void* info) {
  // The device is checked now to refuse unknown ones, and looked up again when the block runs,
  // since it may have been withdrawn meanwhile.
  const AudioObjectID globalID = globalIDOf(&driver, localDeviceID);
  if (!device(globalID)) return kAudioHardwareBadDeviceError;
  // info is passed to the driver as is. The caller gets success once the change is queued; the
  // change's own result is not returned to it.
  dispatch_async(mConfigurationQueue, [this, globalID, action, info] {
    std::shared_ptr<ServerDevice> target = device(globalID);
    if (!target) return;
    // A raw pointer is enough inside the block, since target holds the driver while it runs.
    LoadedDriver* raw = target->driver().get();
    target->performConfigurationChange(action, info,
                                       [this, raw](AudioObjectID local) { return globalIDOf(raw, local); });
    notifyClients(globalID, {GlobalAddress(kAudioDevicePropertyNominalSampleRate),
                             {kAudioDevicePropertyStreamFormat, kAudioObjectPropertyScopeInput, 0},
                             {kAudioDevicePropertyStreamFormat, kAudioObjectPropertyScopeOutput, 0}});
    // Each stream of the new configuration is told both its formats changed.
    for (bool input : {true, false}) {
      for (const StreamRecord& stream : target->streams(input)) {
        notifyClients(stream.globalID, {GlobalAddress(kAudioStreamPropertyVirtualFormat),
                                        GlobalAddress(kAudioStreamPropertyPhysicalFormat)});
      }
    }
  });
  return kAudioHardwareNoError;
}

}  // namespace AudioServer
