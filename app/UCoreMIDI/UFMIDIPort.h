#pragma once
// A port of a MIDI client, disposed with its wrapper.
#include "UFMIDIEndpoint.h"
#include "UFMIDIObject.h"

class UFMIDIPort : public UFMIDIObject {
  OBJC_CLASS_DECL(UFMIDIPort, UFMIDIObject)

 public:
  UFMIDIPort* initWithMIDIPort_portName(MIDIPortRef port, NSString* portName);

  MIDIObjectRef midiObject() const override { return mMidiPort; }
  MIDIPortRef midiPort() const { return mMidiPort; }
  NSString* portName() const { return mPortName.get(); }
  // YES when the source is connected (again) to this port.
  bool connectSource(UFMIDIEndpoint* source);

 protected:
  UFMIDIPort() = default;
  void dealloc() override;

 private:
  RefPtr<NSString> mPortName;
  MIDIPortRef mMidiPort = 0;
};
