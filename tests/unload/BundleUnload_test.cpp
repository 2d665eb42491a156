// Every bundle of the system can be let go by its host and loaded again, again and again: its
// static destructors finish while the loader holds its lock, and its code really leaves the
// process, so the next load starts it afresh.
#include <ChildProcess.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr int kRounds = 4;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

std::string bundlePath(const char* name) { return std::string(MOXICAM_PRODUCTS_DIR) + "/" + name; }

// A hang at unload must fail the test, not the test run: the host is killed at a deadline.
moxicam::test::ChildResult reload(const std::string& bundle) {
  return moxicam::test::runChild(BUNDLE_RELOADER, {std::to_string(kRounds), bundle}, {}, 60s);
}

class BundleUnload : public testing::TestWithParam<const char*> {};

TEST_P(BundleUnload, LoadsAndUnloadsAgainAndAgain) {
  const std::string bundle = bundlePath(GetParam());
  const moxicam::test::ChildResult host = reload(bundle);
  ASSERT_FALSE(host.timedOut) << "hung after:\n" << host.out << host.err;
  ASSERT_EQ(host.exitCode, 0) << host.out << host.err;
  std::vector<std::string> expected;
  for (int round = 0; round < kRounds; ++round) {
    expected.push_back("loaded " + bundle);
    expected.push_back("unloaded " + bundle);
  }
  EXPECT_EQ(linesOf(host.out), expected) << host.err;
}

INSTANTIATE_TEST_SUITE_P(EveryBundle, BundleUnload,
                         testing::Values("Moxicam.VDIG.component", "MoxicamCMIO.plugin",
                                         "MoxicamAudioIO.driver", "MoxicamAudioIN.driver",
                                         "MoxicamAudioOUT.driver"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           name = name.substr(0, name.rfind('.'));
                           for (char& character : name)
                             if (character == '.') character = '_';
                           return name;
                         });

// The digitizer notes each load and each unload in its log, in that order, every time.
TEST(DigitizerUnload, LogsItsEndAtEachUnload) {
  const moxicam::test::ChildResult host = reload(bundlePath("Moxicam.VDIG.component"));
  ASSERT_FALSE(host.timedOut) << "hung after:\n" << host.out << host.err;
  ASSERT_EQ(host.exitCode, 0) << host.err;
  std::vector<std::string> notes;
  for (const std::string& line : linesOf(host.err)) {
    if (line.find("Moxicam.VDIG::ComponentInitFunc") != std::string::npos) notes.push_back("init");
    if (line.find("Moxicam.VDIG::ComponentTermFunc") != std::string::npos) notes.push_back("term");
  }
  std::vector<std::string> expected;
  for (int round = 0; round < kRounds; ++round) {
    expected.push_back("init");
    expected.push_back("term");
  }
  EXPECT_EQ(notes, expected) << host.err;
}

// Runs a host that loads the console plug-in three times, calls `post` each time and lets the
// bundle go, and checks that every message was written, in order, and that the code was unmapped.
void expectEveryMessageWrittenBeforeEachUnload(const char* post) {
  const moxicam::test::ChildResult host =
      moxicam::test::runChild(BUNDLE_RELOADER, {"--call", post, "3", CONSOLE_PLUGIN}, {}, 60s);
  ASSERT_FALSE(host.timedOut) << "hung after:\n" << host.out << host.err;
  ASSERT_EQ(host.exitCode, 0) << host.out << host.err;
  for (const std::string& line : linesOf(host.out))
    EXPECT_EQ(line.rfind("resident", 0), std::string::npos) << line;
  std::vector<int> written;
  for (const std::string& line : linesOf(host.err)) {
    const size_t at = line.find("console plug-in message ");
    if (at != std::string::npos) written.push_back(std::stoi(line.substr(at + 24)));
  }
  std::vector<int> expected;
  for (int round = 0; round < 3; ++round)
    for (int message = 1; message <= 200; ++message) expected.push_back(message);
  EXPECT_EQ(written, expected);
}

// What a bundle posts to its console just before its host lets it go is all written, in order,
// before the unload ends, and the unload waits for nothing else.
TEST(ConsoleUnload, MessagesPostedBeforeTheUnloadAreWritten) {
  expectEveryMessageWrittenBeforeEachUnload("ConsolePlugIn_Post");
}

// With the console's writer held up until the unload has begun, the unload writes what is left
// itself, on its own thread, through a hook that sets up thread-local state of the platform
// there: it never waits for a writer that would need the loader's lock the unload holds.
TEST(ConsoleUnload, WhatTheHeldWriterHasNotReachedIsWrittenByTheUnload) {
  expectEveryMessageWrittenBeforeEachUnload("ConsolePlugIn_PostHoldingTheWriter");
}

// One host that holds every bundle in turn, as an application does with its plug-ins.
TEST(EveryBundleUnload, InOneHost) {
  std::vector<std::string> arguments{std::to_string(kRounds)};
  for (const char* name : {"Moxicam.VDIG.component", "MoxicamCMIO.plugin", "MoxicamAudioIO.driver",
                           "MoxicamAudioIN.driver", "MoxicamAudioOUT.driver"})
    arguments.push_back(bundlePath(name));
  const moxicam::test::ChildResult host = moxicam::test::runChild(BUNDLE_RELOADER, arguments, {}, 90s);
  ASSERT_FALSE(host.timedOut) << "hung after:\n" << host.out << host.err;
  ASSERT_EQ(host.exitCode, 0) << host.out << host.err;
  for (const std::string& line : linesOf(host.out))
    EXPECT_EQ(line.rfind("resident", 0), std::string::npos) << line;
}

}  // namespace
