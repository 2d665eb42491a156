#include <Accelerate/vImage.h>

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// A pixel read and written as one 32-bit word: a word's lanes are what the vectorizer handles
// best. The callers' memory holds bytes, hence may_alias.
typedef uint32_t __attribute__((may_alias)) Word;

// Where byte `index` of a pixel in memory lies in its word.
constexpr uint32_t ShiftOfByte(int index) {
  return std::endian::native == std::endian::little ? 8 * uint32_t(index) : 24 - 8 * uint32_t(index);
}

// A map as shifts of the word: destination byte i is the source word shifted down by down[i],
// masked to a byte, shifted up by up[i]. Worked out once per call, not per pixel.
struct WordMap {
  uint32_t down[4], up[4];
};

WordMap WordMapOf(const uint8_t permuteMap[4]) {
  WordMap map{};
  for (int i = 0; i < 4; ++i) {
    map.down[i] = ShiftOfByte(permuteMap[i]);
    map.up[i] = ShiftOfByte(i);
  }
  return map;
}

// The maps worth a loop of their own: the identity is a copy, and (3, 2, 1, 0), which every frame
// of the shared surfaces goes through, reverses each word's bytes, one shuffle per vector.
enum class MapKind { kIdentity, kReverse, kOther };

MapKind KindOf(const uint8_t permuteMap[4]) {
  if (permuteMap[0] == 0 && permuteMap[1] == 1 && permuteMap[2] == 2 && permuteMap[3] == 3)
    return MapKind::kIdentity;
  if (permuteMap[0] == 3 && permuteMap[1] == 2 && permuteMap[2] == 1 && permuteMap[3] == 0)
    return MapKind::kReverse;
  return MapKind::kOther;
}

template <bool reverse>
[[gnu::always_inline]] inline uint32_t PermuteWord(uint32_t word, const WordMap& map) {
  if constexpr (reverse) {
    return __builtin_bswap32(word);
  } else {
    return ((word >> map.down[0]) & 0xFF) << map.up[0] | ((word >> map.down[1]) & 0xFF) << map.up[1] |
           ((word >> map.down[2]) & 0xFF) << map.up[2] | ((word >> map.down[3]) & 0xFF) << map.up[3];
  }
}

// One row of whole words. Each word is read before it is written, as in the byte loop below; the
// compiler checks that the rows do not overlap before it runs the vector loop.
template <bool reverse>
[[gnu::always_inline]] inline void PermuteWordsInline(const Word* in, Word* out, vImagePixelCount width,
                                                      WordMap map) {
  for (vImagePixelCount x = 0; x < width; ++x) out[x] = PermuteWord<reverse>(in[x], map);
}

using PermuteWordsFunction = void (*)(const Word* in, Word* out, vImagePixelCount width, WordMap map);

template <bool reverse>
void PermuteWords(const Word* in, Word* out, vImagePixelCount width, WordMap map) {
  PermuteWordsInline<reverse>(in, out, width, map);
}

// The same loops compiled for AVX2 as well, where the processor has it: the baseline x86-64 has
// no byte shuffle and reverses one word at a time, where AVX2 reverses eight with one shuffle, a
// frame in about a fifth of the time; other maps gain about half. The processor is asked at run time, not
// through a symbol resolved at load (a resolver would run before a sanitizer's runtime is ready).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VIMAGE_PERMUTE_AVX2 1
template <bool reverse>
[[gnu::target("avx2")]] void PermuteWordsAVX2(const Word* in, Word* out, vImagePixelCount width,
                                              WordMap map) {
  PermuteWordsInline<reverse>(in, out, width, map);
}
#endif

template <bool reverse>
PermuteWordsFunction WordsPermuter() {
#ifdef VIMAGE_PERMUTE_AVX2
  if (__builtin_cpu_supports("avx2")) return PermuteWordsAVX2<reverse>;
#endif
  return PermuteWords<reverse>;
}

// A row whose pixels do not lie on word boundaries, a pixel at a time.
void PermuteBytes(const uint8_t* in, uint8_t* out, vImagePixelCount width, const uint8_t permuteMap[4]) {
  for (vImagePixelCount x = 0; x < width; ++x, in += 4, out += 4) {
    // Read the whole pixel first: src and dest may be one buffer.
    uint8_t pixel[4];
    std::memcpy(pixel, in, 4);
    out[0] = pixel[permuteMap[0]];
    out[1] = pixel[permuteMap[1]];
    out[2] = pixel[permuteMap[2]];
    out[3] = pixel[permuteMap[3]];
  }
}

bool OnWordBoundary(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer) % alignof(Word) == 0; }

}  // namespace

vImage_Error vImagePermuteChannels_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                            const uint8_t permuteMap[4], vImage_Flags flags) {
  if (!src || !dest || !permuteMap || !src->data || !dest->data) return kvImageNullPointerArgument;
  if (flags & kvImageGetTempBufferSize) return 0;
  for (int i = 0; i < 4; ++i)
    if (permuteMap[i] > 3) return kvImageInvalidParameter;
  if (src->width < dest->width || src->height < dest->height) return kvImageRoiLargerThanInputBuffer;
  // Compared by division: a width of 2^62 pixels or more must not wrap around to a small row.
  if (src->rowBytes / 4 < src->width || dest->rowBytes / 4 < dest->width) return kvImageInvalidParameter;
  const MapKind kind = KindOf(permuteMap);
  const WordMap map = WordMapOf(permuteMap);
  const PermuteWordsFunction permuteWords =
      kind == MapKind::kReverse ? WordsPermuter<true>() : WordsPermuter<false>();
  for (vImagePixelCount y = 0; y < dest->height; ++y) {
    const auto* in = static_cast<const uint8_t*>(src->data) + y * src->rowBytes;
    auto* out = static_cast<uint8_t*>(dest->data) + y * dest->rowBytes;
    if (kind == MapKind::kIdentity)
      std::memmove(out, in, dest->width * 4);
    else if (OnWordBoundary(in) && OnWordBoundary(out))
      permuteWords(reinterpret_cast<const Word*>(in), reinterpret_cast<Word*>(out), dest->width, map);
    else
      PermuteBytes(in, out, dest->width, permuteMap);
  }
  return kvImageNoError;
}
