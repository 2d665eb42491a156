/*
 * Wraps a CoreMIDI input port. CoreMIDI's read callback finds the port through its token, and
 * setDelegate caches which delegate protocols apply. Each packet list is passed raw to a packet
 * delegate, or logged when that delegate is gone, and is fed to a lazily made parser. The parser's
 * completed messages come back through messageCompleted, which dispatches them by kind with the
 * list's first time stamp.
 */
#include "UFMIDIClientInputPort.h"

#include <Foundation/NSArray.h>
#include <URequirements.h>

#include "UFMIDICallbackTargets.h"
#include "UFMIDIClient.h"

OBJC_CLASS_DEFINE(UFMIDIClientInputPort)

UFMIDIClientInputPort* UFMIDIClientInputPort::inputPortWithClient_inputPortName(UFMIDIClient* client,
                                                                                NSString* name) {
  return static_cast<UFMIDIClientInputPort*>(
      alloc()->initWithClient_inputPortName(client, name)->autorelease());
}

UFMIDIClientInputPort* UFMIDIClientInputPort::initWithClient_inputPortName(UFMIDIClient* client,
                                                                           NSString* name) {
  // As with the client, the token is registered before the port exists, because the port is
  // created with it as the refCon.
  mCallbackToken = UFMIDICallbackTargets<UFMIDIClientInputPort>::add(this);
  MIDIPortRef port = 0;
  // A null client or an error from CoreMIDI both leave the port reference at 0.
  if (!client || MIDIInputPortCreate(client->midiClient(), bridge_cast<CFStringRef>(name), read,
                                     mCallbackToken, &port) != noErr)
    port = 0;
  // The base object is initialized even without a port, so the object is usable and simply
  // receives nothing.
  initWithMIDIPort_portName(port, name);
  return this;
}

void UFMIDIClientInputPort::setDelegate(NSObject* delegate) {
  mDelegate = delegate;
  // The flags are computed once, here. A delegate that adopts any one of the three message
  // protocols turns on parsing.
  mDelegatePacketData = dynamic_cast<protocol_UFMIDIClientInputPortDelegate_midiPacket*>(delegate) != nullptr;
  mDelegateMessageData =
      dynamic_cast<protocol_UFMIDIClientInputPortDelegate_midiMessageData*>(delegate) != nullptr ||
      dynamic_cast<protocol_UFMIDIClientInputPortDelegate_midiMessageSysEx*>(delegate) != nullptr ||
      dynamic_cast<protocol_UFMIDIClientInputPortDelegate_midiMessageRealTime*>(delegate) != nullptr;
}

NSInteger UFMIDIClientInputPort::connectAllMIDIInputSources() {
  NSArray* all = UFMIDIEndpoint::sources();
  NSInteger connected = 0;
  for (NSUInteger i = 0; i < all->count(); ++i)
    if (connectSource(static_cast<UFMIDIEndpoint*>(all->objectAtIndex(i)))) ++connected;
  return connected;
}

void UFMIDIClientInputPort::read(const MIDIPacketList* list, void* refCon, void* connection) {
  objc::AutoreleasePool pool;
  RefPtr<UFMIDIClientInputPort> port = UFMIDICallbackTargets<UFMIDIClientInputPort>::find(refCon);
  // A port that is being released drops what is still on its way to it; raising here, on
  // CoreMIDI's thread, would end the program.
  if (!REQUIREMENT(port != nullptr)) return;
  port->midiPacket_sourceConnection(list, connection);
}

void UFMIDIClientInputPort::midiPacket_sourceConnection(const MIDIPacketList* list, void*) {
  // Both an empty list and a missing list are ignored before anything dereferences packet[0].
  if (!list || list->numPackets == 0) return;
  RefPtr<NSObject> target = mDelegate.get();
  // If the packet delegate has been released, the flag is still set, so the packets are logged,
  // subject to the rate check, instead of delivered.
  if (mDelegatePacketData) {
    auto* delegate = dynamic_cast<protocol_UFMIDIClientInputPortDelegate_midiPacket*>(target.get());
    const MIDIPacket* packet = &list->packet[0];
    // MIDIPacketNext is required to move on, because packets vary in length and are packed one
    // after another.
    for (UInt32 i = 0; i < list->numPackets; ++i, packet = MIDIPacketNext(packet)) {
      if (delegate)
        delegate->midiInputPort_midiPacket_midiTimeSeconds(this, packet, double(packet->timeStamp) / 1e9);
      else if (mTrafficLog.shouldLog())
        logMidiPacket(packet);
    }
  }
  // The parse runs only while a delegate is still alive, because a missing target would just
  // discard every completed message.
  if (mDelegateMessageData && target) {
    // Every message completed during this list gets the first packet's time, including messages
    // from later packets in the same list.
    mParseTime = double(list->packet[0].timeStamp) / 1e9;
    // The parser is created on first use and kept, so a message split across two packet lists can
    // still be completed.
    if (!mParser) {
      mParser = adopt(UFMIDIMessageParser::alloc()->initWithMessageCompletionBlock(
          [this](NSInteger kind, const void* message) { messageCompleted(kind, message); }));
    }
    const MIDIPacket* packet = &list->packet[0];
    for (UInt32 i = 0; i < list->numPackets; ++i, packet = MIDIPacketNext(packet))
      mParser->parseNextPacket(packet);
  }
}

void UFMIDIClientInputPort::messageCompleted(NSInteger kind, const void* message) {
  RefPtr<NSObject> target = mDelegate.get();
  NSObject* delegate = target.get();
  if (!delegate) return;
  // Each case repeats the cast, because the delegate may adopt only some of the message protocols.
  // A kind with no receiver is dropped.
  switch (kind) {
    case kUFMIDIMessageKindData:
      if (auto* receiver = dynamic_cast<protocol_UFMIDIClientInputPortDelegate_midiMessageData*>(delegate))
        receiver->midiInputPort_midiMessageData_midiTimeSeconds(this, static_cast<const uint8_t*>(message),
                                                                mParseTime);
      return;
    case kUFMIDIMessageKindRealTime:
      if (auto* receiver =
              dynamic_cast<protocol_UFMIDIClientInputPortDelegate_midiMessageRealTime*>(delegate))
        receiver->midiInputPort_midiMessageRealTime_midiTimeSeconds(
            this, static_cast<const uint8_t*>(message), mParseTime);
      return;
    case kUFMIDIMessageKindSysEx:
      if (auto* receiver = dynamic_cast<protocol_UFMIDIClientInputPortDelegate_midiMessageSysEx*>(delegate))
        receiver->midiInputPort_midiMessageSysEx_midiTimeSeconds(
            this, static_cast<const UFMIDISysExRecord*>(message), mParseTime);
      return;
  }
}

void UFMIDIClientInputPort::logMidiPacket(const MIDIPacket* packet) {
  NSMutableString* line = NSMutableString::string();
  line->appendFormat(NSSTR("midiPacket: timeStamp:%9.3lf\t"), double(packet->timeStamp) / 1000000000.0);
  // Through a pointer: a packet's bytes may run past the declared array.
  const Byte* const bytes = packet->data;
  for (UInt16 i = 0; i < packet->length; ++i) {
    const unsigned value = bytes[i];
    // Values below 127 are printed in decimal and the rest in hex. For example, 60 prints as "60 "
    // and 144 as "0x90 "; 127 itself prints as hex.
    line->appendFormat(value < 127 ? NSSTR("%d ") : NSSTR("0x%x "), value);
  }
  NSLog(NSSTR("%@\n"), line);
}

void UFMIDIClientInputPort::dealloc() {
  // Unregistering before the base teardown stops read from finding this port while it is being
  // freed.
  UFMIDICallbackTargets<UFMIDIClientInputPort>::remove(mCallbackToken);
  UFMIDIPort::dealloc();
}
