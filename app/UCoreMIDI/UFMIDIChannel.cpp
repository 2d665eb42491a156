/*
 * Builds the MIDI channel name lists shown to the user and decides whether a listen setting
 * accepts a message's channel.
 */
#include "UFMIDIChannel.h"

#include <Foundation/NSString.h>

OBJC_CLASS_DEFINE(UFMIDIChannel)

NSArray* UFMIDIChannel::arrayAddingChannelNames(NSMutableArray* names) {
  // Numbers are zero-padded to two digits, so channel 1 becomes "01" and channel 16 becomes "16".
  for (int channel = 1; channel <= 16; ++channel)
    names->addObject(NSString::stringWithFormat(NSSTR("%02d"), channel));
  return static_cast<NSArray*>(names->copy()->autorelease());
}

NSArray* UFMIDIChannel::inputChannelNames() {
  return arrayAddingChannelNames(NSMutableArray::arrayWithObjects({NSSTR("**")}));
}

NSArray* UFMIDIChannel::outputChannelNames() { return arrayAddingChannelNames(NSMutableArray::array()); }

bool UFMIDIChannel::inputChannelShouldRespondToMessage_messageChannel(uint32_t listenChannel,
                                                                      uint8_t messageChannel) {
  // A message with status 0x93 carries channel 3, so listen channel 4 (3 + 1) or listen channel 0
  // hears it, and listen channel 3 does not.
  return listenChannel == 0 || listenChannel == uint32_t(messageChannel) + 1;
}
