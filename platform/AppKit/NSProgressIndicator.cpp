/*
 * Keeps a value inside a minimum-to-maximum range and draws it as a filled share of a bar. Every
 * setter, including decoding, goes through setDoubleValue, so the value is re-clamped whenever
 * either bound changes and a redraw is requested.
 */
#include <AppKit/NSProgressIndicator.h>
#include <Foundation/NSCoder.h>
#include <Foundation/NSKeyValueCoding.h>

#include <algorithm>

#include "backend/ControlDrawing.h"

OBJC_CLASS_DEFINE(NSProgressIndicator)
NS_PROPERTIES(NSProgressIndicator,
              NS_PROPERTY("minValue", &NSProgressIndicator::minValue, &NSProgressIndicator::setMinValue),
              NS_PROPERTY("maxValue", &NSProgressIndicator::maxValue, &NSProgressIndicator::setMaxValue),
              NS_PROPERTY("doubleValue", &NSProgressIndicator::doubleValue,
                          &NSProgressIndicator::setDoubleValue),
              NS_PROPERTY("value", &NSProgressIndicator::doubleValue, &NSProgressIndicator::setDoubleValue))

NSObject* NSProgressIndicator::initWithCoder(NSCoder* coder) {
  NSView::initWithCoder(coder);
  if (coder->containsValueForKey(NSSTR("minValue"))) mMinValue = coder->decodeDoubleForKey(NSSTR("minValue"));
  if (coder->containsValueForKey(NSSTR("maxValue"))) mMaxValue = coder->decodeDoubleForKey(NSSTR("maxValue"));
  // Decoded after both bounds so the stored value is clamped to the decoded range, not to the
  // defaults.
  setDoubleValue(coder->decodeDoubleForKey(NSSTR("doubleValue")));
  return this;
}

void NSProgressIndicator::setMinValue(double value) {
  mMinValue = value;
  // Re-applies the clamp to the new range: value 50 followed by setMinValue(60) leaves the value
  // at 60.
  setDoubleValue(mDoubleValue);
}

void NSProgressIndicator::setMaxValue(double value) {
  mMaxValue = value;
  setDoubleValue(mDoubleValue);
}

void NSProgressIndicator::setDoubleValue(double value) {
  // An empty or inverted range pins the value to the minimum. For example, with 0...100, a value
  // of 150 becomes 100.
  mDoubleValue = mMaxValue > mMinValue ? std::clamp(value, mMinValue, mMaxValue) : mMinValue;
  setNeedsDisplay(true);
}

void NSProgressIndicator::drawRect(NSRect) {
  // The filled fraction of the bar: 25 in 0...100 gives 0.25. An empty range draws as empty.
  const double share = mMaxValue > mMinValue ? (mDoubleValue - mMinValue) / (mMaxValue - mMinValue) : 0;
  AppKitBackend::ControlDrawing::drawProgressBar(bounds(), share);
}
