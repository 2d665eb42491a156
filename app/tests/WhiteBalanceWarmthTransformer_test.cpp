// The white balance slider's warmth and the white point the camera filter is given, both ways.
#include "WhiteBalanceWarmthTransformer.h"

#include <AppKit/NSColor.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSValue.h>
#include <Foundation/NSValueTransformer.h>
#include <gtest/gtest.h>

const char* g_CoreMachDebug_LogPrefix = "WhiteBalanceWarmthTransformerTest";
const char* g_CoreMachDebug_LogFileName = "WhiteBalanceWarmthTransformerTest.log";

namespace {

// One row of the round-trip table: a slider warmth and the red and blue its white point must have.
struct WarmthCase {
  double warmth;
  double red, blue;  // of the white point (green stays 1)
};

TEST(WhiteBalanceWarmthTransformer, TurnsWarmthIntoAWhitePointAndBack) {
  objc::AutoreleasePool pool;
  // Found by the name a nib's binding gives, as the bindings find it.
  NSValueTransformer* transformer =
      NSValueTransformer::valueTransformerForName(NSSTR("WhiteBalanceWarmthTransformer"));
  // The test stops here when no transformer is registered under the name, because every later line
  // goes through it.
  ASSERT_NE(transformer, nullptr);
  EXPECT_TRUE(transformer->allowsReverseTransformation());
  // The rows follow one line per side: a positive warmth w lowers red to 1 - 0.3w (0.5 gives
  // 0.85), and a negative one lowers blue to 1 + 0.3w (-0.25 gives 0.925), with 0 leaving both at
  // 1.
  for (const WarmthCase& c : {WarmthCase{0, 1, 1}, WarmthCase{1, 0.7, 1}, WarmthCase{-1, 1, 0.7},
                              WarmthCase{0.5, 0.85, 1}, WarmthCase{-0.25, 1, 0.925}}) {
    SCOPED_TRACE(c.warmth);
    auto* white =
        NSDynamicCast<NSColor>(transformer->reverseTransformedValue(NSNumber::numberWithDouble(c.warmth)));
    ASSERT_NE(white, nullptr);
    EXPECT_NEAR(white->redComponent(), c.red, 1e-9);
    // Green is compared exactly, not within 1e-9, so any drift from 1 fails.
    EXPECT_EQ(white->greenComponent(), 1);
    EXPECT_NEAR(white->blueComponent(), c.blue, 1e-9);
    // Turning the colour back must give the same warmth, which makes the two directions inverses
    // over the slider's range.
    auto* back = NSDynamicCast<NSNumber>(transformer->transformedValue(white));
    ASSERT_NE(back, nullptr);
    EXPECT_NEAR(back->doubleValue(), c.warmth, 1e-9);
  }
}

TEST(WhiteBalanceWarmthTransformer, KeepsToTheSlidersRangeAndShowsOtherValuesAsNeutralOrNearest) {
  objc::AutoreleasePool pool;
  RefPtr<WhiteBalanceWarmthTransformer> transformer =
      adopt(static_cast<WhiteBalanceWarmthTransformer*>(WhiteBalanceWarmthTransformer::alloc()->init()));
  // Warmth 7 is past the slider's end and gives the same red, 0.7, as warmth 1.
  auto* hottest = static_cast<NSColor*>(transformer->reverseTransformedValue(NSNumber::numberWithDouble(7)));
  EXPECT_NEAR(hottest->redComponent(), 0.7, 1e-9);
  auto warmthOf = [&](NSObject* value) {
    return static_cast<NSNumber*>(transformer->transformedValue(value))->doubleValue();
  };
  // A nil value, a string and a grey colour each read as warmth 0. A red of 0, lower than any
  // warmth reaches, reads as the nearest end, 1.
  EXPECT_EQ(warmthOf(nullptr), 0);
  EXPECT_EQ(warmthOf(NSSTR("white")), 0);
  EXPECT_EQ(warmthOf(NSColor::colorWithCalibratedWhite_alpha(1, 1)), 0);
  EXPECT_EQ(warmthOf(NSColor::colorWithCalibratedRed_green_blue_alpha(0, 1, 1, 1)), 1)
      << "warmer than the slider reaches";
}

}  // namespace
