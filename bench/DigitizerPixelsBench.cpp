// The digitizer's work on pixels, at 1280 x 720. Each new frame of a shared surface: the
// surface cache swaps its B,G,R,A into the A,R,G,B of its copy, row by row, through the channel
// permute. While no frame is known: the message frame, an A,R,G,B bitmap, converted to '2vuy'
// (Cb, Y'0, Cr, Y'1). Beside them, in the same run over the same pixels: libswscale's
// BGRA -> ARGB and ARGB -> UYVY 4:2:2 (the same byte order), both unscaled (SWS_POINT), and a
// memcpy of the 32-bit frame.
//
// The swaps and the copy take turns within each round, several rounds, then the two conversions
// to 4:2:2 likewise; a ratio is taken within each round, between steps that ran moments apart,
// and printed with the times as min/median/max over the rounds.
// Also prints the load average before and after, whether the swap gives libswscale's bytes, and
// how far the message's samples lie from libswscale's (another colour matrix).
extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "IOSurfaceSharingFrameBufferCache.h"
#include "Q_2vuy_data.h"

const char* g_CoreMachDebug_LogPrefix = "DigitizerPixelsBench";
const char* g_CoreMachDebug_LogFileName = "DigitizerPixelsBench.log";

namespace {

constexpr int kWidth = 1280, kHeight = 720, kFramesPerRound = 10, kRounds = 21;

double millisecondsPerFrame(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kFramesPerRound; ++i) work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
         kFramesPerRound;
}

// libswscale's unscaled conversion of a packed 32-bit frame.
class SwsConversion {
 public:
  SwsConversion(AVPixelFormat from, AVPixelFormat to, int targetBytesPerPixel)
      : mContext(
            sws_getContext(kWidth, kHeight, from, kWidth, kHeight, to, SWS_POINT, nullptr, nullptr, nullptr)),
        mTargetStride(kWidth * targetBytesPerPixel) {}
  ~SwsConversion() { sws_freeContext(mContext); }
  SwsConversion(const SwsConversion&) = delete;
  SwsConversion& operator=(const SwsConversion&) = delete;

  bool valid() const { return mContext != nullptr; }
  void operator()(const uint8_t* source, uint8_t* target) const {
    const uint8_t* sources[1] = {source};
    const int sourceStrides[1] = {kWidth * 4};
    uint8_t* targets[1] = {target};
    const int targetStrides[1] = {mTargetStride};
    sws_scale(mContext, sources, sourceStrides, 0, kHeight, targets, targetStrides);
  }

 private:
  SwsContext* mContext;
  int mTargetStride;
};

// Each step's time per frame in each round; the steps take turns, the first step of a round one
// later than the last round's.
std::vector<std::vector<double>> roundsOf(const std::vector<std::function<void()>>& steps) {
  std::vector<std::vector<double>> rounds(steps.size());
  for (const auto& step : steps) step();  // warm: pages touched, caches filled
  for (int round = 0; round < kRounds; ++round)
    for (size_t turn = 0; turn < steps.size(); ++turn) {
      const size_t step = (size_t(round) + turn) % steps.size();
      rounds[step].push_back(millisecondsPerFrame(steps[step]));
    }
  return rounds;
}

std::string loadAverage() {
  char text[128] = {};
  if (FILE* file = fopen("/proc/loadavg", "r")) {
    if (!fgets(text, sizeof text, file)) text[0] = 0;
    fclose(file);
  }
  std::string load(text);
  // The three averages, without the run queue and last process id.
  size_t end = 0;
  for (int field = 0; field < 3 && end != std::string::npos; ++field) end = load.find(' ', end + 1);
  return load.substr(0, end);
}

std::string minMedianMax(std::vector<double> values, const char* format) {
  std::sort(values.begin(), values.end());
  char text[96];
  const double figures[3] = {values.front(), values[values.size() / 2], values.back()};
  std::string result;
  for (double figure : figures) {
    snprintf(text, sizeof text, format, figure);
    result += (result.empty() ? "" : " / ") + std::string(text);
  }
  return result;
}

void printTimes(const char* label, const std::vector<double>& rounds) {
  printf("  %-52s %s\n", label, minMedianMax(rounds, "%.3f").c_str());
}

// The ratio of two steps' times in each round.
void printRatio(const char* label, const std::vector<double>& ours, const std::vector<double>& theirs) {
  std::vector<double> ratios;
  for (size_t round = 0; round < ours.size(); ++round) ratios.push_back(ours[round] / theirs[round]);
  printf("  %-52s %s\n", label, minMedianMax(ratios, "%.2f").c_str());
}

}  // namespace

int main() {
  printf("load average before: %s\n", loadAverage().c_str());
  // A frame with colour everywhere: gradients in each channel, opaque; the same pixels as the
  // surface's B,G,R,A and as the message bitmap's A,R,G,B.
  using UVideoFrameBuffer::Format;
  UVideoFrameBuffer::Memory surface, copy, scratch, intermediate;
  CoreGraphics::BitmapContext message;
  if (!surface.Construct(Format(kWidth, kHeight, UVideoFrameBuffer::kPixelFormatBGRA, 0)) ||
      !copy.Construct(Format(kWidth, kHeight, FOUR_CHAR_CODE("raw "), 0)) ||
      surface.mPixelRowBytes != kWidth * 4 || copy.mPixelRowBytes != kWidth * 4 ||
      !message.Construct(kWidth, kHeight, CoreGraphics::kBitmapTypeARGB, 0, nullptr) ||
      message.GetImageRowBytes() != size_t(kWidth) * 4)
    return 1;
  auto* bgra = static_cast<uint8_t*>(surface.mFrameBufferData);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const size_t at = (size_t(y) * kWidth + x) * 4;
      const uint8_t r = uint8_t(x * 255 / kWidth), g = uint8_t(y * 255 / kHeight),
                    b = uint8_t((x + y) & 0xFF);
      uint8_t* p = message.GetImageDataBytes() + at;
      p[0] = 255, p[1] = r, p[2] = g, p[3] = b;
      uint8_t* q = bgra + at;
      q[0] = b, q[1] = g, q[2] = r, q[3] = 255;
    }

  const size_t frameSize = size_t(kWidth) * kHeight * 4, twoVuySize = size_t(kWidth) * kHeight * 2;
  std::vector<uint8_t> twoVuy(twoVuySize);
  auto* swapped = static_cast<uint8_t*>(copy.mFrameBufferData);
  Q_2vuy_data messageFrame(kWidth, kHeight, kWidth * 2, Q_2vuy_format::k2vuyPixelFormat, twoVuy.data(),
                           twoVuy.size());
  const SwsConversion swsSwap(AV_PIX_FMT_BGRA, AV_PIX_FMT_ARGB, 4);
  const SwsConversion swsMessage(AV_PIX_FMT_ARGB, AV_PIX_FMT_UYVY422, 2);
  if (!swsSwap.valid() || !swsMessage.valid()) return 1;

  // Each step's result beside libswscale's, before the timing.
  std::vector<uint8_t> swsSwapped(frameSize), swsTwoVuy(twoVuySize);
  bool sameBytes = BGRA_CopyOrResizeFrameSurface(copy, scratch, surface, intermediate, false);
  swsSwap(bgra, swsSwapped.data());
  sameBytes = sameBytes && memcmp(swapped, swsSwapped.data(), frameSize) == 0;
  messageFrame.CopyPixelsFrom(message, false);
  swsMessage(message.GetImageDataBytes(), swsTwoVuy.data());
  long sum = 0;
  int largest = 0;
  for (size_t i = 0; i < twoVuySize; ++i) {
    const int difference = std::abs(int(twoVuy[i]) - int(swsTwoVuy[i]));
    largest = std::max(largest, difference);
    sum += difference;
  }

  // Steps compared with each other read the same memory and write the same memory (the cache's
  // copy, the message frame), so that where the pages lie weighs alike on each: over a frame
  // that the caches do not hold, that alone moved a step's time by half. Each group takes turns
  // within a round, starting one step later each round: the step that follows another group's,
  // or the long conversion to UYVY, found the caches in a worse state.
  bool swapsSucceeded = true;
  const std::vector<std::function<void()>> swaps = {
      [&] {
        swapsSucceeded =
            BGRA_CopyOrResizeFrameSurface(copy, scratch, surface, intermediate, false) && swapsSucceeded;
      },
      [&] { swsSwap(bgra, swapped); }, [&] { memcpy(swapped, bgra, frameSize); }};
  const std::vector<std::function<void()>> messages = {
      [&] { messageFrame.CopyPixelsFrom(message, false); },
      [&] { swsMessage(message.GetImageDataBytes(), twoVuy.data()); }};
  const std::vector<std::vector<double>> swapRounds = roundsOf(swaps), messageRounds = roundsOf(messages);
  enum { kSwap, kSwsSwap, kCopy };
  enum { kMessage, kSwsMessage };

  printf("%dx%d, %d rounds of %d frames a step; min / median / max over the rounds\n", kWidth, kHeight,
         kRounds, kFramesPerRound);
  printf("ms per frame:\n");
  printTimes("surface cache, BGRA -> ARGB swap", swapRounds[kSwap]);
  printTimes("libswscale BGRA -> ARGB", swapRounds[kSwsSwap]);
  printTimes("memcpy of the 32-bit frame", swapRounds[kCopy]);
  printTimes("message frame, ARGB -> 2vuy", messageRounds[kMessage]);
  printTimes("libswscale ARGB -> UYVY422", messageRounds[kSwsMessage]);
  printf("ratios within each round:\n");
  printRatio("swap / libswscale BGRA -> ARGB", swapRounds[kSwap], swapRounds[kSwsSwap]);
  printRatio("swap / memcpy", swapRounds[kSwap], swapRounds[kCopy]);
  printRatio("message 2vuy / libswscale ARGB -> UYVY422", messageRounds[kMessage],
             messageRounds[kSwsMessage]);
  printf("swap gives libswscale's bytes: %s\n", sameBytes && swapsSucceeded ? "yes" : "NO");
  printf("message 2vuy: mean sample difference from libswscale %.2f (largest %d)\n",
         double(sum) / double(twoVuySize), largest);
  printf("load average after: %s\n", loadAverage().c_str());
  return sameBytes && swapsSucceeded ? 0 : 1;
}
