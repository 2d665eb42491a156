/*
 * Draws control parts straight into the current graphics context with Bezier paths and string
 * drawing. Each helper sets the fill or stroke colour just before it fills or strokes, so no
 * colour carries over from a caller. attributes() supplies the same defaults to measuring and
 * drawing, so lineWidth() matches what drawLine() draws. Insets of half a point put 1-point
 * strokes on whole pixels.
 */
#include "backend/ControlDrawing.h"

#include <AppKit/NSBezierPath.h>
#include <AppKit/NSColor.h>
#include <AppKit/NSFont.h>
#include <AppKit/NSGraphics.h>
#include <AppKit/NSStringDrawing.h>
#include <Foundation/NSDictionary.h>

#include <algorithm>
#include <cmath>

namespace AppKitBackend::ControlDrawing {

namespace {

NSColor* white(CGFloat level) { return NSColor::colorWithCalibratedWhite_alpha(level, 1); }

// A null font, colour or style falls back to the default font, control text colour and default
// paragraph style. lineWidth() passes only a font, so its width matches drawLine() for the same
// font.
NSDictionary* attributes(NSFont* font, NSColor* color, NSParagraphStyle* style) {
  return NSDictionary::dictionaryWithObjects_forKeys(
      {font ? font : defaultFont(), color ? color : NSColor::controlTextColor(),
       style ? style : NSParagraphStyle::defaultParagraphStyle()},
      {NSFontAttributeName, NSForegroundColorAttributeName, NSParagraphStyleAttributeName});
}

// The border colour of a control: fainter when it is disabled.
NSColor* borderColor(bool enabled) { return white(enabled ? 0.55 : 0.75); }

void stroke(NSBezierPath* path, NSColor* color, CGFloat width) {
  color->setStroke();
  path->setLineWidth(width);
  path->stroke();
}

}  // namespace

NSFont* defaultFont() { return NSFont::systemFontOfSize(NSFont::systemFontSize()); }

CGFloat lineWidth(NSString* text, NSFont* font) {
  if (!text) return 0;
  return NSStringDrawing::sizeWithAttributes(text, attributes(font, nullptr, nullptr)).width;
}

void drawLine(NSString* text, NSRect rect, NSFont* font, NSColor* color, NSTextAlignment alignment) {
  if (!text || text->length() == 0 || NSIsEmptyRect(rect)) return;
  // The shared default style is copied before its alignment and truncation are changed.
  RefPtr<NSMutableParagraphStyle> style = adopt(NSParagraphStyle::defaultParagraphStyle()->mutableCopy());
  style->setAlignment(alignment);
  style->setLineBreakMode(NSLineBreakByTruncatingTail);
  NSDictionary* laid = attributes(font, color, style.get());
  // The line's own height, whole pixels, in the middle of the rectangle: text never lands
  // half a pixel off and blurs.
  const CGFloat height = std::ceil(NSStringDrawing::sizeWithAttributes(text, laid).height);
  // Example: a rectangle at y 0, 22 high, and text 15.2 high give height ceil(15.2) = 16 and y =
  // round(11 - 8) = 3.
  const CGFloat y = std::round(NSMidY(rect) - height / 2);
  NSStringDrawing::drawInRect_withAttributes(text, NSMakeRect(rect.origin.x, y, rect.size.width, height),
                                             laid);
}

void drawBezel(NSRect rect, bool enabled, bool pressed) {
  // Insetting a whole-pixel rectangle by 1.5 puts the 1-point border on the centre of the second
  // pixel. Rectangles 3 points or less across draw nothing.
  const NSRect inside = NSInsetRect(rect, 1.5, 1.5);
  if (NSIsEmptyRect(inside)) return;
  NSBezierPath* path = NSBezierPath::bezierPathWithRoundedRect_xRadius_yRadius(inside, 4, 4);
  // Pressed is darkest (0.78), then disabled (0.94), then enabled (0.98).
  white(pressed ? 0.78 : enabled ? 0.98 : 0.94)->setFill();
  path->fill();
  stroke(path, borderColor(enabled), 1);
}

void drawFieldBezel(NSRect rect, bool bezeled, bool enabled) {
  // The background fills the whole rectangle even when it is too small for the frame.
  fill(rect, NSColor::textBackgroundColor());
  const NSRect edge = NSInsetRect(rect, 0.5, 0.5);
  if (NSIsEmptyRect(edge)) return;
  // Without a bezel the frame is black whether or not the field is enabled.
  stroke(NSBezierPath::bezierPathWithRect(edge), bezeled ? borderColor(enabled) : NSColor::blackColor(), 1);
}

void drawCheckBox(NSRect box, NSInteger state, bool enabled, bool pressed, bool flipped) {
  const NSRect inside = NSInsetRect(box, 0.5, 0.5);
  NSBezierPath* frame = NSBezierPath::bezierPathWithRoundedRect_xRadius_yRadius(inside, 2, 2);
  white(pressed ? 0.8 : 1)->setFill();
  frame->fill();
  stroke(frame, borderColor(enabled), 1);
  // State 0 draws only the box; a positive state draws a tick and a negative one a dash.
  if (state == 0) return;
  // Marks are placed from the box's top, whichever way the view's y axis runs.
  auto at = [&](CGFloat across, CGFloat down) {
    // Example: a box at y 10, 14 high, and down 0.24 give y 13.36 when flipped and 24 - 3.36 =
    // 20.64 when not, 3.36 from the top either way.
    const CGFloat y = flipped ? NSMinY(box) + down * box.size.height : NSMaxY(box) - down * box.size.height;
    return NSMakePoint(NSMinX(box) + across * box.size.width, y);
  };
  NSBezierPath* mark = NSBezierPath::bezierPath();
  if (state > 0) {
    mark->moveToPoint(at(0.22, 0.52));
    mark->lineToPoint(at(0.42, 0.74));
    mark->lineToPoint(at(0.8, 0.24));
  } else {
    mark->moveToPoint(at(0.25, 0.5));
    mark->lineToPoint(at(0.75, 0.5));
  }
  mark->setLineCapStyle(NSRoundLineCapStyle);
  mark->setLineJoinStyle(NSRoundLineJoinStyle);
  stroke(mark, enabled ? NSColor::controlTextColor() : NSColor::disabledControlTextColor(), 2);
}

void drawRadio(NSRect box, bool on, bool enabled, bool pressed) {
  NSBezierPath* circle = NSBezierPath::bezierPathWithOvalInRect(NSInsetRect(box, 0.5, 0.5));
  white(pressed ? 0.8 : 1)->setFill();
  circle->fill();
  stroke(circle, borderColor(enabled), 1);
  if (!on) return;
  (enabled ? NSColor::controlTextColor() : NSColor::disabledControlTextColor())->setFill();
  // Insetting by 30% on each side leaves a dot 40% of the box across.
  NSBezierPath::bezierPathWithOvalInRect(NSInsetRect(box, box.size.width * 0.3, box.size.height * 0.3))
      ->fill();
}

// Two closed triangles 7 points wide, one pointing up and one down, 1.5 to 5 points from the
// centre, filled together in one colour.
void drawPopUpArrows(NSRect rect, bool enabled) {
  const CGFloat x = NSMidX(rect), y = NSMidY(rect);
  NSBezierPath* arrows = NSBezierPath::bezierPath();
  arrows->moveToPoint(NSMakePoint(x - 3.5, y + 1.5));
  arrows->lineToPoint(NSMakePoint(x, y + 5));
  arrows->lineToPoint(NSMakePoint(x + 3.5, y + 1.5));
  arrows->closePath();
  arrows->moveToPoint(NSMakePoint(x - 3.5, y - 1.5));
  arrows->lineToPoint(NSMakePoint(x, y - 5));
  arrows->lineToPoint(NSMakePoint(x + 3.5, y - 1.5));
  arrows->closePath();
  (enabled ? NSColor::controlTextColor() : NSColor::disabledControlTextColor())->setFill();
  arrows->fill();
}

void drawProgressBar(NSRect rect, double share) {
  const NSRect track = NSInsetRect(rect, 0.5, 0.5);
  if (NSIsEmptyRect(track)) return;
  NSBezierPath* frame = NSBezierPath::bezierPathWithRoundedRect_xRadius_yRadius(track, 3, 3);
  white(0.9)->setFill();
  frame->fill();
  const NSRect done =
      NSMakeRect(NSMinX(rect) + 1, NSMinY(rect) + 1,
                 std::round((rect.size.width - 2) * std::clamp(share, 0.0, 1.0)), rect.size.height - 2);
  if (!NSIsEmptyRect(done)) fill(done, NSColor::colorForControlTint(NSColor::currentControlTint()));
  // The frame is stroked last so the border covers the edge of the fill.
  stroke(frame, borderColor(true), 1);
}

// A fixed blue that does not follow the control tint.
NSColor* selectionColor() { return NSColor::colorWithCalibratedRed_green_blue_alpha(0.22, 0.45, 0.85, 1); }

void fill(NSRect rect, NSColor* color) {
  color->setFill();
  NSBezierPath::fillRect(rect);
}

}  // namespace AppKitBackend::ControlDrawing
