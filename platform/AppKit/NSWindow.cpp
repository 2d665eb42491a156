/*
 * Implements windows that are backed by a server window, or, when none can be made, by a record in
 * the CGWindowRegistry list, and that draw into a bitmap backing store sized to their frame.
 * Initialisation registers the window with the application, gets a window number from either
 * backend, builds the store and installs an autoresizing content view. Frame changes made in code
 * (setFrame_display) or reported by the window manager (noteServerFrame) rebuild the store, lay
 * out the content and menu bar views and post notifications. setViewsNeedDisplay schedules a pass
 * in which display repaints everything and flushWindow pushes the pixels to the server. sendEvent
 * routes presses to the view under the pointer, later drags and releases to that same view, and
 * keys to the first responder.
 */
#include <AppKit/NSApplication.h>
#include <AppKit/NSButton.h>
#include <AppKit/NSColor.h>
#include <AppKit/NSEvent.h>
#include <AppKit/NSGraphicsContext.h>
#include <AppKit/NSScreen.h>
#include <AppKit/NSView.h>
#include <AppKit/NSViewController.h>
#include <AppKit/NSWindow.h>
#include <CoreGraphics/CGBitmapContext.h>
#include <CoreGraphics/backend/CGWindowRegistry.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSCoder.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSNotificationCenter.h>

#include <algorithm>
#include <cmath>

#include "backend/ScreenSpace.h"
#include "backend/ServerWindow.h"
#include "backend/TitleBarButton.h"

NSString* const NSWindowDidBecomeKeyNotification = NSSTR("NSWindowDidBecomeKeyNotification");
NSString* const NSWindowDidResignKeyNotification = NSSTR("NSWindowDidResignKeyNotification");
NSString* const NSWindowDidMoveNotification = NSSTR("NSWindowDidMoveNotification");
NSString* const NSWindowDidResizeNotification = NSSTR("NSWindowDidResizeNotification");
NSString* const NSWindowWillCloseNotification = NSSTR("NSWindowWillCloseNotification");

OBJC_CLASS_DEFINE(NSWindow)
NS_PROPERTIES(NSWindow, NS_PROPERTY("delegate", &NSWindow::delegate, &NSWindow::setDelegate),
              NS_PROPERTY("movableByWindowBackground", &NSWindow::isMovableByWindowBackground,
                          &NSWindow::setMovableByWindowBackground))

namespace {

// Negative sizes clamp to zero and then round to whole pixels, so a 100.4 × 0.4 frame gives 100 ×
// 0 and no context; the window then has no graphics context and display returns at once. The
// bitmap is 32-bit premultiplied ARGB in little-endian order (BGRA bytes in memory), and the row
// stride is left to CoreGraphics by passing 0.
CGContextRef makeBackingStore(NSSize size) {
  const size_t width = size_t(std::lround(std::max<CGFloat>(0, size.width)));
  const size_t height = size_t(std::lround(std::max<CGFloat>(0, size.height)));
  if (width == 0 || height == 0) return nullptr;
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGContextRef context = CGBitmapContextCreate(nullptr, width, height, 8, 0, space,
                                               kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  CGColorSpaceRelease(space);
  return context;
}

// Posts the notification depth first for the view and every view below it, since a window move or
// resize shifts all of them on screen.
void postGlobalFrameChange(NSView* view) {
  if (!view) return;
  NSNotificationCenter::defaultCenter()->postNotificationName_object(NSViewGlobalFrameDidChangeNotification,
                                                                     view);
  for (NSObject* subview : *view->subviews()) postGlobalFrameChange(static_cast<NSView*>(subview));
}

}  // namespace

// As set up in init, a window has either a server window or a registry record; the record is
// removed only when there is no server window.
NSWindow::~NSWindow() {
  if (mServerWindow) {
    delete mServerWindow;
  } else if (mWindowNumber) {
    CGWindowRegistryRemoveWindow(CGWindowID(mWindowNumber));
  }
  if (NSApp) NSApp->removeWindow(this);
}

// A zero-sized window gets no backing store from makeBackingStore, so it draws nothing until it is
// given a size.
NSObject* NSWindow::init() {
  return initWithContentRect_styleMask_backing_defer(NSZeroRect, NSTitledWindowMask, NSBackingStoreBuffered,
                                                     false);
}

NSObject* NSWindow::initWithCoder(NSCoder* coder) {
  NSRect contentRect = NSZeroRect;
  if (auto* text = NSDynamicCast<NSString>(coder->decodeObjectForKey(NSSTR("contentRect"))))
    contentRect = NSRectFromString(text);
  // A styleMask that is present is used as stored, whatever its value; only an absent key falls
  // back to titled.
  const NSWindowStyleMask style = coder->containsValueForKey(NSSTR("styleMask"))
                                      ? NSWindowStyleMask(coder->decodeIntegerForKey(NSSTR("styleMask")))
                                      : NSTitledWindowMask;
  // The subclass's initialiser runs, as it does for a window made in code.
  NSWindow* window =
      initWithContentRect_styleMask_backing_defer(contentRect, style, NSBackingStoreBuffered, false);
  if (auto* title = NSDynamicCast<NSString>(coder->decodeObjectForKey(NSSTR("title"))))
    window->setTitle(title);
  // The decoded view is fitted to the content size at origin zero before it replaces the default
  // content view that the initialiser made.
  if (auto* view = NSDynamicCast<NSView>(coder->decodeObjectForKey(NSSTR("contentView")))) {
    view->setFrame(NSMakeRect(0, 0, contentRect.size.width, contentRect.size.height));
    window->setContentView(view);
  }
  return window;
}

// The defer flag is ignored. The application learns of the window before any backend exists, and
// mWindowNumber then comes from the server window's id or from the registry.
NSWindow* NSWindow::initWithContentRect_styleMask_backing_defer(NSRect contentRect, NSWindowStyleMask style,
                                                                NSBackingStoreType backing, bool) {
  mFrame = contentRect;
  mStyleMask = style;
  mBackingType = backing;
  mBackgroundColor = RefPtr<NSColor>(NSColor::windowBackgroundColor());
  mTitle = RefPtr<NSString>(NSString::string());
  NSApplication::sharedApplication()->addWindow(this);
  // Only a borderless style asks for an undecorated server window; when create returns null, the
  // window exists only as a registry record.
  mServerWindow = AppKitBackend::ServerWindow::create(this, mFrame, style == NSBorderlessWindowMask, true);
  if (mServerWindow) {
    mWindowNumber = NSInteger(mServerWindow->xid());
    updateServerFunctions();
  } else {
    registerWithWindowList();
  }
  resizeBackingStore();
  // The default content view fills the content area and follows the window's size on both axes.
  RefPtr<NSView> content =
      adopt(NSView::alloc()->initWithFrame(NSMakeRect(0, 0, mFrame.size.width, mFrame.size.height)));
  content->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
  setContentView(content.get());
  // Lets setContentViewController resize the window only once initialisation is over.
  mInitialized = true;
  return this;
}

NSWindow* NSWindow::initWithContentRect_styleMask_backing_defer_screen(NSRect contentRect,
                                                                       NSWindowStyleMask style,
                                                                       NSBackingStoreType backing, bool defer,
                                                                       NSScreen*) {
  // The screen argument is ignored; the window's screen is worked out later from its frame.
  return initWithContentRect_styleMask_backing_defer(contentRect, style, backing, defer);
}

void NSWindow::describe(CGWindowRegistryWindow& description) const {
  description.name = std::string(mTitle ? mTitle->UTF8String() : "");
  // The frame goes through serverRectFromCocoa into the server's coordinate space.
  description.bounds = AppKitBackend::serverRectFromCocoa(mFrame);
  description.onScreen = mVisible;
  description.layer = mLevel;
  description.alpha = mAlphaValue;
  description.sharingState = CGWindowSharingType(mSharingType);
}

void NSWindow::registerWithWindowList() {
  CGWindowRegistryWindow description;
  describe(description);
  mWindowNumber = NSInteger(CGWindowRegistryAddWindow(description));
}

void NSWindow::updateWindowList() {
  // Only registry-backed windows keep a record; with a server window, or with number 0, there is
  // nothing to update. Every setter below calls this after changing its state.
  if (mServerWindow || !mWindowNumber) return;
  CGWindowRegistryWindow description;
  describe(description);
  CGWindowRegistryUpdateWindow(CGWindowID(mWindowNumber), description);
}

void NSWindow::resizeBackingStore() {
  CGContextRef context = makeBackingStore(mFrame.size);
  // The old context is dropped before the check, so a size that yields no bitmap leaves no
  // graphics context rather than a stale one of the old size.
  mGraphicsContext = nullptr;
  if (!context) return;
  auto* made = new NSGraphicsContext();
  made->mContext = context;
  made->mDrawingToScreen = true;
  // adopt takes the new object's initial reference.
  mGraphicsContext = adopt(made);
}

NSGraphicsContext* NSWindow::graphicsContext() { return mGraphicsContext.get(); }

void NSWindow::postNotification(NSString* name) {
  NSNotificationCenter::defaultCenter()->postNotificationName_object(name, this);
}

// Geometry.

void NSWindow::setFrame_display(NSRect frame, bool display) {
  // Returns at once when neither size nor origin changes. Otherwise the server frame and registry
  // change first; a resize alone then replaces the backing store (losing its pixels), lays out the
  // views and posts the resize notification, before the move and global-frame notifications.
  const NSRect old = mFrame;
  mFrame = frame;
  const bool resized = !NSEqualSizes(old.size, frame.size);
  const bool moved = !NSEqualPoints(old.origin, frame.origin);
  if (!resized && !moved) return;
  // Keeps the window alive while observers run, since any of them may release it.
  RefPtr<NSWindow> self(this);
  if (mServerWindow) mServerWindow->setFrame(mFrame);
  updateWindowList();
  if (resized) {
    resizeBackingStore();
    layOutViews();
    postNotification(NSWindowDidResizeNotification);
  }
  if (moved) postNotification(NSWindowDidMoveNotification);
  postGlobalFrameChange(mContentView.get());
  // With display true the window redraws now; otherwise the redraw waits for the next scheduled
  // pass.
  if (display) {
    this->display();
  } else {
    setViewsNeedDisplay(true);
  }
}

void NSWindow::setFrame_display_animate(NSRect frame, bool display, bool) {
  // The animate flag is ignored; the change is immediate.
  setFrame_display(frame, display);
}

void NSWindow::setFrameOrigin(NSPoint origin) {
  setFrame_display(NSMakeRect(origin.x, origin.y, mFrame.size.width, mFrame.size.height), false);
}

void NSWindow::setFrameTopLeftPoint(NSPoint point) {
  // The origin is the bottom-left corner in y-up coordinates: top-left (10, 500) with height 300
  // gives origin (10, 200).
  setFrameOrigin(NSMakePoint(point.x, point.y - mFrame.size.height));
}

void NSWindow::setContentSize(NSSize size) {
  // The top edge stays where it is, as on the platform.
  const NSSize whole = frameRectForContentRect(NSMakeRect(0, 0, size.width, size.height)).size;
  // Example: origin y 100, height 400 (top at 500), new content height 300 and a 20-point menu bar
  // give whole height 320 and origin y 500 − 320 = 180.
  setFrame_display(NSMakeRect(mFrame.origin.x, NSMaxY(mFrame) - whole.height, whole.width, whole.height),
                   true);
}

// The strip's height is whatever the menu bar view's frame says; layOutViews keeps that height.
CGFloat NSWindow::menuBarHeight() const { return mMenuBarView ? mMenuBarView->frame().size.height : 0; }

NSRect NSWindow::frameRectForContentRect(NSRect contentRect) const {
  // The menu bar strip sits above the content, so the frame is only taller by its height; width
  // and origin are unchanged.
  return NSMakeRect(contentRect.origin.x, contentRect.origin.y, contentRect.size.width,
                    contentRect.size.height + menuBarHeight());
}

NSRect NSWindow::contentRectForFrameRect(NSRect frameRect) const {
  // Clamped so a frame shorter than the strip gives zero content height, not a negative one.
  return NSMakeRect(frameRect.origin.x, frameRect.origin.y, frameRect.size.width,
                    std::max<CGFloat>(0, frameRect.size.height - menuBarHeight()));
}

void NSWindow::layOutViews() {
  // Works in window coordinates: a 400 × 300 frame with a 20-point bar gives content (0, 0, 400,
  // 280) and bar (0, 280, 400, 20).
  const NSRect content = contentRectForFrameRect(NSMakeRect(0, 0, mFrame.size.width, mFrame.size.height));
  if (mContentView) mContentView->setFrame(content);
  if (mMenuBarView) {
    mMenuBarView->setFrame(NSMakeRect(0, NSMaxY(content), mFrame.size.width, menuBarHeight()));
  }
}

void NSWindow::setMenuBarView(NSView* view) {
  // Retains the incoming view before the old one may be released.
  RefPtr<NSView> incoming(view);
  if (incoming.get() == mMenuBarView.get()) return;
  // Measured with the old strip's height, before the swap.
  const NSRect content = contentRectForFrameRect(mFrame);
  if (mMenuBarView) {
    mMenuBarView->setNextResponder(nullptr);
    mMenuBarView->setWindowRecursively(nullptr);
  }
  mMenuBarView = incoming;
  if (mMenuBarView) {
    mMenuBarView->setNextResponder(this);
    mMenuBarView->setWindowRecursively(this);
  }
  // The content stays where it is on screen: the strip grows the window upwards.
  const NSRect whole = frameRectForContentRect(content);
  // When the frame already fits, only the layout and a redraw are needed; otherwise
  // setFrame_display lays out and schedules the redraw.
  if (NSEqualRects(whole, mFrame)) {
    layOutViews();
    setViewsNeedDisplay(true);
  } else {
    setFrame_display(whole, false);
  }
}

NSView* NSWindow::viewAt(NSPoint point) const {
  if (mMenuBarView) {
    // The menu bar is tried first because it lies above the content. The point is in window base
    // coordinates, the space both top-level frames are given in.
    if (NSView* hit = mMenuBarView->hitTest(point)) return hit;
  }
  return mContentView ? mContentView->hitTest(point) : nullptr;
}

void NSWindow::center() {
  NSRect area = NSScreen::mainScreen()->visibleFrame();
  // Rounded down to whole points so the window lands on the pixel grid.
  setFrameOrigin(NSMakePoint(std::floor(NSMidX(area) - mFrame.size.width / 2),
                             std::floor(NSMidY(area) - mFrame.size.height / 2)));
}

NSWindowDelegate* NSWindow::windowDelegate() const {
  // mDelegate is weak; a missing delegate, or one not deriving from NSWindowDelegate, yields null.
  return dynamic_cast<NSWindowDelegate*>(mDelegate.get().get());
}

// Handles frames reported by the window manager: a maximize of a window whose zoom was refused is
// reverted; a user resize may be adjusted by the aspect ratio and the delegate, keeping the top
// edge; and the result becomes the window's frame.
void NSWindow::noteServerFrame(NSRect frame) {
  if (NSEqualRects(frame, mFrame)) return;
  RefPtr<NSWindow> self(this);
  const bool resized = !NSEqualSizes(frame.size, mFrame.size);
  if (resized && mServerWindow && mServerWindow->isMaximized() && mZoomRefused) {
    // The window manager maximized a window that does not zoom: it goes back to its frame.
    mServerWindow->setFrame(mFrame);
    return;
  }
  if (resized && mServerWindow && !mServerWindow->isMaximized()) {
    // The user resized the window; the delegate may want another size. The top edge stays.
    NSSize wanted = frame.size;
    if (mAspectRatio.width > 0 && mAspectRatio.height > 0) {
      // The proportion holds also where no window manager keeps it.
      wanted.height = std::round(wanted.width * mAspectRatio.height / mAspectRatio.width);
    }
    if (NSWindowDelegate* delegate = windowDelegate())
      wanted = delegate->windowWillResize_toSize(this, wanted);
    // At least one point each way, whatever the delegate returns.
    wanted.width = std::max<CGFloat>(1, wanted.width);
    wanted.height = std::max<CGFloat>(1, wanted.height);
    if (!NSEqualSizes(wanted, frame.size)) {
      // Top edge kept: y 100 and height 500 (top 600) resized to 450 give y 150.
      frame = NSMakeRect(frame.origin.x, NSMaxY(frame) - wanted.height, wanted.width, wanted.height);
      mFrame = frame;
      mServerWindow->setFrame(mFrame);
    }
  }
  // Without an adjustment this accepts the window manager's frame as is, a maximized one included.
  mFrame = frame;
  if (resized) {
    resizeBackingStore();
    layOutViews();
    postNotification(NSWindowDidResizeNotification);
    display();
  }
  // Posted for every accepted change, even a pure resize; a pure move neither redraws nor posts
  // global-frame notifications.
  postNotification(NSWindowDidMoveNotification);
}

void NSWindow::noteServerZoom() {
  RefPtr<NSWindow> self(this);
  NSWindowDelegate* delegate = windowDelegate();
  // The zoomed frame offered to the delegate is the visible area of the window's screen.
  const NSRect zoomed = screen() ? screen()->visibleFrame() : mFrame;
  // Without a delegate the zoom is allowed. The answer is kept for noteServerFrame, which reverts
  // the maximized frame that follows.
  mZoomRefused = delegate && !delegate->windowShouldZoom_toFrame(this, zoomed);
  if (!mZoomRefused || !mServerWindow) return;
  // Asks the window manager to take the maximized state back, and keeps the frame.
  mServerWindow->unmaximize();
  mServerWindow->setFrame(mFrame);
}

NSButton* NSWindow::standardWindowButton(NSWindowButton button) {
  // Buttons exist only for titled windows and values up to the zoom button; each is made on first
  // request and cached by its value.
  if (button > NSWindowZoomButton || !(mStyleMask & NSTitledWindowMask)) return nullptr;
  RefPtr<NSButton>& made = mStandardButtons[button];
  if (!made) made = adopt(static_cast<NSButton*>(AppKitBackend::TitleBarButton::buttonOfWindow(this)));
  return made.get();
}

void NSWindow::updateServerFunctions() {
  if (!mServerWindow) return;
  auto enabled = [&](NSWindowButton button) {
    // A button that has not been made yet counts as enabled.
    return !mStandardButtons[button] || mStandardButtons[button]->isEnabled();
  };
  const bool titled = (mStyleMask & NSTitledWindowMask) != 0;
  AppKitBackend::ServerWindow::Functions functions;
  functions.close = titled && (mStyleMask & NSClosableWindowMask) && enabled(NSWindowCloseButton);
  functions.minimize =
      titled && (mStyleMask & NSMiniaturizableWindowMask) && enabled(NSWindowMiniaturizeButton);
  // Resizing depends on the style alone; maximizing also needs an enabled zoom button, while close
  // and minimize need a title bar as well.
  functions.resize = (mStyleMask & NSResizableWindowMask) != 0;
  functions.maximize = functions.resize && enabled(NSWindowZoomButton);
  mServerWindow->setFunctions(functions);
}

void NSWindow::setAspectRatio(NSSize ratio) {
  // Kept so noteServerFrame can enforce the ratio itself.
  mAspectRatio = ratio;
  if (mServerWindow) mServerWindow->setAspectRatio(ratio);
}

NSScreen* NSWindow::screen() const {
  NSPoint middle = NSMakePoint(NSMidX(mFrame), NSMidY(mFrame));
  for (NSObject* object : *NSScreen::screens()) {
    auto* screen = static_cast<NSScreen*>(object);
    // The first screen whose frame contains the window's centre wins; with none, the main screen.
    if (NSPointInRect(middle, screen->frame())) return screen;
  }
  return NSScreen::mainScreen();
}

NSPoint NSWindow::convertBaseToScreen(NSPoint point) const {
  // Base coordinates have their origin at the frame's bottom-left: with origin (100, 200), base
  // (5, 5) is screen (105, 205).
  return NSMakePoint(point.x + mFrame.origin.x, point.y + mFrame.origin.y);
}

NSPoint NSWindow::convertScreenToBase(NSPoint point) const {
  return NSMakePoint(point.x - mFrame.origin.x, point.y - mFrame.origin.y);
}

NSRect NSWindow::convertRectToScreen(NSRect rect) const {
  return NSOffsetRect(rect, mFrame.origin.x, mFrame.origin.y);
}

NSRect NSWindow::convertRectFromScreen(NSRect rect) const {
  return NSOffsetRect(rect, -mFrame.origin.x, -mFrame.origin.y);
}

NSPoint NSWindow::mouseLocationOutsideOfEventStream() const {
  return convertScreenToBase(NSEvent::mouseLocation());
}

// Look and kind.

void NSWindow::setStyleMask(NSWindowStyleMask style) {
  // Only the server's allowed functions change; whether the server window is decorated was fixed
  // at creation.
  mStyleMask = style;
  updateServerFunctions();
}

void NSWindow::setTitle(NSString* title) {
  // The title is copied, so later changes to a mutable string passed in do not show; null becomes
  // the empty string.
  mTitle = RefPtr<NSString>(title ? NSString::stringWithString(title) : NSString::string());
  if (mServerWindow) mServerWindow->setTitle(mTitle->UTF8String());
  updateWindowList();
}

void NSWindow::setLevel(NSWindowLevel level) {
  mLevel = level;
  if (mServerWindow) mServerWindow->setLevel(level);
  updateWindowList();
}

void NSWindow::setOpaque(bool opaque) {
  mOpaque = opaque;
  setViewsNeedDisplay(true);
}

void NSWindow::setAlphaValue(CGFloat alpha) {
  mAlphaValue = alpha;
  if (mServerWindow) mServerWindow->setAlpha(alpha);
  updateWindowList();
}

void NSWindow::setSharingType(NSWindowSharingType type) {
  // Values above NSWindowSharingReadWrite are ignored and leave the type unchanged.
  if (type > NSWindowSharingReadWrite) return;
  mSharingType = type;
  if (mServerWindow) mServerWindow->setSharingState(CGWindowSharingType(type));
  updateWindowList();
}

void NSWindow::setBackgroundColor(NSColor* color) {
  mBackgroundColor = RefPtr<NSColor>(color);
  setViewsNeedDisplay(true);
}

// Content.

void NSWindow::setContentView(NSView* view) {
  RefPtr<NSView> incoming(view);
  // Installing the current view again does nothing, so its frame and responder links are not
  // reset.
  if (incoming.get() == mContentView.get()) return;
  if (mContentView) {
    mContentView->setNextResponder(nullptr);
    mContentView->setWindowRecursively(nullptr);
  }
  if (incoming) {
    NSWindow* previous = incoming->window();
    // If the view is another window's content view, that window gives it up and redraws; otherwise
    // the view leaves any superview it is in.
    if (previous && previous != this && previous->mContentView.get() == incoming.get()) {
      previous->mContentView = nullptr;
      previous->setViewsNeedDisplay(true);
    } else if (incoming->superview()) {
      incoming->removeFromSuperview();
    }
  }
  mContentView = incoming;
  if (mContentView) {
    // The view fills the content area below the menu bar, in window coordinates, and passes
    // unhandled events to the window.
    mContentView->setFrame(contentRectForFrameRect(NSMakeRect(0, 0, mFrame.size.width, mFrame.size.height)));
    mContentView->setNextResponder(this);
    mContentView->setWindowRecursively(this);
  }
  setViewsNeedDisplay(true);
}

void NSWindow::setContentViewController(NSViewController* controller) {
  mContentViewController = RefPtr<NSViewController>(controller);
  // Asking for the view loads it if needed.
  NSView* view = controller ? controller->view() : nullptr;
  // After initialisation the window first takes the view's size, keeping its top edge; during init
  // the window keeps its own size.
  if (view && mInitialized) setContentSize(view->frame().size);
  setContentView(view);
}

// Ordering.

void NSWindow::orderIn(bool front) {
  RefPtr<NSWindow> self(this);
  const bool wasVisible = mVisible;
  mVisible = true;
  NSApp->keepOrderedIn(this, true);
  if (mServerWindow) {
    if (!wasVisible) {
      mServerWindow->show();
      if (!front) mServerWindow->lower();
    } else if (front) {
      mServerWindow->raise();
    } else {
      mServerWindow->lower();
    }
  } else if (front && mWindowNumber) {
    CGWindowRegistryOrderFront(CGWindowID(mWindowNumber));
  }
  updateWindowList();
  // Only a window that was hidden is redrawn here.
  if (!wasVisible) display();
}

void NSWindow::orderFront(NSObject*) { orderIn(true); }

void NSWindow::orderBack(NSObject*) { orderIn(false); }

void NSWindow::orderFrontRegardless() { orderIn(true); }

void NSWindow::orderWindow_relativeTo(NSWindowOrderingMode place, NSInteger) {
  // The relative window number is ignored; NSWindowBelow orders the window to the back.
  if (place == NSWindowOut) {
    orderOut(nullptr);
  } else {
    orderIn(place == NSWindowAbove);
  }
}

void NSWindow::orderOut(NSObject*) {
  if (!mVisible) return;
  RefPtr<NSWindow> self(this);
  mVisible = false;
  if (mServerWindow) mServerWindow->hide();
  // From now on the server keeps what the window shows.
  flushWindow();
  updateWindowList();
  // A hidden window gives up key status.
  if (isKeyWindow()) NSApp->setKeyWindow(nullptr);
  NSApp->keepOrderedIn(this, false);
}

void NSWindow::makeKeyAndOrderFront(NSObject* sender) {
  orderFront(sender);
  makeKeyWindow();
}

void NSWindow::makeKeyWindow() {
  if (!canBecomeKeyWindow() || isKeyWindow()) return;
  // Retained so the previous key window outlives setKeyWindow while its notification is posted.
  RefPtr<NSWindow> previous(NSApp->keyWindow());
  NSApp->setKeyWindow(this);
  if (previous) previous->postNotification(NSWindowDidResignKeyNotification);
  // The previous window's resign notification comes before this window's become notification.
  postNotification(NSWindowDidBecomeKeyNotification);
}

bool NSWindow::isKeyWindow() const { return NSApp && NSApp->keyWindow() == this; }

bool NSWindow::canBecomeKeyWindow() const {
  // A window that is neither titled nor resizable never becomes key, and so never main.
  return (mStyleMask & (NSTitledWindowMask | NSResizableWindowMask)) != 0;
}

bool NSWindow::canBecomeMainWindow() const { return canBecomeKeyWindow(); }

void NSWindow::close() {
  RefPtr<NSWindow> self(this);
  // Observers are notified before the delegate; then the window only leaves the screen, it is not
  // released here.
  postNotification(NSWindowWillCloseNotification);
  if (auto* delegate = dynamic_cast<NSWindowDelegate*>(mDelegate.get().get()))
    delegate->windowWillClose(this);
  orderOut(nullptr);
}

void NSWindow::performClose(NSObject*) {
  if (auto* delegate = dynamic_cast<NSWindowDelegate*>(mDelegate.get().get())) {
    // A delegate can veto the close; without one the window always closes.
    if (!delegate->windowShouldClose(this)) return;
  }
  close();
}

// Responders and events.

NSResponder* NSWindow::firstResponder() const {
  // mFirstResponder is weak; when it is unset or gone, the window itself answers.
  if (RefPtr<NSResponder> responder = mFirstResponder.get()) return responder.get();
  return const_cast<NSWindow*>(this);
}

bool NSWindow::makeFirstResponder(NSResponder* responder) {
  NSResponder* current = firstResponder();
  if (current == responder) return true;
  // The window itself is never asked to resign.
  if (current != this && !current->resignFirstResponder()) return false;
  if (responder && responder != this && !responder->becomeFirstResponder()) {
    // On refusal the slot is cleared, so the window becomes first responder and the call reports
    // failure.
    mFirstResponder = nullptr;
    return false;
  }
  // The window is stored as null and reported through the fallback above.
  mFirstResponder = responder == this ? nullptr : responder;
  return true;
}

void NSWindow::sendEvent(NSEvent* event) {
  if (!event) return;
  RefPtr<NSWindow> self(this);
  switch (event->type()) {
    case NSEventTypeLeftMouseDown:
    case NSEventTypeRightMouseDown:
    case NSEventTypeOtherMouseDown: {
      // Only presses are ignored; drags and releases of a press already under way still arrive.
      if (mIgnoresMouseEvents) return;
      RefPtr<NSView> view(viewAt(event->locationInWindow()));
      // A left press moves the window when the window allows it and nothing is hit, or the view
      // hit does not claim the press.
      if (event->type() == NSEventTypeLeftMouseDown && mMovableByWindowBackground &&
          (!view || view->mouseDownCanMoveWindow())) {
        // The press is on the background: the drag that follows moves the window.
        if (!isKeyWindow() && canBecomeKeyWindow()) makeKeyWindow();
        mMovingByBackground = true;
        // Kept in screen coordinates, because base coordinates move with the window during the
        // drag.
        mMoveStart = convertBaseToScreen(event->locationInWindow());
        mMoveStartOrigin = mFrame.origin;
        return;
      }
      if (!isKeyWindow() && canBecomeKeyWindow()) {
        makeKeyWindow();
        // The click that makes a window key only activates it, unless the view takes it.
        if (view && !view->acceptsFirstMouse(event)) return;
      }
      // Drags and releases go to this view even when the pointer leaves it.
      mMouseDownView = view.get();
      if (view && view->acceptsFirstResponder()) makeFirstResponder(view.get());
      NSResponder* target = view ? static_cast<NSResponder*>(view.get()) : this;
      if (event->type() == NSEventTypeLeftMouseDown) {
        target->mouseDown(event);
      } else if (event->type() == NSEventTypeRightMouseDown) {
        target->rightMouseDown(event);
      } else {
        target->otherMouseDown(event);
      }
      break;
    }
    case NSEventTypeLeftMouseDragged:
    case NSEventTypeRightMouseDragged:
    case NSEventTypeLeftMouseUp:
    case NSEventTypeRightMouseUp:
    case NSEventTypeOtherMouseUp: {
      if (mMovingByBackground &&
          (event->type() == NSEventTypeLeftMouseDragged || event->type() == NSEventTypeLeftMouseUp)) {
        const NSPoint now = convertBaseToScreen(event->locationInWindow());
        // Example: start pointer (300, 400) and origin (100, 100), pointer now at (320, 390),
        // gives origin (120, 90).
        setFrameOrigin(NSMakePoint(mMoveStartOrigin.x + now.x - mMoveStart.x,
                                   mMoveStartOrigin.y + now.y - mMoveStart.y));
        if (event->type() == NSEventTypeLeftMouseUp) mMovingByBackground = false;
        break;
      }
      RefPtr<NSView> view = mMouseDownView.get();
      NSResponder* target = view ? static_cast<NSResponder*>(view.get()) : this;
      switch (event->type()) {
        case NSEventTypeLeftMouseDragged:
          target->mouseDragged(event);
          break;
        case NSEventTypeRightMouseDragged:
          target->rightMouseDragged(event);
          break;
        case NSEventTypeLeftMouseUp:
          target->mouseUp(event);
          break;
        case NSEventTypeRightMouseUp:
          target->rightMouseUp(event);
          break;
        default:
          target->otherMouseUp(event);
          break;
      }
      // Releases end the tracking; drags keep it.
      if (event->type() != NSEventTypeLeftMouseDragged && event->type() != NSEventTypeRightMouseDragged) {
        mMouseDownView = nullptr;
      }
      break;
    }
    case NSEventTypeMouseMoved:
      // Moves go to the first responder, not to the view under the pointer, and only when the
      // window asks for them.
      if (mAcceptsMouseMovedEvents) firstResponder()->mouseMoved(event);
      break;
    case NSEventTypeScrollWheel: {
      // Scrolling goes to the view under the pointer whatever has focus.
      RefPtr<NSView> view(viewAt(event->locationInWindow()));
      (view ? static_cast<NSResponder*>(view.get()) : this)->scrollWheel(event);
      break;
    }
    case NSEventTypeKeyDown:
      firstResponder()->keyDown(event);
      break;
    case NSEventTypeKeyUp:
      firstResponder()->keyUp(event);
      break;
    case NSEventTypeFlagsChanged:
      firstResponder()->flagsChanged(event);
      break;
    default:
      break;
  }
}

NSEvent* NSWindow::nextEventMatchingMask(unsigned long long mask) {
  // Waits without a time limit in the tracking mode and removes the event from the queue.
  return nextEventMatchingMask_untilDate_inMode_dequeue(mask, NSDate::distantFuture(),
                                                        NSEventTrackingRunLoopMode, true);
}

NSEvent* NSWindow::nextEventMatchingMask_untilDate_inMode_dequeue(unsigned long long mask, NSDate* expiration,
                                                                  NSString* mode, bool dequeue) {
  // The queue belongs to the application, so events of any window can be returned.
  return NSApplication::sharedApplication()->nextEventMatchingMask_untilDate_inMode_dequeue(mask, expiration,
                                                                                            mode, dequeue);
}

void NSWindow::postEvent_atStart(NSEvent* event, bool atStart) {
  NSApplication::sharedApplication()->postEvent_atStart(event, atStart);
}

NSEvent* NSWindow::currentEvent() const { return NSApplication::sharedApplication()->currentEvent(); }

// Drawing.

void NSWindow::setViewsNeedDisplay(bool flag) {
  mViewsNeedDisplay = flag;
  // Only setting the flag schedules a pass; clearing it schedules nothing.
  if (flag) NSApplication::sharedApplication()->scheduleDisplay();
}

void NSWindow::displayIfNeeded() {
  if (mViewsNeedDisplay) display();
}

// The flag is cleared first, and with no backing store nothing is drawn. The pool releases objects
// autoreleased by drawRect. The current graphics context is saved and restored around the pass, so
// drawing elsewhere is unaffected.
void NSWindow::display() {
  mViewsNeedDisplay = false;
  if (!mGraphicsContext) return;
  objc::AutoreleasePool pool;
  RefPtr<NSWindow> self(this);
  CGContextRef context = mGraphicsContext->CGContext();
  const CGRect all = CGRectMake(0, 0, mFrame.size.width, mFrame.size.height);
  NSGraphicsContext::classSaveGraphicsState();
  NSGraphicsContext::setCurrentContext(mGraphicsContext.get());
  CGContextSaveGState(context);
  CGContextClearRect(context, all);
  if (mBackgroundColor && mBackgroundColor->alphaComponent() > 0) {
    CGFloat red, green, blue, alpha;
    mBackgroundColor->getRed_green_blue_alpha(&red, &green, &blue, &alpha);
    // An opaque window has no transparent pixels, whatever its background says.
    CGContextSetRGBFillColor(context, red, green, blue, mOpaque ? 1.0 : alpha);
    CGContextFillRect(context, all);
  } else if (mOpaque) {
    CGContextSetRGBFillColor(context, 0, 0, 0, 1);
    CGContextFillRect(context, all);
  }
  if (mContentView) mContentView->drawInContext(context);
  // The menu bar is drawn last so it lies above the content.
  if (mMenuBarView) mMenuBarView->drawInContext(context);
  CGContextRestoreGState(context);
  NSGraphicsContext::classRestoreGraphicsState();
  // Cleared only after drawing, across both view trees.
  if (mContentView) mContentView->clearNeedsDisplayRecursively();
  if (mMenuBarView) mMenuBarView->clearNeedsDisplayRecursively();
  flushWindow();
}

void NSWindow::flushWindow() {
  // Registry-backed windows and windows without a store have nothing to push.
  if (!mServerWindow || !mGraphicsContext) return;
  CGContextRef context = mGraphicsContext->CGContext();
  const auto* pixels = static_cast<const uint8_t*>(CGBitmapContextGetData(context));
  const size_t width = CGBitmapContextGetWidth(context), height = CGBitmapContextGetHeight(context);
  const size_t bytesPerRow = CGBitmapContextGetBytesPerRow(context);
  // The whole bitmap goes each time; a hidden window's image is kept off screen for when it shows
  // again.
  if (mVisible) {
    mServerWindow->putImage(pixels, width, height, bytesPerRow);
  } else {
    mServerWindow->keepOffScreenImage(pixels, width, height, bytesPerRow);
  }
}
