/*
 * Builds MIDI packet lists in place. Init empties a list and returns its first packet slot. Each
 * Add either appends bytes to the current packet or writes a new packet after it, checking every
 * write against the list's byte size.
 */
#include <CoreMIDI/MIDIServices.h>

#include <cstring>

MIDIPacket* MIDIPacketListInit(MIDIPacketList* pktlist) {
  pktlist->numPackets = 0;
  return &pktlist->packet[0];
}

MIDIPacket* MIDIPacketListAdd(MIDIPacketList* pktlist, ByteCount listSize, MIDIPacket* curPacket,
                              MIDITimeStamp time, ByteCount nData, const Byte* data) {
  auto* const start = reinterpret_cast<Byte*>(pktlist);
  auto* const end = start + listSize;
  if (!curPacket || nData > 0xFFFF) return nullptr;
  // A message with the same time joins the current packet, unless either is system exclusive,
  // which keeps a packet of its own.
  if (pktlist->numPackets > 0 && curPacket->timeStamp == time && curPacket->length > 0 && nData > 0 &&
      curPacket->data[0] != 0xF0 && data[0] != 0xF0 && curPacket->length + nData <= 0xFFFF) {
    Byte* const tail = reinterpret_cast<Byte*>(curPacket) + offsetof(MIDIPacket, data) + curPacket->length;
    if (tail + nData > end) return nullptr;
    memcpy(tail, data, nData);
    curPacket->length = UInt16(curPacket->length + nData);
    return curPacket;
  }
  // On an empty list curPacket is the slot Init returned; otherwise the new packet starts at the
  // next 4-byte boundary after curPacket's data.
  MIDIPacket* next = pktlist->numPackets == 0 ? curPacket : MIDIPacketNext(curPacket);
  auto* const nextBytes = reinterpret_cast<Byte*>(next);
  if (nextBytes < start || nextBytes + offsetof(MIDIPacket, data) + nData > end) return nullptr;
  next->timeStamp = time;
  next->length = UInt16(nData);
  memcpy(next->data, data, nData);
  ++pktlist->numPackets;
  return next;
}
