#pragma once
// MIDI channel names and the listen-channel rule: listen channel 0 hears every channel, 1 to
// 16 only that one (messages number their channels 0 to 15).
#include <Foundation/NSArray.h>
#include <Foundation/NSObject.h>

class UFMIDIChannel : public NSObject {
  OBJC_CLASS_DECL(UFMIDIChannel, NSObject)

 public:
  // "**", "01" ... "16": index = listen channel.
  static NSArray* inputChannelNames();
  // "01" ... "16".
  static NSArray* outputChannelNames();
  // The array with "01" ... "16" appended, as an immutable copy (autoreleased).
  static NSArray* arrayAddingChannelNames(NSMutableArray* names);
  static bool inputChannelShouldRespondToMessage_messageChannel(uint32_t listenChannel,
                                                                uint8_t messageChannel);

 protected:
  UFMIDIChannel() = default;
};
