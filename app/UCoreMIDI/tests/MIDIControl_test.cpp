// The channel filter, the note-to-channel mapping and the whole road from a MIDI source to the
// application controller.
#include <ChangeCounter.h>
#include <CoreMIDI/backend/CoreMIDIHooks.h>
#include <Foundation/NSKeyValueObserving.h>
#include <Foundation/NSThread.h>
#include <RunLoopUntil.h>
#include <gtest/gtest.h>
#include <objc/MethodTable.h>

#include <mutex>
#include <thread>
#include <vector>

#include "UFMIDIChannel.h"
#include "UFMIDIChannelInController.h"
#include "UFMIDIEndpoint.h"
#include "UFMIDINotePacketList.h"
#include "VMIDIChannelSelection.h"
#include "VMIDIController.h"

const char* g_CoreMachDebug_LogPrefix = "MIDIControlTest";
const char* g_CoreMachDebug_LogFileName = "MIDIControlTest.log";

namespace {

// On the bus, also where the machine has a sequencer: the test's processes meet only each other.
[[maybe_unused]] const int gOnTheBus = setenv("MOXICAM_MIDI", "bus", 1);

using moxicam::test::runLoopUntil;

// adopt takes over the reference from alloc/init, so the RefPtr holds the only one and the object
// goes with it.
template <class T>
RefPtr<T> make() {
  return adopt(static_cast<T*>(T::alloc()->init()));
}

// Keeps copies of every note and control record under a lock. In the end-to-end test they arrive
// on CoreMIDI's receiving thread while the test thread reads them.
class NoteRecorder : public NSObject,
                     public protocol_UFMIDIChannelInControllerDelegate_noteEvent,
                     public protocol_UFMIDIChannelInControllerDelegate_controlChange {
  OBJC_CLASS_DECL(NoteRecorder, NSObject)

 public:
  void midiChannelIn_noteEvent(UFMIDIChannelInController*, const UFMIDINoteRecord* note) override {
    std::lock_guard<std::mutex> guard(lock);
    notes.push_back(*note);
  }
  void midiChannelIn_controlChange(UFMIDIChannelInController*, const UFMIDIControlRecord* control) override {
    std::lock_guard<std::mutex> guard(lock);
    controls.push_back(*control);
  }
  // Reads the count under the lock, for polling from the run loop.
  size_t noteCount() {
    std::lock_guard<std::mutex> guard(lock);
    return notes.size();
  }
  std::mutex lock;
  std::vector<UFMIDINoteRecord> notes;
  std::vector<UFMIDIControlRecord> controls;
};
OBJC_CLASS_DEFINE(NoteRecorder)

// Hears only control changes.
class ControlRecorder : public NSObject, public protocol_UFMIDIChannelInControllerDelegate_controlChange {
  OBJC_CLASS_DECL(ControlRecorder, NSObject)

 public:
  void midiChannelIn_controlChange(UFMIDIChannelInController*, const UFMIDIControlRecord*) override {
    ++controls;
  }
  // Only play touches it, and play calls the controller on the test thread, so no lock is needed.
  int controls = 0;
};
OBJC_CLASS_DEFINE(ControlRecorder)

// Stands in for the application controller: records which channel was selected, and whether
// on the main thread.
class ChannelSelector : public NSObject, public VMIDIChannelSelection {
  OBJC_CLASS_DECL(ChannelSelector, NSObject)

 public:
  // Runs on whatever thread the controller calls from; the flag stays true only if every call came
  // on the main thread.
  void selectOutputChannel(NSInteger channel, NSObject*) override {
    selected.push_back(int(channel));
    allOnMainThread = allOnMainThread && NSThread::isMainThread();
  }
  std::vector<int> selected;
  bool allOnMainThread = true;
};
OBJC_CLASS_DEFINE(ChannelSelector)

void play(UFMIDIChannelInController* controller, std::vector<uint8_t> message) {
  // Pads short messages with zeros, so {0xC5, 3} is played as C5 03 00. The port is nil and the
  // time is always 1.5 seconds.
  message.resize(3);
  controller->midiInputPort_midiMessageData_midiTimeSeconds(nullptr, message.data(), 1.5);
}

TEST(UFMIDIChannelInController, ActsOnlyOnTheListenedChannel) {
  struct Case {
    uint32_t listenChannel;
    uint8_t status;
    bool heard;
  };
  // Listen channel 0 hears every channel, and 1 to 16 are one-based. So listen 3 hears 0x92 (low
  // nibble 2) and 0x82 but not 0x93, and listen 16 hears 0x9F. 0xB1 is a control change, which
  // never lands among the notes.
  const Case cases[] = {
      {3, 0x92, true}, {3, 0x93, false}, {3, 0x90, false},  {3, 0x82, true}, {0, 0x90, true},
      {0, 0x9F, true}, {16, 0x9F, true}, {16, 0x90, false}, {1, 0x90, true}, {1, 0xB1, false},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh controller and recorder, so counts never carry over.
    RefPtr<UFMIDIChannelInController> controller = make<UFMIDIChannelInController>();
    RefPtr<NoteRecorder> recorder = make<NoteRecorder>();
    controller->setDelegate(recorder.get());
    controller->setListenChannel(c.listenChannel);
    play(controller.get(), {c.status, 64, 100});
    EXPECT_EQ(recorder->notes.size(), c.heard ? 1u : 0u)
        << "listen " << c.listenChannel << " status " << std::hex << int(c.status);
  }
}

TEST(UFMIDIChannelInController, NoteAndControlRecordsReachTheDelegateAndKeyValueObservers) {
  RefPtr<UFMIDIChannelInController> controller = make<UFMIDIChannelInController>();
  RefPtr<NoteRecorder> recorder = make<NoteRecorder>();
  RefPtr<ChangeCounter> counter = make<ChangeCounter>();
  controller->setDelegate(recorder.get());
  controller->addObserver_forKeyPath_options_context(counter.get(), NSSTR("midiNoteValue"), 0, nullptr);

  // Four messages on channel 5; the program change at the end is expected to reach neither list.
  play(controller.get(), {0x95, 62, 0});
  play(controller.get(), {0x85, 62, 40});
  play(controller.get(), {0xB5, 7, 99});
  play(controller.get(), {0xC5, 3});
  ASSERT_EQ(recorder->notes.size(), 2u);
  // Velocity 0 is a note-on all the same.
  EXPECT_TRUE(recorder->notes[0].noteOn);
  EXPECT_EQ(recorder->notes[0].velocity, 0);
  EXPECT_FALSE(recorder->notes[1].noteOn);
  EXPECT_EQ(recorder->notes[1].channel, 5);
  EXPECT_EQ(recorder->notes[1].noteValue, 62);
  EXPECT_DOUBLE_EQ(recorder->notes[1].time, 1.5);
  ASSERT_EQ(recorder->controls.size(), 1u);
  EXPECT_EQ(recorder->controls[0].controller, 7);
  EXPECT_EQ(recorder->controls[0].value, 99);
  // Each of the two notes changes midiNoteValue, so the observer is expected to see two changes,
  // not one per message.
  EXPECT_EQ(counter->changes, 2);
  // The key is expected to read the velocity of the last note, 40.
  EXPECT_EQ(static_cast<NSNumber*>(controller->valueForKey(NSSTR("midiNoteVelocity")))->intValue(), 40);
  EXPECT_EQ(static_cast<NSNumber*>(controller->valueForKey(NSSTR("midiControlValue")))->intValue(), 99);
  // The observer is removed while both the controller and the counter are still alive.
  controller->removeObserver_forKeyPath(counter.get(), NSSTR("midiNoteValue"));
}

TEST(UFMIDIChannelInController, WithoutANoteDelegateTheNoteRecordStays) {
  RefPtr<UFMIDIChannelInController> controller = make<UFMIDIChannelInController>();
  RefPtr<ControlRecorder> recorder = make<ControlRecorder>();
  controller->setDelegate(recorder.get());
  play(controller.get(), {0x90, 70, 100});
  play(controller.get(), {0xB0, 1, 2});
  // The recorder lacks the note-event protocol, so the note is expected to be neither delivered
  // nor kept as the last note, while the control change is both.
  EXPECT_EQ(controller->lastNote().noteValue, 0);
  EXPECT_EQ(recorder->controls, 1);
  EXPECT_EQ(controller->lastControl().value, 2);
}

TEST(UFMIDIChannel, NamesListenChannelsAndOutputChannels) {
  NSArray* input = UFMIDIChannelInController::listenChannelNames();
  // Index 0 is the all-channels name and indices 1 to 16 are the channels, so index 3 is "03".
  // Output names have no all-channels entry, so index 15 is channel 16.
  ASSERT_EQ(input->count(), 17u);
  EXPECT_TRUE(input->objectAtIndex(0)->isEqual(NSSTR("**")));
  EXPECT_TRUE(input->objectAtIndex(3)->isEqual(NSSTR("03")));
  NSArray* output = UFMIDIChannel::outputChannelNames();
  ASSERT_EQ(output->count(), 16u);
  EXPECT_TRUE(output->objectAtIndex(15)->isEqual(NSSTR("16")));
}

struct MIDIControlFixture : ::testing::Test {
  void SetUp() override {
    selector = make<ChannelSelector>();
    control = make<VMIDIController>();
    // The selector stands in for the application controller. No persistence outlet is set, so
    // awakeFromNib only sets the defaults.
    control->mOutletAppController = selector.get();
    control->awakeFromNib();
  }
  // A note record as the channel filter makes it, handed over from another thread as
  // CoreMIDI's receiving thread would.
  void note(bool on, uint8_t value, uint8_t velocity = 100) {
    UFMIDINoteRecord record{0, 0, uint8_t(on), value, velocity};
    // The record lives on this frame and the thread is joined before returning, so the reference
    // the lambda captures stays valid.
    std::thread([&] { control->midiChannelIn_noteEvent(nullptr, &record); }).join();
  }
  RefPtr<ChannelSelector> selector;
  RefPtr<VMIDIController> control;
};

TEST_F(MIDIControlFixture, DefaultNotesSelectChannelsOnTheMainThread) {
  const int notes[] = {60, 62, 64, 65, 67, 69, 71, 72};
  for (int note : notes) {
    this->note(true, uint8_t(note));
    const size_t before = selector->selected.size();
    // Each selection is awaited before the next note, so no note replaces one still pending and
    // all eight arrive in order.
    ASSERT_TRUE(runLoopUntil([&] { return selector->selected.size() > before; }));
  }
  EXPECT_EQ(selector->selected, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_TRUE(selector->allOnMainThread);
}

// Notes that come faster than the main thread takes them make one selection, of the latest
// note: a flood queues nothing that the main thread would then work through for seconds.
TEST_F(MIDIControlFixture, NotesFasterThanTheMainThreadMakeOneSelectionOfTheLatest) {
  const uint8_t notes[] = {60, 62, 64, 65, 67, 69, 71, 72};
  // The main thread is blocked in join, so no posted block runs during the flood. The first note
  // posts one block and the 10000 that follow only overwrite the pending channel.
  std::thread([&] {
    for (int i = 0; i < 10000; ++i) {
      UFMIDINoteRecord record{0, 0, 1, notes[i % 8], 100};
      control->midiChannelIn_noteEvent(nullptr, &record);
    }
    // Note 64 is channel 2, so the single queued selection is expected to be 2.
    UFMIDINoteRecord last{0, 0, 1, 64, 100};
    control->midiChannelIn_noteEvent(nullptr, &last);
  }).join();
  ASSERT_TRUE(runLoopUntil([&] { return !selector->selected.empty(); }));
  // The sentinel: a later note's selection comes after anything still queued.
  note(true, 69);
  // Note 69 maps to channel 5. Seeing it shows no other block was left to run, which leaves
  // exactly {2, 5}.
  ASSERT_TRUE(runLoopUntil([&] { return selector->selected.back() == 5; }));
  EXPECT_EQ(selector->selected, (std::vector<int>{2, 5}));
}

TEST_F(MIDIControlFixture, NoteOffUnmappedNotesAndMIDISwitchedOffSelectNothing) {
  // The note-off here and the unmapped 63 that follows both stop before any block is posted.
  note(false, 64);
  note(true, 63);
  // With control switched off, even a mapped note is dropped.
  control->setMidiEnabled(false);
  note(true, 60);
  control->setMidiEnabled(true);
  // The sentinel: selections are queued in order, so nothing came before it.
  note(true, 64, 0);
  ASSERT_TRUE(runLoopUntil([&] { return !selector->selected.empty(); }));
  // Only the velocity-0 note-on of 64 selects, giving channel 2.
  EXPECT_EQ(selector->selected, (std::vector<int>{2}));
}

TEST_F(MIDIControlFixture, NotesAreSettingsAndTheFirstMatchWins) {
  // Key-value coding reaches setMidiNoteForChannelN<5> and then <6>, so both channels now map note
  // 50.
  control->setValue_forKey(NSNumber::numberWithInt(50), NSSTR("midiNoteForChannel5"));
  control->setValue_forKey(NSNumber::numberWithInt(50), NSSTR("midiNoteForChannel6"));
  EXPECT_EQ(static_cast<NSNumber*>(control->valueForKey(NSSTR("midiNoteForChannel5")))->intValue(), 50);
  EXPECT_TRUE(control->persistentObjectKeyPaths()->containsObject(
      NSSTR("outletMIDIChannelInController.listenChannel")));
  // Channels 5 and 6 both match, and the scan from channel 0 stops at 5.
  note(true, 50);
  ASSERT_TRUE(runLoopUntil([&] { return !selector->selected.empty(); }));
  EXPECT_EQ(selector->selected, (std::vector<int>{5}));
}

TEST(MIDIControl, ANoteFromANewSourceReachesTheChannelFilter) {
  RefPtr<UFMIDIChannelInController> controller = make<UFMIDIChannelInController>();
  RefPtr<NoteRecorder> recorder = make<NoteRecorder>();
  controller->setDelegate(recorder.get());
  // Makes the client and input port and connects every source that exists now, which cannot
  // include the keyboard made below.
  controller->awakeFromNib();
  ASSERT_NE(controller->midiInputPort(), nullptr);
  EXPECT_TRUE(controller->midiInputPort()->delegateMessageData());

  // A keyboard appears after the controller woke: the setup change connects it.
  RefPtr<UFMIDIClient> keyboard = RefPtr(UFMIDIClient::midiClientWithName(NSSTR("keyboard")));
  RefPtr<UFMIDIEndpoint> keys =
      RefPtr(UFMIDIEndpoint::sourceEndpointWithClient_outputSourceName(keyboard.get(), NSSTR("Test Keys")));
  ASSERT_NE(keys, nullptr);
  // A virtual source is expected to get a nonzero unique ID, by which it is then found again along
  // with its display name.
  EXPECT_NE(keys->uniqueID(), 0);
  RefPtr<UFMIDIEndpoint> found = RefPtr(UFMIDIEndpoint::endpointWithUniqueID(keys->uniqueID()));
  ASSERT_NE(found, nullptr);
  EXPECT_TRUE(found->displayName()->isEqual(NSSTR("Test Keys")));

  ItemCount listeners = 0;
  // Polls until the setup change has reconnected the sources and the new source counts a listener;
  // a note sent before that could go unheard.
  ASSERT_TRUE(runLoopUntil([&] {
    _MIDISourceGetConnectionCount(keys->midiEndpoint(), &listeners);
    return listeners > 0;
  }));
  // The out-of-range channel 0x13 and velocity 0xFF are masked: the status becomes 0x90 | 3 = 0x93
  // and the velocity 0xFF & 127 = 0x7F.
  UFMIDINotePacketList* packets =
      UFMIDINotePacketList::packetListForNoteOn_noteChannel_noteValue_noteVelocity(true, 0x13, 64, 0xFF);
  EXPECT_EQ(packets->packetList()->packet[0].data[0], 0x93);
  EXPECT_EQ(packets->packetList()->packet[0].data[2], 0x7F);
  // Sends from the virtual source to its listeners, which now include the controller's port.
  ASSERT_TRUE(keys->receivedMIDIPacketList(packets->packetList()));
  ASSERT_TRUE(runLoopUntil([&] { return recorder->noteCount() > 0; }));
  // The lock is held for the reads because the receiving thread may still be appending.
  std::lock_guard<std::mutex> guard(recorder->lock);
  // Channel 3 is the low nibble of status 0x93.
  EXPECT_EQ(recorder->notes[0].channel, 3);
  EXPECT_EQ(recorder->notes[0].noteValue, 64);
  // The packet was stamped 0, yet the recorded time is expected to be positive.
  EXPECT_GT(recorder->notes[0].time, 0);
}

}  // namespace
