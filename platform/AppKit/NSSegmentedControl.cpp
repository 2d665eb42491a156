/*
 * Holds a resizable row of segments, each with a label, an image and a width, plus a single
 * selected index where -1 means none. Per-segment accessors raise on a bad index. The selection
 * setters instead fold out-of-range indexes to -1, and the count setter clears a selection that no
 * longer exists.
 */
#include <AppKit/NSImage.h>
#include <AppKit/NSSegmentedControl.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSCoder.h>
#include <Foundation/NSException.h>

OBJC_CLASS_DEFINE(NSSegmentedControl)

NSObject* NSSegmentedControl::initWithCoder(NSCoder* coder) {
  NSControl::initWithCoder(coder);
  // The count comes first so that labels and selection are checked against it.
  setSegmentCount(coder->decodeIntegerForKey(NSSTR("segmentCount")));
  if (auto* labels = NSDynamicCast<NSArray>(coder->decodeObjectForKey(NSSTR("labels")))) {
    // A labels array longer than the stored count grows the control to fit it, rather than raising
    // in setLabel_forSegment.
    if (NSInteger(labels->count()) > segmentCount()) setSegmentCount(NSInteger(labels->count()));
    for (NSUInteger i = 0; i < labels->count(); ++i) {
      setLabel_forSegment(NSDynamicCast<NSString>(labels->objectAtIndex(i)), NSInteger(i));
    }
  }
  if (coder->containsValueForKey(NSSTR("selectedSegment"))) {
    // Applied last, after the count is final. An out-of-range index here becomes -1.
    setSelectedSegment(coder->decodeIntegerForKey(NSSTR("selectedSegment")));
  }
  return this;
}

void NSSegmentedControl::check(NSInteger segment) const {
  // The valid range is 0 to count minus 1. With no segments, every index raises, and the message
  // reads "(0...-1)".
  if (segment < 0 || segment >= segmentCount()) {
    NSException::raise_format(NSRangeException, NSSTR("Segment %ld out of range (0...%ld)"), long(segment),
                              long(segmentCount()) - 1);
  }
}

void NSSegmentedControl::setSegmentCount(NSInteger count) {
  // A negative count is treated as 0.
  mSegments.resize(size_t(std::max<NSInteger>(0, count)));
  // A selection beyond the new end is dropped. Shrinking from 5 segments to 3 with segment 4
  // selected leaves no selection.
  if (mSelected >= segmentCount()) mSelected = -1;
  setNeedsDisplay(true);
}

NSString* NSSegmentedControl::labelForSegment(NSInteger segment) const {
  check(segment);
  return mSegments[size_t(segment)].label.get();
}

void NSSegmentedControl::setLabel_forSegment(NSString* label, NSInteger segment) {
  check(segment);
  mSegments[size_t(segment)].label = RefPtr<NSString>(label ? NSString::stringWithString(label) : nullptr);
  setNeedsDisplay(true);
}

NSImage* NSSegmentedControl::imageForSegment(NSInteger segment) const {
  check(segment);
  return mSegments[size_t(segment)].image.get();
}

void NSSegmentedControl::setImage_forSegment(NSImage* image, NSInteger segment) {
  check(segment);
  mSegments[size_t(segment)].image = RefPtr<NSImage>(image);
  setNeedsDisplay(true);
}

CGFloat NSSegmentedControl::widthForSegment(NSInteger segment) const {
  check(segment);
  return mSegments[size_t(segment)].width;
}

void NSSegmentedControl::setWidth_forSegment(CGFloat width, NSInteger segment) {
  check(segment);
  mSegments[size_t(segment)].width = width;
  setNeedsDisplay(true);
}

void NSSegmentedControl::setSelectedSegment(NSInteger segment) {
  // Unlike the per-segment accessors, this never raises: anything outside 0 to count minus 1
  // clears the selection.
  mSelected = segment >= 0 && segment < segmentCount() ? segment : -1;
  setNeedsDisplay(true);
}

void NSSegmentedControl::setSelected_forSegment(bool selected, NSInteger segment) {
  check(segment);
  // Selecting one segment replaces the previous selection. Deselecting only clears the selection
  // when it is this segment.
  if (selected) {
    mSelected = segment;
  } else if (mSelected == segment) {
    mSelected = -1;
  }
  setNeedsDisplay(true);
}

bool NSSegmentedControl::selectSegmentWithTag(NSInteger tag) {
  // The tag is used as the segment index itself.
  if (tag < 0 || tag >= segmentCount()) return false;
  setSelectedSegment(tag);
  return true;
}

void NSSegmentedControl::performClickOnSegment(NSInteger segment) {
  // Out-of-range segments and a disabled control are ignored silently, and no action is sent.
  if (segment < 0 || segment >= segmentCount() || !isEnabled()) return;
  setSelectedSegment(segment);
  sendAction_to(action(), target());
}
