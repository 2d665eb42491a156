/*
 * Makes a button a control whose title, image, state and border live in its cell, with the
 * button-only settings reached through buttonCell(), a checked cast that yields null for any other
 * kind of cell. Each setter forwards to the cell when there is one and marks the view for
 * redrawing either way. A click is a mouseDown then a mouseUp: mouseDown sets mTracking and the
 * highlight, and mouseUp acts only when mTracking is set. On release inside the bounds, mouseUp
 * advances the state for buttons that keep one and then sends the action.
 */
#include <AppKit/NSButton.h>
#include <AppKit/NSEvent.h>
#include <AppKit/NSImage.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSKeyValueCoding.h>

OBJC_CLASS_DEFINE(NSButton)
NS_PROPERTIES(NSButton, NS_PROPERTY("title", &NSButton::title, &NSButton::setTitle),
              NS_PROPERTY("state", &NSButton::state, &NSButton::setState),
              NS_PROPERTY("value", &NSButton::state, &NSButton::setState),
              NS_PROPERTY("image", &NSButton::image, &NSButton::setImage),
              NS_PROPERTY("alternateImage", &NSButton::alternateImage, &NSButton::setAlternateImage))

Class NSButton::Meta::cellClass(Class) const { return NSButtonCell::class_(); }

// Null when there is no cell or it is not an NSButtonCell, so the button-only getters below return
// 0 or null and their setters only redraw.
NSButtonCell* NSButton::buttonCell() const { return NSDynamicCast<NSButtonCell>(cell()); }

// With no cell the title is an empty string, not null.
NSString* NSButton::title() const { return cell() ? cell()->title() : NSString::string(); }
void NSButton::setTitle(NSString* title) {
  if (cell()) cell()->setTitle(title);
  setNeedsDisplay(true);
}
NSImage* NSButton::image() const { return cell() ? cell()->image() : nullptr; }
void NSButton::setImage(NSImage* image) {
  if (cell()) cell()->setImage(image);
  setNeedsDisplay(true);
}
NSImage* NSButton::alternateImage() const { return buttonCell() ? buttonCell()->alternateImage() : nullptr; }
void NSButton::setAlternateImage(NSImage* image) {
  if (NSButtonCell* c = buttonCell()) c->setAlternateImage(image);
  setNeedsDisplay(true);
}
NSInteger NSButton::state() const { return cell() ? cell()->state() : 0; }
void NSButton::setState(NSInteger state) {
  if (cell()) cell()->setState(state);
  setNeedsDisplay(true);
}
void NSButton::setButtonType(NSButtonType type) {
  if (NSButtonCell* c = buttonCell()) c->setButtonType(type);
  setNeedsDisplay(true);
}
NSBezelStyle NSButton::bezelStyle() const { return buttonCell() ? buttonCell()->bezelStyle() : 0; }
void NSButton::setBezelStyle(NSBezelStyle style) {
  if (NSButtonCell* c = buttonCell()) c->setBezelStyle(style);
  setNeedsDisplay(true);
}
NSCellImagePosition NSButton::imagePosition() const {
  return buttonCell() ? buttonCell()->imagePosition() : 0;
}
void NSButton::setImagePosition(NSCellImagePosition position) {
  if (NSButtonCell* c = buttonCell()) c->setImagePosition(position);
  setNeedsDisplay(true);
}
// False when there is no cell.
bool NSButton::isBordered() const { return cell() && cell()->isBordered(); }
void NSButton::setBordered(bool bordered) {
  if (cell()) cell()->setBordered(bordered);
  setNeedsDisplay(true);
}

void NSButton::mouseDown(NSEvent*) {
  // A disabled button leaves mTracking false, so the mouseUp that follows returns at once and
  // sends nothing.
  if (!isEnabled()) return;
  mTracking = true;
  if (cell()) cell()->setHighlighted(true);
  setNeedsDisplay(true);
}

void NSButton::mouseUp(NSEvent* event) {
  if (!mTracking) return;
  mTracking = false;
  if (cell()) cell()->setHighlighted(false);
  setNeedsDisplay(true);
  // A null view means the point is converted from window coordinates into this view's coordinates.
  NSPoint local = convertPoint_fromView(event->locationInWindow(), nullptr);
  // Releasing outside cancels the click: the highlight is already cleared, but the state is kept
  // and no action is sent.
  if (!mouse_inRect(local, bounds())) return;
  NSButtonCell* c = buttonCell();
  // The state changes before the action is sent so the target reads the new state; for example, a
  // switch that is off becomes NSOnState and then sends.
  if (c && c->changesState()) c->setState(c->nextState());
  sendAction_to(action(), target());
}
