/*
 * Shows a view controller's view in a borderless PopoverWindow placed beside a rectangle of a
 * positioning view. Each showing and closing posts its notifications, first to the delegate and
 * then to the default notification center. While shown, the popover retains itself through
 * mSelfWhileShown. Unless its behavior is application-defined, it also installs a local event
 * monitor that closes it on clicks outside. close undoes the showing step by step, and
 * detachWithOffset either lets the popover's own window float free or moves the content into a
 * window the delegate supplies.
 */
#include <AppKit/NSColor.h>
#include <AppKit/NSEvent.h>
#include <AppKit/NSPopover.h>
#include <AppKit/NSScreen.h>
#include <AppKit/NSView.h>
#include <AppKit/NSViewController.h>
#include <AppKit/NSWindow.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNotification.h>
#include <Foundation/NSNotificationCenter.h>

#include "backend/MenuTracking.h"
#include "backend/PopoverWindow.h"

NSString* const NSPopoverWillShowNotification = NSSTR("NSPopoverWillShowNotification");
NSString* const NSPopoverDidShowNotification = NSSTR("NSPopoverDidShowNotification");
NSString* const NSPopoverWillCloseNotification = NSSTR("NSPopoverWillCloseNotification");
NSString* const NSPopoverDidCloseNotification = NSSTR("NSPopoverDidCloseNotification");

OBJC_CLASS_DEFINE(NSPopover)

NSPopover::~NSPopover() {
  // The monitor is removed first, so no click can reach this popover while it is torn down.
  stopWatchingOutsideClicks();
  if (mWindow) {
    // The window stops referring to this popover before it is hidden.
    mWindow->setPopover(nullptr);
    mWindow->orderOut(nullptr);
  }
}

NSPopoverDelegate* NSPopover::popoverDelegate() const {
  // Null when the delegate is gone or does not implement NSPopoverDelegate.
  return dynamic_cast<NSPopoverDelegate*>(mDelegate.get().get());
}

void NSPopover::setContentViewController(NSViewController* controller) {
  mContentViewController = RefPtr<NSViewController>(controller);
}

NSSize NSPopover::contentSize() const {
  // An explicit size, once set, always wins over the controller's preferred size.
  if (mHasContentSize) return mContentSize;
  return mContentViewController ? mContentViewController->preferredContentSize() : NSZeroSize;
}

void NSPopover::setContentSize(NSSize size) {
  mContentSize = size;
  mHasContentSize = true;
}

void NSPopover::setAppearance(NSPopoverAppearance appearance) {
  mAppearance = appearance;
  if (!mWindow) return;
  // The HUD look is a dark, translucent background, so the window is marked not opaque.
  const bool dark = appearance == NSPopoverAppearanceHUD;
  mWindow->setBackgroundColor(dark ? NSColor::colorWithCalibratedWhite_alpha(0.12, 0.94)
                                   : NSColor::windowBackgroundColor());
  mWindow->setOpaque(!dark);
}

// The window is kept after closing, but only reported while shown.
NSWindow* NSPopover::popoverWindow() const { return mShown ? mWindow.get() : nullptr; }

void NSPopover::post(NSString* name) {
  // Keeps the popover alive while the delegate and observers react, since they may release it.
  RefPtr<NSPopover> self(this);
  NSNotification* notification = NSNotification::notificationWithName_object_userInfo(name, this, nullptr);
  if (NSPopoverDelegate* delegate = popoverDelegate()) {
    // Compared by pointer; post is only ever passed these four constants here.
    if (name == NSPopoverWillShowNotification) delegate->popoverWillShow(notification);
    if (name == NSPopoverDidShowNotification) delegate->popoverDidShow(notification);
    if (name == NSPopoverWillCloseNotification) delegate->popoverWillClose(notification);
    if (name == NSPopoverDidCloseNotification) delegate->popoverDidClose(notification);
  }
  NSNotificationCenter::defaultCenter()->postNotification(notification);
}

NSRect NSPopover::frameBeside(NSRect screenRect, NSSize size, NSRectEdge edge, bool flipped) const {
  // The edge is named in the positioning view's coordinates: a flipped view's maximum y is
  // its bottom on screen.
  if (flipped && (edge == NSMinYEdge || edge == NSMaxYEdge))
    edge = edge == NSMinYEdge ? NSMaxYEdge : NSMinYEdge;
  const CGFloat midX = NSMidX(screenRect) - size.width / 2;
  const CGFloat midY = NSMidY(screenRect) - size.height / 2;
  switch (edge) {
    case NSMinXEdge:
      // For example, a rectangle spanning x 100 to 140 and y 200 to 220 with a 60 by 30 size and
      // NSMaxXEdge gives origin (140, 195).
      return NSMakeRect(NSMinX(screenRect) - size.width, midY, size.width, size.height);
    case NSMaxXEdge:
      return NSMakeRect(NSMaxX(screenRect), midY, size.width, size.height);
    case NSMinYEdge:
      return NSMakeRect(midX, NSMinY(screenRect) - size.height, size.width, size.height);
    default:
      return NSMakeRect(midX, NSMaxY(screenRect), size.width, size.height);
  }
}

void NSPopover::showRelativeToRect_ofView_preferredEdge(NSRect rect, NSView* view, NSRectEdge edge) {
  RefPtr<NSView> content(mContentViewController ? mContentViewController->view() : nullptr);
  if (!content) {
    // Raises before any notification is posted or a window is made.
    NSException::raise_format(NSInternalInconsistencyException,
                              NSSTR("NSPopover %p: no content view to show"), this);
  }
  NSWindow* parent = view ? view->window() : nullptr;
  if (!parent) {
    NSException::raise_format(NSInternalInconsistencyException,
                              NSSTR("NSPopover %p: the positioning view is in no window"), this);
  }
  // Showing again while shown only moves the popover, with no show notifications.
  const bool wasShown = mShown;
  if (!wasShown) post(NSPopoverWillShowNotification);
  NSSize size = contentSize();
  // A size that is zero or negative in either dimension falls back to the content view's frame
  // size.
  if (size.width <= 0 || size.height <= 0) size = content->frame().size;
  const NSRect screenRect = parent->convertRectToScreen(view->convertRect_toView(rect, nullptr));
  NSRect frame = frameBeside(screenRect, size, edge, view->isFlipped());
  // Where the preferred edge leaves no room on the screen, the opposite edge is taken when it has.
  if (NSScreen* screen = parent->screen(); screen && !NSContainsRect(screen->frame(), frame)) {
    // XOR with 2 swaps min and max of the same axis, as AppKit numbers NSMinXEdge, NSMinYEdge,
    // NSMaxXEdge and NSMaxYEdge 0 to 3. If the opposite does not fit either, the preferred frame
    // stays.
    const NSRect opposite = frameBeside(screenRect, size, edge ^ 2, view->isFlipped());
    if (NSContainsRect(screen->frame(), opposite)) frame = opposite;
  }
  if (!mWindow) {
    // Made on first show and reused after that.
    mWindow = adopt(static_cast<AppKitBackend::PopoverWindow*>(
        AppKitBackend::PopoverWindow::alloc()->initWithContentRect_styleMask_backing_defer(
            frame, NSBorderlessWindowMask, NSBackingStoreBuffered, false)));
    mWindow->setPopover(this);
    // Not released on close, so the same window can show the popover again.
    mWindow->setReleasedWhenClosed(false);
    mWindow->setLevel(NSPopUpMenuWindowLevel);
  }
  // Applies the appearance to the window, which may not have existed when it was set.
  setAppearance(mAppearance);
  mWindow->setFrame_display(frame, false);
  mWindow->setContentView(content.get());
  content->setFrame(NSMakeRect(0, 0, size.width, size.height));
  mPositioningRect = rect;
  mShown = true;
  mDetached = false;
  // Keeps the popover alive while shown; close drops this reference last.
  mSelfWhileShown = RefPtr<NSPopover>(this);
  mWindow->makeKeyAndOrderFront(nullptr);
  // An application-defined popover installs no monitor and closes only when told to.
  if (mBehavior != NSPopoverBehaviorApplicationDefined) watchOutsideClicks();
  if (!wasShown) post(NSPopoverDidShowNotification);
}

void NSPopover::performClose(NSObject*) {
  NSPopoverDelegate* delegate = popoverDelegate();
  // The delegate may veto; with no delegate the popover always closes.
  if (delegate && !delegate->popoverShouldClose(this)) return;
  close();
}

void NSPopover::close() {
  if (!mShown) return;
  // Held so the popover survives to the end, even after mSelfWhileShown is cleared.
  RefPtr<NSPopover> self(this);
  post(NSPopoverWillCloseNotification);
  stopWatchingOutsideClicks();
  mWindow->orderOut(nullptr);
  // Frees the content view so it can be placed in another window.
  mWindow->setContentView(nullptr);
  mShown = false;
  mDetached = false;
  post(NSPopoverDidCloseNotification);
  mSelfWhileShown = nullptr;
}

NSWindow* NSPopover::detachWithOffset(NSPoint offset) {
  NSPopoverDelegate* delegate = popoverDelegate();
  // Detaching needs a shown, attached popover and a delegate that agrees.
  if (!mShown || mDetached || !delegate || !delegate->popoverShouldDetach(this)) return nullptr;
  RefPtr<NSPopover> self(this);
  const NSRect shown = mWindow->frame();
  const NSPoint origin = NSMakePoint(shown.origin.x + offset.x, shown.origin.y + offset.y);
  RefPtr<NSWindow> detached(delegate->detachableWindowForPopover(this));
  if (!detached) {
    // The popover itself stays open as a free window.
    mDetached = true;
    stopWatchingOutsideClicks();
    mWindow->setFrameOrigin(origin);
    return mWindow.get();
  }
  RefPtr<NSViewController> controller = mContentViewController;
  // close takes the content view out of the popover's window before it is handed on.
  close();
  // The content moves only when the supplied window's controller is the popover's own.
  if (controller && detached->contentViewController() == controller.get())
    detached->setContentView(controller->view());
  const NSRect frame = detached->frame();
  // Top-left corner where the popover's was.
  detached->setFrameOrigin(NSMakePoint(origin.x, origin.y + shown.size.height - frame.size.height));
  detached->makeKeyAndOrderFront(nullptr);
  return detached.get();
}

namespace {

// A click in the popover, or in a menu that one of its controls (a pop-up button) opened.
bool isInside(NSEvent* event, NSWindow* popoverWindow) {
  if (event->window() == popoverWindow) return true;
  NSView* menuOwner = AppKitBackend::MenuTracking::owner();
  // A click in the menu window counts as inside when the control that opened the menu lives in
  // this popover.
  return menuOwner && menuOwner->window() == popoverWindow &&
         event->window() == AppKitBackend::MenuTracking::window();
}

}  // namespace

void NSPopover::watchOutsideClicks() {
  // At most one monitor is installed.
  if (mOutsideClickMonitor) return;
  WeakPtr<NSPopover> weak(this);
  mOutsideClickMonitor = RefPtr<NSObject>(NSEvent::addLocalMonitorForEventsMatchingMask_handler(
      NSLeftMouseDownMask | NSRightMouseDownMask | NSEventMaskFromType(NSEventTypeOtherMouseDown),
      [weak](NSEvent* event) -> NSEvent* {
        RefPtr<NSPopover> popover = weak.get();
        if (popover && popover->isShown() && !popover->isDetached() &&
            !isInside(event, popover->popoverWindow())) {
          popover->performClose(nullptr);
        }
        // The click is still delivered after the popover closes.
        return event;
      }));
}

void NSPopover::stopWatchingOutsideClicks() {
  if (!mOutsideClickMonitor) return;
  NSEvent::removeMonitor(mOutsideClickMonitor.get());
  mOutsideClickMonitor = nullptr;
}
