/*
 * Builds a one-packet list holding a single three-byte note message in the object's own
 * MIDIPacketList, which packetList exposes for sending.
 */
#include "UFMIDINotePacketList.h"

OBJC_CLASS_DEFINE(UFMIDINotePacketList)

UFMIDINotePacketList* UFMIDINotePacketList::packetListForNoteOn_noteChannel_noteValue_noteVelocity(
    bool noteOn, uint8_t channel, uint8_t value, uint8_t velocity) {
  auto* made = static_cast<UFMIDINotePacketList*>(alloc()->init()->autorelease());
  made->mList.numPackets = 1;
  MIDIPacket& packet = made->mList.packet[0];
  packet.timeStamp = 0;
  packet.length = 3;
  // Example: a note-on with channel 0x13 gives 0x90 | 3 = 0x93.
  packet.data[0] = uint8_t((noteOn ? 0x90 : 0x80) | (channel & 15));
  packet.data[1] = value & 127;
  packet.data[2] = velocity & 127;
  return made;
}
