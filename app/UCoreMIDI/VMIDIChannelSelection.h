#pragma once
// What a channel's MIDI note selects the output channel through: the application's controller,
// which the MIDI controller's outlet holds. Called on the main thread.
#include <Foundation/NSObject.h>

class VMIDIChannelSelection {
 public:
  virtual void selectOutputChannel(NSInteger channel, NSObject* sender) = 0;

 protected:
  ~VMIDIChannelSelection() = default;
};
