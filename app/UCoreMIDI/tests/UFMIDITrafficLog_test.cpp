// The log of MIDI traffic stays bounded under a flood, and says how much it passed over.
#include <CaptureOutput.h>
#include <gtest/gtest.h>
#include <mach/backend/MachTimeHooks.h>

#include <atomic>
#include <string>

#include "UFMIDIChannelInController.h"

const char* g_CoreMachDebug_LogPrefix = "UFMIDITrafficLogTest";
const char* g_CoreMachDebug_LogFileName = "UFMIDITrafficLogTest.log";

namespace {

// The installed time source returns this value, so time moves only when the test adds to it.
std::atomic<uint64_t> gNow{1000000000};
uint64_t manualClock() { return gNow; }

size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  // The search resumes one character after each match, so overlapping matches are counted too.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

struct ManualClock {
  // Installs the manual clock for this object's lifetime, and the destructor puts the previous
  // source back so later code sees that one again.
  ManualClock() : previous(_mach_absolute_time_set_source(manualClock)) {}
  ~ManualClock() { _mach_absolute_time_set_source(previous); }
  mach_absolute_time_source_t previous;
};

TEST(UFMIDITrafficLog, AFloodIsLoggedAtABoundedRateWithACountOfWhatWasPassedOver) {
  ManualClock clock;
  RefPtr<UFMIDIChannelInController> controller =
      adopt(static_cast<UFMIDIChannelInController*>(UFMIDIChannelInController::alloc()->init()));
  const uint8_t note[] = {0x90, 60, 100};
  const std::string flood = moxicam::test::captureStandardError([&] {
    for (int i = 0; i < 5000; ++i)
      controller->midiInputPort_midiMessageData_midiTimeSeconds(nullptr, note, 0);
  });
  // All 5000 messages arrive at one unchanging instant, so exactly the per-second allowance of
  // lines is written and the rest are passed over silently.
  EXPECT_EQ(occurrences(flood, "midiMessageData:messageType:90"), UFMIDITrafficLog::kLinesPerSecond) << flood;
  EXPECT_EQ(occurrences(flood, "not logged"), 0u) << flood;

  // Within the same second nothing more is said; the next second says what was passed over.
  gNow += 999999999;
  EXPECT_EQ(moxicam::test::captureStandardError(
                [&] { controller->midiInputPort_midiMessageData_midiTimeSeconds(nullptr, note, 0); }),
            "");
  gNow += 1;
  const std::string later = moxicam::test::captureStandardError(
      [&] { controller->midiInputPort_midiMessageData_midiTimeSeconds(nullptr, note, 0); });
  // The flood of 5000 plus the one silent message, less the lines logged, gives 4991; that holds
  // when kLinesPerSecond is 10.
  EXPECT_NE(later.find("MIDI traffic: 4991 messages were not logged"), std::string::npos) << later;
  EXPECT_EQ(occurrences(later, "midiMessageData:messageType:90"), 1u) << later;
}

}  // namespace
