// moxicam-midi: lists the MIDI sources and destinations, and plays notes or raw bytes from a
// MIDI source of its own, as a keyboard would, so that any program listening to MIDI sources
// hears them.
#include <CommandLine.h>
#include <CoreMIDI/CoreMIDI.h>
#include <CoreMIDI/backend/CoreMIDIHooks.h>
#include <mach/mach_time.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Handed to the option reader, which answers --help with it; the tests expect it on standard
// output.
constexpr const char* kUsage =
    "usage: moxicam-midi list\n"
    "       moxicam-midi send --note NOTE [--channel CHANNEL] [--off] [--velocity VELOCITY] [--wait "
    "SECONDS]\n"
    "       moxicam-midi send --hex \"BYTES\" [--wait SECONDS]\n"
    "       moxicam-midi --help | --version\n"
    "\n"
    "  list             the MIDI sources and destinations, each with its unique id and name\n"
    "  send             plays from a MIDI source of this program, as a keyboard does\n"
    "  --note NOTE      a note-on (or with --off a note-off) of NOTE, 0 to 127 (60 is middle C)\n"
    "  --channel N      the MIDI channel, 1 to 16 (default 1)\n"
    "  --velocity V     0 to 127 (default 100 for a note-on, 0 for a note-off)\n"
    "  --hex \"BYTES\"    raw MIDI bytes in hexadecimal, such as \"90 3C 64\" (running status and system\n"
    "                   exclusive included), at most 65535 bytes\n"
    "  --wait SECONDS   how long a new source waits for listeners to connect, 0 to 60 (default 2)\n";

// Thrown from anywhere below run and caught in main, which prints the message on standard error
// and exits with exitCode: 2 for a bad command line, 1 when MIDI itself fails.
struct Failure {
  std::string message;
  int exitCode;
};

// A bad command line: the message names the option and what it takes.
Failure usageError(const std::string& message) { return {message, 2}; }

// Splits the text at spaces, commas and tabs and reads each run of hex digits as one byte: "90
// 3c,64" gives 0x90 0x3C 0x64, while "903C64" is one run of six digits and "9G" stops at G with a
// run of none, and both are refused.
std::vector<uint8_t> hexBytes(const std::string& text) {
  std::vector<uint8_t> bytes;
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ' || text[at] == ',' || text[at] == '\t') {
      ++at;
      continue;
    }
    size_t length = 0;
    while (at + length < text.size() && isxdigit(static_cast<unsigned char>(text[at + length]))) ++length;
    if (length == 0 || length > 2)
      throw usageError("--hex takes bytes of one or two hexadecimal digits (00 to FF) apart, not \"" + text +
                       "\"");
    bytes.push_back(uint8_t(strtoul(text.substr(at, length).c_str(), nullptr, 16)));
    at += length;
  }
  // Text of only separators, or an empty --hex, gives no bytes and is refused like an overlong
  // list.
  if (bytes.empty() || bytes.size() > 0xFFFF) throw usageError("--hex takes 1 to 65535 bytes");
  return bytes;
}

std::string stringOf(CFStringRef string) {
  char buffer[1024] = {};
  if (string) CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8);
  return buffer;
}

void printEndpoint(MIDIEndpointRef endpoint) {
  CFStringRef name = nullptr;
  SInt32 uniqueID = 0;
  MIDIObjectGetStringProperty(endpoint, kMIDIPropertyDisplayName, &name);
  MIDIObjectGetIntegerProperty(endpoint, kMIDIPropertyUniqueID, &uniqueID);
  // The id is right-aligned in 11 columns and followed by two spaces, the form the tests search
  // for.
  printf("  %11d  %s\n", int(uniqueID), stringOf(name).c_str());
  // The name comes back owned by this function, so it is released once printed.
  if (name) CFRelease(name);
}

MIDIClientRef makeClient() {
  MIDIClientRef client = 0;
  if (OSStatus status = MIDIClientCreate(CFSTR("moxicam-midi"), nullptr, nullptr, &client))
    throw Failure{"MIDI is not available (error " + std::to_string(status) + ")", 1};
  return client;
}

int list() {
  // Making a client first means a MIDI failure ends list with exit code 1 before any heading is
  // printed; the client is not needed after that.
  MIDIClientDispose(makeClient());
  printf("sources:\n");
  for (ItemCount i = 0, count = MIDIGetNumberOfSources(); i < count; ++i) printEndpoint(MIDIGetSource(i));
  printf("destinations:\n");
  for (ItemCount i = 0, count = MIDIGetNumberOfDestinations(); i < count; ++i)
    printEndpoint(MIDIGetDestination(i));
  return 0;
}

int send(const std::vector<uint8_t>& bytes, double waitSeconds) {
  const MIDIClientRef client = makeClient();
  MIDIEndpointRef source = 0;
  if (OSStatus status = MIDISourceCreate(client, CFSTR("moxicam-midi"), &source))
    throw Failure{"cannot make a MIDI source (error " + std::to_string(status) + ")", 1};
  // Listeners connect to a new source when they hear of it: what is played before they have
  // would reach nobody.
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(waitSeconds);
  ItemCount listeners = 0;
  // Polls every 5 ms until a listener connects, the deadline passes or the count cannot be read;
  // with --wait 0 the count is read once and there is no sleep.
  while (_MIDISourceGetConnectionCount(source, &listeners) == noErr && listeners == 0 &&
         std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));

  // Sized in 8-byte words so the packet list is aligned: room for the bytes, the list header and
  // 16 more, rounded up by the extra word.
  std::vector<uint64_t> storage((bytes.size() + sizeof(MIDIPacketList) + 16) / 8 + 1);
  auto* list = reinterpret_cast<MIDIPacketList*>(storage.data());
  MIDIPacket* packet = MIDIPacketListInit(list);
  // All the bytes go into one packet stamped with the current host time, so a system exclusive
  // message stays whole.
  MIDIPacketListAdd(list, ByteCount(storage.size() * 8), packet, mach_absolute_time(), bytes.size(),
                    bytes.data());
  const OSStatus status = MIDIReceived(source, list);
  // Disposed before the error checks, so both failures below still release the source and the
  // client.
  MIDIEndpointDispose(source);
  MIDIClientDispose(client);
  if (status != noErr) throw Failure{"cannot send (error " + std::to_string(status) + ")", 1};
  // The bytes went out anyway; no connection within the wait is still reported as a failure with
  // exit code 1.
  if (listeners == 0) throw Failure{"no program listens to MIDI sources; nothing was heard", 1};
  return 0;
}

int run(int argc, char** argv) {
  HostCommandLine::Options reader("moxicam-midi", kUsage);
  // With no command, or an option first, the reader handles options such as --help and --version
  // and returns their status; anything else is a missing command.
  if (argc < 2 || argv[1][0] == '-') {
    if (auto status = reader.parse(argc, argv, 1)) return *status;
    throw usageError("a command is needed: list or send");
  }
  const std::string command = argv[1];
  // Not given: below each one's range.
  long note = -1, channel = 0, velocity = -1, waitSeconds = 2;
  std::string hexText;
  bool off = false, hexGiven = false;
  if (command == "send") {
    // Options are declared only for send, so list with any option fails in parse as an unknown
    // one.
    reader.integer("--note", note, 0, 127);
    reader.integer("--channel", channel, 1, 16);
    reader.flag("--off", off);
    reader.integer("--velocity", velocity, 0, 127);
    reader.text("--hex", hexText, "raw MIDI bytes in hexadecimal",
                [&hexGiven](const std::string&) { return hexGiven = true; });
    reader.integer("--wait", waitSeconds, 0, 60);
  } else if (command != "list") {
    if (auto status = reader.parse(argc, argv, 2)) return *status;
    throw usageError("unknown command \"" + command + "\"");
  }
  if (auto status = reader.parse(argc, argv, 2)) return *status;
  std::optional<std::vector<uint8_t>> hex;
  if (hexGiven) hex = hexBytes(hexText);
  if (command == "list") return list();
  // Exactly one of --note and --hex is allowed: note stays -1 only when not given, so both or
  // neither fails.
  if ((note >= 0) == hex.has_value()) throw usageError("send takes either --note or --hex");
  if (hex && (channel > 0 || velocity >= 0 || off))
    throw usageError("--channel, --velocity and --off go with --note, not --hex");
  if (hex) return send(*hex, double(waitSeconds));
  // 0x80 is note-off and 0x90 note-on, with the channel minus one in the low four bits:
  // --channel=16 --off gives 0x8F, no channel gives 0x90.
  const uint8_t status = uint8_t((off ? 0x80 : 0x90) | ((channel > 0 ? channel : 1) - 1));
  const long loudness = velocity >= 0 ? velocity : off ? 0 : 100;
  return send({status, uint8_t(note), uint8_t(loudness)}, double(waitSeconds));
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const Failure& failure) {
    fprintf(stderr, "moxicam-midi: %s\n", failure.message.c_str());
    if (failure.exitCode == 2) fputs("Run \"moxicam-midi --help\" for the usage.\n", stderr);
    return failure.exitCode;
  }
}
