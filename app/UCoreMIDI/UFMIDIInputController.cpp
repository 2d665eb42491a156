/*
 * Sets up a CoreMIDI client and input port at nib wake-up and keeps every source connected.
 * awakeFromNib creates the client named by midiClientName, makes itself the client's delegate,
 * asks the client for an input port of the configured name and connects all sources. After that,
 * setup-change notifications reconnect the sources. Each packet the port delivers is logged only
 * when the traffic log allows it.
 */
#include "UFMIDIInputController.h"

#include <Foundation/NSKeyValueCoding.h>

OBJC_CLASS_DEFINE(UFMIDIInputController)
NS_PROPERTIES(UFMIDIInputController,
              NS_OUTLET("outletInputPortName", &UFMIDIInputController::mOutletInputPortName))

UFMIDIInputController* UFMIDIInputController::init() {
  NSObject::init();
  // This is the default port name; the outlet can replace it before awakeFromNib reads it.
  mOutletInputPortName = RefPtr(NSSTR("UFMIDIClientInputPort"));
  return this;
}

NSString* UFMIDIInputController::midiClientName() const {
  // The client is named after the runtime class, so a subclass gets its own client name without
  // overriding this.
  return NSString::stringWithUTF8String(className());
}

void UFMIDIInputController::awakeFromNib() {
  NSLog(NSSTR("UFMIDIInputController::awakeFromNib\n"));
  UFMIDIClient* client = UFMIDIClient::midiClientWithName(midiClientName());
  // On failure no client or port is kept, so later notifications find mMidiInputPort nil and do
  // nothing.
  if (!client || !client->midiClient()) return;
  mMidiClient = RefPtr(client);
  client->setDelegate(this);
  mMidiInputPort = RefPtr(
      client->inputPortWithName_portClass(mOutletInputPortName.get(), UFMIDIClientInputPort::class_()));
  if (!mMidiInputPort) return;
  mMidiInputPort->setDelegate(this);
  mMidiInputPort->connectAllMIDIInputSources();
}

void UFMIDIInputController::midiClient_notificationMessage(UFMIDIClient*, const MIDINotification* message) {
  NSLog(NSSTR("UFMIDIInputController::midiClient:notificationMessage:%02x\n"), (unsigned)message->messageID);
  // Only a setup change reconnects; every other message is only logged.
  if (message->messageID == kMIDIMsgSetupChanged && mMidiInputPort)
    mMidiInputPort->connectAllMIDIInputSources();
}

void UFMIDIInputController::midiInputPort_midiPacket_midiTimeSeconds(UFMIDIClientInputPort* port,
                                                                     const MIDIPacket*, double time) {
  if (mTrafficLog.shouldLog())
    NSLog(NSSTR("UFMIDIInputController::midiInputPort:%@ midiPacket:midiTimeSeconds:%1.2lf\n"), port, time);
}
