#include "Q_2vuy_data.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// The conversion in integers, exact to the rule's real-number arithmetic: with the weights in
// ten-thousandths, luma is W / 10000 for W = 2125 R + 7154 G + 721 B, and every sample is a
// quotient of integers. Rounding by adding 0.49999999 and truncating raises a quotient's
// fraction f only when f >= 0.50000001, so each bias below is the denominator less the least
// remainder that rounds up. One pass over the bitmap in 32-bit integers, with no floating
// point: the divisions by constants compile to multiplications.
constexpr uint32_t kLumaDenominator = 10000 * 256;  // Y' = (219 W) / (10000 256) + 16
constexpr uint32_t kLumaBias = 16 * kLumaDenominator + kLumaDenominator / 2 - 1;
// Cb term = (B - Y) cu 0.875 + 128 = 7 (10000 B - W) / (8 2 9279) + 128, since 1 - Kb = 0.9279.
constexpr uint32_t kBlueDenominator = 8 * 2 * 9279;
constexpr uint32_t kBlueBias = 128 * kBlueDenominator + kBlueDenominator / 2 - 1;
// Cr term = (R - Y) cv 0.875 + 128 = (10000 R - W) / 18000 + 128, since 1 - Kr = 0.7875.
constexpr uint32_t kRedDenominator = 18000;
constexpr uint32_t kRedBias = 128 * kRedDenominator + kRedDenominator / 2 - 1;
// Every numerator stays positive and below 2^31: B - Y is at least -(0.2125 + 0.7154) 255 and
// R - Y at least -(0.7154 + 0.0721) 255, which the biases of 128 outweigh.
static_assert(219u * 10000 * 255 + kLumaBias < (1u << 31));
static_assert(kBlueBias > 7u * (2125 + 7154) * 255 && 7u * 9279 * 255 + kBlueBias < (1u << 31));
static_assert(kRedBias > (7154u + 721) * 255);

// One pixel's luma and its share of the pair's chroma.
struct Terms {
  uint32_t luma, blue, red;
};

// Byte `index` of an A,R,G,B pixel read as one 32-bit word: a word's lanes are what the
// vectorizer handles best, where bytes at a stride of four cost it shuffles.
constexpr uint32_t ByteOf(uint32_t word, int index) {
  return (word >> (std::endian::native == std::endian::little ? 8 * index : 24 - 8 * index)) & 0xFF;
}

[[gnu::always_inline]] inline Terms TermsOf(const uint8_t* argb) {
  uint32_t word;
  std::memcpy(&word, argb, 4);
  const uint32_t r = ByteOf(word, 1), g = ByteOf(word, 2), b = ByteOf(word, 3);
  const uint32_t weighted = 2125 * r + 7154 * g + 721 * b;
  return Terms{(219 * weighted + kLumaBias) / kLumaDenominator,
               (70000 * b + kBlueBias - 7 * weighted) / kBlueDenominator,
               (10000 * r + kRedBias - weighted) / kRedDenominator};
}

// The four samples of a pair, in the order Cb, Y'0, Cr, Y'1; chroma is the integer mean of
// the two pixels' terms.
struct Pair {
  uint32_t cb, y0, cr, y1;
};

[[gnu::always_inline]] inline Pair PairOf(const uint8_t* p0, const uint8_t* p1) {
  const Terms t0 = TermsOf(p0), t1 = TermsOf(p1);
  return Pair{(t0.blue + t1.blue) >> 1, t0.luma, (t0.red + t1.red) >> 1, t1.luma};
}

// Where each of the four samples of a pair lies in the frame's bytes.
struct Layout {
  int cb, y0, cr, y1;
};

constexpr Layout k2vuyLayout{0, 1, 2, 3};
constexpr Layout kYuvsLayout{1, 0, 3, 2};

// Whole pairs of a row, the frame's hot loop.
template <const Layout& at>
[[gnu::always_inline]] inline void ConvertPairsInline(const uint8_t* in, uint8_t* out, int64_t pairs) {
  for (int64_t i = 0; i < pairs; ++i, in += 8, out += 4) {
    const Pair pair = PairOf(in, in + 4);
    out[at.cb] = uint8_t(pair.cb);
    out[at.y0] = uint8_t(pair.y0);
    out[at.cr] = uint8_t(pair.cr);
    out[at.y1] = uint8_t(pair.y1);
  }
}

using ConvertPairsFunction = void (*)(const uint8_t* in, uint8_t* out, int64_t pairs);

template <const Layout& at>
void ConvertPairs(const uint8_t* in, uint8_t* out, int64_t pairs) {
  ConvertPairsInline<at>(in, out, pairs);
}

// The same loop compiled for AVX2 as well, where the processor has it: eight 32-bit lanes to a
// vector instead of four, and 32-bit products in one instruction, convert a frame two to three
// times as fast as the baseline build. The processor is asked at run time, not through a
// symbol resolved at load (a resolver would run before a sanitizer's runtime is ready).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define Q_2VUY_DATA_AVX2 1
template <const Layout& at>
[[gnu::target("avx2")]] void ConvertPairsAVX2(const uint8_t* in, uint8_t* out, int64_t pairs) {
  ConvertPairsInline<at>(in, out, pairs);
}
#endif

template <const Layout& at>
ConvertPairsFunction PairsConverter() {
#ifdef Q_2VUY_DATA_AVX2
  if (__builtin_cpu_supports("avx2")) return ConvertPairsAVX2<at>;
#endif
  return ConvertPairs<at>;
}

// The first `count` samples of one pair, laid over the frame's by alpha or replacing them.
void StorePair(uint8_t* out, const Layout& at, const uint8_t* p0, const uint8_t* p1, int count, bool blend) {
  const Pair pair = PairOf(p0, p1);
  const uint32_t samples[4] = {pair.cb, pair.y0, pair.cr, pair.y1};
  const int offsets[4] = {at.cb, at.y0, at.cr, at.y1};
  // Chroma belongs to both pixels: it takes the mean of their alphas, in 510ths.
  const uint32_t a0 = p0[0], a1 = p1[0];
  const uint32_t alphas[4] = {a0 + a1, a0, a0 + a1, a1};
  const uint32_t scales[4] = {510, 255, 510, 255};
  for (int k = 0; k < 4; ++k) {
    if (offsets[k] >= count) continue;
    uint8_t& byte = out[offsets[k]];
    byte = blend ? uint8_t((byte * (scales[k] - alphas[k]) + samples[k] * alphas[k]) / scales[k])
                 : uint8_t(samples[k]);
  }
}

}  // namespace

Q_2vuy_data::Q_2vuy_data(uint16_t width, uint16_t height, uint64_t rowBytes, OSType pixelFormat, void* data,
                         uint64_t size)
    : mData(data), mDataSize(size) {
  mWidth = width;
  mHeight = height;
  mRowBytes = rowBytes;
  mPixelFormat = pixelFormat;
}

void Q_2vuy_data::CopyPixelsFrom(const CoreGraphics::BitmapContext& source, bool blend) {
  if (!source.GetContext() || !source.GetImageDataBytes() || source.GetImageWidth() <= 0 ||
      source.GetImageHeight() <= 0 || source.GetBitmapType() != CoreGraphics::kBitmapTypeARGB)
    return;
  if (!mData || !IsValidPixelFormat(mPixelFormat)) return;
  const bool yuvs = mPixelFormat == kYuvsPixelFormat;
  const Layout& layout = yuvs ? kYuvsLayout : k2vuyLayout;
  const ConvertPairsFunction convertPairs =
      yuvs ? PairsConverter<kYuvsLayout>() : PairsConverter<k2vuyLayout>();
  const int64_t width = std::min<int64_t>(mWidth, source.GetImageWidth());
  const int64_t rowOffset = source.GetImageHeight() - int64_t(mHeight);
  for (int64_t y = 0; y < mHeight; ++y) {
    const int64_t sourceRow = y + rowOffset;
    if (sourceRow < 0 || sourceRow >= source.GetImageHeight()) continue;
    const uint64_t rowStart = uint64_t(y) * mRowBytes;
    if (rowStart >= mDataSize) break;
    // The bytes of this row that the frame's memory holds.
    const uint64_t rowBytes = std::min(mRowBytes, mDataSize - rowStart);
    const uint8_t* in = source.GetImageDataBytes() + uint64_t(sourceRow) * source.GetImageRowBytes();
    uint8_t* out = static_cast<uint8_t*>(mData) + rowStart;
    // The pairs of two pixels that the row holds whole; the rest one sample at a time.
    int64_t x = 0;
    if (!blend) {
      const int64_t pairs = std::min<int64_t>(width / 2, int64_t(rowBytes / 4));
      convertPairs(in, out, pairs);
      x = pairs * 2;
    }
    for (; x < width; x += 2) {
      const uint64_t pairStart = uint64_t(x) * 2;
      if (pairStart >= rowBytes) break;
      // An odd last pixel pairs with itself; a row of an odd width may end inside the pair.
      const uint8_t* p0 = in + x * 4;
      const uint8_t* p1 = x + 1 < width ? p0 + 4 : p0;
      StorePair(out + pairStart, layout, p0, p1, int(std::min<uint64_t>(4, rowBytes - pairStart)), blend);
    }
  }
}
