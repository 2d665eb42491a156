#pragma once
// MIDI clients, ports and endpoints, as programs see them. Sources and destinations are the
// machine's: the sequencer's ports where the machine has a sequencer, otherwise the endpoints
// that processes of the same user publish on a per-user bus in the user's registry folder. Read and
// notification callbacks run on one receiving thread of the process ("CoreMIDI receive").
#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFPropertyList.h>
#include <CoreFoundation/CFString.h>

#include <cstddef>
#include <cstdint>

#define MIDI_EXPORT extern "C" __attribute__((visibility("default")))

typedef UInt8 Byte;
typedef unsigned long ItemCount;

typedef UInt32 MIDIObjectRef;
typedef MIDIObjectRef MIDIClientRef;
typedef MIDIObjectRef MIDIPortRef;
typedef MIDIObjectRef MIDIEndpointRef;
typedef SInt32 MIDIUniqueID;
// Host time (mach_absolute_time); 0 means "now".
typedef UInt64 MIDITimeStamp;

enum : OSStatus {
  kMIDIInvalidClient = -10830,
  kMIDIInvalidPort = -10831,
  kMIDIWrongEndpointType = -10832,
  kMIDINoConnection = -10833,
  kMIDIUnknownEndpoint = -10834,
  kMIDIUnknownProperty = -10835,
  kMIDIWrongPropertyType = -10836,
  kMIDINoCurrentSetup = -10837,
  kMIDIMessageSendErr = -10838,
  kMIDIServerStartErr = -10839,
  kMIDIObjectNotFound = -10842,
  kMIDIIDNotUnique = -10843,
};

typedef SInt32 MIDIObjectType;
enum : MIDIObjectType {
  kMIDIObjectType_Other = -1,
  kMIDIObjectType_Device = 0,
  kMIDIObjectType_Entity = 1,
  kMIDIObjectType_Source = 2,
  kMIDIObjectType_Destination = 3,
};

#pragma pack(push, 4)
struct MIDIPacket {
  MIDITimeStamp timeStamp;
  UInt16 length;
  // At least this long; a packet list may hold longer packets back to back.
  Byte data[256];
};
struct MIDIPacketList {
  UInt32 numPackets;
  MIDIPacket packet[1];
};
#pragma pack(pop)

typedef SInt32 MIDINotificationMessageID;
enum : MIDINotificationMessageID {
  kMIDIMsgSetupChanged = 1,
  kMIDIMsgObjectAdded = 2,
  kMIDIMsgObjectRemoved = 3,
  kMIDIMsgPropertyChanged = 4,
  kMIDIMsgThruConnectionsChanged = 5,
  kMIDIMsgSerialPortOwnerChanged = 6,
  kMIDIMsgIOError = 7,
};
struct MIDINotification {
  MIDINotificationMessageID messageID;
  UInt32 messageSize;
};

typedef void (*MIDINotifyProc)(const MIDINotification* message, void* refCon);
typedef void (*MIDIReadProc)(const MIDIPacketList* pktlist, void* readProcRefCon, void* srcConnRefCon);

MIDI_EXPORT const CFStringRef kMIDIPropertyName;
MIDI_EXPORT const CFStringRef kMIDIPropertyDisplayName;
MIDI_EXPORT const CFStringRef kMIDIPropertyUniqueID;

MIDI_EXPORT OSStatus MIDIClientCreate(CFStringRef name, MIDINotifyProc notifyProc, void* notifyRefCon,
                                      MIDIClientRef* outClient);
MIDI_EXPORT OSStatus MIDIClientDispose(MIDIClientRef client);

MIDI_EXPORT OSStatus MIDIInputPortCreate(MIDIClientRef client, CFStringRef portName, MIDIReadProc readProc,
                                         void* refCon, MIDIPortRef* outPort);
MIDI_EXPORT OSStatus MIDIOutputPortCreate(MIDIClientRef client, CFStringRef portName, MIDIPortRef* outPort);
MIDI_EXPORT OSStatus MIDIPortDispose(MIDIPortRef port);
// Packets of the source reach the input port's read procedure with connRefCon; connecting a
// source again only replaces connRefCon.
MIDI_EXPORT OSStatus MIDIPortConnectSource(MIDIPortRef port, MIDIEndpointRef source, void* connRefCon);
MIDI_EXPORT OSStatus MIDIPortDisconnectSource(MIDIPortRef port, MIDIEndpointRef source);

MIDI_EXPORT ItemCount MIDIGetNumberOfSources(void);
MIDI_EXPORT MIDIEndpointRef MIDIGetSource(ItemCount sourceIndex0);
MIDI_EXPORT ItemCount MIDIGetNumberOfDestinations(void);
MIDI_EXPORT MIDIEndpointRef MIDIGetDestination(ItemCount destIndex0);

// A source of this client that other programs see; MIDIReceived sends its packets.
MIDI_EXPORT OSStatus MIDISourceCreate(MIDIClientRef client, CFStringRef name, MIDIEndpointRef* outSrc);
// A destination of this client; packets sent to it reach readProc.
MIDI_EXPORT OSStatus MIDIDestinationCreate(MIDIClientRef client, CFStringRef name, MIDIReadProc readProc,
                                           void* refCon, MIDIEndpointRef* outDest);
MIDI_EXPORT OSStatus MIDIEndpointDispose(MIDIEndpointRef endpt);

// Sends packets from one of this process's sources to every input port connected to it.
MIDI_EXPORT OSStatus MIDIReceived(MIDIEndpointRef src, const MIDIPacketList* pktlist);
// Sends packets through an output port to a destination. Packets are delivered at once; their
// time stamps travel with them.
MIDI_EXPORT OSStatus MIDISend(MIDIPortRef port, MIDIEndpointRef dest, const MIDIPacketList* pktlist);

// A new string (+1) in *str.
MIDI_EXPORT OSStatus MIDIObjectGetStringProperty(MIDIObjectRef obj, CFStringRef propertyID, CFStringRef* str);
MIDI_EXPORT OSStatus MIDIObjectGetIntegerProperty(MIDIObjectRef obj, CFStringRef propertyID,
                                                  SInt32* outValue);
// A new dictionary (+1) of the object's properties in *outProperties.
MIDI_EXPORT OSStatus MIDIObjectGetProperties(MIDIObjectRef obj, CFPropertyListRef* outProperties,
                                             Boolean deep);
MIDI_EXPORT OSStatus MIDIObjectFindByUniqueID(MIDIUniqueID inUniqueID, MIDIObjectRef* outObject,
                                              MIDIObjectType* outObjectType);

// The first packet of a list of listSize bytes, now empty.
MIDI_EXPORT MIDIPacket* MIDIPacketListInit(MIDIPacketList* pktlist);
// Appends a packet after curPacket (or extends it when the time stamp is the same); null when
// the list has no room.
MIDI_EXPORT MIDIPacket* MIDIPacketListAdd(MIDIPacketList* pktlist, ByteCount listSize, MIDIPacket* curPacket,
                                          MIDITimeStamp time, ByteCount nData, const Byte* data);

// The packet after `pkt`: packets lie back to back, each starting on a 4-byte boundary.
inline MIDIPacket* MIDIPacketNext(const MIDIPacket* pkt) {
  // Counted from the packet's start: its bytes may run past the declared 256.
  const uintptr_t end = reinterpret_cast<uintptr_t>(pkt) + offsetof(MIDIPacket, data) + pkt->length;
  return reinterpret_cast<MIDIPacket*>((end + 3) & ~uintptr_t(3));
}
