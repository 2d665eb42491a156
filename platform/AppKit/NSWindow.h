#pragma once
// Windows: a frame on screen in Cocoa's coordinates (y up from the bottom-left corner of the
// main screen), a content view, and a backing store that the views draw into.
//
// The backing store is a bitmap of the window's size (premultiplied ARGB) that headless
// programs read through graphicsContext(). When DISPLAY names an X server, a window that is
// ordered in is also an X window of its frame and title showing that bitmap: borderless
// windows are override-redirect (no window manager frame), non-opaque ones use a depth-32
// visual so that their transparent pixels stay transparent. Without an X server the window
// is known to the CoreGraphics window list instead. The frame is the content rectangle (any
// decoration is the window manager's, outside it), except in the window that shows the
// application's menu bar (see NSApplication): there the frame adds the bar's strip above the
// content.
#include <Foundation/NSObject.h>
#include <Foundation/NSString.h>
#include <objc/WeakPtr.h>

#include <AppKit/NSGeometry.h>
#include <AppKit/NSResponder.h>

class NSButton;
class NSColor;
class NSDate;
class NSEvent;
class NSGraphicsContext;
class NSScreen;
class NSView;
class NSViewController;
class NSWindow;
struct CGWindowRegistryWindow;

namespace AppKitBackend {
class ServerWindow;
}

typedef NSUInteger NSWindowStyleMask;
enum : NSUInteger {
  NSBorderlessWindowMask = 0,
  NSTitledWindowMask = 1 << 0,
  NSClosableWindowMask = 1 << 1,
  NSMiniaturizableWindowMask = 1 << 2,
  NSResizableWindowMask = 1 << 3,
  NSUtilityWindowMask = 1 << 4,
  NSNonactivatingPanelMask = 1 << 7,
  NSTexturedBackgroundWindowMask = 1 << 8,
  NSHUDWindowMask = 1 << 13,
  NSWindowStyleMaskBorderless = NSBorderlessWindowMask,
  NSWindowStyleMaskTitled = NSTitledWindowMask,
  NSWindowStyleMaskClosable = NSClosableWindowMask,
  NSWindowStyleMaskResizable = NSResizableWindowMask,
  NSWindowStyleMaskUtilityWindow = NSUtilityWindowMask,
  NSWindowStyleMaskHUDWindow = NSHUDWindowMask,
};

typedef NSUInteger NSBackingStoreType;
enum : NSUInteger { NSBackingStoreRetained = 0, NSBackingStoreNonretained = 1, NSBackingStoreBuffered = 2 };

typedef NSInteger NSWindowLevel;
enum : NSInteger {
  NSNormalWindowLevel = 0,
  NSFloatingWindowLevel = 3,
  NSModalPanelWindowLevel = 8,
  NSMainMenuWindowLevel = 24,
  NSStatusWindowLevel = 25,
  NSPopUpMenuWindowLevel = 101,
  NSScreenSaverWindowLevel = 1000,
};

// Whether other processes may read the window's pixels (the window list, window images).
typedef NSUInteger NSWindowSharingType;
enum : NSUInteger { NSWindowSharingNone = 0, NSWindowSharingReadOnly = 1, NSWindowSharingReadWrite = 2 };

// The buttons of a titled window's title bar. The window manager draws them; a disabled one
// takes its function from the window manager's menu and frame (on X11, _MOTIF_WM_HINTS).
typedef NSUInteger NSWindowButton;
enum : NSUInteger { NSWindowCloseButton = 0, NSWindowMiniaturizeButton = 1, NSWindowZoomButton = 2 };

typedef NSInteger NSWindowOrderingMode;
enum : NSInteger { NSWindowAbove = 1, NSWindowOut = 0, NSWindowBelow = -1 };

APPKIT_EXPORT NSString* const NSWindowDidBecomeKeyNotification;
APPKIT_EXPORT NSString* const NSWindowDidResignKeyNotification;
APPKIT_EXPORT NSString* const NSWindowDidMoveNotification;
APPKIT_EXPORT NSString* const NSWindowDidResizeNotification;
APPKIT_EXPORT NSString* const NSWindowWillCloseNotification;

// The optional delegate methods; a delegate that is no NSWindowDelegate gets none.
class APPKIT_CLASS NSWindowDelegate {
 public:
  virtual bool windowShouldClose(NSWindow* /*sender*/) { return true; }
  virtual void windowWillClose(NSWindow* /*window*/) {}
  // The window manager asks to maximize the window (to the frame given); NO keeps the frame.
  virtual bool windowShouldZoom_toFrame(NSWindow* /*window*/, NSRect /*newFrame*/) { return true; }
  // The user resizes the window: the size it takes is the one answered.
  virtual NSSize windowWillResize_toSize(NSWindow* /*sender*/, NSSize frameSize) { return frameSize; }

 protected:
  ~NSWindowDelegate() = default;
};

class APPKIT_CLASS NSWindow : public NSResponder {
  OBJC_CLASS_DECL(NSWindow, NSResponder)

 public:
  NSObject* init() override;
  // A window of a nib: "contentRect" (a rect string), "styleMask", "title" and "contentView".
  NSObject* initWithCoder(NSCoder* coder) override;
  virtual NSWindow* initWithContentRect_styleMask_backing_defer(NSRect contentRect, NSWindowStyleMask style,
                                                                NSBackingStoreType backing, bool defer);
  NSWindow* initWithContentRect_styleMask_backing_defer_screen(NSRect contentRect, NSWindowStyleMask style,
                                                               NSBackingStoreType backing, bool defer,
                                                               NSScreen* screen);

  static NSRect frameRectForContentRect_styleMask(NSRect contentRect, NSWindowStyleMask /*style*/) {
    return contentRect;
  }
  static NSRect contentRectForFrameRect_styleMask(NSRect frameRect, NSWindowStyleMask /*style*/) {
    return frameRect;
  }
  NSRect frameRectForContentRect(NSRect contentRect) const;
  NSRect contentRectForFrameRect(NSRect frameRect) const;

  // Geometry.
  NSRect frame() const { return mFrame; }
  virtual void setFrame_display(NSRect frame, bool display);
  virtual void setFrame_display_animate(NSRect frame, bool display, bool animate);
  virtual void setFrameOrigin(NSPoint origin);
  void setFrameTopLeftPoint(NSPoint point);
  void setContentSize(NSSize size);
  void center();
  NSSize minSize() const { return mMinSize; }
  NSSize maxSize() const { return mMaxSize; }
  void setMinSize(NSSize size) { mMinSize = size; }
  void setMaxSize(NSSize size) { mMaxSize = size; }
  NSScreen* screen() const;
  CGFloat backingScaleFactor() const { return 1.0; }

  // Coordinates between the window's base (its bottom-left corner) and the screen.
  NSPoint convertBaseToScreen(NSPoint point) const;
  NSPoint convertScreenToBase(NSPoint point) const;
  NSRect convertRectToScreen(NSRect rect) const;
  NSRect convertRectFromScreen(NSRect rect) const;
  NSPoint mouseLocationOutsideOfEventStream() const;

  // Look and kind.
  NSWindowStyleMask styleMask() const { return mStyleMask; }
  void setStyleMask(NSWindowStyleMask style);
  NSBackingStoreType backingType() const { return mBackingType; }
  NSString* title() const { return mTitle.get(); }
  virtual void setTitle(NSString* title);
  NSWindowLevel level() const { return mLevel; }
  virtual void setLevel(NSWindowLevel level);
  bool isOpaque() const { return mOpaque; }
  void setOpaque(bool opaque);
  CGFloat alphaValue() const { return mAlphaValue; }
  void setAlphaValue(CGFloat alpha);
  NSColor* backgroundColor() const { return mBackgroundColor.get(); }
  void setBackgroundColor(NSColor* color);
  bool hasShadow() const { return mHasShadow; }
  void setHasShadow(bool hasShadow) { mHasShadow = hasShadow; }
  // There is no compositor that draws shadows: this only counts the requests.
  void invalidateShadow() { ++mShadowInvalidations; }
  NSUInteger shadowInvalidationCount() const { return mShadowInvalidations; }
  bool isReleasedWhenClosed() const { return mReleasedWhenClosed; }
  void setReleasedWhenClosed(bool flag) { mReleasedWhenClosed = flag; }
  bool ignoresMouseEvents() const { return mIgnoresMouseEvents; }
  void setIgnoresMouseEvents(bool flag) { mIgnoresMouseEvents = flag; }
  NSWindowSharingType sharingType() const { return mSharingType; }
  void setSharingType(NSWindowSharingType type);
  // The proportion the user's resizing keeps (the window manager's aspect hints); a zero size
  // sets none.
  NSSize aspectRatio() const { return mAspectRatio; }
  void setAspectRatio(NSSize ratio);
  // A drag that starts on the window's background (a view whose mouseDownCanMoveWindow says
  // so, never a control) moves the window.
  bool isMovableByWindowBackground() const { return mMovableByWindowBackground; }
  void setMovableByWindowBackground(bool flag) { mMovableByWindowBackground = flag; }
  // Kept for whoever asks; the window server here neither animates nor offers full screen.
  NSInteger animationBehavior() const { return mAnimationBehavior; }
  void setAnimationBehavior(NSInteger behavior) { mAnimationBehavior = behavior; }
  NSUInteger collectionBehavior() const { return mCollectionBehavior; }
  void setCollectionBehavior(NSUInteger behavior) { mCollectionBehavior = behavior; }
  bool acceptsMouseMovedEvents() const { return mAcceptsMouseMovedEvents; }
  void setAcceptsMouseMovedEvents(bool flag) { mAcceptsMouseMovedEvents = flag; }

  // Content.
  NSView* contentView() const { return mContentView.get(); }
  virtual void setContentView(NSView* view);
  NSViewController* contentViewController() const { return mContentViewController.get(); }
  // Keeps the controller and shows its view as the content view.
  virtual void setContentViewController(NSViewController* controller);
  NSObject* delegate() const { return mDelegate.get().get(); }
  void setDelegate(NSObject* delegate) { mDelegate = delegate; }
  // The title bar's buttons, of a titled window only (null otherwise); they are no views of
  // the window, and what they are set to says which functions the window manager offers.
  NSButton* standardWindowButton(NSWindowButton button);

  // Ordering. A window that is ordered in is kept by the application until it is ordered out.
  void orderFront(NSObject* sender);
  void orderBack(NSObject* sender);
  void orderOut(NSObject* sender);
  void orderFrontRegardless();
  void makeKeyAndOrderFront(NSObject* sender);
  void makeKeyWindow();
  virtual void orderWindow_relativeTo(NSWindowOrderingMode place, NSInteger otherWindowNumber);
  bool isVisible() const { return mVisible; }
  bool isKeyWindow() const;
  virtual bool canBecomeKeyWindow() const;
  virtual bool canBecomeMainWindow() const;
  void close();
  void performClose(NSObject* sender);
  NSInteger windowNumber() const { return mWindowNumber; }

  // Responders and events.
  NSResponder* firstResponder() const;
  bool makeFirstResponder(NSResponder* responder);
  virtual void sendEvent(NSEvent* event);
  // The application's event queue (see NSApplication).
  NSEvent* nextEventMatchingMask(unsigned long long mask);
  NSEvent* nextEventMatchingMask_untilDate_inMode_dequeue(unsigned long long mask, NSDate* expiration,
                                                          NSString* mode, bool dequeue);
  void postEvent_atStart(NSEvent* event, bool atStart);
  NSEvent* currentEvent() const;

  // Drawing.
  NSGraphicsContext* graphicsContext();
  void display();
  void displayIfNeeded();
  bool viewsNeedDisplay() const { return mViewsNeedDisplay; }
  void setViewsNeedDisplay(bool flag);
  // Shows the backing store on the X window (when there is one). A window that is not on
  // screen keeps its pixels on the X server instead, where other processes read them.
  void flushWindow();
  void flushWindowIfNeeded() { flushWindow(); }
  // The screen shows a window's backing store only when it is flushed, so drawing before the
  // next flush never reaches the screen half done: nothing more is needed to hold updates.
  void disableScreenUpdatesUntilFlush() {}

  // For the window server backend: the frame as the server reports it after a move or resize
  // it made (a resize is the user's, which the delegate may change), and the window manager's
  // wish to maximize the window, which the delegate may refuse.
  APPKIT_PRIVATE void noteServerFrame(NSRect frame);
  APPKIT_PRIVATE void noteServerZoom();
  // The functions the window manager offers, from the style and the title bar's buttons.
  APPKIT_PRIVATE void updateServerFunctions();
  APPKIT_PRIVATE AppKitBackend::ServerWindow* serverWindow() const { return mServerWindow; }
  // The application's menu bar, a strip above the content view: the window grows by the
  // strip's height, so that the content keeps its size and its place on screen. Null takes the
  // strip away again.
  APPKIT_PRIVATE void setMenuBarView(NSView* view);
  APPKIT_PRIVATE NSView* menuBarView() const { return mMenuBarView.get(); }

 protected:
  NSWindow() = default;
  ~NSWindow() override;

 private:
  void resizeBackingStore();
  CGFloat menuBarHeight() const;
  // Where the content view and the menu bar go in a window of this size.
  void layOutViews();
  // The view under a point of the window's base coordinates.
  NSView* viewAt(NSPoint point) const;
  void registerWithWindowList();
  void updateWindowList();
  void describe(CGWindowRegistryWindow& description) const;
  void postNotification(NSString* name);
  void orderIn(bool front);
  NSWindowDelegate* windowDelegate() const;

  NSRect mFrame{};
  NSWindowStyleMask mStyleMask = NSTitledWindowMask;
  NSBackingStoreType mBackingType = NSBackingStoreBuffered;
  NSSize mMinSize{0, 0};
  NSSize mMaxSize{10000, 10000};
  RefPtr<NSString> mTitle;
  NSWindowLevel mLevel = NSNormalWindowLevel;
  bool mOpaque = true;
  CGFloat mAlphaValue = 1;
  RefPtr<NSColor> mBackgroundColor;
  NSSize mAspectRatio{};
  NSInteger mAnimationBehavior = 0;
  NSUInteger mCollectionBehavior = 0;
  bool mHasShadow = true;
  NSUInteger mShadowInvalidations = 0;
  bool mReleasedWhenClosed = true;
  bool mIgnoresMouseEvents = false;
  bool mAcceptsMouseMovedEvents = false;
  bool mMovableByWindowBackground = false;
  // While a drag on the background moves the window: where it started on screen, and the
  // window's origin then.
  bool mMovingByBackground = false;
  NSPoint mMoveStart{};
  NSPoint mMoveStartOrigin{};
  RefPtr<NSButton> mStandardButtons[3];
  // The delegate refused the window manager's last wish to maximize the window.
  bool mZoomRefused = false;
  NSWindowSharingType mSharingType = NSWindowSharingReadOnly;
  bool mVisible = false;
  bool mViewsNeedDisplay = false;
  RefPtr<NSView> mContentView;
  RefPtr<NSViewController> mContentViewController;
  RefPtr<NSView> mMenuBarView;
  WeakPtr<NSObject> mDelegate;
  WeakPtr<NSResponder> mFirstResponder;
  WeakPtr<NSView> mMouseDownView;
  NSInteger mWindowNumber = 0;
  RefPtr<NSGraphicsContext> mGraphicsContext;
  AppKitBackend::ServerWindow* mServerWindow = nullptr;
  bool mInitialized = false;
};
