/*
 * Wraps a client's CoreMIDI output port and sends packet lists through it to a destination
 * endpoint. The factory hands back an autoreleased wrapper, and the UFMIDIPort base disposes the
 * port reference when the wrapper goes.
 */
#include "UFMIDIClientOutputPort.h"

#include "UFMIDIClient.h"

OBJC_CLASS_DEFINE(UFMIDIClientOutputPort)

UFMIDIClientOutputPort* UFMIDIClientOutputPort::outputPortWithClient_outputPortName(UFMIDIClient* client,
                                                                                    NSString* name) {
  MIDIPortRef port = 0;
  // A nil client and a CoreMIDI error both give nil, so the caller cannot tell the two apart.
  if (!client || MIDIOutputPortCreate(client->midiClient(), bridge_cast<CFStringRef>(name), &port) != noErr)
    return nullptr;
  return static_cast<UFMIDIClientOutputPort*>(alloc()->initWithMIDIPort_portName(port, name)->autorelease());
}

bool UFMIDIClientOutputPort::sendEndpoint_midiPacketList(UFMIDIEndpoint* destination,
                                                         const MIDIPacketList* list) {
  // A nil destination or list is refused before CoreMIDI is called.
  return destination && list && MIDISend(midiPort(), destination->midiEndpoint(), list) == noErr;
}
