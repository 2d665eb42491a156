#pragma once
// An input port that hands what its sources play to a delegate, on CoreMIDI's receiving
// thread: the raw packets, or the messages a parser of the port finds in them, or both,
// depending on what the delegate answers.
#include <objc/WeakPtr.h>

#include "UFMIDIMessageParser.h"
#include "UFMIDIPort.h"
#include "UFMIDITrafficLog.h"

class UFMIDIClient;
class UFMIDIClientInputPort;

class protocol_UFMIDIClientInputPortDelegate_midiPacket {
 public:
  virtual void midiInputPort_midiPacket_midiTimeSeconds(UFMIDIClientInputPort* port, const MIDIPacket* packet,
                                                        double time) = 0;

 protected:
  virtual ~protocol_UFMIDIClientInputPortDelegate_midiPacket() = default;
};

// A channel or system common message: status, data 1, data 2.
class protocol_UFMIDIClientInputPortDelegate_midiMessageData {
 public:
  virtual void midiInputPort_midiMessageData_midiTimeSeconds(UFMIDIClientInputPort* port,
                                                             const uint8_t* message, double time) = 0;

 protected:
  virtual ~protocol_UFMIDIClientInputPortDelegate_midiMessageData() = default;
};

class protocol_UFMIDIClientInputPortDelegate_midiMessageSysEx {
 public:
  virtual void midiInputPort_midiMessageSysEx_midiTimeSeconds(UFMIDIClientInputPort* port,
                                                              const UFMIDISysExRecord* sysex,
                                                              double time) = 0;

 protected:
  virtual ~protocol_UFMIDIClientInputPortDelegate_midiMessageSysEx() = default;
};

class protocol_UFMIDIClientInputPortDelegate_midiMessageRealTime {
 public:
  virtual void midiInputPort_midiMessageRealTime_midiTimeSeconds(UFMIDIClientInputPort* port,
                                                                 const uint8_t* message, double time) = 0;

 protected:
  virtual ~protocol_UFMIDIClientInputPortDelegate_midiMessageRealTime() = default;
};

class UFMIDIClientInputPort : public UFMIDIPort {
  OBJC_CLASS_DECL(UFMIDIClientInputPort, UFMIDIPort)

 public:
  static UFMIDIClientInputPort* inputPortWithClient_inputPortName(UFMIDIClient* client, NSString* name);
  // Without a port reference when CoreMIDI refused the port.
  virtual UFMIDIClientInputPort* initWithClient_inputPortName(UFMIDIClient* client, NSString* name);

  RefPtr<NSObject> delegate() const { return mDelegate.get(); }
  void setDelegate(NSObject* delegate);
  bool delegatePacketData() const { return mDelegatePacketData; }
  bool delegateMessageData() const { return mDelegateMessageData; }

  // How many of the current sources were connected.
  NSInteger connectAllMIDIInputSources();
  void midiPacket_sourceConnection(const MIDIPacketList* list, void* sourceConnection);
  void logMidiPacket(const MIDIPacket* packet);

 protected:
  UFMIDIClientInputPort() = default;
  void dealloc() override;

 private:
  static void read(const MIDIPacketList* list, void* refCon, void* connection);
  void messageCompleted(NSInteger kind, const void* message);

  bool mDelegatePacketData = false;
  bool mDelegateMessageData = false;
  WeakPtr<NSObject> mDelegate;
  RefPtr<UFMIDIMessageParser> mParser;
  void* mCallbackToken = nullptr;
  // The time of the packet list being parsed, for the messages it completes.
  double mParseTime = 0;
  // Packets logged for want of a delegate are logged at a bounded rate.
  UFMIDITrafficLog mTrafficLog;
};
