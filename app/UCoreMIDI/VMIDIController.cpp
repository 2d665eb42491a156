/*
 * Maps eight configurable note numbers to output channels and hands a matching note-on to the
 * application controller on the main thread. awakeFromNib switches control on, fills the notes
 * with a C major scale and registers with the persistence controller if one is connected. The
 * midiNoteForChannelN templates make the notes key-value properties. A note arriving on a MIDI
 * thread stores its channel in mPendingChannel and posts at most one main-queue block, which takes
 * the latest stored channel and calls the controller's selectOutputChannel.
 */
#include "VMIDIController.h"

#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSSet.h>
#include <UPersistentObjectsController.h>
#include <dispatch/dispatch.h>

#include "VMIDIChannelSelection.h"

OBJC_CLASS_DEFINE(VMIDIController)
NS_PROPERTIES(VMIDIController, NS_OUTLET("outletAppController", &VMIDIController::mOutletAppController),
              NS_OUTLET("outletMIDIChannelInController", &VMIDIController::mOutletMIDIChannelInController),
              NS_OUTLET("outletPersistenceController", &VMIDIController::mOutletPersistenceController),
              NS_PROPERTY("midiEnabled", &VMIDIController::midiEnabled, &VMIDIController::setMidiEnabled),
              NS_PROPERTY("midiNoteForChannel0", &VMIDIController::midiNoteForChannelN<0>,
                          &VMIDIController::setMidiNoteForChannelN<0>),
              NS_PROPERTY("midiNoteForChannel1", &VMIDIController::midiNoteForChannelN<1>,
                          &VMIDIController::setMidiNoteForChannelN<1>),
              NS_PROPERTY("midiNoteForChannel2", &VMIDIController::midiNoteForChannelN<2>,
                          &VMIDIController::setMidiNoteForChannelN<2>),
              NS_PROPERTY("midiNoteForChannel3", &VMIDIController::midiNoteForChannelN<3>,
                          &VMIDIController::setMidiNoteForChannelN<3>),
              NS_PROPERTY("midiNoteForChannel4", &VMIDIController::midiNoteForChannelN<4>,
                          &VMIDIController::setMidiNoteForChannelN<4>),
              NS_PROPERTY("midiNoteForChannel5", &VMIDIController::midiNoteForChannelN<5>,
                          &VMIDIController::setMidiNoteForChannelN<5>),
              NS_PROPERTY("midiNoteForChannel6", &VMIDIController::midiNoteForChannelN<6>,
                          &VMIDIController::setMidiNoteForChannelN<6>),
              NS_PROPERTY("midiNoteForChannel7", &VMIDIController::midiNoteForChannelN<7>,
                          &VMIDIController::setMidiNoteForChannelN<7>))

namespace {
// The C major scale from middle C.
constexpr int kDefaultNotes[VMIDIController::kChannelCount] = {60, 62, 64, 65, 67, 69, 71, 72};
}  // namespace

NSNumber* VMIDIController::midiNoteForChannel(int channel) const {
  // An out-of-range channel reads as nil and is ignored on write, so a bad index never touches the
  // array.
  return channel >= 0 && channel < kChannelCount ? mMidiNoteForChannel[channel].get() : nullptr;
}

void VMIDIController::setMidiNoteForChannel(int channel, NSNumber* note) {
  if (channel >= 0 && channel < kChannelCount) mMidiNoteForChannel[channel].set(note);
}

void VMIDIController::awakeFromNib() {
  // The defaults are in place before registration with the persistence controller.
  setMidiEnabled(true);
  for (int channel = 0; channel < kChannelCount; ++channel)
    setMidiNoteForChannel(channel, NSNumber::numberWithInt(kDefaultNotes[channel]));
  // Without a persistence outlet, as in a test, nothing is registered and the defaults remain.
  if (RefPtr<UPersistentObjectsController> persistence = mOutletPersistenceController.get())
    persistence->registerPersistentObject(this);
}

NSSet* VMIDIController::persistentObjectKeyPaths() const {
  return NSSet::setWithObjects(
      {NSSTR("midiEnabled"), NSSTR("midiNoteForChannel0"), NSSTR("midiNoteForChannel1"),
       NSSTR("midiNoteForChannel2"), NSSTR("midiNoteForChannel3"), NSSTR("midiNoteForChannel4"),
       NSSTR("midiNoteForChannel5"), NSSTR("midiNoteForChannel6"), NSSTR("midiNoteForChannel7"),
       NSSTR("outletMIDIChannelInController.listenChannel")});
}

void VMIDIController::midiChannelIn_noteEvent(UFMIDIChannelInController*, const UFMIDINoteRecord* note) {
  // A note-off, a missing application controller and disabled control all stop here before any
  // mapping is looked at. A note-on with velocity 0 still counts, since only noteOn is checked.
  if (!mOutletAppController.get() || !midiEnabled() || !note || !note->noteOn) return;
  // The scan stops at the first channel whose note matches, so when two channels share a note the
  // lower one wins.
  for (int channel = 0; channel < kChannelCount; ++channel) {
    NSNumber* value = midiNoteForChannel(channel);
    // The note is compared as an integer, and a channel whose setting is nil never matches.
    if (!value || value->longLongValue() != note->noteValue) continue;
    // A selection already posted takes this channel instead of the one it was posted for.
    if (mPendingChannel.exchange(channel) != -1) return;
    // The block holds a reference, so the controller outlives the wait on the main queue.
    RefPtr<VMIDIController> self(this);
    dispatch_async(dispatch_get_main_queue(), [self] { self->selectPendingChannel(); });
    return;
  }
}

void VMIDIController::selectPendingChannel() {
  // Taking the channel and putting back -1 in one step lets the next note post a fresh block, so a
  // note that comes after this exchange is not lost.
  const int channel = mPendingChannel.exchange(-1);
  RefPtr<NSObject> appController = mOutletAppController.get();
  if (channel < 0 || !appController) return;
  // An application controller that is not a VMIDIChannelSelection gets nothing.
  if (auto* selection = dynamic_cast<VMIDIChannelSelection*>(appController.get()))
    selection->selectOutputChannel(channel, this);
}

// Control changes are accepted and ignored.
void VMIDIController::midiChannelIn_controlChange(UFMIDIChannelInController*, const UFMIDIControlRecord*) {}
