// Which of the eight channels key a new camera frame on each display-link tick, over injected
// ticks: the output channel on every tick, the others in turns as far apart as keeps their
// monitors at 15 frames per second on the link's period, spread evenly, also when the link skips
// ticks, and a newly selected output channel at once.
#include "KeyChannelKeyingSchedule.h"

#include <CoreVideo/CVDisplayLink.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

const char* g_CoreMachDebug_LogPrefix = "KeyChannelKeyingScheduleTest";
const char* g_CoreMachDebug_LogFileName = "KeyChannelKeyingScheduleTest.log";

namespace {

constexpr int64_t kChannels = 8;
constexpr int64_t kNanoseconds = 1000000000;

// The display link's own stamp, as its ticks carry it.
CVTimeStamp linkStamp() {
  CVDisplayLinkRef link = nullptr;
  CVTimeStamp stamp{};
  if (CVDisplayLinkCreateWithActiveCGDisplays(&link) == kCVReturnSuccess) {
    CVDisplayLinkGetCurrentTime(link, &stamp);
    CVDisplayLinkRelease(link);
  }
  return stamp;
}

CVTimeStamp stampWithPeriod(int64_t period) {
  CVTimeStamp stamp{};
  stamp.videoTimeScale = int32_t(kNanoseconds);
  stamp.videoRefreshPeriod = period;
  stamp.flags = kCVTimeStampVideoHostTimeValid | kCVTimeStampVideoRefreshPeriodValid;
  return stamp;
}

// The ticks of a link from `first` on, `step` refresh periods apart (more than one: the link
// skipped ticks).
class Ticks {
 public:
  explicit Ticks(CVTimeStamp first, int64_t step = 1) : mStamp(first), mStep(step) {}
  // The channels that key on the next tick, every channel asked in order, as the link renders
  // them.
  std::vector<int64_t> next(KeyChannelKeyingSchedule& schedule, int64_t output) {
    std::vector<int64_t> keyed;
    for (int64_t channel = 0; channel < kChannels; ++channel)
      if (schedule.keysOnTick(mStamp, channel, channel == output)) keyed.push_back(channel);
    mStamp.videoTime += mStamp.videoRefreshPeriod * mStep;
    mStamp.hostTime += uint64_t(mStamp.videoRefreshPeriod * mStep);
    return keyed;
  }

 private:
  CVTimeStamp mStamp;
  int64_t mStep;
};

std::string text(const std::vector<int64_t>& channels) {
  std::string line;
  for (int64_t channel : channels) line += (line.empty() ? "" : " ") + std::to_string(channel + 1);
  return line;
}

TEST(KeyChannelKeyingSchedule, TheTurnsAreAsFarApartAsKeepFifteenFramesPerSecond) {
  const struct {
    const char* what;
    CVTimeStamp stamp;
    int64_t interval;
  } cases[] = {
      {"the display link's own period", linkStamp(), -1},
      {"60 Hz", stampWithPeriod(kNanoseconds / 60), 4},
      {"59.94 Hz: four ticks would be 14.99 frames per second", stampWithPeriod(kNanoseconds * 1001 / 60000),
       3},
      {"30 Hz", stampWithPeriod(kNanoseconds / 30), 2},
      {"144 Hz", stampWithPeriod(kNanoseconds / 144), 9},
      {"24 Hz: slower than two monitor frames", stampWithPeriod(kNanoseconds / 24), 1},
      {"10 Hz: slower than the monitors' minimum", stampWithPeriod(kNanoseconds / 10), 1},
      {"a stamp without a period", CVTimeStamp{}, 1},
      {"a zero period", stampWithPeriod(0), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t interval = KeyChannelKeyingSchedule::keyingInterval(c.stamp);
    if (c.interval > 0) {
      EXPECT_EQ(interval, c.interval);
    }
    if (!(c.stamp.flags & kCVTimeStampVideoRefreshPeriodValid) || c.stamp.videoRefreshPeriod <= 0) continue;
    // A turn every `interval` ticks keeps 15 frames per second (a link slower than that keys on
    // every tick); one tick more would not.
    const int64_t scale = c.stamp.videoTimeScale, period = c.stamp.videoRefreshPeriod;
    if (period * 15 <= scale) {
      EXPECT_LE(interval * period * 15, scale);
    }
    EXPECT_GT((interval + 1) * period * 15, scale);
  }
}

// Eight channels on a 60 Hz link, channel 1 the output: it keys on every tick, the others two at
// a time, each on one tick of four. At the seventh tick channel 6 is selected: it keys from that
// tick on, off its turn, and channel 1 takes its place in the turns.
TEST(KeyChannelKeyingSchedule, TheOutputKeysOnEveryTickTheOthersInTurns) {
  KeyChannelKeyingSchedule schedule;
  Ticks ticks(stampWithPeriod(kNanoseconds / 60));
  const struct {
    int64_t output;
    const char* keyed;
  } table[] = {
      {0, "1 5"},   {0, "1 2 6"}, {0, "1 3 7"}, {0, "1 4 8"}, {0, "1 5"},   {0, "1 2 6"},
      {5, "3 6 7"}, {5, "4 6 8"}, {5, "1 5 6"}, {5, "2 6"},   {5, "3 6 7"}, {5, "4 6 8"},
  };
  int tick = 0;
  for (const auto& row : table) {
    SCOPED_TRACE("tick " + std::to_string(++tick));
    EXPECT_EQ(text(ticks.next(schedule, row.output)), row.keyed);
  }
}

// Over many ticks, at several link rates, with the output moving among the channels now and
// then, and on links that skip ticks: the output keys on every tick; no channel goes longer than
// a fifteenth of a second between two keyings (give or take half a period where ticks are
// skipped), whenever the ticks come at least that often; and on a link that skips none, no tick
// keys more of the others than their share.
TEST(KeyChannelKeyingSchedule, EveryMonitorKeepsItsRateAndTheTicksShareTheWork) {
  const struct {
    const char* what;
    int64_t period, step;
  } cases[] = {
      {"60 Hz", kNanoseconds / 60, 1},
      {"30 Hz", kNanoseconds / 30, 1},
      {"59.94 Hz", kNanoseconds * 1001 / 60000, 1},
      {"144 Hz", kNanoseconds / 144, 1},
      {"24 Hz", kNanoseconds / 24, 1},
      {"60 Hz, every other tick skipped", kNanoseconds / 60, 2},
      {"60 Hz, two ticks of three skipped", kNanoseconds / 60, 3},
      {"144 Hz, four ticks of five skipped", kNanoseconds / 144, 5},
  };
  const int64_t longest = kNanoseconds / 15;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CVTimeStamp first = stampWithPeriod(c.period);
    const int64_t interval = KeyChannelKeyingSchedule::keyingInterval(first);
    const size_t share = size_t((kChannels - 1 + interval - 1) / interval);
    KeyChannelKeyingSchedule schedule;
    Ticks ticks(first, c.step);
    // A link that skips ticks may keep a channel waiting up to half a period longer: the leeway
    // the schedule gives the link's jitter.
    const int64_t leeway = c.step > 1 ? c.period / 2 : 0;
    std::vector<int64_t> lastKeyed(kChannels, 0);
    const int64_t ticksRun = 400;
    for (int64_t tick = 0; tick < ticksRun; ++tick) {
      const int64_t time = tick * c.step * c.period;
      const int64_t output = tick / 37 % kChannels;
      const std::vector<int64_t> keyed = ticks.next(schedule, output);
      EXPECT_NE(std::find(keyed.begin(), keyed.end(), output), keyed.end()) << "tick " << tick;
      if (c.step == 1) {
        EXPECT_LE(keyed.size() - 1, share) << "tick " << tick << ": " << text(keyed);
      }
      for (int64_t channel : keyed) {
        EXPECT_LE(time - lastKeyed[size_t(channel)], longest + leeway)
            << "tick " << tick << " channel " << channel;
        lastKeyed[size_t(channel)] = time;
      }
    }
    const int64_t end = (ticksRun - 1) * c.step * c.period;
    for (int64_t channel = 0; channel < kChannels; ++channel)
      EXPECT_LE(end - lastKeyed[size_t(channel)], longest + leeway) << "channel " << channel;
  }
}

// A tick is one tick however many channels ask about it: asked twice, a channel gets the same
// answer, and the next channels' turns do not move.
TEST(KeyChannelKeyingSchedule, EveryChannelOfATickIsAnsweredForTheSameTick) {
  KeyChannelKeyingSchedule schedule;
  const CVTimeStamp tick = stampWithPeriod(kNanoseconds / 60);
  EXPECT_TRUE(schedule.keysOnTick(tick, 0, false));
  EXPECT_TRUE(schedule.keysOnTick(tick, 0, false));
  EXPECT_FALSE(schedule.keysOnTick(tick, 1, false));
  EXPECT_TRUE(schedule.keysOnTick(tick, 4, false));
  EXPECT_TRUE(schedule.keysOnTick(tick, 1, true)) << "the output keys off its turn";
}

}  // namespace
