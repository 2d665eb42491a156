#pragma once
// A MIDI source or destination: the machine's (listed, never disposed by the wrapper) or a
// virtual source of this program (disposed with its wrapper).
#include <Foundation/NSArray.h>

#include "UFMIDIObject.h"

class UFMIDIClient;

class UFMIDIEndpoint : public UFMIDIObject {
  OBJC_CLASS_DECL(UFMIDIEndpoint, UFMIDIObject)

 public:
  // One wrapper per current source or destination, in index order (autoreleased).
  static NSArray* sources();
  static NSArray* destinations();
  // The first destination whose display name is `name`; nil when none is.
  static UFMIDIEndpoint* destinationEndpointWithName(NSString* name);
  static UFMIDIEndpoint* endpointWithUniqueID(MIDIUniqueID uniqueID);
  // A new virtual source of the client, disposed with the wrapper; nil when it cannot be made.
  static UFMIDIEndpoint* sourceEndpointWithClient_outputSourceName(UFMIDIClient* client, NSString* name);

  UFMIDIEndpoint* initWithEndpoint_dispose(MIDIEndpointRef endpoint, bool disposeEndPoint);

  MIDIObjectRef midiObject() const override { return mMidiEndpoint; }
  MIDIEndpointRef midiEndpoint() const { return mMidiEndpoint; }
  SInt32 uniqueID() const;
  // Sends the packets from this (virtual) source to its listeners; YES on success.
  bool receivedMIDIPacketList(const MIDIPacketList* list);

 protected:
  UFMIDIEndpoint() = default;
  void dealloc() override;

 private:
  static UFMIDIEndpoint* wrapper(MIDIEndpointRef endpoint, bool dispose);

  MIDIEndpointRef mMidiEndpoint = 0;
  bool mDisposeEndPoint = false;
};
