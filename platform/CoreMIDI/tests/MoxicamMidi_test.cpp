// The moxicam-midi command: its command line, and a second process that plays into this one.
#include <CFPlatform/CFPlatformUserFolder.h>
#include <ChildProcess.h>
#include <CoreMIDI/CoreMIDI.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

// On the bus, also where the machine has a sequencer: the test's processes meet only each other.
[[maybe_unused]] const int gOnTheBus = setenv("MOXICAM_MIDI", "bus", 1);

using moxicam::test::runChild;

// A listener as a MIDI program makes one: an input port that connects every source, again at
// each setup change.
class Listener {
 public:
  // Connecting at construction covers the sources that already exist; notify reconnects on each
  // setup change, which is how the source a child process makes later gets this port connected,
  // and the tool's send waits for that connection before it plays.
  Listener() {
    MIDIClientCreate(CFSTR("listener"), notify, this, &mClient);
    MIDIInputPortCreate(mClient, CFSTR("in"), read, this, &mPort);
    connectAll();
  }
  ~Listener() { MIDIClientDispose(mClient); }

  // Waits until at least `count` bytes arrived; answers them all.
  std::vector<uint8_t> waitForBytes(size_t count) {
    std::unique_lock<std::mutex> guard(mLock);
    // The predicate is checked under the lock, so bytes that arrived before the wait began are not
    // missed; after 10 seconds it gives up and returns whatever came, leaving the caller's
    // comparison to fail.
    mChanged.wait_for(guard, std::chrono::seconds(10), [&] { return mBytes.size() >= count; });
    return mBytes;
  }

 private:
  void connectAll() {
    for (ItemCount i = 0, count = MIDIGetNumberOfSources(); i < count; ++i)
      MIDIPortConnectSource(mPort, MIDIGetSource(i), nullptr);
  }
  static void notify(const MIDINotification* message, void* refCon) {
    if (message->messageID == kMIDIMsgSetupChanged) static_cast<Listener*>(refCon)->connectAll();
  }
  // May run on another thread than the test, so the lock shares mBytes with waitForBytes.
  static void read(const MIDIPacketList* list, void* refCon, void*) {
    auto* self = static_cast<Listener*>(refCon);
    std::lock_guard<std::mutex> guard(self->mLock);
    const MIDIPacket* packet = &list->packet[0];
    // Packets vary in length, so MIDIPacketNext steps from one to the next; their data is appended
    // in order, so packet boundaries disappear into one stream.
    for (UInt32 i = 0; i < list->numPackets; ++i, packet = MIDIPacketNext(packet)) {
      const Byte* const bytes = packet->data;
      self->mBytes.insert(self->mBytes.end(), bytes, bytes + packet->length);
    }
    self->mChanged.notify_all();
  }

  MIDIClientRef mClient = 0;
  MIDIPortRef mPort = 0;
  std::mutex mLock;
  std::condition_variable mChanged;
  // Never cleared, so a later wait counts earlier bytes too: 3 from the first note, then 3 and 9
  // more from the next two sends make 15.
  std::vector<uint8_t> mBytes;
};

TEST(MoxicamMidi, HelpAndVersionGoToStandardOutput) {
  for (const char* option : {"--help", "-h"}) {
    auto result = runChild(MOXICAM_MIDI, {option});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("usage: moxicam-midi"), std::string::npos);
    EXPECT_EQ(result.err, "");
  }
  auto version = runChild(MOXICAM_MIDI, {"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // rfind at position 0 checks that the version line starts with the program name.
  EXPECT_EQ(version.out.rfind("moxicam-midi ", 0), 0u);
}

TEST(MoxicamMidi, BadCommandLinesNameTheOptionAndExitWith2) {
  struct Case {
    std::vector<std::string> arguments;
    const char* named;
  };
  const Case cases[] = {
      {{}, "command"},
      {{"play"}, "play"},
      {{"send", "--note", "128"}, "--note \"128\" is not allowed: it takes a whole number from 0 to 127"},
      {{"send", "--note=-1"}, "--note \"-1\" is not allowed: it takes a whole number from 0 to 127"},
      {{"send", "--note", "60", "--channel", "0"},
       "--channel \"0\" is not allowed: it takes a whole number from 1 to 16"},
      {{"send", "--note", "60", "--channel=17"},
       "--channel \"17\" is not allowed: it takes a whole number from 1 to 16"},
      {{"send", "--note", "60", "--velocity", "x"},
       "--velocity \"x\" is not allowed: it takes a whole number from 0 to 127"},
      {{"send", "--note"}, "--note needs a value"},
      {{"send", "--hex", "9G 3C"}, "--hex takes bytes"},
      {{"send", "--hex", "903C64"}, "--hex takes bytes"},
      {{"send", "--hex", "90 3C", "--channel", "2"}, "go with --note"},
      {{"send"}, "either --note or --hex"},
      {{"send", "--note", "60", "--loud"}, "--loud"},
      {{"send", "--off=yes", "--note", "60"}, "--off takes no value"},
      {{"list", "--all"}, "--all"},
  };
  // Each bad command line must exit with 2, mention its option or command on standard error and
  // print nothing on standard output; with no arguments at all, the message asks for a command and
  // so contains "command".
  for (const Case& c : cases) {
    auto result = runChild(MOXICAM_MIDI, c.arguments);
    EXPECT_EQ(result.exitCode, 2) << c.named;
    EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
}

TEST(MoxicamMidi, AnotherProcessPlaysIntoThisOne) {
  Listener listener;
  // With the defaults, channel 1 gives status 0x90 (note-on) and velocity 100, so note 64 arrives
  // as 0x90 64 100.
  auto note = runChild(MOXICAM_MIDI, {"send", "--note", "64"});
  ASSERT_EQ(note.exitCode, 0) << note.err;
  EXPECT_EQ(listener.waitForBytes(3), (std::vector<uint8_t>{0x90, 64, 100}));

  // Channel 16 with --off gives 0x80 | 15 = 0x8F and velocity 0; the raw bytes pass through as
  // given, lowercase and running status included, and one wait covers both sends since each child
  // has finished before the next starts.
  auto off = runChild(MOXICAM_MIDI, {"send", "--note=62", "--channel=16", "--off"});
  ASSERT_EQ(off.exitCode, 0) << off.err;
  auto raw = runChild(MOXICAM_MIDI, {"send", "--hex", "F0 01 02 F7 90 3c 64 3e 64"});
  ASSERT_EQ(raw.exitCode, 0) << raw.err;
  EXPECT_EQ(listener.waitForBytes(15), (std::vector<uint8_t>{0x90, 64, 100, 0x8F, 62, 0, 0xF0, 1, 2, 0xF7,
                                                             0x90, 0x3C, 0x64, 0x3E, 0x64}));
}

TEST(MoxicamMidi, ListsSourcesAndDestinationsWithTheirUniqueIDs) {
  MIDIClientRef client = 0;
  ASSERT_EQ(MIDIClientCreate(CFSTR("lister"), nullptr, nullptr, &client), noErr);
  MIDIEndpointRef source = 0, destination = 0;
  // Endpoints made in this process must show up in the child's list, since both processes meet on
  // the bus.
  ASSERT_EQ(MIDISourceCreate(client, CFSTR("Listed Keys"), &source), noErr);
  ASSERT_EQ(MIDIDestinationCreate(client, CFSTR("Listed Synth"), nullptr, nullptr, &destination), noErr);
  SInt32 sourceID = 0, destinationID = 0;
  MIDIObjectGetIntegerProperty(source, kMIDIPropertyUniqueID, &sourceID);
  MIDIObjectGetIntegerProperty(destination, kMIDIPropertyUniqueID, &destinationID);

  auto result = runChild(MOXICAM_MIDI, {"list"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const size_t sources = result.out.find("sources:");
  const size_t destinations = result.out.find("destinations:");
  // The tool prints each id right-aligned and then two spaces and the name, so the id's digits,
  // two spaces and the name match, with any padding left before them.
  const size_t keys = result.out.find(std::to_string(sourceID) + "  Listed Keys");
  const size_t synth = result.out.find(std::to_string(destinationID) + "  Listed Synth");
  ASSERT_NE(keys, std::string::npos) << result.out;
  ASSERT_NE(synth, std::string::npos) << result.out;
  // The order checks put each endpoint under its own heading.
  EXPECT_LT(sources, keys);
  EXPECT_LT(keys, destinations);
  EXPECT_LT(destinations, synth);
  MIDIClientDispose(client);
}

TEST(MoxicamMidi, RefusesABusFolderOthersCanReach) {
  // This process's bus made the folder; another program must not trust it once it is open.
  MIDIClientRef client = 0;
  ASSERT_EQ(MIDIClientCreate(CFSTR("maker"), nullptr, nullptr, &client), noErr);
  // The folder exists once the client above is made; if chmod fails, the test stops before running
  // the child.
  const std::string folder = CFPlatform::userFolderPath("midi");
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  auto result = runChild(MOXICAM_MIDI, {"list"});
  // Restored before the checks, so the folder is private again whatever the child did.
  chmod(folder.c_str(), 0700);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("not this user's alone"), std::string::npos) << result.err;
  MIDIClientDispose(client);
}

}  // namespace
