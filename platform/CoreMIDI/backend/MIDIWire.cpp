/*
 * Builds and parses the bus datagrams: a 9-byte header of magic word, kind byte and unique id,
 * followed either by a port entry name or by a run of packets, each written as an 8-byte time
 * stamp, a 2-byte length and its bytes. encodePackets spreads one packet list over as many
 * datagrams as it needs. decodeDatagram checks every length before it copies anything.
 * makePacketList turns decoded packets back into a MIDIPacketList, built in the caller's storage,
 * for a read procedure.
 */
#include "backend/MIDIWire.h"

#include <cstring>

namespace CoreMIDIBackend {

namespace {

constexpr uint32_t kMagic = 0x4d494442;  // "MIDB"
constexpr size_t kHeader = 4 + 1 + 4;
constexpr size_t kLongestEntry = 200;
// Each packet's bytes are preceded by its 8-byte time stamp and 2-byte length.
constexpr size_t kPacketHeader = 8 + 2;

// Copies the value's bytes in the machine's own order; decodeDatagram reads them back with memcpy
// in that same order.
void put(std::vector<uint8_t>& out, const void* value, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(value);
  out.insert(out.end(), bytes, bytes + size);
}

std::vector<uint8_t> header(WireKind kind, MIDIUniqueID id) {
  std::vector<uint8_t> out;
  put(out, &kMagic, 4);
  const uint8_t kindByte = uint8_t(kind);
  put(out, &kindByte, 1);
  put(out, &id, 4);
  return out;
}

}  // namespace

bool isPortEntry(const std::string& entry) {
  // A leading '.' is refused, so ".", ".." and hidden names fail; '/' never passes the loop, so no
  // path can be named.
  if (entry.empty() || entry.size() > kLongestEntry || entry[0] == '.') return false;
  for (char c : entry)
    if (!(isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.')) return false;
  // Only names starting with "in-" pass: "in-999999-1.sock" does, "src-1.sock" does not.
  return entry.rfind("in-", 0) == 0;
}

std::vector<uint8_t> encodeSubscription(WireKind kind, MIDIUniqueID source, const std::string& portEntry) {
  std::vector<uint8_t> out = header(kind, source);
  out.insert(out.end(), portEntry.begin(), portEntry.end());
  return out;
}

std::vector<std::vector<uint8_t>> encodePackets(MIDIUniqueID sender, const MIDIPacketList* list,
                                                MIDITimeStamp now) {
  std::vector<std::vector<uint8_t>> datagrams;
  std::vector<uint8_t> current = header(WireKind::Packets, sender);
  const MIDIPacket* packet = &list->packet[0];
  for (UInt32 i = 0; i < list->numPackets; ++i, packet = MIDIPacketNext(packet)) {
    // A new datagram is begun only when the current one already holds a packet, so a single packet
    // larger than the limit still goes out, alone in its datagram.
    if (current.size() + kPacketHeader + packet->length > kLargestDatagram && current.size() > kHeader) {
      datagrams.push_back(std::move(current));
      current = header(WireKind::Packets, sender);
    }
    const MIDITimeStamp stamp = packet->timeStamp ? packet->timeStamp : now;
    put(current, &stamp, 8);
    put(current, &packet->length, 2);
    put(current, packet->data, packet->length);
  }
  // A datagram with only a header is never sent, so an empty list yields no datagram.
  if (current.size() > kHeader) datagrams.push_back(std::move(current));
  return datagrams;
}

std::optional<WireMessage> decodeDatagram(const uint8_t* bytes, size_t length) {
  if (length < kHeader) return std::nullopt;
  uint32_t magic;
  memcpy(&magic, bytes, 4);
  if (magic != kMagic) return std::nullopt;
  WireMessage message;
  const uint8_t kind = bytes[4];
  memcpy(&message.uniqueID, bytes + 5, 4);
  const uint8_t* at = bytes + kHeader;
  const uint8_t* end = bytes + length;
  switch (kind) {
    case uint8_t(WireKind::Subscribe):
    case uint8_t(WireKind::Unsubscribe):
      message.kind = WireKind(kind);
      // Everything after the header is the name, checked so that a subscription cannot point
      // outside the bus folder.
      message.portEntry.assign(reinterpret_cast<const char*>(at), size_t(end - at));
      if (!isPortEntry(message.portEntry)) return std::nullopt;
      return message;
    case uint8_t(WireKind::Packets):
      message.kind = WireKind::Packets;
      while (at < end) {
        // Before copying, the 10 header bytes and then the claimed size must both fit; a claim of
        // 3000 with 2 bytes left drops the whole datagram.
        if (size_t(end - at) < kPacketHeader) return std::nullopt;
        WirePacket packet;
        uint16_t size;
        memcpy(&packet.timeStamp, at, 8);
        memcpy(&size, at + 8, 2);
        at += kPacketHeader;
        if (size_t(end - at) < size) return std::nullopt;
        packet.data.assign(at, at + size);
        at += size;
        message.packets.push_back(std::move(packet));
      }
      // A packets datagram with nothing after its header is refused.
      if (message.packets.empty()) return std::nullopt;
      return message;
    default:
      return std::nullopt;
  }
}

const MIDIPacketList* makePacketList(const std::vector<WirePacket>& packets, std::vector<uint64_t>& storage) {
  // Each packet takes its header, its bytes and up to 3 bytes of padding.
  size_t bytes = sizeof(MIDIPacketList);
  for (const WirePacket& packet : packets) bytes += sizeof(MIDIPacket) + packet.data.size() + 4;
  // The extra element rounds the size up, and uint64_t elements keep the list 8-byte aligned.
  storage.assign(bytes / sizeof(uint64_t) + 1, 0);
  auto* list = reinterpret_cast<MIDIPacketList*>(storage.data());
  MIDIPacketListInit(list);
  // Packets are kept as they were sent, never merged: a receiver sees the sender's packets.
  auto* at = reinterpret_cast<uint8_t*>(&list->packet[0]);
  for (const WirePacket& packet : packets) {
    auto* written = reinterpret_cast<MIDIPacket*>(at);
    written->timeStamp = packet.timeStamp;
    written->length = UInt16(packet.data.size());
    if (!packet.data.empty()) memcpy(written->data, packet.data.data(), packet.data.size());
    ++list->numPackets;
    // MIDIPacketNext places the next packet after this one's bytes, with the list's padding.
    at = reinterpret_cast<uint8_t*>(MIDIPacketNext(written));
  }
  return list;
}

}  // namespace CoreMIDIBackend
