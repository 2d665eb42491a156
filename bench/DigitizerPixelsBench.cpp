// A 1280 x 720 frame to '2vuy' (Cb, Y'0, Cr, Y'1). The digitizer's conversions: from the
// B,G,R,A of a shared surface in one pass; the two steps it replaces (the surface cache's swap of
// the channels into an A,R,G,B bitmap, then the conversion of that bitmap); and the one pass
// from an A,R,G,B bitmap, as its message frame is converted. Beside them, in the same run over
// the same pixels: libswscale's conversion to UYVY 4:2:2 (the same byte order) from B,G,R,A and
// from A,R,G,B, and a memcpy of the source frame.
//
// All take turns within each round, several rounds; a ratio is taken within each round, between
// conversions that ran moments apart, and printed as min/median/max over the rounds; times per
// frame are the median round's. Also prints whether the one pass gives the two steps' bytes, and
// how far the digitizer's samples lie from libswscale's (another colour matrix).
extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <Accelerate/vImage.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "Q_2vuy_data.h"

const char* g_CoreMachDebug_LogPrefix = "TwoVuyBench";
const char* g_CoreMachDebug_LogFileName = "TwoVuyBench.log";

namespace {

constexpr int kWidth = 1280, kHeight = 720, kFramesPerRound = 10, kRounds = 15;

double millisecondsPerFrame(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kFramesPerRound; ++i) work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
         kFramesPerRound;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// swscale's conversion of a packed 32-bit frame to UYVY 4:2:2.
class SwsConversion {
 public:
  SwsConversion(AVPixelFormat from, const uint8_t* source, uint8_t* target)
      : mContext(sws_getContext(kWidth, kHeight, from, kWidth, kHeight, AV_PIX_FMT_UYVY422, SWS_POINT,
                                nullptr, nullptr, nullptr)),
        mSource(source),
        mTarget(target) {}
  ~SwsConversion() { sws_freeContext(mContext); }
  SwsConversion(const SwsConversion&) = delete;
  SwsConversion& operator=(const SwsConversion&) = delete;

  bool valid() const { return mContext != nullptr; }
  void operator()() const {
    const uint8_t* sources[1] = {mSource};
    const int sourceStrides[1] = {kWidth * 4};
    uint8_t* targets[1] = {mTarget};
    const int targetStrides[1] = {kWidth * 2};
    sws_scale(mContext, sources, sourceStrides, 0, kHeight, targets, targetStrides);
  }

 private:
  SwsContext* mContext;
  const uint8_t* mSource;
  uint8_t* mTarget;
};

void printDifference(const char* label, const std::vector<uint8_t>& ours,
                     const std::vector<uint8_t>& theirs) {
  int largest = 0;
  double sum = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    const int difference = std::abs(int(ours[i]) - int(theirs[i]));
    largest = std::max(largest, difference);
    sum += difference;
  }
  printf("%-52s %10.2f (largest %d)\n", label, sum / double(ours.size()), largest);
}

// The ratio of two conversions' times in each round, as min/median/max.
void printRatio(const char* label, const std::vector<double>& ours, const std::vector<double>& theirs) {
  std::vector<double> ratios;
  for (size_t round = 0; round < ours.size(); ++round) ratios.push_back(ours[round] / theirs[round]);
  std::sort(ratios.begin(), ratios.end());
  printf("%-40s min %5.2f  median %5.2f  max %5.2f\n", label, ratios.front(), ratios[ratios.size() / 2],
         ratios.back());
}

}  // namespace

int main() {
  // A frame with colour everywhere: gradients in each channel, opaque; the same pixels in both
  // byte orders.
  std::vector<uint8_t> bgra(size_t(kWidth) * kHeight * 4);
  CoreGraphics::BitmapContext argb, swapped;
  if (!argb.Construct(kWidth, kHeight, CoreGraphics::kBitmapTypeARGB, 0, nullptr) ||
      !swapped.Construct(kWidth, kHeight, CoreGraphics::kBitmapTypeARGB, 0, nullptr) ||
      argb.GetImageRowBytes() != size_t(kWidth) * 4 || swapped.GetImageRowBytes() != size_t(kWidth) * 4)
    return 1;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const size_t at = (size_t(y) * kWidth + x) * 4;
      const uint8_t r = uint8_t(x + y), g = uint8_t(y), b = uint8_t(x);
      uint8_t* p = argb.GetImageDataBytes() + at;
      p[0] = 255, p[1] = r, p[2] = g, p[3] = b;
      uint8_t* q = &bgra[at];
      q[0] = b, q[1] = g, q[2] = r, q[3] = 255;
    }
  UVideoFrameBuffer::Data surface;
  if (!surface.ConstructData(
          UVideoFrameBuffer::Format(kWidth, kHeight, UVideoFrameBuffer::kPixelFormatBGRA, 0), bgra.data(),
          bgra.size()))
    return 1;
  const vImage_Buffer swapFrom{bgra.data(), kHeight, kWidth, size_t(kWidth) * 4};
  const vImage_Buffer swapTo{swapped.GetImageDataBytes(), kHeight, kWidth, size_t(kWidth) * 4};
  static const uint8_t kBGRAtoARGB[4] = {3, 2, 1, 0};

  const size_t frameSize = size_t(kWidth) * kHeight * 2;
  std::vector<uint8_t> onePass(frameSize), twoSteps(frameSize), message(frameSize), fromBGRA(frameSize),
      fromARGB(frameSize), copy(bgra.size());
  const auto view = [](std::vector<uint8_t>& frame) {
    return Q_2vuy_data(kWidth, kHeight, kWidth * 2, Q_2vuy_format::k2vuyPixelFormat, frame.data(),
                       frame.size());
  };
  Q_2vuy_data onePassFrame = view(onePass), twoStepsFrame = view(twoSteps), messageFrame = view(message);
  const SwsConversion swsBGRA(AV_PIX_FMT_BGRA, bgra.data(), fromBGRA.data());
  const SwsConversion swsARGB(AV_PIX_FMT_ARGB, argb.GetImageDataBytes(), fromARGB.data());
  if (!swsBGRA.valid() || !swsARGB.valid()) return 1;

  enum { kOnePass, kTwoSteps, kMessage, kSwsBGRA, kSwsARGB, kCopy, kWorks };
  const std::function<void()> works[kWorks] = {[&] { onePassFrame.CopyPixelsFrom(surface); },
                                               [&] {
                                                 vImagePermuteChannels_ARGB8888(
                                                     &swapFrom, &swapTo, kBGRAtoARGB, kvImageDoNotTile);
                                                 twoStepsFrame.CopyPixelsFrom(swapped, false);
                                               },
                                               [&] { messageFrame.CopyPixelsFrom(argb, false); },
                                               [&] { swsBGRA(); },
                                               [&] { swsARGB(); },
                                               [&] { memcpy(copy.data(), bgra.data(), bgra.size()); }};
  std::vector<double> rounds[kWorks];
  for (const auto& work : works) work();  // warm: pages touched, caches filled
  for (int round = 0; round < kRounds; ++round)
    for (int i = 0; i < kWorks; ++i) rounds[i].push_back(millisecondsPerFrame(works[i]));

  printf("%-52s %10s\n", "1280x720 -> 2vuy", "ms/frame");
  printf("%-52s %10.3f\n", "digitizer, BGRA surface in one pass", median(rounds[kOnePass]));
  printf("%-52s %10.3f\n", "digitizer, BGRA swapped to ARGB, then converted", median(rounds[kTwoSteps]));
  printf("%-52s %10.3f\n", "digitizer, ARGB bitmap in one pass (message frame)", median(rounds[kMessage]));
  printf("%-52s %10.3f\n", "libswscale (BGRA -> UYVY422)", median(rounds[kSwsBGRA]));
  printf("%-52s %10.3f\n", "libswscale (ARGB -> UYVY422)", median(rounds[kSwsARGB]));
  printf("%-52s %10.3f\n", "memcpy of the 32-bit frame", median(rounds[kCopy]));
  printf("ratios within each round, over %d rounds:\n", kRounds);
  printRatio("one pass / libswscale BGRA", rounds[kOnePass], rounds[kSwsBGRA]);
  printRatio("two steps / libswscale BGRA", rounds[kTwoSteps], rounds[kSwsBGRA]);
  printRatio("ARGB bitmap / libswscale ARGB", rounds[kMessage], rounds[kSwsARGB]);
  printRatio("one pass / memcpy", rounds[kOnePass], rounds[kCopy]);
  printf("%-52s %10s\n", "one pass gives the two steps' bytes", onePass == twoSteps ? "yes" : "NO");
  printDifference("mean sample difference from libswscale BGRA", onePass, fromBGRA);
  return onePass == twoSteps && onePass == message ? 0 : 1;
}
