#pragma once
// Turns the bytes of MIDI packets back into messages: channel messages with running status,
// system common messages, real-time bytes and system exclusive blocks. The parser keeps its
// state across packets, so a message split over two packets is completed; a real-time byte
// drops whatever message or block is in progress.
#include <CoreMIDI/MIDIServices.h>
#include <Foundation/NSObjCRuntime.h>
#include <Foundation/NSObject.h>

#include <cstdint>
#include <functional>
#include <mutex>

// A system exclusive block as handed on: the first 1024 bytes, starting with 0xF0.
struct UFMIDISysExRecord {
  uint8_t status;
  uint16_t length;
  uint8_t data[1024];
};

// What a completed message is: kind 0 a channel or system common message (3 bytes: status,
// data 1, data 2), kind 1 a real-time byte (3 bytes, the byte then zeros), kind 2 a system
// exclusive block (a UFMIDISysExRecord).
enum : NSInteger {
  kUFMIDIMessageKindData = 0,
  kUFMIDIMessageKindRealTime = 1,
  kUFMIDIMessageKindSysEx = 2,
};
using UFMIDIMessageCompletionBlock = std::function<void(NSInteger kind, const void* message)>;

class UFMIDIMessageParser : public NSObject {
  OBJC_CLASS_DECL(UFMIDIMessageParser, NSObject)

 public:
  enum State : NSInteger {
    kExpectingSingleData = 0,
    kExpectingFirstData = 1,
    kIdle = 2,
    kExpectingSecondData = 3,
    kInSysEx = 4,
    kExpectingQuarterFrame = 5,
  };

  // Autoreleased.
  static UFMIDIMessageParser* parserWithMessageCompletionBlock(UFMIDIMessageCompletionBlock block);
  UFMIDIMessageParser* initWithMessageCompletionBlock(UFMIDIMessageCompletionBlock block);

  void parseNextPacket(const MIDIPacket* packet);
  void parseBytes(const uint8_t* bytes, size_t length);

  UFMIDIMessageCompletionBlock completionBlock() const;
  void setCompletionBlock(UFMIDIMessageCompletionBlock block);
  NSInteger state() const { return mState; }

 protected:
  UFMIDIMessageParser() = default;

 private:
  void parseByte(uint8_t byte);
  void complete(NSInteger kind, const void* message);

  uint8_t mMessage[3] = {};
  uint8_t mSystem[3] = {};
  UFMIDISysExRecord mSysex = {};
  mutable std::mutex mCompletionLock;
  UFMIDIMessageCompletionBlock mCompletionBlock;
  NSInteger mState = kIdle;
};
