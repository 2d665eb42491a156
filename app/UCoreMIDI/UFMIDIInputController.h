#pragma once
// A nib object that listens to every MIDI source: at wake-up it makes a client named after its
// class and an input port connected to all current sources, and connects them all again
// whenever the MIDI setup changes (a keyboard plugged in, a program's source appearing). The
// packets and messages it hears are logged at a bounded rate (UFMIDITrafficLog).
#include "UFMIDIClient.h"
#include "UFMIDIClientInputPort.h"
#include "UFMIDITrafficLog.h"

class UFMIDIInputController : public NSObject,
                              public protocol_UFMIDIClientDelegate,
                              public protocol_UFMIDIClientInputPortDelegate_midiPacket {
  OBJC_CLASS_DECL(UFMIDIInputController, NSObject)

 public:
  UFMIDIInputController* init() override;
  void awakeFromNib() override;

  virtual NSString* midiClientName() const;
  NSString* outletInputPortName() const { return mOutletInputPortName.get(); }
  void setOutletInputPortName(NSString* name) { mOutletInputPortName = RefPtr(name); }
  UFMIDIClient* midiClient() const { return mMidiClient.get(); }
  UFMIDIClientInputPort* midiInputPort() const { return mMidiInputPort.get(); }

  void midiClient_notificationMessage(UFMIDIClient* client, const MIDINotification* message) override;
  void midiInputPort_midiPacket_midiTimeSeconds(UFMIDIClientInputPort* port, const MIDIPacket* packet,
                                                double time) override;

  // Nib outlet.
  RefPtr<NSString> mOutletInputPortName;

 protected:
  UFMIDIInputController() = default;
  // The bound on the log lines of the traffic this controller hears.
  UFMIDITrafficLog mTrafficLog;

 private:
  RefPtr<UFMIDIClient> mMidiClient;
  RefPtr<UFMIDIClientInputPort> mMidiInputPort;
};
