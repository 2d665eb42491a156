/*
 * Converts a colour to a warmth between -1 and 1 and back, using only red and blue. Whichever of
 * the two is lower gives the sign, and its fall from 1, divided by kFall, gives the size. The
 * reverse lowers red for a positive warmth or blue for a negative one, keeping green and alpha at
 * 1.
 */
#include "WhiteBalanceWarmthTransformer.h"

#include <AppKit/NSColor.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSValue.h>

#include <algorithm>

OBJC_CLASS_DEFINE(WhiteBalanceWarmthTransformer)

namespace {

// With kLowestComponent at 0.7, this is 0.3.
constexpr double kFall = 1.0 - WhiteBalanceWarmthTransformer::kLowestComponent;

}  // namespace

Class WhiteBalanceWarmthTransformer::transformedValueClass() const { return NSNumber::class_(); }

NSObject* WhiteBalanceWarmthTransformer::transformedValue(NSObject* value) {
  auto* color = NSDynamicCast<NSColor>(value);
  NSColor* rgb = color ? color->colorUsingColorSpaceName(NSCalibratedRGBColorSpace) : nullptr;
  // A value that is not a colour, or cannot be given in calibrated RGB, reads as 0.
  if (!rgb) return NSNumber::numberWithDouble(0);
  const double red = rgb->redComponent(), blue = rgb->blueComponent();
  // Red 0.85 with blue 1 gives (1 - 0.85) / 0.3 = 0.5. Any result outside the range is clamped to
  // ±1.
  const double warmth = red < blue ? (1 - red) / kFall : blue < red ? -(1 - blue) / kFall : 0;
  return NSNumber::numberWithDouble(std::clamp(warmth, -1.0, 1.0));
}

NSObject* WhiteBalanceWarmthTransformer::reverseTransformedValue(NSObject* value) {
  auto* number = NSDynamicCast<NSNumber>(value);
  const double warmth = std::clamp(number ? number->doubleValue() : 0.0, -1.0, 1.0);
  // A warmth of 0.5 gives red 1 - 0.3 × 0.5 = 0.85, the inverse of the example above.
  return NSColor::colorWithCalibratedRed_green_blue_alpha(1 - kFall * std::max(warmth, 0.0), 1,
                                                          1 - kFall * std::max(-warmth, 0.0), 1);
}
