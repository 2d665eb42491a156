#pragma once
// The white balance of a channel's camera as one slider: warmth from -1 (cooler) to 1 (warmer)
// turned into the white point the camera filter balances the picture to, and back. The filter
// divides the picture by the white point, so a warmer picture has a white point lower in red, a
// cooler one lower in blue; 0 is white, the filter's default. A white point off that line (from
// a settings file) shows as the warmth nearest to it.
#include <Foundation/NSValueTransformer.h>

class WhiteBalanceWarmthTransformer : public NSValueTransformer {
  OBJC_CLASS_DECL(WhiteBalanceWarmthTransformer, NSValueTransformer)

 public:
  // How far the white point's red or blue falls at either end of the slider.
  static constexpr double kLowestComponent = 0.7;

  Class transformedValueClass() const override;
  bool allowsReverseTransformation() const override { return true; }
  // A colour to its warmth (an NSNumber); anything else is 0.
  NSObject* transformedValue(NSObject* value) override;
  // A warmth (an NSNumber, kept within -1 to 1) to its white point, a calibrated RGB colour.
  NSObject* reverseTransformedValue(NSObject* value) override;

 protected:
  WhiteBalanceWarmthTransformer() = default;
};
