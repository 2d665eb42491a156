/*
 * A control whose slider-specific settings live in its NSSliderCell. The accessors forward to that
 * cell and return fixed fallbacks when the cell is of another class. Mouse handlers run a tracking
 * session in order — mouseDown starts it, mouseDragged continues it, mouseUp ends it — with
 * mTracking and mLastPoint shared across the three calls.
 */
#include <AppKit/NSEvent.h>
#include <AppKit/NSSlider.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSKeyValueCoding.h>

OBJC_CLASS_DEFINE(NSSlider)
NS_PROPERTIES(NSSlider, NS_PROPERTY("minValue", &NSSlider::minValue, &NSSlider::setMinValue),
              NS_PROPERTY("maxValue", &NSSlider::maxValue, &NSSlider::setMaxValue),
              NS_PROPERTY("doubleValue", &NSSlider::doubleValue, &NSSlider::setDoubleValue))

Class NSSlider::Meta::cellClass(Class) const { return NSSliderCell::class_(); }

NSObject* NSSlider::initWithCoder(NSCoder* coder) {
  NSControl::initWithCoder(coder);
  // The cell reads the slider keys after NSControl has decoded and installed it.
  if (NSSliderCell* cell = sliderCell()) cell->takeValuesFromCoder(coder);
  return this;
}

NSSliderCell* NSSlider::sliderCell() const { return NSDynamicCast<NSSliderCell>(cell()); }

// Without a slider cell, the getters return 0, false, or -1 for isVertical.
double NSSlider::minValue() const { return sliderCell() ? sliderCell()->minValue() : 0; }
void NSSlider::setMinValue(double value) {
  if (NSSliderCell* c = sliderCell()) c->setMinValue(value);
  setNeedsDisplay(true);
}
double NSSlider::maxValue() const { return sliderCell() ? sliderCell()->maxValue() : 0; }
void NSSlider::setMaxValue(double value) {
  if (NSSliderCell* c = sliderCell()) c->setMaxValue(value);
  setNeedsDisplay(true);
}
NSInteger NSSlider::numberOfTickMarks() const { return sliderCell() ? sliderCell()->numberOfTickMarks() : 0; }
void NSSlider::setNumberOfTickMarks(NSInteger count) {
  if (NSSliderCell* c = sliderCell()) c->setNumberOfTickMarks(count);
  setNeedsDisplay(true);
}
bool NSSlider::allowsTickMarkValuesOnly() const {
  return sliderCell() && sliderCell()->allowsTickMarkValuesOnly();
}
void NSSlider::setAllowsTickMarkValuesOnly(bool flag) {
  if (NSSliderCell* c = sliderCell()) c->setAllowsTickMarkValuesOnly(flag);
}
NSInteger NSSlider::isVertical() const { return sliderCell() ? sliderCell()->isVertical() : -1; }

void NSSlider::mouseDown(NSEvent* event) {
  NSCell* c = cell();
  if (!c || !isEnabled()) return;
  // Passing null converts from window coordinates into this view's own coordinates.
  mLastPoint = convertPoint_fromView(event->locationInWindow(), nullptr);
  // The drag handlers do nothing unless this returns true.
  mTracking = c->startTrackingAt_inView(mLastPoint, this);
  setNeedsDisplay(true);
  // A continuous slider reports the value set by the press itself, not only later changes.
  if (mTracking && c->isContinuous()) sendAction_to(action(), target());
}

void NSSlider::mouseDragged(NSEvent* event) {
  NSCell* c = cell();
  if (!mTracking || !c) return;
  const NSPoint point = convertPoint_fromView(event->locationInWindow(), nullptr);
  // The cell can end tracking early by returning false. Later drags and the mouse-up are then
  // ignored.
  mTracking = c->continueTracking_at_inView(mLastPoint, point, this);
  // Kept so the next drag, and the final stopTracking call, receive the previous point.
  mLastPoint = point;
  setNeedsDisplay(true);
  if (c->isContinuous()) sendAction_to(action(), target());
}

void NSSlider::mouseUp(NSEvent* event) {
  NSCell* c = cell();
  if (!mTracking || !c) return;
  mTracking = false;
  const NSPoint point = convertPoint_fromView(event->locationInWindow(), nullptr);
  c->stopTracking_at_inView_mouseIsUp(mLastPoint, point, this, true);
  // The action is sent once at release, whether or not the slider is continuous.
  sendAction_to(action(), target());
}
