// MIDI from other processes: a datagram of the per-user MIDI bus, and the bytes of the packets
// it carries, which the application's message parser reads. Each input is taken both as a bus
// datagram (whose packets, once decoded, go to a parser as a packet list) and as a raw byte
// stream, split into packets where a 0x00 byte follows 0xFF so that messages span packets.
// The raw stream also goes through the sequencer's events: a parser of what they bring back
// must find exactly the messages that a parser of the bytes finds.
#include <CoreMIDI/MIDIServices.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "UFMIDIMessageParser.h"
#include "backend/MIDISequencerEvents.h"
#include "backend/MIDIWire.h"

const char* g_CoreMachDebug_LogPrefix = "fuzz_midi_packets";
const char* g_CoreMachDebug_LogFileName = "fuzz_midi_packets.log";

namespace {

void check(NSInteger kind, const void* message) {
  if (kind == kUFMIDIMessageKindSysEx) {
    auto* sysex = static_cast<const UFMIDISysExRecord*>(message);
    if (sysex->length == 0 || sysex->length > sizeof sysex->data || sysex->data[0] != 0xF0) abort();
  } else if (kind == kUFMIDIMessageKindData || kind == kUFMIDIMessageKindRealTime) {
    if (!(static_cast<const uint8_t*>(message)[0] & 0x80)) abort();
  } else {
    abort();
  }
}

// The messages a parser completes, each as its kind and its bytes.
using Messages = std::vector<std::vector<uint8_t>>;

UFMIDIMessageCompletionBlock collectInto(Messages& messages) {
  return [&messages](NSInteger kind, const void* message) {
    check(kind, message);
    std::vector<uint8_t> record{uint8_t(kind)};
    if (kind == kUFMIDIMessageKindSysEx) {
      auto* sysex = static_cast<const UFMIDISysExRecord*>(message);
      record.insert(record.end(), sysex->data, sysex->data + sysex->length);
    } else {
      auto* bytes = static_cast<const uint8_t*>(message);
      record.insert(record.end(), bytes, bytes + 3);
    }
    messages.push_back(record);
  };
}

void compareWithSequencer(const uint8_t* data, size_t size) {
  Messages direct, carried;
  RefPtr<UFMIDIMessageParser> reader =
      adopt(UFMIDIMessageParser::alloc()->initWithMessageCompletionBlock(collectInto(direct)));
  reader->parseBytes(data, size);
  RefPtr<UFMIDIMessageParser> receiver =
      adopt(UFMIDIMessageParser::alloc()->initWithMessageCompletionBlock(collectInto(carried)));
  CoreMIDIBackend::SequencerEncoder encoder;
  CoreMIDIBackend::SequencerDecoder decoder;
  std::vector<uint8_t> bytes;
  encoder.encode(data, size, [&](snd_seq_event_t& event) {
    decoder.decode(event, bytes);
    receiver->parseBytes(bytes.data(), bytes.size());
  });
  if (direct != carried) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  objc::AutoreleasePool pool;
  RefPtr<UFMIDIMessageParser> parser =
      adopt(UFMIDIMessageParser::alloc()->initWithMessageCompletionBlock(check));
  if (auto message = CoreMIDIBackend::decodeDatagram(data, size)) {
    std::vector<uint64_t> storage;
    const MIDIPacketList* list = CoreMIDIBackend::makePacketList(message->packets, storage);
    const MIDIPacket* packet = &list->packet[0];
    for (UInt32 i = 0; i < list->numPackets; ++i, packet = MIDIPacketNext(packet))
      parser->parseNextPacket(packet);
  }
  size_t start = 0;
  for (size_t i = 0; i + 1 < size; ++i) {
    if (data[i] == 0xFF && data[i + 1] == 0x00) {
      parser->parseBytes(data + start, i + 1 - start);
      start = i + 2;
    }
  }
  if (start < size) parser->parseBytes(data + start, size - start);
  compareWithSequencer(data, size);
  return 0;
}
