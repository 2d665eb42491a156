/*
 * Implements the button cell's setup, its decoding, the mapping from button type to the highlight
 * and state masks, and its drawing. A cell made in code or decoded from a coder starts bordered
 * and centred. setButtonType rewrites both masks, and changesState and drawWithFrame_inView read
 * them back. Drawing picks one of two paths by type: check boxes and radio buttons get a mark with
 * the title beside it, and every other type gets a bezel, a centred image and an inset title. All
 * painting goes through ControlDrawing.
 */
#include <AppKit/NSButtonCell.h>
#include <AppKit/NSColor.h>
#include <AppKit/NSImage.h>
#include <AppKit/NSView.h>
#include <Foundation/NSCoder.h>

#include <algorithm>
#include <cmath>

#include "backend/ControlDrawing.h"

using namespace AppKitBackend;

OBJC_CLASS_DEFINE(NSButtonCell)

namespace {

// The side of a check box or radio button, and the room between it and its title.
constexpr CGFloat kMarkSide = 14;
constexpr CGFloat kMarkGap = 6;

}  // namespace

// The defaults differ from a plain cell's, which starts unbordered with natural alignment.
NSCell* NSButtonCell::initTextCell(NSString* text) {
  NSActionCell::initTextCell(text);
  setBordered(true);
  setAlignment(NSCenterTextAlignment);
  return this;
}

// NSCell::initWithCoder calls the virtual initTextCell, so the override above runs first. It then
// assigns the bordered flag from the coder, after initTextCell has set it, which is why the flag
// is set again when the key is absent.
NSObject* NSButtonCell::initWithCoder(NSCoder* coder) {
  NSActionCell::initWithCoder(coder);
  // Bordered unless the nib says otherwise, as a button made in code is.
  if (!coder->containsValueForKey(NSSTR("bordered"))) setBordered(true);
  // The type goes through setButtonType so that the masks follow it. The bezel style and image
  // position are plain values and are stored directly.
  if (coder->containsValueForKey(NSSTR("buttonType")))
    setButtonType(NSButtonType(coder->decodeIntegerForKey(NSSTR("buttonType"))));
  if (coder->containsValueForKey(NSSTR("bezelStyle")))
    mBezelStyle = NSBezelStyle(coder->decodeIntegerForKey(NSSTR("bezelStyle")));
  if (coder->containsValueForKey(NSSTR("imagePosition"))) {
    mImagePosition = NSCellImagePosition(coder->decodeIntegerForKey(NSSTR("imagePosition")));
  }
  return this;
}

void NSButtonCell::setAlternateImage(NSImage* image) { mAlternateImage = RefPtr<NSImage>(image); }

// Each case sets both masks and so replaces any earlier setHighlightsBy or setShowsStateBy; set
// the type before customising the masks. The default case matches the member defaults and covers
// NSMomentaryPushInButton.
void NSButtonCell::setButtonType(NSButtonType type) {
  mButtonType = type;
  switch (type) {
    case NSMomentaryLightButton:
      mHighlightsBy = NSChangeBackgroundCellMask;
      mShowsStateBy = NSNoCellMask;
      break;
    case NSPushOnPushOffButton:
      mHighlightsBy = NSPushInCellMask | NSChangeGrayCellMask;
      mShowsStateBy = NSChangeBackgroundCellMask;
      break;
    case NSToggleButton:
      mHighlightsBy = NSPushInCellMask | NSContentsCellMask;
      mShowsStateBy = NSContentsCellMask;
      break;
    case NSSwitchButton:
    case NSRadioButton:
      mHighlightsBy = NSContentsCellMask;
      mShowsStateBy = NSContentsCellMask;
      break;
    case NSMomentaryChangeButton:
      mHighlightsBy = NSContentsCellMask;
      mShowsStateBy = NSNoCellMask;
      break;
    case NSOnOffButton:
      mHighlightsBy = NSChangeBackgroundCellMask;
      mShowsStateBy = NSChangeBackgroundCellMask;
      break;
    default:
      mHighlightsBy = NSPushInCellMask | NSChangeGrayCellMask;
      mShowsStateBy = NSNoCellMask;
      break;
  }
}

// The five listed types always change state, whatever their masks. A momentary type changes state
// only when its showsStateBy has been set non-zero afterwards; for example, NSMomentaryLightButton
// with NSContentsCellMask does.
bool NSButtonCell::changesState() const {
  switch (mButtonType) {
    case NSPushOnPushOffButton:
    case NSToggleButton:
    case NSSwitchButton:
    case NSRadioButton:
    case NSOnOffButton:
      return true;
    default:
      return mShowsStateBy != NSNoCellMask;
  }
}

// In the mixed state, or with no alternate image, the main image is shown.
NSImage* NSButtonCell::shownImage() const {
  return state() == NSOnState && mAlternateImage ? mAlternateImage.get() : image();
}

void NSButtonCell::drawWithFrame_inView(NSRect cellFrame, NSView* controlView) {
  // Check boxes and radio buttons ignore the bordered flag, the masks and the image.
  if (mButtonType == NSSwitchButton || mButtonType == NSRadioButton) {
    drawSwitch(cellFrame, controlView && controlView->isFlipped());
    return;
  }
  // True only when the state is shown by background or grey. An NSOnOffButton that is on draws a
  // pressed bezel, while an NSToggleButton shows by contents and relies on its alternate image
  // instead.
  const bool showsOn =
      state() == NSOnState && (mShowsStateBy & (NSChangeBackgroundCellMask | NSChangeGrayCellMask));
  if (isBordered()) ControlDrawing::drawBezel(cellFrame, isEnabled(), isHighlighted() || showsOn);
  if (NSImage* shown = shownImage()) {
    // The image is drawn at its own size, centred and not scaled, so a large image can spill past
    // the frame; at half opacity when disabled.
    const NSSize size = shown->size();
    shown->drawInRect_fromRect_operation_fraction(
        NSMakeRect(NSMidX(cellFrame) - size.width / 2, NSMidY(cellFrame) - size.height / 2, size.width,
                   size.height),
        NSZeroRect, NSCompositeSourceOver, isEnabled() ? 1.0 : 0.5);
  }
  // Any position other than NSImageOnly draws the title as well, centred over the same area as the
  // image, with a 6-point side inset when bordered and 2 otherwise.
  if (mImagePosition != NSImageOnly) drawTitle(NSInsetRect(cellFrame, isBordered() ? 6 : 2, 0), alignment());
}

void NSButtonCell::drawSwitch(NSRect cellFrame, bool flipped) {
  // The mark shrinks to fit a short frame: a 10-point-high frame gives a 10-point box. Its top is
  // rounded to a whole point.
  const CGFloat side = std::min(kMarkSide, cellFrame.size.height);
  const NSRect box = NSMakeRect(NSMinX(cellFrame) + 2, std::round(NSMidY(cellFrame) - side / 2), side, side);
  if (mButtonType == NSRadioButton) {
    ControlDrawing::drawRadio(box, state() == NSOnState, isEnabled(), isHighlighted());
  } else {
    // A check box is given the full state, so it can draw the mixed state, while a radio button
    // only learns whether the state is on.
    ControlDrawing::drawCheckBox(box, state(), isEnabled(), isHighlighted(), flipped);
  }
  // With a frame at x 0, the box spans 2 to 16 and the title starts at 22, filling the rest of the
  // width.
  const CGFloat left = NSMaxX(box) + kMarkGap;
  drawTitle(NSMakeRect(left, NSMinY(cellFrame), NSMaxX(cellFrame) - left, cellFrame.size.height),
            NSLeftTextAlignment);
}

void NSButtonCell::drawTitle(NSRect rect, NSTextAlignment alignment) const {
  ControlDrawing::drawLine(title(), rect, font(),
                           isEnabled() ? NSColor::controlTextColor() : NSColor::disabledControlTextColor(),
                           alignment);
}
