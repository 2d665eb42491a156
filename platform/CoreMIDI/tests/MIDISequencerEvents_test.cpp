// What the sequencer carries of a byte stream, without a sequencer: bytes through the encoder
// into events and through the decoder back into bytes. The bytes that come back are the whole
// messages that a reader parsing the bytes sent on the bus would find.
#include "backend/MIDISequencerEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using CoreMIDIBackend::SequencerDecoder;
using CoreMIDIBackend::SequencerEncoder;

namespace {

using Bytes = std::vector<uint8_t>;

struct Carried {
  std::vector<int> eventTypes;
  Bytes bytes;
};

// Each element of `calls` is given to the encoder in a call of its own, as successive packets.
Carried carry(const std::vector<Bytes>& calls) {
  SequencerEncoder encoder;
  SequencerDecoder decoder;
  Carried carried;
  Bytes decoded;
  for (const Bytes& call : calls) {
    encoder.encode(call.data(), call.size(), [&](snd_seq_event_t& event) {
      carried.eventTypes.push_back(event.type);
      decoder.decode(event, decoded);
      carried.bytes.insert(carried.bytes.end(), decoded.begin(), decoded.end());
    });
  }
  return carried;
}

Bytes systemExclusive(size_t dataBytes) {
  Bytes block(dataBytes + 2, 0x2A);
  block.front() = 0xF0;
  block.back() = 0xF7;
  return block;
}

TEST(MIDISequencerEvents, ByteStreamsArriveAsTheMessagesAReaderOfTheBytesWouldFind) {
  struct Case {
    const char* what;
    std::vector<Bytes> calls;
    std::vector<int> events;
    Bytes arrives;
  };
  const std::vector<Case> cases = {
      {"a note-on", {{0x90, 60, 100}}, {SND_SEQ_EVENT_NOTEON}, {0x90, 60, 100}},
      {"velocity 0 stays a note-on", {{0x91, 64, 0}}, {SND_SEQ_EVENT_NOTEON}, {0x91, 64, 0}},
      {"running status",
       {{0x90, 60, 100, 62, 100}},
       {SND_SEQ_EVENT_NOTEON, SND_SEQ_EVENT_NOTEON},
       {0x90, 60, 100, 0x90, 62, 100}},
      {"running status of one data byte",
       {{0xC0, 5, 6}},
       {SND_SEQ_EVENT_PGMCHANGE, SND_SEQ_EVENT_PGMCHANGE},
       {0xC0, 5, 0xC0, 6}},
      {"a message split over two packets", {{0x90, 60}, {100}}, {SND_SEQ_EVENT_NOTEON}, {0x90, 60, 100}},
      {"control change, pitch bend, aftertouch",
       {{0xB2, 7, 100, 0xE0, 0, 64, 0xA1, 60, 5, 0xD3, 9}},
       {SND_SEQ_EVENT_CONTROLLER, SND_SEQ_EVENT_PITCHBEND, SND_SEQ_EVENT_KEYPRESS, SND_SEQ_EVENT_CHANPRESS},
       {0xB2, 7, 100, 0xE0, 0, 64, 0xA1, 60, 5, 0xD3, 9}},
      {"a clock between a note-on's data bytes drops the note-on",
       {{0x90, 60, 0xF8, 100}},
       {SND_SEQ_EVENT_CLOCK},
       {0xF8}},
      {"a real-time byte ends the running status",
       {{0x90, 60, 100, 0xFE, 62, 100}},
       {SND_SEQ_EVENT_NOTEON, SND_SEQ_EVENT_SENSING},
       {0x90, 60, 100, 0xFE}},
      {"a tune request ends the running status",
       {{0x90, 60, 100, 0xF6, 62, 100}},
       {SND_SEQ_EVENT_NOTEON, SND_SEQ_EVENT_TUNE_REQUEST},
       {0x90, 60, 100, 0xF6}},
      {"start, continue, stop, reset",
       {{0xFA, 0xFB, 0xFC, 0xFF}},
       {SND_SEQ_EVENT_START, SND_SEQ_EVENT_CONTINUE, SND_SEQ_EVENT_STOP, SND_SEQ_EVENT_RESET},
       {0xFA, 0xFB, 0xFC, 0xFF}},
      {"0xF9 travels as a tick", {{0xF9}}, {SND_SEQ_EVENT_TICK}, {0xF9}},
      {"0xF4 drops the message in progress and sends nothing", {{0x90, 60, 0xF4, 100}}, {}, {}},
      {"0xF5 likewise", {{0x90, 60, 100, 0xF5, 62, 100}}, {SND_SEQ_EVENT_NOTEON}, {0x90, 60, 100}},
      {"0xFD likewise", {{0x90, 60, 0xFD, 100}}, {}, {}},
      {"data bytes without a status are nothing", {{60, 100}}, {}, {}},
      {"0xF7 outside a system exclusive is nothing",
       {{0x90, 60, 0xF7, 100, 0xF7, 62, 100}},
       {SND_SEQ_EVENT_NOTEON, SND_SEQ_EVENT_NOTEON},
       {0x90, 60, 100, 0x90, 62, 100}},
      {"a time-code quarter frame takes one data byte",
       {{0xF1, 0x20, 0x21}},
       {SND_SEQ_EVENT_QFRAME},
       {0xF1, 0x20}},
      {"song position keeps its status for the next pair",
       {{0xF2, 1, 2, 3, 4}},
       {SND_SEQ_EVENT_SONGPOS, SND_SEQ_EVENT_SONGPOS},
       {0xF2, 1, 2, 0xF2, 3, 4}},
      {"song select keeps its status",
       {{0xF3, 5, 6}},
       {SND_SEQ_EVENT_SONGSEL, SND_SEQ_EVENT_SONGSEL},
       {0xF3, 5, 0xF3, 6}},
      {"a system exclusive", {{0xF0, 0x7D, 1, 0xF7}}, {SND_SEQ_EVENT_SYSEX}, {0xF0, 0x7D, 1, 0xF7}},
      {"a system exclusive over two packets",
       {{0xF0, 0x7D}, {1, 0xF7}},
       {SND_SEQ_EVENT_SYSEX},
       {0xF0, 0x7D, 1, 0xF7}},
      {"a real-time byte drops a system exclusive in progress",
       {{0xF0, 0x7D, 0xF8, 1, 0xF7}},
       {SND_SEQ_EVENT_CLOCK},
       {0xF8}},
      {"a status byte ends a system exclusive unsent",
       {{0xF0, 0x7D, 1, 0x90, 60, 100}},
       {SND_SEQ_EVENT_NOTEON},
       {0x90, 60, 100}},
      {"a second 0xF0 starts the block again",
       {{0xF0, 1, 2, 0xF0, 3, 0xF7}},
       {SND_SEQ_EVENT_SYSEX},
       {0xF0, 3, 0xF7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Carried carried = carry(c.calls);
    EXPECT_EQ(carried.eventTypes, c.events);
    EXPECT_EQ(carried.bytes, c.arrives);
  }
}

// A block of any length arrives whole, its first 1,024 bytes (what a reader keeps) and the rest:
// the sequencer takes it in parts.
TEST(MIDISequencerEvents, LongSystemExclusiveBlocksArriveWholeInParts) {
  for (size_t length : {size_t(1100), size_t(70000)}) {
    SCOPED_TRACE(length);
    const Bytes block = systemExclusive(length);
    const Carried carried = carry({block});
    EXPECT_EQ(carried.bytes, block);
    EXPECT_EQ(carried.eventTypes, std::vector<int>(length < 65536 ? 1 : 2, SND_SEQ_EVENT_SYSEX));
  }
}

// Events of other sequencer clients become bytes, each message with its status byte; an event
// that is no MIDI message becomes none, and the buffer given is reused.
TEST(MIDISequencerEvents, EventsOfOtherClientsBecomeWholeMessages) {
  SequencerDecoder decoder;
  Bytes bytes;
  auto decoded = [&](snd_seq_event_t event) {
    decoder.decode(event, bytes);
    return bytes;
  };
  snd_seq_event_t event;
  snd_seq_ev_clear(&event);
  event.type = SND_SEQ_EVENT_NOTEOFF;
  event.data.note = {2, 60, 0, 0, 0};
  EXPECT_EQ(decoded(event), (Bytes{0x82, 60, 0}));
  event.type = SND_SEQ_EVENT_NOTEON;
  event.data.note = {2, 60, 100, 0, 0};
  EXPECT_EQ(decoded(event), (Bytes{0x92, 60, 100}));
  // Twice: a decoder that kept a running status would leave the second status out.
  EXPECT_EQ(decoded(event), (Bytes{0x92, 60, 100}));

  snd_seq_ev_clear(&event);
  event.type = SND_SEQ_EVENT_CONTROL14;
  event.data.control.channel = 1;
  event.data.control.param = 7;
  event.data.control.value = 1000;
  EXPECT_EQ(decoded(event), (Bytes{0xB1, 7, 7, 0xB1, 39, 0x68}));

  const Bytes block = systemExclusive(3000);
  snd_seq_ev_clear(&event);
  snd_seq_ev_set_sysex(&event, unsigned(block.size()), const_cast<uint8_t*>(block.data()));
  EXPECT_EQ(decoded(event), block);
  const uint8_t* storage = bytes.data();

  for (int type : {int(SND_SEQ_EVENT_NOTE), int(SND_SEQ_EVENT_ECHO), int(SND_SEQ_EVENT_PORT_START)}) {
    snd_seq_ev_clear(&event);
    event.type = snd_seq_event_type_t(type);
    EXPECT_TRUE(decoded(event).empty()) << type;
  }
  event.type = SND_SEQ_EVENT_TICK;
  EXPECT_EQ(decoded(event), (Bytes{0xF9}));
  EXPECT_EQ(bytes.data(), storage) << "the buffer's storage is kept";
}

}  // namespace
