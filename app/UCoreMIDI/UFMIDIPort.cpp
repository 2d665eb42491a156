/*
 * Holds a CoreMIDI port reference and its name, connects sources to the port, and disposes the
 * port when the wrapper is deallocated.
 */
#include "UFMIDIPort.h"

OBJC_CLASS_DEFINE(UFMIDIPort)

UFMIDIPort* UFMIDIPort::initWithMIDIPort_portName(MIDIPortRef port, NSString* portName) {
  mMidiPort = port;
  mPortName = RefPtr(portName);
  return this;
}

bool UFMIDIPort::connectSource(UFMIDIEndpoint* source) {
  // A port reference of 0 refuses every connection.
  if (!source || !mMidiPort) return false;
  // The source's reference comes back with each of its packets.
  void* connection = reinterpret_cast<void*>(uintptr_t(source->midiEndpoint()));
  return MIDIPortConnectSource(mMidiPort, source->midiEndpoint(), connection) == noErr;
}

void UFMIDIPort::dealloc() {
  if (mMidiPort) MIDIPortDispose(mMidiPort);
  UFMIDIObject::dealloc();
}
