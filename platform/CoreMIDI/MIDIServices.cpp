/*
 * Implements the CoreMIDI calls on top of a backend, keeping every client, port and endpoint in
 * one table keyed by references it hands out. Each public call takes the table's lock and checks
 * the reference and its kind, then either edits the table or forwards to the backend, which knows
 * endpoints only by unique id and input ports by a handle. Packets and setup changes come back
 * through three callbacks on the backend's receiving thread. Each looks up the read or notify
 * procedure under the lock, marks the object in flight and calls it with the lock released.
 * Dispose calls drop an object from the table, then wait until none of its callbacks is still
 * running. Count calls rebuild the source and destination lists, giving endpoints of other
 * processes references when first seen.
 */
#include <CFPlatform/CFPlatformHooks.h>
#include <CoreMIDI/MIDIServices.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "backend/CoreMIDIHooks.h"
#include "backend/MIDIBackend.h"

const CFStringRef kMIDIPropertyName = CFSTR("name");
const CFStringRef kMIDIPropertyDisplayName = CFSTR("displayName");
const CFStringRef kMIDIPropertyUniqueID = CFSTR("uniqueID");

namespace {

using namespace CoreMIDIBackend;

constexpr OSStatus paramErr = -50;

// Set on the backend's receiving thread, where every callback runs.
thread_local bool tDelivering = false;

// Converts to UTF-8 through a fixed 1024-byte buffer; a null string, or one whose UTF-8 form with
// its terminator does not fit, gives an empty name.
std::string textOf(CFStringRef string) {
  if (!string) return {};
  char buffer[1024];
  if (!CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8)) return {};
  return buffer;
}

// Returns a new string that someone must release: MIDIObjectGetProperties releases it after
// storing it, and MIDIObjectGetStringProperty hands it to its caller.
CFStringRef copyString(const std::string& text) {
  return CFStringCreateWithCString(kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8);
}

enum class Kind { Client, InputPort, OutputPort, Source, Destination };

// One table row for any kind of object; which fields matter depends on kind: notify for clients,
// read, refCon, port and connections for input ports, uniqueID and own for endpoints.
struct Object {
  Kind kind = Kind::Client;
  std::string name;
  // The owning client, set for ports and for endpoints this process made; MIDIClientDispose
  // disposes of every object whose client matches.
  MIDIClientRef client = 0;
  MIDINotifyProc notify = nullptr;
  MIDIReadProc read = nullptr;
  void* refCon = nullptr;
  // The backend's handle for an input port; deliveries name the port by this handle, not by
  // reference.
  PortHandle port = 0;
  // Keyed by source unique id, each holding the connRefCon passed on to the read procedure.
  std::map<MIDIUniqueID, void*> connections;
  MIDIUniqueID uniqueID = 0;
  // An endpoint this process made (else one of the machine's, found by listing).
  bool own = false;
};

// The objects of this process by reference; endpoints of other processes get a reference when
// a listing first finds them and keep it.
class MIDISystem {
 public:
  static MIDISystem& shared() {
    // Never destroyed: the backend's thread delivers until the process ends.
    static MIDISystem* system = new MIDISystem;
    return *system;
  }

  std::mutex mLock;
  // Objects whose callback runs now: disposing of one waits until its callbacks have
  // returned, so that a program may free what its reference constant points to as soon as the
  // dispose call returns.
  std::condition_variable mDelivered;
  std::multiset<MIDIObjectRef> mInFlight;
  std::map<MIDIObjectRef, Object> mObjects;
  // Maps each endpoint's unique id to its reference, so a later listing reuses the reference it
  // gave before and destination deliveries find their object.
  std::map<MIDIUniqueID, MIDIObjectRef> mEndpointRefs;
  // Filled only by refreshEndpoints; MIDIGetSource and MIDIGetDestination index what the last
  // count call listed.
  std::vector<MIDIObjectRef> mSources;
  std::vector<MIDIObjectRef> mDestinations;

  // The backend, made on first use; null when neither backend can be had. Called under mLock.
  MIDIBackend* backend() {
    // Tried once only: if both backends fail, every later call also gets null, so client creation
    // keeps failing.
    if (!mTriedBackend) {
      mTriedBackend = true;
      // The callbacks capture this, which stays valid because the shared system is never
      // destroyed.
      Delivery delivery{[this](PortHandle port, MIDIUniqueID source, const std::vector<WirePacket>& packets) {
                          deliverToPort(port, source, packets);
                        },
                        [this](MIDIUniqueID destination, const std::vector<WirePacket>& packets) {
                          deliverToDestination(destination, packets);
                        },
                        [this] { setupChanged(); }};
      // MOXICAM_MIDI=bus keeps programs on the bus where the machine has a sequencer too (the
      // tests, whose processes must meet only each other).
      const char* choice = getenv("MOXICAM_MIDI");
      const bool busOnly = choice && strcmp(choice, "bus") == 0;
      // The sequencer is tried only when its device node can be read and written; if it cannot be
      // made, the bus is the fallback.
      if (!busOnly && access("/dev/snd/seq", R_OK | W_OK) == 0)
        mBackend = makeSequencer(delivery, program_invocation_short_name);
      if (!mBackend) mBackend = makeBus(delivery);
    }
    return mBackend.get();
  }

  // Returns the object only when its kind is one of those given, so a wrong kind reads as unknown:
  // a port passed to MIDIEndpointDispose gives kMIDIUnknownEndpoint.
  Object* find(MIDIObjectRef ref, std::initializer_list<Kind> kinds) {
    auto found = mObjects.find(ref);
    if (found == mObjects.end()) return nullptr;
    for (Kind kind : kinds)
      if (found->second.kind == kind) return &found->second;
    return nullptr;
  }

  MIDIObjectRef add(Object object) {
    // References count up from a nonzero start, so 0, which the getters return for none, is not
    // one of them.
    const MIDIObjectRef ref = mNextRef++;
    // Only endpoints are indexed by unique id; other kinds keep uniqueID 0.
    if (object.kind == Kind::Source || object.kind == Kind::Destination) mEndpointRefs[object.uniqueID] = ref;
    mObjects.emplace(ref, std::move(object));
    return ref;
  }

  // Called under `lock` once the object is out of the table; never waits on the receiving
  // thread, whose callback may be the one disposing.
  void waitForCallbacks(std::unique_lock<std::mutex>& lock, MIDIObjectRef ref) {
    // On the receiving thread the wait is skipped. A read procedure that disposes of its own port
    // would otherwise wait for itself, since its reference stays in mInFlight until it returns.
    if (tDelivering) return;
    // The lock is released while waiting; delivered() notifies after each callback finishes.
    mDelivered.wait(lock, [&] { return mInFlight.count(ref) == 0; });
  }

  void remove(MIDIObjectRef ref) {
    auto found = mObjects.find(ref);
    if (found == mObjects.end()) return;
    // Clients and ports have uniqueID 0 and leave the id index alone.
    if (found->second.uniqueID) mEndpointRefs.erase(found->second.uniqueID);
    mObjects.erase(found);
  }

  // Reads the machine's endpoints again. Called under mLock.
  void refreshEndpoints() {
    mSources.clear();
    mDestinations.clear();
    MIDIBackend* carrier = backend();
    // Without a backend both lists stay empty.
    if (!carrier) return;
    const std::vector<EndpointInfo> listed = carrier->endpoints();
    // Another process's endpoint that is gone is forgotten: its reference no longer resolves.
    std::vector<MIDIObjectRef> gone;
    for (auto& [ref, object] : mObjects) {
      // Only endpoints of other processes are checked; this process's own stay in the table even
      // when absent from the listing.
      if ((object.kind != Kind::Source && object.kind != Kind::Destination) || object.own) continue;
      bool present = false;
      for (const EndpointInfo& info : listed) present = present || info.uniqueID == object.uniqueID;
      if (!present) gone.push_back(ref);
    }
    for (MIDIObjectRef ref : gone) remove(ref);
    for (const EndpointInfo& info : listed) {
      MIDIObjectRef ref;
      auto known = mEndpointRefs.find(info.uniqueID);
      // A known id keeps its reference and takes the listed name, so references stay stable across
      // refreshes; own endpoints land here when the backend lists them.
      if (known != mEndpointRefs.end()) {
        ref = known->second;
        mObjects[ref].name = info.name;
      } else {
        Object endpoint;
        endpoint.kind = info.source ? Kind::Source : Kind::Destination;
        endpoint.name = info.name;
        endpoint.uniqueID = info.uniqueID;
        ref = add(std::move(endpoint));
      }
      (info.source ? mSources : mDestinations).push_back(ref);
    }
  }

 private:
  // Finds the input port with this handle under the lock, copies its read procedure, refCon and
  // the source's connRefCon, and marks it in flight before calling it unlocked, so a dispose on
  // another thread waits for the call.
  void deliverToPort(PortHandle port, MIDIUniqueID source, const std::vector<WirePacket>& packets) {
    // Set on each entry from the backend, marking this thread as the receiving one for
    // waitForCallbacks.
    tDelivering = true;
    MIDIReadProc read = nullptr;
    void* refCon = nullptr;
    void* connection = nullptr;
    MIDIObjectRef delivering = 0;
    {
      std::lock_guard<std::mutex> guard(mLock);
      for (auto& [ref, object] : mObjects) {
        if (object.kind != Kind::InputPort || object.port != port) continue;
        auto connected = object.connections.find(source);
        // Packets of a source this port is not connected to (any more) are not its.
        if (connected == object.connections.end()) return;
        read = object.read;
        refCon = object.refCon;
        connection = connected->second;
        delivering = ref;
      }
      // No port has this handle, for example because it was disposed of after the packets were
      // queued.
      if (!read) return;
      mInFlight.insert(delivering);
    }
    std::vector<uint64_t> storage;
    read(makePacketList(packets, storage), refCon, connection);
    delivered(delivering);
  }

  void delivered(MIDIObjectRef ref) {
    std::lock_guard<std::mutex> guard(mLock);
    // Erases one occurrence only, so another call for the same object still running keeps it
    // counted; notify_all wakes every waiting dispose to recheck its own reference.
    mInFlight.erase(mInFlight.find(ref));
    mDelivered.notify_all();
  }

  // Only a destination this process made, with a read procedure, receives; the connection refCon
  // is null because no port is involved.
  void deliverToDestination(MIDIUniqueID destination, const std::vector<WirePacket>& packets) {
    tDelivering = true;
    MIDIReadProc read = nullptr;
    void* refCon = nullptr;
    MIDIObjectRef delivering = 0;
    {
      std::lock_guard<std::mutex> guard(mLock);
      auto ref = mEndpointRefs.find(destination);
      if (ref == mEndpointRefs.end()) return;
      Object* endpoint = find(ref->second, {Kind::Destination});
      if (!endpoint || !endpoint->own || !endpoint->read) return;
      read = endpoint->read;
      refCon = endpoint->refCon;
      delivering = ref->second;
      mInFlight.insert(delivering);
    }
    std::vector<uint64_t> storage;
    read(makePacketList(packets, storage), refCon, nullptr);
    delivered(delivering);
  }

  // Collects every client with a notify procedure under the lock and marks each in flight. It then
  // calls them one by one unlocked, releasing each from mInFlight as soon as its own call returns.
  void setupChanged() {
    tDelivering = true;
    struct Notify {
      MIDIObjectRef client;
      MIDINotifyProc notify;
      void* refCon;
    };
    std::vector<Notify> notifies;
    {
      std::lock_guard<std::mutex> guard(mLock);
      for (auto& [ref, object] : mObjects) {
        if (object.kind != Kind::Client || !object.notify) continue;
        notifies.push_back({ref, object.notify, object.refCon});
        mInFlight.insert(ref);
      }
    }
    // Only setup-changed is ever sent, with messageSize set to the struct's size.
    const MIDINotification message{kMIDIMsgSetupChanged, sizeof(MIDINotification)};
    for (const Notify& each : notifies) {
      each.notify(&message, each.refCon);
      delivered(each.client);
    }
  }

  bool mTriedBackend = false;
  std::unique_ptr<MIDIBackend> mBackend;
  MIDIObjectRef mNextRef = 0x1000;
};

MIDISystem& sys() { return MIDISystem::shared(); }

}  // namespace

OSStatus MIDIClientCreate(CFStringRef name, MIDINotifyProc notifyProc, void* notifyRefCon,
                          MIDIClientRef* outClient) {
  if (!outClient) return paramErr;
  *outClient = 0;
  std::lock_guard<std::mutex> guard(sys().mLock);
  // No client can exist without a backend, which is why later calls use backend() unchecked once a
  // client is found.
  if (!sys().backend()) return kMIDIServerStartErr;
  Object client;
  client.kind = Kind::Client;
  client.name = textOf(name);
  client.notify = notifyProc;
  client.refCon = notifyRefCon;
  *outClient = sys().add(std::move(client));
  return noErr;
}

OSStatus MIDIClientDispose(MIDIClientRef client) {
  // Owned objects are gathered under the lock and disposed of after it is released, because each
  // dispose call takes the lock itself.
  std::vector<MIDIObjectRef> owned;
  {
    std::lock_guard<std::mutex> guard(sys().mLock);
    if (!sys().find(client, {Kind::Client})) return kMIDIInvalidClient;
    for (auto& [ref, object] : sys().mObjects)
      if (object.client == client) owned.push_back(ref);
  }
  for (MIDIObjectRef ref : owned) {
    // Ports dispose as ports; anything else owned is an endpoint, for which MIDIPortDispose
    // returns kMIDIInvalidPort.
    if (MIDIPortDispose(ref) != noErr) MIDIEndpointDispose(ref);
  }
  // The client goes last, and the wait then covers any notify callback still running for it.
  std::unique_lock<std::mutex> lock(sys().mLock);
  sys().remove(client);
  sys().waitForCallbacks(lock, client);
  return noErr;
}

OSStatus MIDIInputPortCreate(MIDIClientRef client, CFStringRef portName, MIDIReadProc readProc, void* refCon,
                             MIDIPortRef* outPort) {
  if (!outPort) return paramErr;
  *outPort = 0;
  std::lock_guard<std::mutex> guard(sys().mLock);
  if (!sys().find(client, {Kind::Client})) return kMIDIInvalidClient;
  Object port;
  port.kind = Kind::InputPort;
  port.name = textOf(portName);
  port.client = client;
  port.read = readProc;
  port.refCon = refCon;
  // On a backend failure the port is never added and *outPort stays 0.
  if (OSStatus status = sys().backend()->createInputPort(port.name, &port.port)) return status;
  *outPort = sys().add(std::move(port));
  return noErr;
}

// Output ports have no backend state; MIDISend only checks that the reference is an output port.
OSStatus MIDIOutputPortCreate(MIDIClientRef client, CFStringRef portName, MIDIPortRef* outPort) {
  if (!outPort) return paramErr;
  *outPort = 0;
  std::lock_guard<std::mutex> guard(sys().mLock);
  if (!sys().find(client, {Kind::Client})) return kMIDIInvalidClient;
  Object port;
  port.kind = Kind::OutputPort;
  port.name = textOf(portName);
  port.client = client;
  *outPort = sys().add(std::move(port));
  return noErr;
}

OSStatus MIDIPortDispose(MIDIPortRef port) {
  std::unique_lock<std::mutex> lock(sys().mLock);
  Object* found = sys().find(port, {Kind::InputPort, Kind::OutputPort});
  if (!found) return kMIDIInvalidPort;
  if (found->kind == Kind::InputPort) {
    // Every connected source is disconnected in the backend before the port's handle goes away.
    for (auto& [source, connection] : found->connections) sys().backend()->disconnect(found->port, source);
    sys().backend()->disposeInputPort(found->port);
  }
  // Removed before the wait, so a delivery that starts now finds no port and returns without
  // calling read.
  sys().remove(port);
  sys().waitForCallbacks(lock, port);
  return noErr;
}

OSStatus MIDIPortConnectSource(MIDIPortRef port, MIDIEndpointRef source, void* connRefCon) {
  std::lock_guard<std::mutex> guard(sys().mLock);
  Object* input = sys().find(port, {Kind::InputPort});
  if (!input) return kMIDIInvalidPort;
  Object* endpoint = sys().find(source, {Kind::Source});
  if (!endpoint) return kMIDIUnknownEndpoint;
  // Recorded before the backend call and erased again if that fails; connecting a source already
  // connected overwrites its connRefCon.
  input->connections[endpoint->uniqueID] = connRefCon;
  OSStatus status = sys().backend()->connect(input->port, endpoint->uniqueID);
  if (status != noErr) input->connections.erase(endpoint->uniqueID);
  return status;
}

OSStatus MIDIPortDisconnectSource(MIDIPortRef port, MIDIEndpointRef source) {
  std::lock_guard<std::mutex> guard(sys().mLock);
  Object* input = sys().find(port, {Kind::InputPort});
  if (!input) return kMIDIInvalidPort;
  Object* endpoint = sys().find(source, {Kind::Source});
  if (!endpoint) return kMIDIUnknownEndpoint;
  // A source that is not connected gives kMIDINoConnection without calling the backend.
  if (!input->connections.erase(endpoint->uniqueID)) return kMIDINoConnection;
  return sys().backend()->disconnect(input->port, endpoint->uniqueID);
}

ItemCount MIDIGetNumberOfSources(void) {
  std::lock_guard<std::mutex> guard(sys().mLock);
  // Each count refreshes the list that MIDIGetSource then indexes; an index at or past the count
  // gives 0.
  sys().refreshEndpoints();
  return sys().mSources.size();
}

MIDIEndpointRef MIDIGetSource(ItemCount sourceIndex0) {
  std::lock_guard<std::mutex> guard(sys().mLock);
  return sourceIndex0 < sys().mSources.size() ? sys().mSources[sourceIndex0] : 0;
}

ItemCount MIDIGetNumberOfDestinations(void) {
  std::lock_guard<std::mutex> guard(sys().mLock);
  sys().refreshEndpoints();
  return sys().mDestinations.size();
}

MIDIEndpointRef MIDIGetDestination(ItemCount destIndex0) {
  std::lock_guard<std::mutex> guard(sys().mLock);
  return destIndex0 < sys().mDestinations.size() ? sys().mDestinations[destIndex0] : 0;
}

// Shared by source and destination creation. The backend chooses the unique id, and own marks the
// endpoint as one this process may dispose of and send from.
static OSStatus createEndpoint(MIDIClientRef client, CFStringRef name, bool source, MIDIReadProc readProc,
                               void* refCon, MIDIEndpointRef* outEndpoint) {
  if (!outEndpoint) return paramErr;
  *outEndpoint = 0;
  std::lock_guard<std::mutex> guard(sys().mLock);
  if (!sys().find(client, {Kind::Client})) return kMIDIInvalidClient;
  Object endpoint;
  endpoint.kind = source ? Kind::Source : Kind::Destination;
  endpoint.name = textOf(name);
  endpoint.client = client;
  endpoint.read = readProc;
  endpoint.refCon = refCon;
  endpoint.own = true;
  if (OSStatus status = sys().backend()->createEndpoint(source, endpoint.name, &endpoint.uniqueID))
    return status;
  *outEndpoint = sys().add(std::move(endpoint));
  return noErr;
}

OSStatus MIDISourceCreate(MIDIClientRef client, CFStringRef name, MIDIEndpointRef* outSrc) {
  return createEndpoint(client, name, true, nullptr, nullptr, outSrc);
}

OSStatus MIDIDestinationCreate(MIDIClientRef client, CFStringRef name, MIDIReadProc readProc, void* refCon,
                               MIDIEndpointRef* outDest) {
  return createEndpoint(client, name, false, readProc, refCon, outDest);
}

OSStatus MIDIEndpointDispose(MIDIEndpointRef endpt) {
  std::unique_lock<std::mutex> lock(sys().mLock);
  Object* endpoint = sys().find(endpt, {Kind::Source, Kind::Destination});
  if (!endpoint) return kMIDIUnknownEndpoint;
  // Only what this process made can be disposed of; another process's endpoint is its own.
  if (!endpoint->own) return kMIDIWrongEndpointType;
  sys().backend()->disposeEndpoint(endpoint->uniqueID);
  // The backend endpoint goes first, then the table entry, then the wait for a read call already
  // under way.
  sys().remove(endpt);
  sys().waitForCallbacks(lock, endpt);
  return noErr;
}

OSStatus MIDIReceived(MIDIEndpointRef src, const MIDIPacketList* pktlist) {
  if (!pktlist) return paramErr;
  MIDIBackend* carrier;
  MIDIUniqueID id;
  {
    std::lock_guard<std::mutex> guard(sys().mLock);
    Object* endpoint = sys().find(src, {Kind::Source});
    if (!endpoint) return kMIDIUnknownEndpoint;
    // Only a source this process made may send.
    if (!endpoint->own) return kMIDIWrongEndpointType;
    carrier = sys().backend();
    id = endpoint->uniqueID;
  }
  // Called after the lock is released, so deliveries on the receiving thread, which take mLock,
  // are not held up while sending.
  return carrier->received(id, pktlist);
}

OSStatus MIDISend(MIDIPortRef port, MIDIEndpointRef dest, const MIDIPacketList* pktlist) {
  if (!pktlist) return paramErr;
  MIDIBackend* carrier;
  MIDIUniqueID id;
  {
    std::lock_guard<std::mutex> guard(sys().mLock);
    if (!sys().find(port, {Kind::OutputPort})) return kMIDIInvalidPort;
    // The destination may belong to this process or another; the backend is given only its unique
    // id.
    Object* endpoint = sys().find(dest, {Kind::Destination});
    if (!endpoint) return kMIDIUnknownEndpoint;
    carrier = sys().backend();
    id = endpoint->uniqueID;
  }
  return carrier->send(id, pktlist);
}

OSStatus _MIDISourceGetConnectionCount(MIDIEndpointRef src, ItemCount* outCount) {
  if (!outCount) return paramErr;
  *outCount = 0;
  MIDIBackend* carrier;
  MIDIUniqueID id;
  {
    std::lock_guard<std::mutex> guard(sys().mLock);
    Object* endpoint = sys().find(src, {Kind::Source});
    // Another process's source, or no source at all, reads as unknown.
    if (!endpoint || !endpoint->own) return kMIDIUnknownEndpoint;
    carrier = sys().backend();
    id = endpoint->uniqueID;
  }
  *outCount = carrier->connectionCount(id);
  return noErr;
}

OSStatus MIDIObjectGetStringProperty(MIDIObjectRef obj, CFStringRef propertyID, CFStringRef* str) {
  if (!str) return paramErr;
  *str = nullptr;
  std::lock_guard<std::mutex> guard(sys().mLock);
  auto found = sys().mObjects.find(obj);
  if (found == sys().mObjects.end()) return kMIDIObjectNotFound;
  // Name and display name both return the stored name; any other key gives kMIDIUnknownProperty.
  if (!propertyID ||
      (!CFEqual(propertyID, kMIDIPropertyName) && !CFEqual(propertyID, kMIDIPropertyDisplayName)))
    return kMIDIUnknownProperty;
  *str = copyString(found->second.name);
  return noErr;
}

OSStatus MIDIObjectGetIntegerProperty(MIDIObjectRef obj, CFStringRef propertyID, SInt32* outValue) {
  if (!outValue) return paramErr;
  *outValue = 0;
  std::lock_guard<std::mutex> guard(sys().mLock);
  auto found = sys().mObjects.find(obj);
  if (found == sys().mObjects.end()) return kMIDIObjectNotFound;
  // Objects without a unique id, such as clients and ports, report the property as unknown.
  if (!propertyID || !CFEqual(propertyID, kMIDIPropertyUniqueID) || !found->second.uniqueID)
    return kMIDIUnknownProperty;
  *outValue = found->second.uniqueID;
  return noErr;
}

OSStatus MIDIObjectGetProperties(MIDIObjectRef obj, CFPropertyListRef* outProperties, Boolean) {
  if (!outProperties) return paramErr;
  *outProperties = nullptr;
  std::lock_guard<std::mutex> guard(sys().mLock);
  auto found = sys().mObjects.find(obj);
  if (found == sys().mObjects.end()) return kMIDIObjectNotFound;
  // The deep flag is ignored. The dictionary retains its values, so the local name and number are
  // released after storing.
  CFMutableDictionaryRef properties = CFDictionaryCreateMutable(
      kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFStringRef name = copyString(found->second.name);
  CFDictionarySetValue(properties, kMIDIPropertyName, name);
  CFDictionarySetValue(properties, kMIDIPropertyDisplayName, name);
  CFRelease(name);
  if (found->second.uniqueID) {
    CFNumberRef id = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &found->second.uniqueID);
    CFDictionarySetValue(properties, kMIDIPropertyUniqueID, id);
    CFRelease(id);
  }
  *outProperties = properties;
  return noErr;
}

OSStatus MIDIObjectFindByUniqueID(MIDIUniqueID inUniqueID, MIDIObjectRef* outObject,
                                  MIDIObjectType* outObjectType) {
  if (outObject) *outObject = 0;
  if (outObjectType) *outObjectType = kMIDIObjectType_Other;
  std::lock_guard<std::mutex> guard(sys().mLock);
  // Refreshed first, so an endpoint of another process gets a reference even if no listing had
  // found it yet.
  sys().refreshEndpoints();
  auto found = sys().mEndpointRefs.find(inUniqueID);
  if (inUniqueID == 0 || found == sys().mEndpointRefs.end()) return kMIDIObjectNotFound;
  if (outObject) *outObject = found->second;
  // Only endpoints are indexed by id, so the type is always source or destination.
  if (outObjectType)
    *outObjectType = sys().mObjects[found->second].kind == Kind::Source ? kMIDIObjectType_Source
                                                                        : kMIDIObjectType_Destination;
  return noErr;
}

namespace {
// Registered during static initialization under the hook's name; the bool exists only to run the
// call.
[[maybe_unused]] const bool sConnectionCountHook =
    CFPlatform::registerHook("_MIDISourceGetConnectionCount", &_MIDISourceGetConnectionCount);
}  // namespace
