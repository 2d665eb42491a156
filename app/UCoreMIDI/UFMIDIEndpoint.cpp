/*
 * Wraps CoreMIDI sources and destinations. The class factories list the current endpoints, find
 * one by display name or unique ID, or create a virtual source of a client. Each of them goes
 * through wrapper, which autoreleases the wrapper and records whether dealloc disposes the
 * endpoint. Only the virtual source made here is marked for disposal; listed or found endpoints
 * are left alive when their wrapper goes.
 */
#include "UFMIDIEndpoint.h"

#include "UFMIDIClient.h"

OBJC_CLASS_DEFINE(UFMIDIEndpoint)

UFMIDIEndpoint* UFMIDIEndpoint::wrapper(MIDIEndpointRef endpoint, bool dispose) {
  return static_cast<UFMIDIEndpoint*>(alloc()->initWithEndpoint_dispose(endpoint, dispose)->autorelease());
}

UFMIDIEndpoint* UFMIDIEndpoint::initWithEndpoint_dispose(MIDIEndpointRef endpoint, bool disposeEndPoint) {
  mMidiEndpoint = endpoint;
  mDisposeEndPoint = disposeEndPoint;
  return this;
}

NSArray* UFMIDIEndpoint::sources() {
  NSMutableArray* found = NSMutableArray::array();
  // The count is read once before the loop, and an index whose lookup gives 0 is skipped, so the
  // array can be shorter than the count.
  for (ItemCount i = 0, count = MIDIGetNumberOfSources(); i < count; ++i)
    if (MIDIEndpointRef source = MIDIGetSource(i)) found->addObject(wrapper(source, false));
  return found;
}

NSArray* UFMIDIEndpoint::destinations() {
  NSMutableArray* found = NSMutableArray::array();
  for (ItemCount i = 0, count = MIDIGetNumberOfDestinations(); i < count; ++i)
    if (MIDIEndpointRef destination = MIDIGetDestination(i)) found->addObject(wrapper(destination, false));
  return found;
}

UFMIDIEndpoint* UFMIDIEndpoint::destinationEndpointWithName(NSString* name) {
  NSArray* all = destinations();
  for (NSUInteger i = 0; i < all->count(); ++i) {
    auto* endpoint = static_cast<UFMIDIEndpoint*>(all->objectAtIndex(i));
    // displayName falls back to a generated name, so an unnamed destination is compared by that
    // fallback.
    if (endpoint->displayName()->isEqual(name)) return endpoint;
  }
  return nullptr;
}

UFMIDIEndpoint* UFMIDIEndpoint::endpointWithUniqueID(MIDIUniqueID uniqueID) {
  MIDIObjectRef object = 0;
  MIDIObjectType type = kMIDIObjectType_Other;
  // A zero object or a zero type is treated as not found, the same as an error.
  if (MIDIObjectFindByUniqueID(uniqueID, &object, &type) != noErr || !object || !type) return nullptr;
  return wrapper(object, false);
}

UFMIDIEndpoint* UFMIDIEndpoint::sourceEndpointWithClient_outputSourceName(UFMIDIClient* client,
                                                                          NSString* name) {
  if (!client) return nullptr;
  MIDIEndpointRef source = 0;
  if (MIDISourceCreate(client->midiClient(), bridge_cast<CFStringRef>(name), &source) != noErr || !source)
    return nullptr;
  return wrapper(source, true);
}

SInt32 UFMIDIEndpoint::uniqueID() const { return integerPropertyWithID(kMIDIPropertyUniqueID); }

bool UFMIDIEndpoint::receivedMIDIPacketList(const MIDIPacketList* list) {
  return list && MIDIReceived(mMidiEndpoint, list) == noErr;
}

void UFMIDIEndpoint::dealloc() {
  // Both the flag and a nonzero reference are needed, so a wrapper initialised with 0 disposes
  // nothing.
  if (mDisposeEndPoint && mMidiEndpoint) MIDIEndpointDispose(mMidiEndpoint);
  UFMIDIObject::dealloc();
}
