/*
 * Tests NSLog output. A child program at LOG_PROBE_PATH logs from several threads, and each of its
 * standard-error lines must match the expected timestamp, process-name, id prefix and message. A
 * second test captures this process's standard error to check newline handling, percent signs in
 * arguments, and a nil format.
 */
#include <Foundation/Foundation.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <sstream>

#include "CaptureOutput.h"
#include "ChildProcess.h"

namespace {

// getline drops each newline, and a final newline adds no empty last line.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(NSLog, LinesFromManyThreadsKeepTheirFormatAndNeverTear) {
  constexpr int kThreads = 8, kLines = 300;
  moxicam::test::ChildResult result =
      moxicam::test::runChild(LOG_PROBE_PATH, {std::to_string(kThreads), std::to_string(kLines)});
  ASSERT_FALSE(result.timedOut);
  ASSERT_EQ(result.exitCode, 0) << result.err;

  // Millisecond timestamp, a process name starting "FoundationLogPr", a bracketed number and hex
  // id, then the message; group 2 is the thread and group 3 the line number.
  const std::regex line(
      R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} FoundationLogPr[^\[]*\[(\d+):[0-9a-f]+\] )"
      R"(thread (\d+) line (\d+) padding-padding-padding-padding 100% done)");
  std::set<std::pair<int, int>> seen;
  std::vector<int> nextLine(kThreads, 0);
  for (const std::string& text : linesOf(result.err)) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, line)) << "torn or malformed: " << text;
    const int thread = std::stoi(match[2]), number = std::stoi(match[3]);
    ASSERT_LT(thread, kThreads);
    // Each thread's numbers must start at 0 and rise by exactly one.
    EXPECT_EQ(number, nextLine[size_t(thread)]) << "lines of one thread out of order";
    nextLine[size_t(thread)] = number + 1;
    seen.emplace(thread, number);
  }
  // Every thread-line pair must appear once: 8 threads times 300 lines is 2400.
  EXPECT_EQ(seen.size(), size_t(kThreads * kLines));
}

using moxicam::test::captureStandardError;

TEST(NSLog, EndsEveryMessageWithExactlyOneNewlineAndKeepsPercentSignsOfArguments) {
  std::string text = captureStandardError([] {
    NSLog(NSSTR("%@"), NSSTR("50% of %d"));
    NSLog(NSSTR("already ended\n"));
    // A nil format writes nothing, so only two lines are expected.
    NSLog(nullptr);
  });
  std::vector<std::string> lines = linesOf(text);
  ASSERT_EQ(lines.size(), 2u) << text;
  EXPECT_TRUE(lines[0].ends_with("] 50% of %d")) << lines[0];
  EXPECT_TRUE(lines[1].ends_with("] already ended")) << lines[1];
  // A message already ending in a newline must not get a second one.
  EXPECT_FALSE(text.find("\n\n") != std::string::npos) << text;
}

}  // namespace
