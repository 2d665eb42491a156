#include <CFPlatform/CFPlatformRoot.h>
#include <CFPlatform/CFPlatformUserFolder.h>
#include <ChildProcess.h>
#include <CoreMIDI/CoreMIDI.h>
#include <CoreMIDI/backend/CoreMIDIHooks.h>
#include <PollUntil.h>
#include <TemporaryRoot.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// On the bus, also where the machine has a sequencer: the test's processes meet only each other.
[[maybe_unused]] const int gOnTheBus = setenv("MOXICAM_MIDI", "bus", 1);

// What a read procedure was handed, one entry per packet, with a way to wait for more.
struct Heard {
  struct Packet {
    MIDITimeStamp time;
    std::vector<uint8_t> bytes;
    void* connection;
  };
  std::mutex lock;
  std::condition_variable changed;
  std::vector<Packet> packets;
  int setupChanges = 0;

  static void read(const MIDIPacketList* list, void* refCon, void* connection) {
    auto* heard = static_cast<Heard*>(refCon);
    std::lock_guard<std::mutex> guard(heard->lock);
    const MIDIPacket* packet = &list->packet[0];
    for (UInt32 i = 0; i < list->numPackets; ++i, packet = MIDIPacketNext(packet)) {
      // Through a pointer: a packet's bytes may run past the declared array.
      const Byte* const bytes = packet->data;
      heard->packets.push_back({packet->timeStamp, {bytes, bytes + packet->length}, connection});
    }
    heard->changed.notify_all();
  }
  static void notify(const MIDINotification* message, void* refCon) {
    auto* heard = static_cast<Heard*>(refCon);
    std::lock_guard<std::mutex> guard(heard->lock);
    if (message->messageID == kMIDIMsgSetupChanged) ++heard->setupChanges;
    heard->changed.notify_all();
  }
  template <class Predicate>
  bool waitFor(Predicate done) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(10), [&] { return done(*this); });
  }
};

struct OnePacket {
  explicit OnePacket(std::vector<uint8_t> bytes, MIDITimeStamp time = 0) {
    MIDIPacket* packet = MIDIPacketListInit(list());
    MIDIPacketListAdd(list(), sizeof storage, packet, time, bytes.size(), bytes.data());
  }
  MIDIPacketList* list() { return reinterpret_cast<MIDIPacketList*>(storage); }
  alignas(8) Byte storage[4096];
};

std::string stringProperty(MIDIObjectRef object, CFStringRef property) {
  CFStringRef value = nullptr;
  if (MIDIObjectGetStringProperty(object, property, &value) != noErr) return "<none>";
  char buffer[256];
  CFStringGetCString(value, buffer, sizeof buffer, kCFStringEncodingUTF8);
  CFRelease(value);
  return buffer;
}

MIDIEndpointRef sourceNamed(const std::string& name) {
  for (ItemCount i = 0, count = MIDIGetNumberOfSources(); i < count; ++i)
    if (stringProperty(MIDIGetSource(i), kMIDIPropertyDisplayName) == name) return MIDIGetSource(i);
  return 0;
}

// Sends one datagram to an entry of the bus folder, as any process of the user could.
void sendToBusEntry(const std::string& entry, const std::vector<uint8_t>& datagram) {
  const std::string folder = CFPlatform::userFolderPath("midi");
  int descriptor = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int folderDescriptor = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/%s", folderDescriptor, entry.c_str());
  sendto(descriptor, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address),
         sizeof address);
  close(folderDescriptor);
  close(descriptor);
}

std::vector<std::string> busEntries(const std::string& prefix) {
  std::vector<std::string> found;
  const std::string folder = CFPlatform::userFolderPath("midi");
  if (DIR* listing = opendir(folder.c_str())) {
    while (dirent* entry = readdir(listing))
      if (std::string(entry->d_name).rfind(prefix, 0) == 0) found.emplace_back(entry->d_name);
    closedir(listing);
  }
  return found;
}

std::vector<uint8_t> busDatagram(uint8_t kind, SInt32 id, const std::vector<uint8_t>& body) {
  const auto bits = uint32_t(id);
  std::vector<uint8_t> datagram = {
      'B', 'D', 'I', 'M', kind, uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
  for (uint8_t byte : body) datagram.push_back(byte);
  return datagram;
}

// A packet of the bus datagram: time stamp 1, the claimed length, then the bytes.
std::vector<uint8_t> packetBytes(const std::vector<uint8_t>& data, uint16_t claimedLength) {
  std::vector<uint8_t> bytes = {
      1, 0, 0, 0, 0, 0, 0, 0, uint8_t(claimedLength & 0xFF), uint8_t(claimedLength >> 8)};
  for (uint8_t byte : data) bytes.push_back(byte);
  return bytes;
}

ItemCount waitForConnections(MIDIEndpointRef source, ItemCount atLeast) {
  ItemCount count = 0;
  moxicam::test::pollUntil([&] {
    _MIDISourceGetConnectionCount(source, &count);
    return count >= atLeast;
  });
  return count;
}

TEST(MIDIPacketList, AddJoinsMessagesOfOneTimeButKeepsSystemExclusiveApart) {
  // A list of 64 bytes in a larger buffer, so that nothing past its end is ever touched.
  constexpr ByteCount listSize = 64;
  alignas(8) Byte storage[512];
  auto* list = reinterpret_cast<MIDIPacketList*>(storage);
  MIDIPacket* packet = MIDIPacketListInit(list);
  const Byte noteOn[] = {0x90, 60, 100};
  const Byte sysex[] = {0xF0, 1, 2, 0xF7};
  packet = MIDIPacketListAdd(list, listSize, packet, 5, 3, noteOn);
  packet = MIDIPacketListAdd(list, listSize, packet, 5, 3, noteOn);
  ASSERT_NE(packet, nullptr);
  EXPECT_EQ(list->numPackets, 1u);
  EXPECT_EQ(list->packet[0].length, 6);
  packet = MIDIPacketListAdd(list, listSize, packet, 5, 4, sysex);
  ASSERT_NE(packet, nullptr);
  EXPECT_EQ(list->numPackets, 2u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(packet) % 4, 0u);
  EXPECT_EQ(MIDIPacketNext(&list->packet[0]), packet);
  EXPECT_EQ(0, memcmp(packet->data, sysex, 4));
  // No room left for another packet of its own: the list is unchanged.
  const Byte later[20] = {0x80};
  EXPECT_EQ(MIDIPacketListAdd(list, listSize, packet, 9, sizeof later, later), nullptr);
  EXPECT_EQ(list->numPackets, 2u);
}

TEST(MIDIServices, SourceReachesConnectedInputPortWithItsConnectionAndTime) {
  Heard heard;
  MIDIClientRef client = 0;
  ASSERT_EQ(MIDIClientCreate(CFSTR("listener"), Heard::notify, &heard, &client), noErr);
  MIDIPortRef input = 0;
  ASSERT_EQ(MIDIInputPortCreate(client, CFSTR("in"), Heard::read, &heard, &input), noErr);
  MIDIEndpointRef source = 0;
  ASSERT_EQ(MIDISourceCreate(client, CFSTR("Keys One"), &source), noErr);

  const MIDIEndpointRef listed = sourceNamed("Keys One");
  ASSERT_EQ(listed, source);
  SInt32 uniqueID = 0;
  ASSERT_EQ(MIDIObjectGetIntegerProperty(source, kMIDIPropertyUniqueID, &uniqueID), noErr);
  EXPECT_NE(uniqueID, 0);
  MIDIObjectRef found = 0;
  MIDIObjectType type = kMIDIObjectType_Other;
  EXPECT_EQ(MIDIObjectFindByUniqueID(uniqueID, &found, &type), noErr);
  EXPECT_EQ(found, source);
  EXPECT_EQ(type, kMIDIObjectType_Source);
  EXPECT_EQ(MIDIObjectFindByUniqueID(uniqueID ^ 0x5a5a5a5a, &found, &type), kMIDIObjectNotFound);

  int connection = 0;
  ASSERT_EQ(MIDIPortConnectSource(input, source, &connection), noErr);
  ItemCount listeners = 0;
  moxicam::test::pollUntil([&] {
    _MIDISourceGetConnectionCount(source, &listeners);
    return listeners != 0;
  });
  ASSERT_EQ(listeners, 1u);
  OnePacket noteOn({0x90, 64, 100});
  ASSERT_EQ(MIDIReceived(source, noteOn.list()), noErr);
  ASSERT_TRUE(heard.waitFor([](Heard& h) { return !h.packets.empty(); }));
  EXPECT_EQ(heard.packets[0].bytes, (std::vector<uint8_t>{0x90, 64, 100}));
  EXPECT_EQ(heard.packets[0].connection, &connection);
  // A time stamp of 0 means "now": the listener gets the sending time.
  EXPECT_NE(heard.packets[0].time, 0u);

  // After disconnecting, the source's packets stop; a second source's are the sentinel.
  MIDIEndpointRef sentinel = 0;
  ASSERT_EQ(MIDISourceCreate(client, CFSTR("Sentinel"), &sentinel), noErr);
  ASSERT_EQ(MIDIPortConnectSource(input, sentinel, nullptr), noErr);
  ASSERT_EQ(MIDIPortDisconnectSource(input, source), noErr);
  ItemCount sentinelListeners = 0;
  moxicam::test::pollUntil([&] {
    _MIDISourceGetConnectionCount(sentinel, &sentinelListeners);
    return sentinelListeners != 0;
  });
  MIDIReceived(source, OnePacket({0x80, 64, 0}).list());
  MIDIReceived(sentinel, OnePacket({0xF8}).list());
  ASSERT_TRUE(heard.waitFor([](Heard& h) { return h.packets.size() >= 2; }));
  EXPECT_EQ(heard.packets.back().bytes, (std::vector<uint8_t>{0xF8}));
  EXPECT_EQ(heard.packets.size(), 2u);

  EXPECT_EQ(MIDIEndpointDispose(source), noErr);
  EXPECT_EQ(MIDIReceived(source, noteOn.list()), kMIDIUnknownEndpoint);
  EXPECT_EQ(MIDIClientDispose(client), noErr);
}

TEST(MIDIServices, OutputPortSendsToDestinationAndLongPacketsArriveWhole) {
  Heard heard;
  MIDIClientRef client = 0;
  ASSERT_EQ(MIDIClientCreate(CFSTR("player"), nullptr, nullptr, &client), noErr);
  MIDIEndpointRef destination = 0;
  ASSERT_EQ(MIDIDestinationCreate(client, CFSTR("Synth"), Heard::read, &heard, &destination), noErr);
  MIDIPortRef output = 0;
  ASSERT_EQ(MIDIOutputPortCreate(client, CFSTR("out"), &output), noErr);

  bool listed = false;
  for (ItemCount i = 0, count = MIDIGetNumberOfDestinations(); i < count; ++i)
    listed = listed || MIDIGetDestination(i) == destination;
  EXPECT_TRUE(listed);
  EXPECT_EQ(stringProperty(destination, kMIDIPropertyName), "Synth");

  std::vector<uint8_t> sysex(3000, 0x11);
  sysex.front() = 0xF0;
  sysex.back() = 0xF7;
  OnePacket longOne(sysex, 1234);
  ASSERT_EQ(MIDISend(output, destination, longOne.list()), noErr);
  ASSERT_TRUE(heard.waitFor([](Heard& h) { return !h.packets.empty(); }));
  EXPECT_EQ(heard.packets[0].bytes, sysex);
  EXPECT_EQ(heard.packets[0].time, 1234u);
  EXPECT_EQ(heard.packets[0].connection, nullptr);

  // Sending is for destinations, through output ports.
  EXPECT_EQ(MIDISend(destination, destination, longOne.list()), kMIDIInvalidPort);
  CFPropertyListRef properties = nullptr;
  ASSERT_EQ(MIDIObjectGetProperties(destination, &properties, true), noErr);
  EXPECT_EQ(CFGetTypeID(properties), CFDictionaryGetTypeID());
  EXPECT_TRUE(CFDictionaryContainsKey(static_cast<CFDictionaryRef>(properties), kMIDIPropertyUniqueID));
  CFRelease(properties);
  MIDIClientDispose(client);
}

// Runs in a child copy of this program (see AProcessThatExitsLeavesNoSocketsBehind): makes an
// input port, a source and a destination, says which bus entries it has, and exits holding them
// (or, with MIDI_SERVICES_KILLED set, is killed holding them).
TEST(MIDIServicesChild, ExitsHoldingItsEndpoints) {
  const char* root = std::getenv("MIDI_SERVICES_ROOT");
  if (!root) GTEST_SKIP() << "only run as a child";
  // Every test program runs under a root of its own: this one takes the parent's instead, and
  // the parent's home, where the user's folder of that root is.
  setenv("MOXICAM_ROOT", root, 1);
  setenv("HOME", std::getenv("MIDI_SERVICES_HOME"), 1);
  const MIDIReadProc ignore = [](const MIDIPacketList*, void*, void*) {};
  MIDIClientRef client = 0;
  MIDIPortRef port = 0;
  MIDIEndpointRef source = 0, destination = 0;
  ASSERT_EQ(MIDIClientCreate(CFSTR("leaving"), nullptr, nullptr, &client), noErr);
  ASSERT_EQ(MIDIInputPortCreate(client, CFSTR("in"), ignore, nullptr, &port), noErr);
  ASSERT_EQ(MIDISourceCreate(client, CFSTR("leaving source"), &source), noErr);
  ASSERT_EQ(MIDIDestinationCreate(client, CFSTR("leaving destination"), ignore, nullptr, &destination),
            noErr);
  for (const char* kind : {"in-", "src-", "dst-"})
    for (const std::string& entry : busEntries(kind)) std::printf("%s\n", entry.c_str());
  std::fflush(stdout);
  if (std::getenv("MIDI_SERVICES_KILLED")) raise(SIGKILL);
  std::exit(0);
}

// Runs in a child copy of this program: lists the bus's sources and destinations, as any program
// that starts does, and exits.
TEST(MIDIServicesChild, ListsTheEndpoints) {
  const char* root = std::getenv("MIDI_SERVICES_ROOT");
  if (!root) GTEST_SKIP() << "only run as a child";
  // The bus is in the user's folder of the root: the parent's root and home.
  setenv("MOXICAM_ROOT", root, 1);
  setenv("HOME", std::getenv("MIDI_SERVICES_HOME"), 1);
  std::printf("%lu sources, %lu destinations\n", (unsigned long)MIDIGetNumberOfSources(),
              (unsigned long)MIDIGetNumberOfDestinations());
  std::fflush(stdout);
  std::exit(0);
}

// A killed process cleans nothing up: the next program that lists the bus removes every entry
// it left, its input port's socket as well as its endpoints.
TEST(MIDIServices, TheEntriesOfAKilledProcessGoWhenTheBusIsListed) {
  moxicam::test::TemporaryRoot root;
  const auto killed =
      moxicam::test::runChild("/proc/self/exe", {"--gtest_filter=MIDIServicesChild.ExitsHoldingItsEndpoints"},
                              {{"MIDI_SERVICES_ROOT", root.root()},
                               {"MIDI_SERVICES_HOME", root.home()},
                               {"MIDI_SERVICES_KILLED", "1"}});
  ASSERT_EQ(killed.signal, SIGKILL) << killed.out << killed.err;
  for (const char* kind : {"in-", "src-", "dst-"})
    ASSERT_NE(busEntries(kind), std::vector<std::string>()) << "it left its " << kind << " entries";
  const auto lister =
      moxicam::test::runChild("/proc/self/exe", {"--gtest_filter=MIDIServicesChild.ListsTheEndpoints"},
                              {{"MIDI_SERVICES_ROOT", root.root()}, {"MIDI_SERVICES_HOME", root.home()}});
  ASSERT_EQ(lister.exitCode, 0) << lister.out << lister.err;
  EXPECT_NE(lister.out.find("0 sources, 0 destinations"), std::string::npos) << lister.out;
  for (const char* kind : {"in-", "src-", "dst-"})
    EXPECT_EQ(busEntries(kind), std::vector<std::string>()) << kind;
}

// A process that exits without disposing of its ports and endpoints takes their sockets and
// name files along.
TEST(MIDIServices, AProcessThatExitsLeavesNoSocketsBehind) {
  moxicam::test::TemporaryRoot root;
  const auto child =
      moxicam::test::runChild("/proc/self/exe", {"--gtest_filter=MIDIServicesChild.ExitsHoldingItsEndpoints"},
                              {{"MIDI_SERVICES_ROOT", root.root()}, {"MIDI_SERVICES_HOME", root.home()}});
  ASSERT_EQ(child.exitCode, 0) << child.out << child.err;
  for (const char* kind : {"in-", "src-", "dst-"}) {
    EXPECT_NE(child.out.find(kind), std::string::npos) << "it had its " << kind << " entries: " << child.out;
    EXPECT_EQ(busEntries(kind), std::vector<std::string>()) << kind;
  }
}

// One port's source sends its next packet from the read procedure of each one it delivers, so
// that port's socket is never empty until the flood ends. The first packet also sends one from
// a second source to a second port: it must come while the flood goes on.
struct Flood {
  static constexpr int kPackets = 2000;
  MIDIEndpointRef flooding = 0;
  MIDIEndpointRef other = 0;
  std::mutex lock;
  std::condition_variable changed;
  int flooded = 0;
  int floodedBeforeOther = -1;

  static void floodRead(const MIDIPacketList*, void* refCon, void*) {
    auto* flood = static_cast<Flood*>(refCon);
    int count;
    {
      std::lock_guard<std::mutex> guard(flood->lock);
      count = ++flood->flooded;
      flood->changed.notify_all();
    }
    if (count == 1) MIDIReceived(flood->other, OnePacket({0xF8}).list());
    if (count < kPackets) MIDIReceived(flood->flooding, OnePacket({0x90, 60, 100}).list());
  }
  static void otherRead(const MIDIPacketList*, void* refCon, void*) {
    auto* flood = static_cast<Flood*>(refCon);
    std::lock_guard<std::mutex> guard(flood->lock);
    flood->floodedBeforeOther = flood->flooded;
    flood->changed.notify_all();
  }
};

// Disposes of the client, and so ends its callbacks, before what they use goes.
struct DisposedClient {
  ~DisposedClient() {
    if (client) MIDIClientDispose(client);
  }
  MIDIClientRef client = 0;
};

TEST(MIDIServices, AFloodedPortDoesNotStarveAnother) {
  Flood flood;
  DisposedClient disposed;
  MIDIClientRef& client = disposed.client;
  ASSERT_EQ(MIDIClientCreate(CFSTR("flooded"), nullptr, nullptr, &client), noErr);
  MIDIPortRef floodedPort = 0, otherPort = 0;
  ASSERT_EQ(MIDIInputPortCreate(client, CFSTR("flooded"), Flood::floodRead, &flood, &floodedPort), noErr);
  ASSERT_EQ(MIDIInputPortCreate(client, CFSTR("other"), Flood::otherRead, &flood, &otherPort), noErr);
  ASSERT_EQ(MIDISourceCreate(client, CFSTR("Flooding Keys"), &flood.flooding), noErr);
  ASSERT_EQ(MIDISourceCreate(client, CFSTR("Other Keys"), &flood.other), noErr);
  ASSERT_EQ(MIDIPortConnectSource(floodedPort, flood.flooding, nullptr), noErr);
  ASSERT_EQ(MIDIPortConnectSource(otherPort, flood.other, nullptr), noErr);
  ASSERT_EQ(waitForConnections(flood.flooding, 1), 1u);
  ASSERT_EQ(waitForConnections(flood.other, 1), 1u);

  ASSERT_EQ(MIDIReceived(flood.flooding, OnePacket({0x90, 60, 100}).list()), noErr);
  std::unique_lock<std::mutex> guard(flood.lock);
  ASSERT_TRUE(flood.changed.wait_for(
      guard, std::chrono::seconds(30),
      [&] { return flood.floodedBeforeOther >= 0 && flood.flooded == Flood::kPackets; }))
      << flood.flooded << " flooded, the other " << flood.floodedBeforeOther;
  EXPECT_LT(flood.floodedBeforeOther, Flood::kPackets) << "the other port waited for the flood to end";
}

TEST(MIDIServices, ANewSourceIsASetupChange) {
  Heard heard;
  MIDIClientRef client = 0;
  ASSERT_EQ(MIDIClientCreate(CFSTR("watcher"), Heard::notify, &heard, &client), noErr);
  MIDIEndpointRef source = 0;
  ASSERT_EQ(MIDISourceCreate(client, CFSTR("Late Keys"), &source), noErr);
  EXPECT_TRUE(heard.waitFor([](Heard& h) { return h.setupChanges > 0; }));
  MIDIClientDispose(client);
}

TEST(MIDIServices, CallsOnObjectsThatAreNotThereFail) {
  MIDIPortRef port = 0;
  EXPECT_EQ(MIDIInputPortCreate(0xdead, CFSTR("x"), nullptr, nullptr, &port), kMIDIInvalidClient);
  EXPECT_EQ(port, 0u);
  EXPECT_EQ(MIDIPortConnectSource(0xdead, 0xbeef, nullptr), kMIDIInvalidPort);
  EXPECT_EQ(MIDIGetSource(100000), 0u);
  CFStringRef name = nullptr;
  EXPECT_NE(MIDIObjectGetStringProperty(0, kMIDIPropertyName, &name), noErr);
  EXPECT_EQ(name, nullptr);
}

TEST(MIDIServices, DatagramsThatDoNotParseOrComeFromUnconnectedSourcesAreDropped) {
  Heard heard;
  MIDIClientRef client = 0;
  ASSERT_EQ(MIDIClientCreate(CFSTR("guarded"), nullptr, nullptr, &client), noErr);
  MIDIPortRef input = 0;
  ASSERT_EQ(MIDIInputPortCreate(client, CFSTR("in"), Heard::read, &heard, &input), noErr);
  MIDIEndpointRef source = 0;
  ASSERT_EQ(MIDISourceCreate(client, CFSTR("Guarded Keys"), &source), noErr);
  ASSERT_EQ(MIDIPortConnectSource(input, source, nullptr), noErr);
  ASSERT_EQ(waitForConnections(source, 1), 1u);
  SInt32 sourceID = 0;
  MIDIObjectGetIntegerProperty(source, kMIDIPropertyUniqueID, &sourceID);

  const std::string prefix = "in-" + std::to_string(getpid()) + "-";
  for (const std::string& port : busEntries(prefix)) {
    sendToBusEntry(port, {});
    sendToBusEntry(port, {0x90, 60, 100});
    sendToBusEntry(port, busDatagram(3, sourceID, packetBytes({0x90, 60}, 3000)));
    sendToBusEntry(port, busDatagram(3, sourceID, {1, 2, 3}));
    sendToBusEntry(port, busDatagram(9, sourceID, packetBytes({0x90, 60, 1}, 3)));
    sendToBusEntry(port, busDatagram(3, sourceID ^ 1, packetBytes({0x90, 61, 1}, 3)));
  }
  // A subscription naming a path outside the folder is refused; a proper one is kept.
  char sourceEntry[32];
  snprintf(sourceEntry, sizeof sourceEntry, "src-%08x.sock", uint32_t(sourceID));
  const std::string escape = "in-/../../escape.sock";
  sendToBusEntry(sourceEntry, busDatagram(1, sourceID, std::vector<uint8_t>(escape.begin(), escape.end())));
  const std::string other = "in-999999-1.sock";
  sendToBusEntry(sourceEntry, busDatagram(1, sourceID, std::vector<uint8_t>(other.begin(), other.end())));
  EXPECT_EQ(waitForConnections(source, 2), 2u);

  ASSERT_EQ(MIDIReceived(source, OnePacket({0xF8}).list()), noErr);
  ASSERT_TRUE(heard.waitFor([](Heard& h) { return !h.packets.empty(); }));
  ASSERT_EQ(heard.packets.size(), 1u);
  EXPECT_EQ(heard.packets[0].bytes, (std::vector<uint8_t>{0xF8}));
  // The subscriber that is not there went when the packets could not reach it.
  EXPECT_EQ(waitForConnections(source, 1), 1u);
  MIDIClientDispose(client);
}

}  // namespace
