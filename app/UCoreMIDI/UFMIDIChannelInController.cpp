/*
 * Handles each channel or system-common message the input port passes to this controller. A
 * message is dropped unless the listen channel accepts it. Note-on, note-off and control-change
 * messages go on to a delegate, provided it adopts the matching protocol. The record is stored
 * under the record lock, with KVO will-change and did-change notices sent around the store, so
 * that bound views can read the last note or control. Other message types are only logged.
 */
#include "UFMIDIChannelInController.h"

#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSSet.h>

#include "NSObject_MultipleKVO.h"
#include "UFMIDIChannel.h"

OBJC_CLASS_DEFINE(UFMIDIChannelInController)
NS_PROPERTIES(UFMIDIChannelInController, NS_OUTLET("delegate", &UFMIDIChannelInController::mDelegate),
              NS_PROPERTY("listenChannel", &UFMIDIChannelInController::listenChannel,
                          &UFMIDIChannelInController::setListenChannel),
              NS_READONLY_PROPERTY("midiNoteTime", &UFMIDIChannelInController::midiNoteTime),
              NS_READONLY_PROPERTY("midiNoteChannel", &UFMIDIChannelInController::midiNoteChannel),
              NS_READONLY_PROPERTY("midiNoteOn", &UFMIDIChannelInController::midiNoteOn),
              NS_READONLY_PROPERTY("midiNoteValue", &UFMIDIChannelInController::midiNoteValue),
              NS_READONLY_PROPERTY("midiNoteVelocity", &UFMIDIChannelInController::midiNoteVelocity),
              NS_READONLY_PROPERTY("midiControlChannel", &UFMIDIChannelInController::midiControlChannel),
              NS_READONLY_PROPERTY("midiControlMessage", &UFMIDIChannelInController::midiControlMessage),
              NS_READONLY_PROPERTY("midiControlValue", &UFMIDIChannelInController::midiControlValue))

NSArray* UFMIDIChannelInController::listenChannelNames() { return UFMIDIChannel::inputChannelNames(); }

UFMIDINoteRecord UFMIDIChannelInController::lastNote() const {
  // The lock makes the whole record copy out as one unit, while the receiving thread may be
  // writing it.
  std::lock_guard<std::mutex> guard(mRecordLock);
  return mLastNote;
}

UFMIDIControlRecord UFMIDIChannelInController::lastControl() const {
  std::lock_guard<std::mutex> guard(mRecordLock);
  return mLastControl;
}

void UFMIDIChannelInController::midiInputPort_midiMessageData_midiTimeSeconds(UFMIDIClientInputPort* port,
                                                                              const uint8_t* message,
                                                                              double time) {
  // The first byte is the status byte: the message type sits in its high nibble and the channel
  // (0–15) in its low nibble.
  const uint8_t status = message[0];
  const uint8_t channel = status & 0x0F;
  if (!UFMIDIChannel::inputChannelShouldRespondToMessage_messageChannel(mListenChannel, channel)) return;
  if (mTrafficLog.shouldLog()) {
    NSLog(NSSTR("midiInputPort:%08lx midiMessageData:messageType:%02x\n"),
          (unsigned long)(port ? port->midiPort() : 0), unsigned(status & 0xF0));
  }
  // A strong reference holds the delegate for the rest of the call, so it cannot go away in the
  // middle of a dispatch.
  RefPtr<NSObject> target = mDelegate.get();
  const uint8_t type = status & 0xF0;
  // 0x90 is note-on, 0x80 note-off and 0xB0 control change. For example, status 0xE5 matches none
  // of them, so it is only logged.
  if (type == 0x90 || type == 0x80) {
    auto* delegate = dynamic_cast<protocol_UFMIDIChannelInControllerDelegate_noteEvent*>(target.get());
    // Without a note delegate, the stored note stays as it was and no change notice is sent.
    if (!delegate) return;
    NSSet* keys =
        NSSet::setWithObjects({NSSTR("midiNoteTime"), NSSTR("midiNoteChannel"), NSSTR("midiNoteValue"),
                               NSSTR("midiNoteVelocity"), NSSTR("midiNoteOn")});
    // The will-change notice goes out before the record is written, so observers can still read
    // the old values at that point.
    NSObject_MultipleKVO::willChangeValueForMultipleKeys(this, keys);
    UFMIDINoteRecord note;
    {
      std::lock_guard<std::mutex> guard(mRecordLock);
      // A note-on of velocity 0 is still a note-on here: the note is what selects.
      mLastNote = UFMIDINoteRecord{time, channel, uint8_t(type == 0x90), message[1], message[2]};
      // The delegate is handed a local copy, so a later message rewriting mLastNote cannot alter
      // the record it is reading.
      note = mLastNote;
    }
    NSObject_MultipleKVO::didChangeValueForMultipleKeys(this, keys);
    delegate->midiChannelIn_noteEvent(this, &note);
  } else if (type == 0xB0) {
    auto* delegate = dynamic_cast<protocol_UFMIDIChannelInControllerDelegate_controlChange*>(target.get());
    // Without a control-change delegate, the stored control stays as it was.
    if (!delegate) return;
    NSSet* keys = NSSet::setWithObjects(
        {NSSTR("midiControlChannel"), NSSTR("midiControlMessage"), NSSTR("midiControlValue")});
    NSObject_MultipleKVO::willChangeValueForMultipleKeys(this, keys);
    UFMIDIControlRecord control;
    {
      std::lock_guard<std::mutex> guard(mRecordLock);
      // Data byte 1 is the controller number and data byte 2 its value. For example, B2 07 64
      // stores controller 7 with value 100 on channel 2.
      mLastControl = UFMIDIControlRecord{time, channel, message[1], message[2]};
      control = mLastControl;
    }
    delegate->midiChannelIn_controlChange(this, &control);
    NSObject_MultipleKVO::didChangeValueForMultipleKeys(this, keys);
  }
}
