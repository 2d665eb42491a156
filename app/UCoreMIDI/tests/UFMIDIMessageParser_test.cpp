/*
 * Checks the MIDI message parser by feeding it packets of bytes and turning each message its
 * completion block hands back into a short text line. A whole table of streams can then be
 * compared with the messages each stream should give. Each call to parse builds a fresh parser,
 * feeds it the packets one after another, and returns the messages in the order the block was
 * called. The second test also reads the parser's state after a partial message.
 */
#include "UFMIDIMessageParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

const char* g_CoreMachDebug_LogPrefix = "UFMIDIMessageParserTest";
const char* g_CoreMachDebug_LogFileName = "UFMIDIMessageParserTest.log";

namespace {

// A finished message as text: "d 90 3c 64" (data), "r f8" (real-time), "x <length> <first>
// <last>" (system exclusive), so that a table row reads like the stream it checks.
std::vector<std::string> parse(const std::vector<std::vector<uint8_t>>& packets) {
  // The block captures this vector by reference. Messages are appended in the order the parser
  // completes them, so a row's expected list is order-sensitive.
  std::vector<std::string> found;
  RefPtr<UFMIDIMessageParser> parser = adopt(
      UFMIDIMessageParser::alloc()->initWithMessageCompletionBlock([&](NSInteger kind, const void* message) {
        char text[64];
        if (kind == kUFMIDIMessageKindSysEx) {
          auto* sysex = static_cast<const UFMIDISysExRecord*>(message);
          // A system-exclusive record is shown as its length, its first byte and its last kept
          // byte. For sysexOf(1100), 1024 bytes are kept, so the last kept byte is data byte 1022:
          // 1022 % 0x70 + 1 = 15, shown as 0f.
          snprintf(text, sizeof text, "x %u %02x %02x", unsigned(sysex->length), sysex->data[0],
                   sysex->data[sysex->length - 1]);
        } else {
          // Every other message is read as three bytes. The table expects 00 in the unused third
          // place of messages that carry one data byte, such as program change.
          auto* bytes = static_cast<const uint8_t*>(message);
          if (kind == kUFMIDIMessageKindRealTime)
            snprintf(text, sizeof text, "r %02x", bytes[0]);
          else
            snprintf(text, sizeof text, "d %02x %02x %02x", bytes[0], bytes[1], bytes[2]);
        }
        found.emplace_back(text);
      }));
  // Each packet is a separate call, so rows split over packets check that the parser keeps its
  // state between calls.
  for (const auto& bytes : packets) parser->parseBytes(bytes.data(), bytes.size());
  return found;
}

std::vector<uint8_t> sysexOf(size_t dataBytes) {
  std::vector<uint8_t> stream{0xF0};
  // Data bytes cycle through 1 to 0x70, so none has the top bit that marks a status byte. The
  // stream is the F0, the data bytes and the F7: 1022 data bytes make exactly 1024.
  for (size_t i = 0; i < dataBytes; ++i) stream.push_back(uint8_t(i % 0x70 + 1));
  stream.push_back(0xF7);
  return stream;
}

struct Case {
  const char* name;
  std::vector<std::vector<uint8_t>> packets;
  std::vector<std::string> messages;
};

TEST(UFMIDIMessageParser, TurnsByteStreamsIntoMessages) {
  const std::vector<Case> cases = {
      {"note on", {{0x90, 60, 100}}, {"d 90 3c 64"}},
      {"running status", {{0x90, 60, 100, 62, 100}}, {"d 90 3c 64", "d 90 3e 64"}},
      {"velocity 0 stays a note-on message", {{0x91, 64, 0}}, {"d 91 40 00"}},
      {"split over packets", {{0x90, 60}, {100}}, {"d 90 3c 64"}},
      {"program change takes one data byte, with running status",
       {{0xC2, 5, 6}},
       {"d c2 05 00", "d c2 06 00"}},
      {"channel pressure", {{0xD0, 9}}, {"d d0 09 00"}},
      {"pitch bend", {{0xE3, 0, 64}}, {"d e3 00 40"}},
      {"data before any status is ignored", {{60, 100, 0x80, 60, 0}}, {"d 80 3c 00"}},
      {"clock between data bytes drops the note", {{0x90, 60, 0xF8, 100}}, {"r f8"}},
      {"real-time alone", {{0xFA, 0xFC, 0xFE, 0xFF}}, {"r fa", "r fc", "r fe", "r ff"}},
      {"tune request is handed on as real-time", {{0xF6}}, {"r f6"}},
      {"quarter frame then idle", {{0xF1, 0x25, 0x30}}, {"d f1 25 00"}},
      {"song position", {{0xF2, 1, 2}}, {"d f2 01 02"}},
      {"song select", {{0xF3, 7}}, {"d f3 07 00"}},
      {"undefined system bytes make the parser idle", {{0x90, 60, 0xF4, 100, 0xF5, 0xFD, 1}}, {}},
      {"end of exclusive outside a block is ignored", {{0xF7, 0x90, 1, 2}}, {"d 90 01 02"}},
      {"short system exclusive", {{0xF0, 1, 2, 3, 0xF7}}, {"x 5 f0 f7"}},
      {"system exclusive over packets", {{0xF0, 1}, {2, 0xF7}}, {"x 4 f0 f7"}},
      {"long system exclusive keeps its first 1024 bytes", {sysexOf(1100)}, {"x 1024 f0 0f"}},
      {"a block of exactly 1022 data bytes keeps its end", {sysexOf(1022)}, {"x 1024 f0 f7"}},
      {"real-time drops a block in progress", {{0xF0, 1, 2, 0xF8, 3, 0xF7}}, {"r f8"}},
      {"a status byte inside a block ends it unfinished", {{0xF0, 1, 0x90, 60, 1, 0xF7}}, {"d 90 3c 01"}},
  };
  // Whole lists are compared, so a missing or extra message fails the row, and the row's name is
  // printed with the failure.
  for (const Case& c : cases) EXPECT_EQ(parse(c.packets), c.messages) << c.name;
}

TEST(UFMIDIMessageParser, StartsIdleAndKeepsRunningStatusAcrossPackets) {
  RefPtr<UFMIDIMessageParser> parser =
      adopt(UFMIDIMessageParser::alloc()->initWithMessageCompletionBlock(UFMIDIMessageCompletionBlock()));
  EXPECT_EQ(parser->state(), UFMIDIMessageParser::kIdle);
  const uint8_t bytes[] = {0xB0, 7};
  parser->parseBytes(bytes, sizeof bytes);
  EXPECT_EQ(parser->state(), UFMIDIMessageParser::kExpectingSecondData);
  // The second packet has no status byte, so the B0 from the first packet still applies: 7 then 90
  // gives "d b0 07 5a".
  EXPECT_EQ(parse({{0xB0, 7, 100}, {7, 90}}), (std::vector<std::string>{"d b0 07 64", "d b0 07 5a"}));
}

}  // namespace
