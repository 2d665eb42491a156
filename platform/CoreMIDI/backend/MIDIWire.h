#pragma once
// The datagrams of the per-user MIDI bus. Every datagram starts with a magic word and a kind:
//   subscribe / unsubscribe: the source's unique id and the entry name of the input port's
//     socket in the bus folder, sent by the port to the source;
//   packets: the sending endpoint's unique id and its packets (time stamp, length, bytes), sent
//     by a source to each subscribed port or by an output port to a destination.
// A datagram may come from any process that reached the socket: decode checks every length
// and answers nothing for what does not parse.
#include <CoreMIDI/MIDIServices.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace CoreMIDIBackend {

struct WirePacket {
  MIDITimeStamp timeStamp = 0;
  std::vector<uint8_t> data;
};

enum class WireKind : uint8_t { Subscribe = 1, Unsubscribe = 2, Packets = 3 };

struct WireMessage {
  WireKind kind = WireKind::Packets;
  MIDIUniqueID uniqueID = 0;
  std::string portEntry;
  std::vector<WirePacket> packets;
};

// The largest datagram the bus sends; a longer packet list travels in several.
constexpr size_t kLargestDatagram = 65536;

std::vector<uint8_t> encodeSubscription(WireKind kind, MIDIUniqueID source, const std::string& portEntry);
// The list's packets in as many datagrams as they need; a time stamp of 0 becomes `now`.
std::vector<std::vector<uint8_t>> encodePackets(MIDIUniqueID sender, const MIDIPacketList* list,
                                                MIDITimeStamp now);
std::optional<WireMessage> decodeDatagram(const uint8_t* bytes, size_t length);

// Whether a name may be an input port's socket entry: no path, no hidden name.
bool isPortEntry(const std::string& entry);

// A packet list holding `packets`, kept in `storage`.
const MIDIPacketList* makePacketList(const std::vector<WirePacket>& packets, std::vector<uint64_t>& storage);

}  // namespace CoreMIDIBackend
