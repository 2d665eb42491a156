#pragma once
// An output port, through which a client sends packets to destinations.
#include "UFMIDIPort.h"

class UFMIDIClient;

class UFMIDIClientOutputPort : public UFMIDIPort {
  OBJC_CLASS_DECL(UFMIDIClientOutputPort, UFMIDIPort)

 public:
  // Autoreleased; nil when CoreMIDI refused the port.
  static UFMIDIClientOutputPort* outputPortWithClient_outputPortName(UFMIDIClient* client, NSString* name);
  // YES when the packets were sent.
  bool sendEndpoint_midiPacketList(UFMIDIEndpoint* destination, const MIDIPacketList* list);

 protected:
  UFMIDIClientOutputPort() = default;
};
