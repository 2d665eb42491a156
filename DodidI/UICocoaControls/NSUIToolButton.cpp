/*
 * Sets up and colours the tool buttons. Both initialisers let NSButton initialise first and then
 * pass the button's cell through initCellAttributes, which subclasses extend after the shared
 * setup in setDefaultCellAttributes. Each colour or opacity query asks the delegate, if it
 * implements NSUIToolButtonDelegate, and uses the overridable default when it has no answer. The
 * oval button paints a background for its state before the base drawing.
 */
#include "NSUIToolButton.h"

#include <AppKit/NSColor.h>
#include <AppKit/NSGraphicsContext.h>
#include <Foundation/NSKeyValueCoding.h>

#include "CoreMachDebug.h"

int import_NSUIToolButton() { return 1; }

OBJC_CLASS_DEFINE(NSUIToolButton)
OBJC_CLASS_DEFINE(NSUIToggleButton)
OBJC_CLASS_DEFINE(NSUIOvalToolButton)
NS_PROPERTIES(NSUIToolButton,
              NS_PROPERTY("delegate", &NSUIToolButton::delegate, &NSUIToolButton::setDelegate))

bool NSUIToolButton::setDefaultCellAttributes(NSButtonCell* buttonCell) {
  // A null cell is reported through the debug hook and answered false.
  if (!buttonCell) {
    _CoreMachDebugVerifyBody(__FUNCTION__, __FILE__, __LINE__, "buttonCell");
    return false;
  }
  buttonCell->setBezelStyle(NSShadowlessSquareBezelStyle);
  buttonCell->setImagePosition(NSImageOnly);
  buttonCell->setBezeled(false);
  buttonCell->setBordered(false);
  buttonCell->setTitle(NSString::string());
  // No highlighting and no state display by the cell, with all three lighting attributes off, so
  // the cell itself neither highlights nor shows its state.
  buttonCell->setHighlightsBy(NSNoCellMask);
  buttonCell->setShowsStateBy(NSNoCellMask);
  buttonCell->setCellAttribute_to(NSCellLightsByBackground, 0);
  buttonCell->setCellAttribute_to(NSCellLightsByGray, 0);
  buttonCell->setCellAttribute_to(NSCellLightsByContents, 0);
  return true;
}

NSView* NSUIToolButton::initWithFrame(NSRect frame) {
  if (!NSButton::initWithFrame(frame)) return nullptr;
  initToolAttributes();
  return this;
}

NSObject* NSUIToolButton::initWithCoder(NSCoder* coder) {
  if (!NSButton::initWithCoder(coder)) return nullptr;
  initToolAttributes();
  return this;
}

void NSUIToolButton::initToolAttributes() {
  NSButtonCell* buttonCell = this->buttonCell();
  // Without a cell the debug hook reports it and the cell setup is skipped.
  if (!buttonCell) {
    _CoreMachDebugVerifyBody(__FUNCTION__, __FILE__, __LINE__, "buttonCell");
    return;
  }
  initCellAttributes(buttonCell);
}

void NSUIToolButton::initCellAttributes(NSButtonCell* buttonCell) {
  // A failed setup is only reported; initialisation goes on.
  if (!setDefaultCellAttributes(buttonCell)) {
    _CoreMachDebugVerifyBody(__FUNCTION__, __FILE__, __LINE__,
                             " code : [NSUIToolButton setDefaultCellAttributes:buttonCell]");
  }
}

NSUIToolButtonDelegate* NSUIToolButton::toolDelegate() const {
  // A delegate that does not implement the delegate interface gives null, so the defaults apply.
  return dynamic_cast<NSUIToolButtonDelegate*>(delegate());
}

float NSUIToolButton::buttonImageOpacityForState(NSInteger state) {
  // The delegate is held weakly; this reference keeps it alive while it is asked.
  RefPtr<NSObject> keep(delegate());
  if (NSUIToolButtonDelegate* d = toolDelegate()) {
    // A nullopt answer means the delegate has none, and the default opacity of 1 is used.
    if (std::optional<float> opacity = d->toolButton_imageOpacityForState(this, state)) return *opacity;
  }
  return defaultButtonImageOpacityForState(state);
}

NSColor* NSUIToolButton::buttonStrokeColorForState(NSInteger state) {
  RefPtr<NSObject> keep(delegate());
  if (NSUIToolButtonDelegate* d = toolDelegate()) {
    // Both nullopt and a null colour fall back to the default.
    if (std::optional<NSColor*> color = d->toolButton_strokeColorForState(this, state); color && *color)
      return *color;
  }
  return defaultButtonStrokeColorForState(state);
}

NSColor* NSUIToolButton::defaultButtonStrokeColorForState(NSInteger) const {
  // Dark grey, 0.1 in each channel, at 0.8 alpha.
  return NSColor::colorWithCalibratedRed_green_blue_alpha(0.1, 0.1, 0.1, 0.8);
}

NSColor* NSUIToolButton::buttonFillColorForState(NSInteger state) {
  RefPtr<NSObject> keep(delegate());
  if (NSUIToolButtonDelegate* d = toolDelegate()) {
    if (std::optional<NSColor*> color = d->toolButton_fillColorForState(this, state); color && *color)
      return *color;
  }
  return defaultButtonFillColorForState(state);
}

NSColor* NSUIToolButton::defaultButtonFillColorForState(NSInteger state) const {
  // The on state uses the control tint colour; every other state uses light grey, 0.75 per channel
  // at 0.25 alpha.
  if (state == NSOnState) return defaultButtonHighlightColor();
  return NSColor::colorWithCalibratedRed_green_blue_alpha(0.75, 0.75, 0.75, 0.25);
}

NSColor* NSUIToolButton::defaultButtonHighlightColor() const {
  // The tint is converted to calibrated RGB so its components can be read.
  return NSColor::colorForControlTint(NSColor::currentControlTint())
      ->colorUsingColorSpaceName(NSCalibratedRGBColorSpace);
}

void NSUIToggleButton::initCellAttributes(NSButtonCell* buttonCell) {
  NSUIToolButton::initCellAttributes(buttonCell);
  // Turned back on after the shared setup cleared them, so the cell changes its contents, showing
  // the alternate image, while on.
  buttonCell->setCellAttribute_to(NSCellLightsByContents, 1);
  buttonCell->setCellAttribute_to(NSCellChangesContents, 1);
}

void NSUIOvalToolButton::drawRect(NSRect rect) {
  // The background is drawn first so the base drawing's image lands on top; a button with an
  // alternate image gets no oval.
  if (hasOnlyOneImage()) drawBackground_forState(rect, state());
  NSUIToolButton::drawRect(rect);
}

void NSUIOvalToolButton::drawBackground_forState(NSRect, NSInteger state) {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  // Without a current context nothing is drawn.
  if (!context) return;
  CGContextRef cg = context->CGContext();
  // The graphics state is saved and restored around the fill so its colour does not carry into
  // later drawing.
  CGContextSaveGState(cg);
  // State 0 fills dark grey; any other state fills with the tint's RGB, both at 0.8 alpha.
  if (state == 0) {
    CGContextSetRGBFillColor(cg, 0.1, 0.1, 0.1, 0.8);
  } else {
    NSColor* tint = NSColor::colorForControlTint(NSColor::currentControlTint())
                        ->colorUsingColorSpaceName(NSCalibratedRGBColorSpace);
    CGContextSetRGBFillColor(cg, float(tint->redComponent()), float(tint->greenComponent()),
                             float(tint->blueComponent()), 0.8);
  }
  CGContextFillEllipseInRect(cg, bounds());
  CGContextRestoreGState(cg);
}
