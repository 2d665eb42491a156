/*
 * Checks vImagePermuteChannels_ARGB8888 against its rule: destination byte i of each pixel is
 * source byte map[i] of the same pixel. Each test builds zeroed buffers, fills the source pixels,
 * makes one call, then compares every destination pixel and pad byte. One test sweeps maps,
 * widths, row alignments and in-place use against a reference built byte by byte. The others cover
 * a tiny in-place buffer and arguments the call must refuse without touching the destination.
 */
#include <Accelerate/Accelerate.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Zero-fills rowBytes * height bytes so that untouched pad bytes read 0; the buffer points into
// bytes, which must not be reallocated while the buffer is used.
vImage_Buffer bufferOf(std::vector<uint8_t>& bytes, size_t width, size_t height, size_t rowBytes) {
  bytes.assign(rowBytes * height, 0);
  return vImage_Buffer{bytes.data(), height, width, rowBytes};
}

TEST(vImagePermute, ReordersEveryPixelByTheMap) {
  struct Case {
    uint8_t map[4];
    uint8_t expected[4];
  };
  // With source pixels B,G,R,A at bytes 0 to 3, map {2, 1, 0, 3} takes bytes 2, 1, 0, 3 and gives
  // R,G,B,A; a map may repeat an index, as {3, 3, 3, 3} does.
  const Case cases[] = {
      {{3, 2, 1, 0}, {'A', 'R', 'G', 'B'}},  // B,G,R,A becomes A,R,G,B
      {{0, 1, 2, 3}, {'B', 'G', 'R', 'A'}},
      {{2, 1, 0, 3}, {'R', 'G', 'B', 'A'}},
      {{3, 3, 3, 3}, {'A', 'A', 'A', 'A'}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> in, out;
    // Padded rows: the pad stays as it was.
    vImage_Buffer src = bufferOf(in, 3, 2, 16), dest = bufferOf(out, 3, 2, 20);
    for (size_t y = 0; y < 2; ++y)
      for (size_t x = 0; x < 3; ++x) memcpy(&in[y * 16 + x * 4], "BGRA", 4);
    ASSERT_EQ(vImagePermuteChannels_ARGB8888(&src, &dest, c.map, kvImageDoNotTile), kvImageNoError);
    for (size_t y = 0; y < 2; ++y) {
      for (size_t x = 0; x < 3; ++x)
        EXPECT_EQ(0, memcmp(&out[y * 20 + x * 4], c.expected, 4)) << int(c.map[0]) << " " << x << "," << y;
      // Bytes 12 to 19 of each 20-byte destination row lie past the 3 pixels and must still be 0.
      for (size_t pad = 12; pad < 20; ++pad) EXPECT_EQ(out[y * 20 + pad], 0);
    }
  }
}

// Every map, at widths around the vector loops' steps, gives what the definition gives pixel by
// pixel: between rows on word boundaries and rows that are not, padded rows whose pad stays, a
// destination narrower and shorter than the source, and in place.
TEST(vImagePermute, EveryMapFollowsTheDefinitionAtEveryWidthAndAlignment) {
  // The identity and (3, 2, 1, 0) take loops of their own in the function; the others, including
  // maps that repeat a byte, take the general path.
  const uint8_t maps[][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}, {2, 1, 0, 3}, {1, 2, 3, 0}, {3, 0, 1, 2},
                             {0, 0, 0, 0}, {3, 3, 3, 3}, {1, 1, 2, 2}, {2, 3, 3, 0}};
  struct Layout {
    size_t srcOffset, destOffset;  // bytes from a word boundary
    bool inPlace;
  };
  const Layout layouts[] = {{0, 0, false}, {1, 0, false}, {0, 2, false},
                            {3, 3, false}, {0, 0, true},  {1, 1, true}};
  constexpr size_t kHeight = 3, kSrcPad = 12, kDestPad = 8;
  for (const auto& map : maps)
    for (size_t width : {1, 2, 3, 5, 7, 8, 9, 16, 31, 33, 67, 130})
      for (const Layout& layout : layouts) {
        // The source a pixel wider and a row taller than the destination unless in place.
        const size_t srcWidth = layout.inPlace ? width : width + 1,
                     srcHeight = layout.inPlace ? kHeight : kHeight + 1;
        // Both pads are multiples of 4, so every row keeps the base offset's alignment; width 5,
        // not in place, gives source rows of 6 * 4 + 12 = 36 bytes and destination rows of 5 * 4 +
        // 8 = 28.
        const size_t srcRowBytes = srcWidth * 4 + kSrcPad;
        const size_t destRowBytes = layout.inPlace ? srcRowBytes : width * 4 + kDestPad;
        // Word-aligned storage, offset by the layout's bytes.
        std::vector<uint32_t> srcWords(srcRowBytes * srcHeight / 4 + 2),
            destWords(destRowBytes * kHeight / 4 + 2);
        // The two spare words leave room for offsets of up to 3 bytes past the uint32_t-aligned
        // start.
        uint8_t* srcBytes = reinterpret_cast<uint8_t*>(srcWords.data()) + layout.srcOffset;
        uint8_t* destBytes =
            layout.inPlace ? srcBytes : reinterpret_cast<uint8_t*>(destWords.data()) + layout.destOffset;
        // The pattern differs between neighbouring bytes, so a byte taken from the wrong channel
        // shows; it fills the pad bytes too.
        for (size_t i = 0; i < srcRowBytes * srcHeight; ++i) srcBytes[i] = uint8_t(i * 37 + i / 251);
        if (!layout.inPlace) memset(destBytes, 0xEE, destRowBytes * kHeight);
        const std::vector<uint8_t> before(srcBytes, srcBytes + srcRowBytes * srcHeight);
        // Starting from the destination as it stands means pad bytes must stay as they were; the
        // reference reads before, not srcBytes, because in place the call overwrites the source.
        std::vector<uint8_t> expected(destBytes, destBytes + destRowBytes * kHeight);
        for (size_t y = 0; y < kHeight; ++y)
          for (size_t x = 0; x < width; ++x)
            for (size_t i = 0; i < 4; ++i)
              expected[y * destRowBytes + x * 4 + i] = before[y * srcRowBytes + x * 4 + map[i]];
        // Only the destination's width and height are permuted, so the extra source column and row
        // must not reach the output.
        const vImage_Buffer src{srcBytes, srcHeight, srcWidth, srcRowBytes};
        const vImage_Buffer dest{destBytes, kHeight, width, destRowBytes};
        ASSERT_EQ(vImagePermuteChannels_ARGB8888(&src, &dest, map, kvImageDoNotTile), kvImageNoError);
        const std::string what = std::to_string(map[0]) + std::to_string(map[1]) + std::to_string(map[2]) +
                                 std::to_string(map[3]) + " width " + std::to_string(width) + " offsets " +
                                 std::to_string(layout.srcOffset) + "," + std::to_string(layout.destOffset) +
                                 (layout.inPlace ? " in place" : "");
        EXPECT_EQ(std::vector<uint8_t>(destBytes, destBytes + destRowBytes * kHeight), expected) << what;
        if (!layout.inPlace) {
          EXPECT_EQ(std::vector<uint8_t>(srcBytes, srcBytes + srcRowBytes * srcHeight), before) << what;
        }
      }
}

TEST(vImagePermute, WorksInPlace) {
  std::vector<uint8_t> bytes;
  vImage_Buffer buffer = bufferOf(bytes, 2, 1, 8);
  memcpy(bytes.data(), "BGRAbgra", 8);
  const uint8_t map[4] = {3, 2, 1, 0};
  ASSERT_EQ(vImagePermuteChannels_ARGB8888(&buffer, &buffer, map, kvImageNoFlags), kvImageNoError);
  EXPECT_EQ(0, memcmp(bytes.data(), "ARGBargb", 8));
}

TEST(vImagePermute, RefusesWhatItCannotDoWithoutTouchingTheDestination) {
  std::vector<uint8_t> in, out;
  vImage_Buffer src = bufferOf(in, 2, 2, 8), dest = bufferOf(out, 2, 2, 8);
  vImage_Buffer small = src;
  // One source pixel per row against a two-pixel destination fails the size check.
  small.width = 1;
  vImage_Buffer narrowRows = dest;
  // 4 bytes per row hold one pixel: 4 / 4 = 1, below the width of 2.
  narrowRows.rowBytes = 4;
  vImage_Buffer noData = src;
  noData.data = nullptr;
  // Rows of 2^62 pixels or more, whose byte counts wrap around to nothing.
  vImage_Buffer hugeSrc = src, hugeDest = dest;
  // 2^62 pixels of 4 bytes make 2^64 bytes, which wraps to 0 in 64 bits; rowBytes 8 gives 8 / 4 =
  // 2, below the width, so the division check refuses it.
  hugeSrc.width = hugeDest.width = vImagePixelCount(1) << 62;
  // bad holds 4, past the last channel index 3.
  const uint8_t good[4] = {3, 2, 1, 0}, bad[4] = {0, 1, 2, 4};
  EXPECT_EQ(vImagePermuteChannels_ARGB8888(&small, &dest, good, 0), kvImageRoiLargerThanInputBuffer);
  EXPECT_EQ(vImagePermuteChannels_ARGB8888(&src, &narrowRows, good, 0), kvImageInvalidParameter);
  EXPECT_EQ(vImagePermuteChannels_ARGB8888(&src, &dest, bad, 0), kvImageInvalidParameter);
  EXPECT_EQ(vImagePermuteChannels_ARGB8888(&hugeSrc, &hugeDest, good, 0), kvImageInvalidParameter);
  EXPECT_EQ(vImagePermuteChannels_ARGB8888(&noData, &dest, good, 0), kvImageNullPointerArgument);
  EXPECT_EQ(vImagePermuteChannels_ARGB8888(nullptr, &dest, good, 0), kvImageNullPointerArgument);
  EXPECT_EQ(vImagePermuteChannels_ARGB8888(&src, &dest, nullptr, 0), kvImageNullPointerArgument);
  // Every refusal returns before the row loop, so the destination stays all zero.
  for (uint8_t byte : out) EXPECT_EQ(byte, 0);
}

}  // namespace
