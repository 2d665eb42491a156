// A 1280 x 720 frame to '2vuy' (Cb, Y'0, Cr, Y'1), as the digitizer converts its message: from
// its A,R,G,B bitmap, in one pass. Beside it, in the same run over the same frame: libswscale's
// conversion to UYVY 4:2:2 (the same byte order) from the same A,R,G,B bytes and from B,G,R,A
// (whichever is faster is the reference), and a memcpy of the source frame. The three take
// turns, several rounds each; each figure is the median round. Prints the time per frame of
// each, the ratios, and how far the outputs lie apart.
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
#include <vector>

#include "Q_2vuy_data.h"

const char* g_CoreMachDebug_LogPrefix = "TwoVuyBench";
const char* g_CoreMachDebug_LogFileName = "TwoVuyBench.log";

namespace {

constexpr int kWidth = 1280, kHeight = 720, kFramesPerRound = 20, kRounds = 7;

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
  printf("%-44s %10.2f (largest %d)\n", label, sum / double(ours.size()), largest);
}

}  // namespace

int main() {
  // A frame with colour everywhere: gradients in each channel, opaque; the same pixels in both
  // byte orders.
  CoreGraphics::BitmapContext argb;
  if (!argb.Construct(kWidth, kHeight, CoreGraphics::kBitmapTypeARGB, 0, nullptr) ||
      argb.GetImageRowBytes() != size_t(kWidth) * 4)
    return 1;
  std::vector<uint8_t> bgra(size_t(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const size_t at = (size_t(y) * kWidth + x) * 4;
      const uint8_t r = uint8_t(x + y), g = uint8_t(y), b = uint8_t(x);
      uint8_t* p = argb.GetImageDataBytes() + at;
      p[0] = 255, p[1] = r, p[2] = g, p[3] = b;
      uint8_t* q = &bgra[at];
      q[0] = b, q[1] = g, q[2] = r, q[3] = 255;
    }

  std::vector<uint8_t> ours(size_t(kWidth) * kHeight * 2), fromARGB(ours.size()), fromBGRA(ours.size());
  std::vector<uint8_t> copy(bgra.size());
  Q_2vuy_data frame(kWidth, kHeight, kWidth * 2, Q_2vuy_format::k2vuyPixelFormat, ours.data(), ours.size());
  const SwsConversion swsARGB(AV_PIX_FMT_ARGB, argb.GetImageDataBytes(), fromARGB.data());
  const SwsConversion swsBGRA(AV_PIX_FMT_BGRA, bgra.data(), fromBGRA.data());
  if (!swsARGB.valid() || !swsBGRA.valid()) return 1;

  const std::function<void()> works[] = {[&] { frame.CopyPixelsFrom(argb, false); }, [&] { swsARGB(); },
                                         [&] { swsBGRA(); },
                                         [&] { memcpy(copy.data(), bgra.data(), bgra.size()); }};
  std::vector<double> rounds[4];
  for (const auto& work : works) work();  // warm: pages touched, caches filled
  for (int round = 0; round < kRounds; ++round)
    for (size_t i = 0; i < std::size(works); ++i) rounds[i].push_back(millisecondsPerFrame(works[i]));
  const double oursMs = median(rounds[0]), argbMs = median(rounds[1]), bgraMs = median(rounds[2]),
               copyMs = median(rounds[3]);
  const double swsMs = std::min(argbMs, bgraMs);

  printf("%-44s %10s\n", "1280x720 -> 2vuy", "ms/frame");
  printf("%-44s %10.3f\n", "digitizer (ARGB bitmap, one pass)", oursMs);
  printf("%-44s %10.3f\n", "libswscale (ARGB -> UYVY422)", argbMs);
  printf("%-44s %10.3f\n", "libswscale (BGRA -> UYVY422)", bgraMs);
  printf("%-44s %10.3f\n", "memcpy of the 32-bit frame", copyMs);
  printf("%-44s %10.2f\n", "ratio digitizer / faster libswscale", oursMs / swsMs);
  printf("%-44s %10.2f\n", "ratio digitizer / memcpy", oursMs / copyMs);
  printDifference("mean sample difference from libswscale", ours, fromARGB);
  return 0;
}
