/*
 * A segmented control acting as the multi-view switching control. It gets one segment per host
 * title, in the host's sorted order, each labelled when showTitles is on, given the view's icon
 * when showIconImages is on, and sized by segmentWidth. Clicking a segment passes its title to the
 * delegate host. Each refresh rebuilds the segments and then asks the host to follow the control's
 * selection, so the two end up agreeing. Decoding from a nib sets titles on, images off and
 * automatic width.
 */
#include "NSUIMultiViewSegmentedControl.h"

#include <AppKit/NSImage.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSException.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSValue.h>
#include <objc/MethodTable.h>

// Always 1.
int import_NSUIMultiViewSegmentedControl() { return 1; }

OBJC_CLASS_DEFINE(NSUIMultiViewSegmentedControl)
NS_PROPERTIES(NSUIMultiViewSegmentedControl,
              NS_PROPERTY("delegate", &NSUIMultiViewSegmentedControl::delegate,
                          &NSUIMultiViewSegmentedControl::setDelegate),
              NS_PROPERTY("showTitles", &NSUIMultiViewSegmentedControl::showTitles,
                          &NSUIMultiViewSegmentedControl::setShowTitles),
              NS_PROPERTY("showIconImages", &NSUIMultiViewSegmentedControl::showIconImages,
                          &NSUIMultiViewSegmentedControl::setShowIconImages),
              NS_PROPERTY("outletSegmentWidthPixels",
                          &NSUIMultiViewSegmentedControl::outletSegmentWidthPixels,
                          &NSUIMultiViewSegmentedControl::setOutletSegmentWidthPixels))
OBJC_METHODS(NSUIMultiViewSegmentedControl,
             OBJC_METHOD("segmentChangedAction:", &NSUIMultiViewSegmentedControl::segmentChangedAction))

NSUIMultiViewSegmentedControl::~NSUIMultiViewSegmentedControl() { setOutletSegmentWidthPixels(nullptr); }

NSObject* NSUIMultiViewSegmentedControl::initWithCoder(NSCoder* coder) {
  NSObject* result = NSSegmentedControl::initWithCoder(coder);
  // The defaults are set only after the superclass has decoded the control, and only when decoding
  // succeeded.
  if (!result) return nullptr;
  mShowTitles = true;
  mShowIconImages = false;
  mOutletSegmentWidthPixels = nullptr;
  return result;
}

void NSUIMultiViewSegmentedControl::setOutletSegmentWidthPixels(NSNumber* width) {
  mOutletSegmentWidthPixels = RefPtr<NSNumber>(width);
}

CGFloat NSUIMultiViewSegmentedControl::segmentWidth() const {
  // An explicit width outlet wins and is truncated to a whole number. Otherwise the frame width,
  // less the margin, is shared equally: a 300-wide frame with margin m and 3 segments gives (300 −
  // m) / 3 each. With no segments the width is 72.
  if (mOutletSegmentWidthPixels) return CGFloat(mOutletSegmentWidthPixels->integerValue());
  if (segmentCount() > 0)
    return (frame().size.width - defaultAutoSegmentMarginWidth()) / CGFloat(segmentCount());
  return 72.0;
}

void NSUIMultiViewSegmentedControl::segmentChangedAction(NSObject*) {
  // The weak delegate is held strongly for the length of the call.
  RefPtr<NSObject> delegate = mDelegate.get();
  if (auto* host = dynamic_cast<protocol_MultiViewHost*>(delegate.get()))
    host->setSelectedMultiViewTitle(selectedMultiViewTitle());
}

void NSUIMultiViewSegmentedControl::refreshMultiViewTitlesWithSelection(NSString*) {
  RefPtr<NSObject> delegate = mDelegate.get();
  auto* host = dynamic_cast<protocol_MultiViewHost*>(delegate.get());
  if (!host) return;
  RefPtr<NSArray> titles(host->switchingMultiViewTitleList());
  if (!titles) return;
  // Setting the count drops surplus segments and adds new ones. The loop below then rewrites each
  // segment's label, image and width.
  setSegmentCount(NSInteger(titles->count()));
  RefPtr<NSString> selected(host->selectedMultiViewTitle());
  for (NSUInteger i = 0; i < titles->count(); ++i) {
    auto* title = static_cast<NSString*>(titles->objectAtIndex(i));
    const NSInteger segment = NSInteger(i);
    if (mShowTitles) setLabel_forSegment(title, segment);
    if (mShowIconImages) {
      // Only views speaking protocol_MultiViewClient that return an image set one. Other segments
      // keep any image they already had.
      if (auto* client = dynamic_cast<protocol_MultiViewClient*>(host->multiViewWithTitle(title))) {
        if (NSImage* image = client->multiViewIconImage()) setImage_forSegment(image, segment);
      }
    }
    setWidth_forSegment(segmentWidth(), segment);
    // With no host selection the control keeps its selected segment. A segment already selected is
    // not selected again.
    if (selected && title->isEqualToString(selected.get()) && !isSelectedForSegment(segment))
      setSelectedSegment(segment);
  }
  // The host is asked to follow the control. With NSUIMultiViewController as host this shows the
  // view whose title the control now selects, and reports when there is none.
  host->multiViewSwitchingControlSelectionChanged(this);
}

bool NSUIMultiViewSegmentedControl::setSelectedMultiViewTitle(NSString* title) {
  try {
    for (NSInteger i = 0; i < segmentCount(); ++i) {
      NSString* label = labelForSegment(i);
      // Labels are matched exactly, case included. Segments without labels, such as when titles
      // are off, never match, so the answer is then false.
      if (label && title && label->compare(title) == NSOrderedSame) {
        setSelectedSegment(i);
        return true;
      }
    }
  } catch (const NSException::Raised&) {
  }
  return false;
}

NSString* NSUIMultiViewSegmentedControl::selectedSegmentLabel() const {
  // Null when no segment is selected. A raised exception is logged and also gives null.
  try {
    return hasSelectedSegment() ? labelForSegment(selectedSegment()) : nullptr;
  } catch (const NSException::Raised& raised) {
    NSLog(NSSTR("NSUIMultiViewSegmentedControl::selectedSegmentLabel: exception:%@\n"), raised.exception());
    return nullptr;
  }
}
