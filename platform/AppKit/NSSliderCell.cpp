/*
 * Stores a slider's value as a number kept inside the minimum-to-maximum range and, when asked,
 * snapped to tick marks. It maps that value to and from a knob position in the control view's
 * bounds, and draws a bar and a round knob. Every range or tick setter, and decoding, re-runs
 * setObjectValue so the stored value always obeys the current settings. The slider is vertical
 * whenever the view is taller than it is wide.
 */
#include <AppKit/NSColor.h>
#include <AppKit/NSGraphicsContext.h>
#include <AppKit/NSSliderCell.h>
#include <AppKit/NSView.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSCoder.h>
#include <Foundation/NSValue.h>

#include <algorithm>
#include <cmath>

OBJC_CLASS_DEFINE(NSSliderCell)

NSCell* NSSliderCell::initTextCell(NSString* text) {
  NSActionCell::initTextCell(text);
  // A new cell starts at the minimum, which is 0 unless changed.
  setObjectValue(NSNumber::numberWithDouble(mMinValue));
  return this;
}

NSObject* NSSliderCell::initWithCoder(NSCoder* coder) {
  NSActionCell::initWithCoder(coder);
  takeValuesFromCoder(coder);
  return this;
}

void NSSliderCell::takeValuesFromCoder(NSCoder* coder) {
  if (coder->containsValueForKey(NSSTR("minValue"))) mMinValue = coder->decodeDoubleForKey(NSSTR("minValue"));
  if (coder->containsValueForKey(NSSTR("maxValue"))) mMaxValue = coder->decodeDoubleForKey(NSSTR("maxValue"));
  if (coder->containsValueForKey(NSSTR("numberOfTickMarks"))) {
    // A negative tick count is stored as 0.
    mNumberOfTickMarks = std::max<NSInteger>(0, coder->decodeIntegerForKey(NSSTR("numberOfTickMarks")));
  }
  if (coder->containsValueForKey(NSSTR("allowsTickMarkValuesOnly"))) {
    mAllowsTickMarkValuesOnly = coder->decodeBoolForKey(NSSTR("allowsTickMarkValuesOnly"));
  }
  // The value is applied after the range and tick settings so it is clamped and snapped by them.
  // Without a stored value, the current one is re-applied under the new settings.
  const double value = coder->containsValueForKey(NSSTR("doubleValue"))
                           ? coder->decodeDoubleForKey(NSSTR("doubleValue"))
                           : doubleValue();
  setObjectValue(NSNumber::numberWithDouble(value));
}

void NSSliderCell::setMinValue(double value) {
  mMinValue = value;
  // Re-stores the current value so it obeys the new range. The other setters below do the same.
  setObjectValue(objectValue());
}

void NSSliderCell::setMaxValue(double value) {
  mMaxValue = value;
  setObjectValue(objectValue());
}

void NSSliderCell::setNumberOfTickMarks(NSInteger count) {
  mNumberOfTickMarks = std::max<NSInteger>(0, count);
  setObjectValue(objectValue());
}

void NSSliderCell::setAllowsTickMarkValuesOnly(bool flag) {
  mAllowsTickMarkValuesOnly = flag;
  setObjectValue(objectValue());
}

void NSSliderCell::setObjectValue(NSObject* value) {
  auto* number = NSDynamicCast<NSNumber>(value);
  auto* text = NSDynamicCast<NSString>(value);
  // Values that are neither numbers nor strings are stored as they are, without clamping.
  if (!number && !text) {
    NSActionCell::setObjectValue(value);
    return;
  }
  NSActionCell::setObjectValue(value);
  // The value is stored first so doubleValue can read it back as a number. A string is read
  // through that conversion.
  double v = doubleValue();
  // Infinities and NaN become the minimum.
  if (!std::isfinite(v)) v = mMinValue;
  // The range as given, whichever way round it is.
  v = std::clamp(v, std::min(mMinValue, mMaxValue), std::max(mMinValue, mMaxValue));
  // With 5 tick marks on 0 to 10, a value of 3.6 snaps to 2.5.
  if (mAllowsTickMarkValuesOnly) v = closestTickMarkValueToValue(v);
  // The cleaned value replaces the one stored above, always as an NSNumber.
  NSActionCell::setObjectValue(NSNumber::numberWithDouble(v));
}

double NSSliderCell::tickMarkValueAtIndex(NSInteger index) const {
  if (mNumberOfTickMarks < 2) return mMinValue;
  // Ticks are spread evenly with the ends included. With 5 ticks on 0 to 10, index 1 gives 2.5.
  return mMinValue + (mMaxValue - mMinValue) * double(index) / double(mNumberOfTickMarks - 1);
}

double NSSliderCell::closestTickMarkValueToValue(double value) const {
  if (mNumberOfTickMarks == 0) return value;
  // A single tick sits in the middle of the range, so every value snaps to it.
  if (mNumberOfTickMarks == 1) return (mMinValue + mMaxValue) / 2;
  const double span = mMaxValue - mMinValue;
  if (span == 0) return mMinValue;
  const double steps = double(mNumberOfTickMarks - 1);
  // Rounds to the nearest tick index and keeps it in range. In the 3.6 example: (3.6 - 0) / 10 × 4
  // = 1.44, which rounds to index 1.
  const double index = std::clamp(std::round((value - mMinValue) / span * steps), 0.0, steps);
  return tickMarkValueAtIndex(NSInteger(index));
}

// Geometry uses the view's bounds, not the frame passed to drawWithFrame_inView.
NSRect NSSliderCell::frameOf(NSView* view) const { return view ? view->bounds() : NSZeroRect; }

NSInteger NSSliderCell::isVertical() const {
  NSView* view = controlView();
  // -1 means there is no control view yet, so the orientation is unknown.
  if (!view) return -1;
  const NSRect frame = view->bounds();
  return frame.size.height > frame.size.width ? 1 : 0;
}

bool NSSliderCell::controlViewIsFlipped() const {
  NSView* view = controlView();
  return view && view->isFlipped();
}

double NSSliderCell::position() const {
  const double span = mMaxValue - mMinValue;
  // A zero or non-finite span puts the knob at the start.
  if (span == 0 || !std::isfinite(span)) return 0;
  // The value's fraction of the range, from 0 to 1. A value of 25 in 0 to 100 gives 0.25.
  return std::clamp((doubleValue() - mMinValue) / span, 0.0, 1.0);
}

NSRect NSSliderCell::knobRectFlipped(bool flipped) const {
  const NSRect frame = frameOf(controlView());
  const double t = position();
  // Vertical: a square knob as wide as the view travels the rest of the height.
  if (frame.size.height > frame.size.width) {
    const CGFloat side = frame.size.width;
    const CGFloat travel = frame.size.height - side;
    // The maximum is at the top.
    const CGFloat y = flipped ? NSMaxY(frame) - side - travel * t : NSMinY(frame) + travel * t;
    return NSMakeRect(NSMinX(frame), y, side, side);
  }
  // Horizontal: the knob is mKnobThickness wide at most, centred vertically. With a width of 100
  // and a side of 20, it travels 80, so t = 0.5 places it at x = 40.
  const CGFloat side = std::min(frame.size.height, mKnobThickness);
  const CGFloat travel = frame.size.width - side;
  return NSMakeRect(NSMinX(frame) + travel * t, NSMidY(frame) - side / 2, side, side);
}

double NSSliderCell::valueAtPoint(NSPoint point, NSView* view) const {
  const NSRect frame = frameOf(view);
  double t;
  if (frame.size.height > frame.size.width) {
    const CGFloat side = frame.size.width, travel = frame.size.height - side;
    const CGFloat along = (view && view->isFlipped()) ? NSMaxY(frame) - point.y : point.y - NSMinY(frame);
    // Subtracting half the knob makes the knob's centre follow the pointer. A zero travel maps
    // every point to the minimum.
    t = travel > 0 ? (along - side / 2) / travel : 0;
  } else {
    const CGFloat side = std::min(frame.size.height, mKnobThickness), travel = frame.size.width - side;
    // This is the inverse of the horizontal knob placement. With a side of 20 and a travel of 80,
    // a point at x = 60 gives (60 - 10) / 80 = 0.625 of the range.
    t = travel > 0 ? (point.x - NSMinX(frame) - side / 2) / travel : 0;
  }
  // Points beyond either end give the minimum or the maximum.
  return mMinValue + (mMaxValue - mMinValue) * std::clamp(t, 0.0, 1.0);
}

void NSSliderCell::drawWithFrame_inView(NSRect cellFrame, NSView* view) {
  const bool flipped = view && view->isFlipped();
  drawBarInside_flipped(cellFrame, flipped);
  drawKnob(knobRectFlipped(flipped));
}

void NSSliderCell::drawBarInside_flipped(NSRect rect, bool) {
  NSGraphicsContext* graphics = NSGraphicsContext::currentContext();
  if (!graphics) return;
  CGContextRef context = graphics->CGContext();
  const bool vertical = rect.size.height > rect.size.width;
  CGContextSaveGState(context);
  // A 4-unit grey line with round caps along the long axis, pulled in 2 units at each end so the
  // caps stay inside the rectangle.
  CGContextSetRGBStrokeColor(context, 0.6, 0.6, 0.6, 1);
  CGContextSetLineWidth(context, 4);
  CGContextSetLineCap(context, kCGLineCapRound);
  CGContextBeginPath(context);
  if (vertical) {
    CGContextMoveToPoint(context, NSMidX(rect), NSMinY(rect) + 2);
    CGContextAddLineToPoint(context, NSMidX(rect), NSMaxY(rect) - 2);
  } else {
    CGContextMoveToPoint(context, NSMinX(rect) + 2, NSMidY(rect));
    CGContextAddLineToPoint(context, NSMaxX(rect) - 2, NSMidY(rect));
  }
  CGContextStrokePath(context);
  CGContextRestoreGState(context);
}

void NSSliderCell::drawKnob(NSRect knobRect) {
  NSGraphicsContext* graphics = NSGraphicsContext::currentContext();
  if (!graphics || NSIsEmptyRect(knobRect)) return;
  CGContextRef context = graphics->CGContext();
  // The ellipse is inset by 1 so its stroke stays inside the knob rectangle.
  const NSRect inside = NSInsetRect(knobRect, 1, 1);
  CGContextSaveGState(context);
  // A disabled slider draws its knob at half opacity.
  CGContextSetRGBFillColor(context, 1, 1, 1, isEnabled() ? 1 : 0.5);
  CGContextSetRGBStrokeColor(context, 0.4, 0.4, 0.4, 1);
  CGContextFillEllipseInRect(context, inside);
  CGContextStrokeEllipseInRect(context, inside);
  CGContextRestoreGState(context);
}

bool NSSliderCell::startTrackingAt_inView(NSPoint startPoint, NSView* view) {
  setDoubleValue(valueAtPoint(startPoint, view));
  // Always keeps tracking, so every drag until mouse-up moves the value.
  return true;
}

bool NSSliderCell::continueTracking_at_inView(NSPoint, NSPoint currentPoint, NSView* view) {
  setDoubleValue(valueAtPoint(currentPoint, view));
  return true;
}
