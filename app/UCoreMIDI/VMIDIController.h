#pragma once
// The application's MIDI control: a note-on of one of eight notes selects the output channel
// of that note. The notes, whether MIDI control is on and the listened MIDI channel are saved
// with the other settings.
#include <Foundation/NSValue.h>
#include <NSObject_PersistentObjectsController.h>
#include <UAtomicProperty.h>
#include <objc/WeakPtr.h>

#include <atomic>

#include "UFMIDIChannelInController.h"

class UPersistentObjectsController;

class VMIDIController : public NSObject,
                        public NSObject_PersistentObjectsController,
                        public protocol_UFMIDIChannelInControllerDelegate_noteEvent,
                        public protocol_UFMIDIChannelInControllerDelegate_controlChange {
  OBJC_CLASS_DECL(VMIDIController, NSObject)

 public:
  static constexpr int kChannelCount = 8;

  void awakeFromNib() override;

  bool midiEnabled() const { return mMidiEnabled; }
  void setMidiEnabled(bool enabled) { mMidiEnabled = enabled; }
  NSNumber* midiNoteForChannel(int channel) const;
  void setMidiNoteForChannel(int channel, NSNumber* note);
  template <int N>
  NSNumber* midiNoteForChannelN() const {
    return midiNoteForChannel(N);
  }
  template <int N>
  void setMidiNoteForChannelN(NSNumber* note) {
    setMidiNoteForChannel(N, note);
  }

  NSSet* persistentObjectKeyPaths() const override;

  // Selects the channel of the note through the application controller, on the main thread
  // where menus and bindings live; the note arrives on CoreMIDI's receiving thread. Only the
  // latest selection matters: notes that come faster than the main thread takes them replace
  // the one still waiting, so that a flood of notes queues one selection, not one per note.
  void midiChannelIn_noteEvent(UFMIDIChannelInController* controller, const UFMIDINoteRecord* note) override;
  void midiChannelIn_controlChange(UFMIDIChannelInController* controller,
                                   const UFMIDIControlRecord* control) override;

  // Nib outlets.
  WeakPtr<NSObject> mOutletAppController;
  WeakPtr<UFMIDIChannelInController> mOutletMIDIChannelInController;
  WeakPtr<UPersistentObjectsController> mOutletPersistenceController;

 protected:
  VMIDIController() = default;

 private:
  // On the main thread: selects the channel of the latest note.
  void selectPendingChannel();

  std::atomic<bool> mMidiEnabled{false};
  // The channel that the latest note selects and that no posted selection has taken yet; -1
  // when none waits (and so no selection is posted).
  std::atomic<int> mPendingChannel{-1};
  UAtomicProperty<NSNumber> mMidiNoteForChannel[kChannelCount];
};
