/*
 * Draws a text field cell as an optional field frame under one line of its string value, inset at
 * the left and right only.
 */
#include <AppKit/NSColor.h>
#include <AppKit/NSTextFieldCell.h>

#include "backend/ControlDrawing.h"

using namespace AppKitBackend;

OBJC_CLASS_DEFINE(NSTextFieldCell)

namespace {

// How far the text keeps from the cell's edges, and from a bezel's or border's.
constexpr CGFloat kTextInset = 2;
constexpr CGFloat kFramedTextInset = 4;

}  // namespace

NSTextFieldCell::~NSTextFieldCell() = default;

NSColor* NSTextFieldCell::textColor() const {
  // With no colour set, the control text colour is returned each time.
  return mTextColor ? mTextColor.get() : NSColor::controlTextColor();
}

void NSTextFieldCell::setTextColor(NSColor* color) { mTextColor = RefPtr<NSColor>(color); }

void NSTextFieldCell::drawWithFrame_inView(NSRect cellFrame, NSView*) {
  // A bezel or border widens the side inset from 2 to 4 points. A disabled cell draws in the
  // disabled text colour instead of its own.
  const bool framed = isBezeled() || isBordered();
  if (framed) ControlDrawing::drawFieldBezel(cellFrame, isBezeled(), isEnabled());
  ControlDrawing::drawLine(stringValue(), NSInsetRect(cellFrame, framed ? kFramedTextInset : kTextInset, 0),
                           font(), isEnabled() ? textColor() : NSColor::disabledControlTextColor(),
                           alignment());
}
