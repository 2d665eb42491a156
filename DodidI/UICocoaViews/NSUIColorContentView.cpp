/*
 * Implements views that fill with one RGB colour at one opacity. The base sets its colour in
 * initColorContentView at init, whether the view is made in code or loaded from a nib. Each
 * subclass either overrides that setup to pick a colour or overrides drawRect to pick a shape: the
 * full area, a rounded rect, top- or bottom-rounded, a circle or a knob. Every fill except the
 * knob goes through beginFill, which saves the graphics state and sets the fill colour; the drawer
 * then restores the state.
 */
#include "NSUIColorContentView.h"

#include <AppKit/NSColor.h>
#include <AppKit/NSGraphics.h>
#include <AppKit/NSGraphicsContext.h>
#include <Foundation/NSBridging.h>

#include "CoreMachDebug.h"
#include "NSUIColorDrawing.h"

int import_NSUIColorContentView() { return import_NSUIColorDrawing(); }

OBJC_CLASS_DEFINE(NSUIColorContentView)

NSUIColorContentView* NSUIColorContentView::colorViewWith(const float* rgb, Class cls) {
  // A class that is null or not NSUIColorContentView (or a subclass) gives null, after a debug
  // report.
  NSObject* made = cls && class_isSubclassOfClass(cls, class_()) ? class_createInstance(cls) : nullptr;
  auto* view = made ? static_cast<NSUIColorContentView*>(static_cast<NSView*>(made->init())) : nullptr;
  if (!view) {
    _CoreMachDebugVerifyBody(__FUNCTION__, __FILE__, __LINE__, " code : newView");
    return nullptr;
  }
  // With null rgb the view keeps the colour its initColorContentView chose.
  if (rgb) view->setColor(rgb);
  return view;
}

// Both initializers call the virtual setup, so a subclass colour applies however the view is
// created.
NSView* NSUIColorContentView::initWithFrame(NSRect frame) {
  if (!NSView::initWithFrame(frame)) return nullptr;
  initColorContentView();
  return this;
}

NSObject* NSUIColorContentView::initWithCoder(NSCoder* coder) {
  if (!NSView::initWithCoder(coder)) return nullptr;
  initColorContentView();
  return this;
}

// Grey 1.0 at opacity 1.0: opaque white until a subclass overrides this setup.
void NSUIColorContentView::initColorContentView() { setGreyColor_withOpacity(1.0f, 1.0f); }

// Sets only the three colour components; the opacity stays as it was.
void NSUIColorContentView::setGreyColor(float grey) {
  viewColorRGB[0] = viewColorRGB[1] = viewColorRGB[2] = grey;
}

// Reads exactly three floats from rgb; a null pointer changes nothing.
void NSUIColorContentView::setColor(const float* rgb) {
  if (!rgb) return;
  viewColorRGB[0] = rgb[0];
  viewColorRGB[1] = rgb[1];
  viewColorRGB[2] = rgb[2];
}

void NSUIColorContentView::setGreyColor_withOpacity(float grey, float opacity) {
  setGreyColor(grey);
  setOpacity(opacity);
}

void NSUIColorContentView::setAccentColors() {
  setMedGreyOpaque();
  // The opacity is set after the grey, so 0.25 is the value that remains.
  setOpacity(0.25f);
}

// Returns null when there is no current graphics context, and then no drawer paints anything. A
// non-null result has its state saved, so the caller must restore it.
CGContextRef NSUIColorContentView::beginFill() const {
  NSGraphicsContext* graphics = NSGraphicsContext::currentContext();
  CGContextRef context = graphics ? graphics->CGContext() : nullptr;
  if (!context) return nullptr;
  CGContextSaveGState(context);
  CGContextSetRGBFillColor(context, viewColorRGB[0], viewColorRGB[1], viewColorRGB[2], alphaOpacity);
  return context;
}

void NSUIColorContentView::drawRect(NSRect rect) {
  if (CGContextRef context = beginFill()) {
    // Fills only the rect that needs redrawing, not the whole bounds.
    CGContextFillRect(context, rect);
    CGContextRestoreGState(context);
  }
}

void NSUIColorContentView::drawRect_EllipseRect(NSRect) {
  if (CGContextRef context = beginFill()) {
    // The ellipse always fits the bounds, whatever rect is being redrawn.
    CGContextFillEllipseInRect(context, bounds());
    CGContextRestoreGState(context);
  }
}

// Flags 1 (top corners), 2 (bottom corners) and 3 (all corners) are drawn; any other value draws
// nothing.
void NSUIColorContentView::drawRect_roundRect_withCorner_withFlags(NSRect, float radius, unsigned flags) {
  const NSRect b = bounds();
  NSRect rounded;
  switch (flags) {
    case 1:
      // Twice as high, reaching one view height below: only the top corners lie inside.
      rounded = NSMakeRect(b.origin.x, b.origin.y - b.size.height, b.size.width, 2 * b.size.height);
      break;
    case 2:
      // Twice as high from the origin, so the area extends one view height past the top and only
      // the bottom corners lie inside.
      rounded = NSMakeRect(b.origin.x, b.origin.y, b.size.width, 2 * b.size.height);
      break;
    case 3:
      rounded = b;
      break;
    default:
      return;
  }
  if (CGContextRef context = beginFill()) {
    NSUIFillRoundRect(context, rounded, 0.0f, radius);
    CGContextRestoreGState(context);
  }
}

// NSUI_COLOR_DEFINE makes a subclass that only changes the colour setup, and NSUI_SHAPE_DEFINE
// makes one that only changes drawRect.
#define NSUI_COLOR_DEFINE(Name, setUp) \
  OBJC_CLASS_DEFINE(Name)              \
  void Name::initColorContentView() { setUp; }
#define NSUI_SHAPE_DEFINE(Name, draw) \
  OBJC_CLASS_DEFINE(Name)             \
  void Name::drawRect(NSRect rect) { draw; }

NSUI_COLOR_DEFINE(NSUIWhiteOpaqueView, setWhiteOpaque())
NSUI_COLOR_DEFINE(NSUILightGreyOpaqueView, setLightGreyOpaque())
NSUI_COLOR_DEFINE(NSUIGreyOpaqueView, setGreyOpaque())
NSUI_COLOR_DEFINE(NSUIMedGreyOpaqueView, setMedGreyOpaque())
NSUI_COLOR_DEFINE(NSUIDarkGreyOpaqueView, setDarkGreyOpaque())
NSUI_COLOR_DEFINE(NSUIOpaqueBlackView, setOpaqueBlack())
NSUI_COLOR_DEFINE(NSUITransparentView, setGreyColor_withOpacity(1.0f, 0.0f))

OBJC_CLASS_DEFINE(NSUIGreyStrokedRoundRectView)

void NSUIGreyStrokedRoundRectView::initColorContentView() { setGreyColor(0.75f); }

void NSUIGreyStrokedRoundRectView::drawRect(NSRect) {
  if (CGContextRef context = beginFill()) {
    // The stroke uses the view colour at full alpha, while the fill from beginFill keeps the
    // view's opacity.
    CGContextSetRGBStrokeColor(context, viewColorRGB[0], viewColorRGB[1], viewColorRGB[2], 1.0);
    NSUIFillRoundRect(context, bounds(), 3.0f, 0.25f);
    CGContextRestoreGState(context);
  }
}

NSUI_SHAPE_DEFINE(NSUIBlackRoundRectView, drawRect_roundRect(rect))
NSUI_SHAPE_DEFINE(NSUIDarkGreyRoundRectView, drawRect_roundRect(rect))
NSUI_SHAPE_DEFINE(NSUIGreyRoundRectView, drawRect_roundRect(rect))
NSUI_SHAPE_DEFINE(NSUIWhiteRoundRectView, drawRect_roundRect(rect))

NSUI_SHAPE_DEFINE(NSUIBlackRoundRectViewCorner10, drawRect_roundRect_withCornerPixels(rect, 10.0f))
NSUI_SHAPE_DEFINE(NSUIDarkGreyRoundRectViewCorner10, drawRect_roundRect_withCornerPixels(rect, 10.0f))
NSUI_SHAPE_DEFINE(NSUIGreyRoundRectViewCorner10, drawRect_roundRect_withCornerPixels(rect, 10.0f))
NSUI_SHAPE_DEFINE(NSUIMedGreyRoundRectViewCorner10, drawRect_roundRect_withCorner_withFlags(rect, 10.0f, 3))
NSUI_SHAPE_DEFINE(NSUIWhiteRoundRectViewCorner10, drawRect_roundRect_withCorner_withFlags(rect, 10.0f, 3))

NSUI_SHAPE_DEFINE(NSUIBlackRoundRectTopViewCorner10, drawRect_roundRect_withCorner_withFlags(rect, 10.0f, 1))
NSUI_SHAPE_DEFINE(NSUIDarkGreyRoundRectTopViewCorner10,
                  drawRect_roundRect_withCorner_withFlags(rect, 10.0f, 1))
NSUI_SHAPE_DEFINE(NSUIGreyRoundRectTopViewCorner10, drawRect_roundRect_withCorner_withFlags(rect, 10.0f, 1))
NSUI_SHAPE_DEFINE(NSUIMedGreyRoundRectTopViewCorner10,
                  drawRect_roundRect_withCorner_withFlags(rect, 10.0f, 1))
NSUI_SHAPE_DEFINE(NSUIWhiteRoundRectTopViewCorner10, drawRect_roundRect_withCorner_withFlags(rect, 10.0f, 1))

NSUI_SHAPE_DEFINE(NSUIBlackRoundRectBottomViewCorner10,
                  drawRect_roundRect_withCorner_withFlags(rect, 10.0f, 2))
NSUI_SHAPE_DEFINE(NSUIDarkGreyRoundRectBottomViewCorner10,
                  drawRect_roundRect_withCorner_withFlags(rect, 10.0f, 2))
NSUI_SHAPE_DEFINE(NSUIGreyRoundRectBottomViewCorner10,
                  drawRect_roundRect_withCorner_withFlags(rect, 10.0f, 2))
NSUI_SHAPE_DEFINE(NSUIMedGreyRoundRectBottomViewCorner10,
                  drawRect_roundRect_withCorner_withFlags(rect, 10.0f, 2))
NSUI_SHAPE_DEFINE(NSUIWhiteRoundRectBottomViewCorner10,
                  drawRect_roundRect_withCorner_withFlags(rect, 10.0f, 2))

// The corners outside the circle are cleared, whatever lies behind the view.
#define NSUI_CIRCLE_DRAWING     \
  NSColor::clearColor()->set(); \
  NSRectFill(bounds());         \
  drawRect_EllipseRect(rect)

NSUI_SHAPE_DEFINE(NSUIBlackCircleView, NSUI_CIRCLE_DRAWING)
NSUI_SHAPE_DEFINE(NSUIDarkGreyCircleView, NSUI_CIRCLE_DRAWING)
NSUI_SHAPE_DEFINE(NSUIGreyCircleView, NSUI_CIRCLE_DRAWING)

#undef NSUI_CIRCLE_DRAWING

OBJC_CLASS_DEFINE(NSUIAccentRoundRectView)
void NSUIAccentRoundRectView::initColorContentView() { setAccentColors(); }
void NSUIAccentRoundRectView::drawRect(NSRect rect) { drawRect_roundRect(rect); }
NSUI_SHAPE_DEFINE(NSUIAccentRoundRectViewCorner10, drawRect_roundRectCorner10(rect))

OBJC_CLASS_DEFINE(NSUIBaseLozengeView)
void NSUIBaseLozengeView::initColorContentView() { setGreyColor_withOpacity(0.75f, 0.8f); }
// Draws without beginFill: the knob gets the colour and opacity as arguments, and nothing is drawn
// when there is no current context.
void NSUIBaseLozengeView::drawRect(NSRect) {
  NSGraphicsContext* graphics = NSGraphicsContext::currentContext();
  if (graphics) NSUIDrawKnobInContext(graphics->CGContext(), viewColorRGB, alphaOpacity, bounds());
}

// Each lozenge subclass only sets a grey and an opacity; the shape comes from NSUIBaseLozengeView.
NSUI_COLOR_DEFINE(NSUIGreyLozengeView, setGreyColor_withOpacity(0.75f, 0.8f))
NSUI_COLOR_DEFINE(NSUIDarkGreyLozengeView, setGreyColor_withOpacity(0.25f, 0.75f))
NSUI_COLOR_DEFINE(NSUIMedGreyLozengeView, setGreyColor_withOpacity(0.5f, 0.75f))
NSUI_COLOR_DEFINE(NSUIBlackLozengeView, setGreyColor_withOpacity(0.05f, 0.75f))
NSUI_COLOR_DEFINE(NSUIAccentLozengeView, setAccentColors())

#undef NSUI_COLOR_DEFINE
#undef NSUI_SHAPE_DEFINE
