/*
 * Two record types, two delegate protocols and the controller that fills them. The controller acts
 * as the input port's message-data delegate. It stores the last note and the last control in
 * records guarded by one mutex and exposes their fields as read-only properties. It dispatches
 * each record to whichever of the two protocols its weakly held delegate adopts, which it finds by
 * dynamic_cast.
 */
#pragma once
// Listens to one MIDI channel (or all) and turns its note and control-change messages into
// records for a delegate, keeping the last of each readable by key-value coding. Everything
// runs on CoreMIDI's receiving thread.
#include <atomic>
#include <mutex>

#include "UFMIDIInputController.h"

// Declared ahead of the protocols, because their methods take the controller before the class is
// defined.
class UFMIDIChannelInController;

// channel is 0–15, taken from the status byte; noteOn is 1 for status 0x9n and 0 for status 0x8n;
// time is the port's parse time in seconds.
struct UFMIDINoteRecord {
  double time;
  uint8_t channel;
  uint8_t noteOn;
  uint8_t noteValue;
  uint8_t velocity;
};

struct UFMIDIControlRecord {
  double time;
  uint8_t channel;
  uint8_t controller;
  uint8_t value;
};

// A delegate may adopt this protocol, the control-change one, or both. The controller tests each
// one separately for every message.
class protocol_UFMIDIChannelInControllerDelegate_noteEvent {
 public:
  virtual void midiChannelIn_noteEvent(UFMIDIChannelInController* controller,
                                       const UFMIDINoteRecord* note) = 0;

 protected:
  virtual ~protocol_UFMIDIChannelInControllerDelegate_noteEvent() = default;
};

class protocol_UFMIDIChannelInControllerDelegate_controlChange {
 public:
  virtual void midiChannelIn_controlChange(UFMIDIChannelInController* controller,
                                           const UFMIDIControlRecord* control) = 0;

 protected:
  virtual ~protocol_UFMIDIChannelInControllerDelegate_controlChange() = default;
};

class UFMIDIChannelInController : public UFMIDIInputController,
                                  public protocol_UFMIDIClientInputPortDelegate_midiMessageData {
  OBJC_CLASS_DECL(UFMIDIChannelInController, UFMIDIInputController)

 public:
  static NSArray* listenChannelNames();

  // The delegate is held weakly, so this returns an empty reference once the delegate has been
  // released.
  RefPtr<NSObject> delegate() const { return mDelegate.get(); }
  void setDelegate(NSObject* delegate) { mDelegate = delegate; }
  uint32_t listenChannel() const { return mListenChannel; }
  void setListenChannel(uint32_t channel) { mListenChannel = channel; }
  UFMIDINoteRecord lastNote() const;
  UFMIDIControlRecord lastControl() const;
  // Each getter takes the lock and copies the record by itself. Reading two of these properties
  // one after the other can therefore return fields from two different notes.
  double midiNoteTime() const { return lastNote().time; }
  uint8_t midiNoteChannel() const { return lastNote().channel; }
  bool midiNoteOn() const { return lastNote().noteOn; }
  uint8_t midiNoteValue() const { return lastNote().noteValue; }
  uint8_t midiNoteVelocity() const { return lastNote().velocity; }
  uint8_t midiControlChannel() const { return lastControl().channel; }
  uint8_t midiControlMessage() const { return lastControl().controller; }
  uint8_t midiControlValue() const { return lastControl().value; }

  void midiInputPort_midiMessageData_midiTimeSeconds(UFMIDIClientInputPort* port, const uint8_t* message,
                                                     double time) override;

  // Nib outlet.
  WeakPtr<NSObject> mDelegate;

 protected:
  UFMIDIChannelInController() = default;

 private:
  // Atomic so the listen channel can be set and read across threads without taking the record
  // lock. 0 means every channel, and 1–16 mean that one channel.
  std::atomic<uint32_t> mListenChannel{0};
  // Declared mutable so the const getters can lock it.
  mutable std::mutex mRecordLock;
  UFMIDINoteRecord mLastNote = {};
  UFMIDIControlRecord mLastControl = {};
};
