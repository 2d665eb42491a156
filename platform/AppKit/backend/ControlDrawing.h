#pragma once
// The parts that standard controls and menus are drawn from (inner workings of AppKit): bezels,
// check boxes, radio buttons and lines of text, in the current graphics context and its view's
// coordinates. Flipped views pass flipped, so that marks keep their way up.
#include <AppKit/NSGeometry.h>
#include <AppKit/NSParagraphStyle.h>
#include <Foundation/NSString.h>

class NSColor;
class NSFont;

namespace AppKitBackend::ControlDrawing {

// The font of a control that names none.
NSFont* defaultFont();
// The width that one line of the text takes.
CGFloat lineWidth(NSString* text, NSFont* font);
// One line of text, centred up and down in the rectangle and shortened with an ellipsis where
// it is too long for it.
void drawLine(NSString* text, NSRect rect, NSFont* font, NSColor* color, NSTextAlignment alignment);

// The rounded bezel of a push button or pop-up button; darker while pressed.
void drawBezel(NSRect rect, bool enabled, bool pressed);
// The sunken white field of an editable or bezeled text field, or a plain frame around it.
void drawFieldBezel(NSRect rect, bool bezeled, bool enabled);
// The box of a check box, with a tick when on and a dash when mixed.
void drawCheckBox(NSRect box, NSInteger state, bool enabled, bool pressed, bool flipped);
// The circle of a radio button, with a dot when on.
void drawRadio(NSRect box, bool on, bool enabled, bool pressed);
// The two small arrows at the right of a pop-up button.
void drawPopUpArrows(NSRect rect, bool enabled);
// A progress bar: a sunken track filled from the left by the share (0 to 1) in the control tint.
void drawProgressBar(NSRect rect, double share);
// The colour behind a highlighted menu item or an open menu's title.
NSColor* selectionColor();
// A filled rectangle in the colour.
void fill(NSRect rect, NSColor* color);

}  // namespace AppKitBackend::ControlDrawing
