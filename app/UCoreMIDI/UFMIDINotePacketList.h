#pragma once
// A packet list of one note-on or note-off message, sent "now" (time stamp 0).
#include <CoreMIDI/MIDIServices.h>
#include <Foundation/NSObject.h>

class UFMIDINotePacketList : public NSObject {
  OBJC_CLASS_DECL(UFMIDINotePacketList, NSObject)

 public:
  // Autoreleased. The channel is taken modulo 16, value and velocity modulo 128.
  static UFMIDINotePacketList* packetListForNoteOn_noteChannel_noteValue_noteVelocity(bool noteOn,
                                                                                      uint8_t channel,
                                                                                      uint8_t value,
                                                                                      uint8_t velocity);
  const MIDIPacketList* packetList() const { return &mList; }

 protected:
  UFMIDINotePacketList() = default;

 private:
  MIDIPacketList mList = {};
};
