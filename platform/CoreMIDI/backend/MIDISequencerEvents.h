#pragma once
// Between MIDI bytes and the sequencer's events. The sequencer carries whole messages, not
// bytes, so a stream is cut into messages here by the rules that a program's MIDI parser
// applies to the bytes it reads from the bus: running status (also of the system common
// messages 0xF2 and 0xF3), a real-time byte or one of the undefined 0xF4, 0xF5 and 0xFD
// dropping the message or system exclusive in progress and the running status, 0xF7 counted
// only as the end of a system exclusive, data bytes without a status ignored. Parsing what
// arrives then finds the messages that parsing the bytes sent would have found.
//
// What has no event is not sent: 0xF4, 0xF5 and 0xFD only end what was in progress, and stray
// data bytes and a lone 0xF7 change nothing. 0xF9, which the sequencer's own coder drops,
// travels as its real-time "tick" event.
#include <alsa/asoundlib.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace CoreMIDIBackend {

class SequencerEncoder {
 public:
  SequencerEncoder();
  ~SequencerEncoder();
  SequencerEncoder(const SequencerEncoder&) = delete;
  SequencerEncoder& operator=(const SequencerEncoder&) = delete;

  // Hands over the event of each message that the bytes complete, in order. A message begun
  // in one call is completed by a later one, as it would be on a stream of bytes.
  void encode(const uint8_t* bytes, size_t count, const std::function<void(snd_seq_event_t&)>& send);

 private:
  // Parser states, as the bus's readers name them.
  enum State {
    kOneData = 0,
    kFirstOfTwo = 1,
    kIdle = 2,
    kSecondOfTwo = 3,
    kSystemExclusive = 4,
    kQuarterFrame = 5
  };

  void message(const uint8_t* bytes, size_t count, const std::function<void(snd_seq_event_t&)>& send);
  void systemExclusiveByte(uint8_t byte, const std::function<void(snd_seq_event_t&)>& send);

  snd_midi_event_t* mCoder = nullptr;
  State mState = kIdle;
  uint8_t mMessage[3] = {};
};

class SequencerDecoder {
 public:
  SequencerDecoder();
  ~SequencerDecoder();
  SequencerDecoder(const SequencerDecoder&) = delete;
  SequencerDecoder& operator=(const SequencerDecoder&) = delete;

  // The MIDI bytes of one event into `bytes`, each message with its status byte; none for an
  // event that is no MIDI message. The caller keeps `bytes` from one event to the next, so that
  // its storage is reused.
  void decode(const snd_seq_event_t& event, std::vector<uint8_t>& bytes);

 private:
  snd_midi_event_t* mCoder = nullptr;
};

}  // namespace CoreMIDIBackend
