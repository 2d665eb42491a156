#include "backend/MIDISequencerEvents.h"

namespace CoreMIDIBackend {

namespace {

// Room for a system exclusive block before it goes out in parts, and for the longest message
// that is no system exclusive (a 14-bit parameter change is four control changes).
constexpr size_t kSystemExclusivePart = 65536;
constexpr size_t kLongestMessage = 16;

constexpr uint8_t kTick = 0xF9;

bool isRealTimeMessage(uint8_t byte) {
  return byte == 0xF6 || byte == 0xF8 || byte == kTick || byte == 0xFA || byte == 0xFB || byte == 0xFC ||
         byte == 0xFE || byte == 0xFF;
}

}  // namespace

SequencerEncoder::SequencerEncoder() { snd_midi_event_new(kSystemExclusivePart, &mCoder); }

SequencerEncoder::~SequencerEncoder() {
  if (mCoder) snd_midi_event_free(mCoder);
}

void SequencerEncoder::encode(const uint8_t* bytes, size_t count,
                              const std::function<void(snd_seq_event_t&)>& send) {
  for (size_t at = 0; at < count; ++at) {
    const uint8_t byte = bytes[at];
    if (byte < 0x80) {
      switch (mState) {
        case kOneData:
          mMessage[1] = byte;
          message(mMessage, 2, send);
          break;
        case kFirstOfTwo:
          mMessage[1] = byte;
          mState = kSecondOfTwo;
          break;
        case kSecondOfTwo:
          mMessage[2] = byte;
          message(mMessage, 3, send);
          mState = kFirstOfTwo;
          break;
        case kSystemExclusive:
          systemExclusiveByte(byte, send);
          break;
        case kQuarterFrame:
          mMessage[1] = byte;
          message(mMessage, 2, send);
          mState = kIdle;
          break;
        case kIdle:
          break;
      }
      continue;
    }
    // The end of a system exclusive is the only meaning 0xF7 has.
    if (byte == 0xF7) {
      if (mState == kSystemExclusive) {
        systemExclusiveByte(byte, send);
        mState = kIdle;
      }
      continue;
    }
    // Any other status ends a system exclusive in progress unsent.
    if (mState == kSystemExclusive) snd_midi_event_reset_encode(mCoder);
    mMessage[0] = byte;
    if (byte < 0xF0) {
      mState = byte >= 0xC0 && byte < 0xE0 ? kOneData : kFirstOfTwo;
    } else if (byte == 0xF0) {
      mState = kSystemExclusive;
      systemExclusiveByte(byte, send);
    } else if (byte == 0xF1) {
      mState = kQuarterFrame;
    } else if (byte == 0xF2) {
      mState = kFirstOfTwo;
    } else if (byte == 0xF3) {
      mState = kOneData;
    } else {
      mState = kIdle;
      if (isRealTimeMessage(byte)) message(&byte, 1, send);
    }
  }
}

// One whole message, coded from a clean state: its status byte always goes with it.
void SequencerEncoder::message(const uint8_t* bytes, size_t count,
                               const std::function<void(snd_seq_event_t&)>& send) {
  snd_seq_event_t event;
  snd_seq_ev_clear(&event);
  if (count == 1 && bytes[0] == kTick) {
    event.type = SND_SEQ_EVENT_TICK;
    send(event);
    return;
  }
  snd_midi_event_reset_encode(mCoder);
  for (size_t at = 0; at < count; ++at) {
    if (snd_midi_event_encode_byte(mCoder, bytes[at], &event) == 1) {
      send(event);
      snd_seq_ev_clear(&event);
    }
  }
}

// The coder keeps a system exclusive block and hands it over in parts as it fills, and whole
// at its end.
void SequencerEncoder::systemExclusiveByte(uint8_t byte, const std::function<void(snd_seq_event_t&)>& send) {
  snd_seq_event_t event;
  snd_seq_ev_clear(&event);
  if (byte == 0xF0) snd_midi_event_reset_encode(mCoder);
  if (snd_midi_event_encode_byte(mCoder, byte, &event) == 1) send(event);
}

SequencerDecoder::SequencerDecoder() {
  snd_midi_event_new(kLongestMessage, &mCoder);
  if (mCoder) snd_midi_event_no_status(mCoder, 1);
}

SequencerDecoder::~SequencerDecoder() {
  if (mCoder) snd_midi_event_free(mCoder);
}

void SequencerDecoder::decode(const snd_seq_event_t& event, std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (event.type == SND_SEQ_EVENT_SYSEX) {
    // A system exclusive block (or part of one) is its bytes as they are, of any length.
    const auto* data = static_cast<const uint8_t*>(event.data.ext.ptr);
    if (data) bytes.assign(data, data + event.data.ext.len);
    return;
  }
  if (event.type == SND_SEQ_EVENT_TICK) {
    bytes.push_back(kTick);
    return;
  }
  if (!mCoder) return;
  uint8_t message[kLongestMessage];
  snd_midi_event_reset_decode(mCoder);
  const long length = snd_midi_event_decode(mCoder, message, long(sizeof message), &event);
  if (length > 0) bytes.assign(message, message + length);
}

}  // namespace CoreMIDIBackend
