// moxicam-midi: lists the MIDI sources and destinations, and plays notes or raw bytes from a
// MIDI source of its own, as a keyboard would, so that any program listening to MIDI sources
// hears them.
#include <CoreMIDI/CoreMIDI.h>
#include <mach/mach_time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kVersion = "moxicam-midi 1.0";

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

struct Failure {
  std::string message;
  int exitCode;
};

// A bad command line: the message names the option and what it takes.
Failure usageError(const std::string& message) { return {message, 2}; }

long integerIn(const std::string& option, const std::string& text, long low, long high) {
  char* end = nullptr;
  errno = 0;
  const long value = text.empty() ? 0 : strtol(text.c_str(), &end, 10);
  if (text.empty() || errno != 0 || *end != 0 || value < low || value > high)
    throw usageError(option + " takes a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", not \"" + text + "\"");
  return value;
}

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
  printf("  %11d  %s\n", int(uniqueID), stringOf(name).c_str());
  if (name) CFRelease(name);
}

MIDIClientRef makeClient() {
  MIDIClientRef client = 0;
  if (OSStatus status = MIDIClientCreate(CFSTR("moxicam-midi"), nullptr, nullptr, &client))
    throw Failure{"MIDI is not available (error " + std::to_string(status) + ")", 1};
  return client;
}

int list() {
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
  while (_MIDISourceGetConnectionCount(source, &listeners) == noErr && listeners == 0 &&
         std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));

  std::vector<uint64_t> storage((bytes.size() + sizeof(MIDIPacketList) + 16) / 8 + 1);
  auto* list = reinterpret_cast<MIDIPacketList*>(storage.data());
  MIDIPacket* packet = MIDIPacketListInit(list);
  MIDIPacketListAdd(list, ByteCount(storage.size() * 8), packet, mach_absolute_time(), bytes.size(),
                    bytes.data());
  const OSStatus status = MIDIReceived(source, list);
  MIDIEndpointDispose(source);
  MIDIClientDispose(client);
  if (status != noErr) throw Failure{"cannot send (error " + std::to_string(status) + ")", 1};
  if (listeners == 0) throw Failure{"no program listens to MIDI sources; nothing was heard", 1};
  return 0;
}

int run(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.empty()) throw usageError("a command is needed: list or send");
  const std::string& command = arguments[0];
  if (command == "--help" || command == "-h") {
    fputs(kUsage, stdout);
    return 0;
  }
  if (command == "--version") {
    printf("%s\n", kVersion);
    return 0;
  }
  if (command != "list" && command != "send") throw usageError("unknown command \"" + command + "\"");

  std::optional<long> note, channel, velocity;
  std::optional<std::vector<uint8_t>> hex;
  bool off = false;
  double waitSeconds = 2;
  for (size_t i = 1; i < arguments.size(); ++i) {
    std::string option = arguments[i];
    std::optional<std::string> value;
    if (const size_t equals = option.find('='); option.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = option.substr(equals + 1);
      option = option.substr(0, equals);
    }
    if (option == "--help" || option == "-h") {
      fputs(kUsage, stdout);
      return 0;
    }
    if (command == "list") throw usageError("list takes no option, not \"" + option + "\"");
    if (option == "--off") {
      if (value) throw usageError("--off takes no value");
      off = true;
      continue;
    }
    if (option != "--note" && option != "--channel" && option != "--velocity" && option != "--hex" &&
        option != "--wait")
      throw usageError("unknown option \"" + option + "\"");
    if (!value) {
      if (i + 1 >= arguments.size()) throw usageError(option + " needs a value");
      value = arguments[++i];
    }
    if (option == "--note") note = integerIn(option, *value, 0, 127);
    if (option == "--channel") channel = integerIn(option, *value, 1, 16);
    if (option == "--velocity") velocity = integerIn(option, *value, 0, 127);
    if (option == "--wait") waitSeconds = double(integerIn(option, *value, 0, 60));
    if (option == "--hex") hex = hexBytes(*value);
  }
  if (command == "list") return list();
  if (note.has_value() == hex.has_value()) throw usageError("send takes either --note or --hex");
  if (hex && (channel || velocity || off))
    throw usageError("--channel, --velocity and --off go with --note, not --hex");
  if (hex) return send(*hex, waitSeconds);
  const uint8_t status = uint8_t((off ? 0x80 : 0x90) | (channel.value_or(1) - 1));
  return send({status, uint8_t(*note), uint8_t(velocity.value_or(off ? 0 : 100))}, waitSeconds);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const Failure& failure) {
    fprintf(stderr, "moxicam-midi: %s\n", failure.message.c_str());
    if (failure.exitCode == 2) fputs("Try 'moxicam-midi --help'.\n", stderr);
    return failure.exitCode;
  }
}
