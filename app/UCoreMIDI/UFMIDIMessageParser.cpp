/*
 * Feeds each byte through a small state machine. Status bytes choose the state, data bytes fill
 * mMessage or the sysex record, and each completed message goes to the completion block with its
 * kind. The state survives between calls, so parseBytes can be called once per packet in arrival
 * order. The block is read under a lock and called outside it, so another thread can replace it
 * while parsing runs.
 */
#include "UFMIDIMessageParser.h"

#include <cstring>

OBJC_CLASS_DEFINE(UFMIDIMessageParser)

UFMIDIMessageParser* UFMIDIMessageParser::parserWithMessageCompletionBlock(
    UFMIDIMessageCompletionBlock block) {
  return static_cast<UFMIDIMessageParser*>(
      alloc()->initWithMessageCompletionBlock(std::move(block))->autorelease());
}

UFMIDIMessageParser* UFMIDIMessageParser::initWithMessageCompletionBlock(UFMIDIMessageCompletionBlock block) {
  setCompletionBlock(std::move(block));
  mState = kIdle;
  return this;
}

UFMIDIMessageCompletionBlock UFMIDIMessageParser::completionBlock() const {
  // Returns a copy, so complete calls a block that a concurrent setCompletionBlock cannot destroy
  // in mid-call.
  std::lock_guard<std::mutex> guard(mCompletionLock);
  return mCompletionBlock;
}

void UFMIDIMessageParser::setCompletionBlock(UFMIDIMessageCompletionBlock block) {
  std::lock_guard<std::mutex> guard(mCompletionLock);
  mCompletionBlock = std::move(block);
}

void UFMIDIMessageParser::complete(NSInteger kind, const void* message) {
  if (auto block = completionBlock()) block(kind, message);
}

void UFMIDIMessageParser::parseNextPacket(const MIDIPacket* packet) {
  if (packet) parseBytes(packet->data, packet->length);
}

void UFMIDIMessageParser::parseBytes(const uint8_t* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) parseByte(bytes[i]);
}

void UFMIDIMessageParser::parseByte(uint8_t byte) {
  if (byte < 0x80) {
    switch (mState) {
      // The state stays as it is, so another data byte completes another message with the same
      // status: C3 05 07 gives two program changes.
      case kExpectingSingleData:
        mMessage[1] = byte;
        complete(kUFMIDIMessageKindData, mMessage);
        return;
      case kExpectingFirstData:
        mMessage[1] = byte;
        mState = kExpectingSecondData;
        return;
      // A data byte with no status to belong to, such as one after a sysex end, is dropped.
      case kIdle:
        return;
      case kExpectingSecondData:
        mMessage[2] = byte;
        // Going back to the first data byte gives running status: 90 3C 64 3E 50 completes 90 3C
        // 64 and then 90 3E 50.
        mState = kExpectingFirstData;
        complete(kUFMIDIMessageKindData, mMessage);
        return;
      case kInSysEx:
        // Bytes beyond the record's 1024 are dropped, but the block is still reported when it
        // ends.
        if (mSysex.length < sizeof mSysex.data) mSysex.data[mSysex.length++] = byte;
        return;
      case kExpectingQuarterFrame:
        mMessage[1] = byte;
        mState = kIdle;
        complete(kUFMIDIMessageKindData, mMessage);
        return;
      default:
        mState = kIdle;
        return;
    }
  }
  if (byte < 0xF0) {
    mMessage[0] = byte;
    // Program change and channel pressure carry one data byte, the others two.
    mState = (byte >= 0xC0 && byte <= 0xDF) ? kExpectingSingleData : kExpectingFirstData;
    return;
  }
  switch (byte) {
    case 0xF0:
      mState = kInSysEx;
      // Clears the previous block's bytes and length before the 0xF0 that starts the new block is
      // stored.
      memset(&mSysex, 0, sizeof mSysex);
      mSysex.data[mSysex.length++] = 0xF0;
      return;
    case 0xF1:
      mMessage[0] = byte;
      mState = kExpectingQuarterFrame;
      return;
    case 0xF2:
      mMessage[0] = byte;
      mState = kExpectingFirstData;
      return;
    case 0xF3:
      mMessage[0] = byte;
      mState = kExpectingSingleData;
      return;
    case 0xF7:
      // An 0xF7 outside a block is ignored and leaves the state as it was.
      if (mState != kInSysEx) return;
      mState = kIdle;
      // The end byte is stored only if there is room, so a block of 1024 bytes or more is reported
      // without its 0xF7.
      if (mSysex.length < sizeof mSysex.data) mSysex.data[mSysex.length++] = 0xF7;
      complete(kUFMIDIMessageKindSysEx, &mSysex);
      return;
    case 0xF4:
    case 0xF5:
    case 0xFD:
      // These bytes take no data, so the parser falls idle and the data bytes that follow are
      // dropped.
      mState = kIdle;
      return;
    default:
      // 0xF6 and the real-time bytes: whatever was in progress is dropped.
      mSystem[0] = byte;
      mSystem[1] = 0;
      mSystem[2] = 0;
      mState = kIdle;
      complete(kUFMIDIMessageKindRealTime, mSystem);
      return;
  }
}
