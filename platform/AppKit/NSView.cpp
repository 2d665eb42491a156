/*
 * Implements views as a tree, each with a frame in its superview's coordinates and bounds in its
 * own. Frame changes go through setFrameOrigin and setFrameSize, which update the bounds and any
 * backing layer, autoresize subviews, post notifications and mark for redraw. Coordinates are
 * converted by composing each view's transform to its superview, up to the window's base. The
 * window draws through drawInContext, which sets up each view's transform, clip and current
 * graphics context, then draws its layer and its subviews, later ones on top.
 */
#include <AppKit/NSGraphicsContext.h>
#include <AppKit/NSView.h>
#include <AppKit/NSWindow.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSCoder.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSNotificationCenter.h>
#include <QuartzCore/CALayer.h>

#include <algorithm>

NSString* const NSViewFrameDidChangeNotification = NSSTR("NSViewFrameDidChangeNotification");
NSString* const NSViewBoundsDidChangeNotification = NSSTR("NSViewBoundsDidChangeNotification");
NSString* const NSViewGlobalFrameDidChangeNotification = NSSTR("NSViewGlobalFrameDidChangeNotification");

OBJC_CLASS_DEFINE(NSView)
NS_PROPERTIES(NSView, NS_PROPERTY("hidden", &NSView::isHidden, &NSView::setHidden),
              NS_PROPERTY("toolTip", &NSView::toolTip, &NSView::setToolTip),
              NS_PROPERTY("tag", &NSView::tag, &NSView::setTag),
              NS_READONLY_PROPERTY("superview", &NSView::superview),
              NS_READONLY_PROPERTY("window", &NSView::window))

namespace {

CGPoint apply(CGPoint p, const CGAffineTransform& t) { return CGPointApplyAffineTransform(p, t); }

CGRect applyToRect(CGRect r, const CGAffineTransform& t) {
  // Returns the smallest rectangle holding the four transformed corners, so a flip still yields a
  // positive size.
  CGPoint corners[4] = {apply(r.origin, t), apply(CGPointMake(NSMaxX(r), NSMinY(r)), t),
                        apply(CGPointMake(NSMinX(r), NSMaxY(r)), t),
                        apply(CGPointMake(NSMaxX(r), NSMaxY(r)), t)};
  CGFloat minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
  for (const CGPoint& c : corners) {
    minX = std::min(minX, c.x);
    maxX = std::max(maxX, c.x);
    minY = std::min(minY, c.y);
    maxY = std::max(maxY, c.y);
  }
  return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

// The size change `delta` shared among the flexible parts of one axis.
void distribute(CGFloat delta, bool flexible[3], CGFloat sizes[3], CGFloat shares[3]) {
  int count = 0;
  CGFloat total = 0;
  for (int i = 0; i < 3; ++i) {
    shares[i] = 0;
    if (!flexible[i]) continue;
    ++count;
    total += std::max<CGFloat>(0, sizes[i]);
  }
  // With nothing flexible, every share stays 0.
  if (count == 0) return;
  for (int i = 0; i < 3; ++i) {
    if (!flexible[i]) continue;
    // Each flexible part takes a share of delta in proportion to its size, with negative sizes
    // counted as 0. When all flexible sizes are 0, the delta is split evenly. Example: 30 over a
    // left margin of 10 and a width of 50 gives shares of 5 and 25.
    shares[i] = total > 0 ? delta * std::max<CGFloat>(0, sizes[i]) / total : delta / count;
  }
}

}  // namespace

NSView::~NSView() = default;

void NSView::dealloc() {
  // The layer is detached first, so its redraw handler is cleared before the view goes.
  setLayer(nullptr);
  NSResponder::dealloc();
}

NSObject* NSView::init() { return initWithFrame(NSZeroRect); }

NSView* NSView::initWithFrame(NSRect frame) {
  mFrame = frame;
  // Bounds start at the origin with the frame's size, a scale of 1.
  mBounds = NSMakeRect(0, 0, frame.size.width, frame.size.height);
  layerFollowsBounds();
  return this;
}

NSObject* NSView::initWithCoder(NSCoder* coder) {
  // Frame and bounds are stored as strings. Without a bounds entry, the bounds take the frame's
  // size at the origin.
  if (auto* text = NSDynamicCast<NSString>(coder->decodeObjectForKey(NSSTR("frame"))))
    mFrame = NSRectFromString(text);
  mBounds = NSMakeRect(0, 0, mFrame.size.width, mFrame.size.height);
  if (auto* text = NSDynamicCast<NSString>(coder->decodeObjectForKey(NSSTR("bounds"))))
    mBounds = NSRectFromString(text);
  // A missing mask reads as 0, so the view does not autoresize.
  mAutoresizingMask = NSAutoresizingMaskOptions(coder->decodeIntegerForKey(NSSTR("autoresizingMask")));
  if (coder->containsValueForKey(NSSTR("autoresizesSubviews"))) {
    mAutoresizesSubviews = coder->decodeBoolForKey(NSSTR("autoresizesSubviews"));
  }
  mHidden = coder->decodeBoolForKey(NSSTR("hidden"));
  if (auto* tip = NSDynamicCast<NSString>(coder->decodeObjectForKey(NSSTR("toolTip")))) setToolTip(tip);
  if (coder->containsValueForKey(NSSTR("tag"))) mTag = coder->decodeIntegerForKey(NSSTR("tag"));
  layerFollowsBounds();
  if (auto* subviews = NSDynamicCast<NSArray>(coder->decodeObjectForKey(NSSTR("subviews")))) {
    for (NSObject* object : *subviews) {
      if (auto* view = NSDynamicCast<NSView>(object)) addSubview(view);
    }
  }
  return this;
}

// Geometry.

void NSView::setFrame(NSRect frame) {
  // Origin goes first, then size. Each step acts only on a real change and posts its own
  // notification, so changing both posts twice.
  setFrameOrigin(frame.origin);
  setFrameSize(frame.size);
}

void NSView::setFrameOrigin(NSPoint origin) {
  if (NSEqualPoints(origin, mFrame.origin)) return;
  mFrame.origin = origin;
  frameDidChange(mFrame.size);
}

void NSView::setFrameSize(NSSize size) {
  if (NSEqualSizes(size, mFrame.size)) return;
  const NSSize old = mFrame.size;
  // Unless the bounds were scaled apart from the frame, they follow its size.
  if (NSEqualSizes(mBounds.size, old)) mBounds.size = size;
  mFrame.size = size;
  // Subviews resize against the superview's new bounds and the old frame size, so the bounds must
  // already be updated above.
  if (mAutoresizesSubviews) resizeSubviewsWithOldSize(old);
  frameDidChange(old);
}

// The window's graphics state is renewed only for views in a window. The superview is also marked
// for redraw.
void NSView::frameDidChange(NSSize) {
  layerFollowsBounds();
  if (mWindow) renewGState();
  postFrameNotification();
  setNeedsDisplay(true);
  if (RefPtr<NSView> parent = mSuperview.get()) parent->setNeedsDisplay(true);
}

void NSView::postFrameNotification() {
  NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
  // The local notification is opt-in through mPostsFrameChanged; the global one is posted for any
  // view in a window.
  if (mPostsFrameChanged) center->postNotificationName_object(NSViewFrameDidChangeNotification, this);
  if (mWindow) center->postNotificationName_object(NSViewGlobalFrameDidChangeNotification, this);
}

void NSView::setBounds(NSRect bounds) {
  // Unlike the frame setters, this always redraws and may notify, even when nothing changed.
  mBounds = bounds;
  layerFollowsBounds();
  if (mPostsFrameChanged) {
    NSNotificationCenter::defaultCenter()->postNotificationName_object(NSViewBoundsDidChangeNotification,
                                                                       this);
  }
  setNeedsDisplay(true);
}

void NSView::setBoundsOrigin(NSPoint origin) {
  setBounds(NSMakeRect(origin.x, origin.y, mBounds.size.width, mBounds.size.height));
}

void NSView::setBoundsSize(NSSize size) {
  setBounds(NSMakeRect(mBounds.origin.x, mBounds.origin.y, size.width, size.height));
}

void NSView::resizeSubviewsWithOldSize(NSSize oldSize) {
  // Iterates a copy, so subviews added or removed during resizing do not disturb the loop.
  std::vector<RefPtr<NSView>> subviews = mSubviews;
  for (const RefPtr<NSView>& subview : subviews) subview->resizeWithOldSuperviewSize(oldSize);
}

void NSView::resizeWithOldSuperviewSize(NSSize oldSize) {
  RefPtr<NSView> parent = mSuperview.get();
  // Each axis is split into near margin, size and far margin, measured in the old superview size,
  // and the change is shared among the parts the mask makes flexible. Example: x 10 and width 50
  // in an old width of 100 that grows to 160, with width and right margin flexible: sizes 50 and
  // 40 share 60 as 33.3 and 26.7, so the width becomes 83.3.
  if (!parent || mAutoresizingMask == NSViewNotSizable) return;
  const NSSize now = parent->bounds().size;
  NSRect frame = mFrame;
  {
    bool flexible[3] = {bool(mAutoresizingMask & NSViewMinXMargin),
                        bool(mAutoresizingMask & NSViewWidthSizable),
                        bool(mAutoresizingMask & NSViewMaxXMargin)};
    CGFloat sizes[3] = {mFrame.origin.x, mFrame.size.width, oldSize.width - NSMaxX(mFrame)};
    CGFloat shares[3];
    distribute(now.width - oldSize.width, flexible, sizes, shares);
    frame.origin.x += shares[0];
    frame.size.width += shares[1];
  }
  {
    bool flexible[3] = {bool(mAutoresizingMask & NSViewMinYMargin),
                        bool(mAutoresizingMask & NSViewHeightSizable),
                        bool(mAutoresizingMask & NSViewMaxYMargin)};
    CGFloat sizes[3] = {mFrame.origin.y, mFrame.size.height, oldSize.height - NSMaxY(mFrame)};
    CGFloat shares[3];
    distribute(now.height - oldSize.height, flexible, sizes, shares);
    frame.origin.y += shares[0];
    frame.size.height += shares[1];
  }
  // Shrinking may drive a size below 0; it is clamped there while the origin keeps its share.
  frame.size.width = std::max<CGFloat>(0, frame.size.width);
  frame.size.height = std::max<CGFloat>(0, frame.size.height);
  setFrame(frame);
}

// The tree.

NSWindow* NSView::window() const { return mWindow.get().get(); }

NSArray* NSView::subviews() const {
  NSMutableArray* subviews = NSMutableArray::arrayWithCapacity(mSubviews.size());
  for (const RefPtr<NSView>& subview : mSubviews) subviews->addObject(subview.get());
  return subviews;
}

bool NSView::isDescendantOf(const NSView* view) const {
  // A view counts as its own descendant.
  for (const NSView* v = this; v; v = v->superview()) {
    if (v == view) return true;
  }
  return false;
}

void NSView::addSubview(NSView* view) {
  // Adding a view to itself or to one of its own ancestors would form a cycle, so the call is
  // ignored.
  if (!view || view == this || isDescendantOf(view)) return;
  // Keeps the view alive while it leaves its old superview.
  RefPtr<NSView> child(view);
  if (child->superview()) child->removeFromSuperview();
  child->viewWillMoveToSuperview(this);
  mSubviews.push_back(child);
  child->mSuperview = this;
  child->setNextResponder(this);
  // The whole subtree takes this view's window, which may be none.
  child->setWindowRecursively(window());
  child->viewDidMoveToSuperview();
  didAddSubview(child.get());
  child->setNeedsDisplay(true);
}

void NSView::removeFromSuperview() {
  RefPtr<NSView> parent = mSuperview.get();
  if (!parent) return;
  // Keeps the view alive, since erasing it from the parent's array may drop the last reference.
  RefPtr<NSView> self(this);
  parent->willRemoveSubview(this);
  viewWillMoveToSuperview(nullptr);
  std::erase_if(parent->mSubviews, [this](const RefPtr<NSView>& entry) { return entry.get() == this; });
  mSuperview = nullptr;
  setNextResponder(nullptr);
  setWindowRecursively(nullptr);
  viewDidMoveToSuperview();
  parent->setNeedsDisplay(true);
}

void NSView::setWindowRecursively(NSWindow* window) {
  // The window counts as changed unless the old and new windows are the same, or neither exists.
  const bool changed = !(window ? mWindow.refersTo(window) : !mWindow);
  if (changed) {
    viewWillMoveToWindow(window);
    // A view leaving a window gives up first responder there.
    if (NSWindow* old = mWindow.get().get(); old && old->firstResponder() == this)
      old->makeFirstResponder(nullptr);
    mWindow = window;
  }
  // Subviews are visited even when this view's window is unchanged. viewDidMoveToWindow comes only
  // after the whole subtree is updated.
  std::vector<RefPtr<NSView>> subviews = mSubviews;
  for (const RefPtr<NSView>& subview : subviews) subview->setWindowRecursively(window);
  if (changed) viewDidMoveToWindow();
}

// State.

void NSView::setHidden(bool hidden) {
  if (mHidden == hidden) return;
  mHidden = hidden;
  // The superview redraws the area; a view without a superview has its window redraw.
  if (RefPtr<NSView> parent = mSuperview.get()) {
    parent->setNeedsDisplay(true);
  } else if (RefPtr<NSWindow> window = mWindow.get()) {
    window->setViewsNeedDisplay(true);
  }
}

bool NSView::isHiddenOrHasHiddenAncestor() const {
  for (const NSView* v = this; v; v = v->superview()) {
    if (v->isHidden()) return true;
  }
  return false;
}

void NSView::setToolTip(NSString* toolTip) {
  mToolTip = RefPtr<NSString>(toolTip ? NSString::stringWithString(toolTip) : nullptr);
}

// Coordinates.

CGAffineTransform NSView::transformToSuperview() const {
  // The scale is frame over bounds, or 1 on an axis where the bounds are zero. A flipped view's y
  // runs down from its frame's top. Example: frame origin (10, 20), size 100 by 50, bounds at the
  // origin; local (0, 0) maps to (10, 70) in the superview.
  const CGFloat sx = mBounds.size.width != 0 ? mFrame.size.width / mBounds.size.width : 1;
  const CGFloat sy = mBounds.size.height != 0 ? mFrame.size.height / mBounds.size.height : 1;
  if (isFlipped()) {
    return CGAffineTransformMake(sx, 0, 0, -sy, mFrame.origin.x - sx * mBounds.origin.x,
                                 mFrame.origin.y + mFrame.size.height + sy * mBounds.origin.y);
  }
  return CGAffineTransformMake(sx, 0, 0, sy, mFrame.origin.x - sx * mBounds.origin.x,
                               mFrame.origin.y - sy * mBounds.origin.y);
}

CGAffineTransform NSView::transformToBase() const {
  // Each ancestor's transform is concatenated after the view's own, taking local points to the
  // window's base coordinates.
  CGAffineTransform transform = transformToSuperview();
  for (const NSView* v = superview(); v; v = v->superview()) {
    transform = CGAffineTransformConcat(transform, v->transformToSuperview());
  }
  return transform;
}

NSPoint NSView::convertPoint_fromView(NSPoint point, const NSView* view) const {
  // A null view means base coordinates. The point goes to base, then through the inverse of this
  // view's transform to base.
  NSPoint base = view ? apply(point, view->transformToBase()) : point;
  return apply(base, CGAffineTransformInvert(transformToBase()));
}

NSPoint NSView::convertPoint_toView(NSPoint point, const NSView* view) const {
  NSPoint base = apply(point, transformToBase());
  return view ? apply(base, CGAffineTransformInvert(view->transformToBase())) : base;
}

NSRect NSView::convertRect_fromView(NSRect rect, const NSView* view) const {
  NSRect base = view ? applyToRect(rect, view->transformToBase()) : rect;
  return applyToRect(base, CGAffineTransformInvert(transformToBase()));
}

NSRect NSView::convertRect_toView(NSRect rect, const NSView* view) const {
  NSRect base = applyToRect(rect, transformToBase());
  return view ? applyToRect(base, CGAffineTransformInvert(view->transformToBase())) : base;
}

NSSize NSView::convertSize_fromView(NSSize size, const NSView* view) const {
  // The size is converted as a rect at the origin, so it comes out scaled but never negative under
  // a flip.
  NSRect rect = convertRect_fromView(NSMakeRect(0, 0, size.width, size.height), view);
  return rect.size;
}

// Events.

NSView* NSView::hitTest(NSPoint point) {
  if (mHidden) return nullptr;
  // The incoming point is in superview coordinates, and hidden views hide their whole subtree.
  // Subviews are tried from last to first, so the one drawn on top wins.
  NSPoint local = apply(point, CGAffineTransformInvert(transformToSuperview()));
  if (!NSMouseInRect(local, mBounds, isFlipped())) return nullptr;
  for (auto it = mSubviews.rbegin(); it != mSubviews.rend(); ++it) {
    if (NSView* hit = (*it)->hitTest(local)) return hit;
  }
  return this;
}

// Drawing.

void NSView::setNeedsDisplay(bool flag) {
  mNeedsDisplay = flag;
  // Only the window collects the flag; a view outside a window just records it.
  if (!flag) return;
  if (RefPtr<NSWindow> window = mWindow.get()) window->setViewsNeedDisplay(true);
}

void NSView::clearNeedsDisplayRecursively() {
  mNeedsDisplay = false;
  for (const RefPtr<NSView>& subview : mSubviews) subview->clearNeedsDisplayRecursively();
}

void NSView::display() {
  // A view is drawn with everything behind it: the window draws its whole tree.
  if (RefPtr<NSWindow> window = mWindow.get()) window->display();
}

void NSView::displayIfNeeded() {
  if (RefPtr<NSWindow> window = mWindow.get()) window->displayIfNeeded();
}

void NSView::drawInContext(CGContextRef context) {
  if (mHidden) return;
  // The saved state wraps the whole subtree, so transforms and clips accumulate down the tree and
  // unwind after each view.
  CGContextSaveGState(context);
  CGContextConcatCTM(context, transformToSuperview());
  CGContextClipToRect(context, mBounds);
  NSGraphicsContext* previous = NSGraphicsContext::currentContext();
  // Retains the previous current context so it survives being replaced and can be restored
  // afterwards.
  RefPtr<NSGraphicsContext> keepPrevious(previous);
  NSGraphicsContext::setCurrentContext(
      NSGraphicsContext::graphicsContextWithCGContext_flipped(context, isFlipped()));
  // drawRect gets a saved state of its own, so changes it leaves do not reach the layer or the
  // subviews.
  CGContextSaveGState(context);
  drawRect(mBounds);
  CGContextRestoreGState(context);
  drawLayerTree(context);
  mNeedsDisplay = false;
  std::vector<RefPtr<NSView>> subviews = mSubviews;
  for (const RefPtr<NSView>& subview : subviews) subview->drawInContext(context);
  NSGraphicsContext::setCurrentContext(keepPrevious.get());
  CGContextRestoreGState(context);
}

// Layers.

void NSView::setWantsLayer(bool wants) {
  mWantsLayer = wants;
  // A layer is made only the first time. Turning wantsLayer off keeps the layer but stops it being
  // drawn.
  if (wants && !mLayer) setLayer(makeBackingLayer());
  setNeedsDisplay(true);
}

CALayer* NSView::makeBackingLayer() { return CALayer::layer(); }

void NSView::setLayer(CALayer* layer) {
  if (layer == mLayer.get()) return;
  // The old layer loses its handler before it is released. The new layer leaves any superlayer,
  // and its handler holds only a weak reference, so it does nothing once the view is gone.
  if (mLayer) mLayer->_setHostNeedsDisplayHandler(nullptr);
  mLayer = RefPtr<CALayer>(layer);
  if (mLayer) {
    mLayer->removeFromSuperlayer();
    layerFollowsBounds();
    WeakPtr<NSView> host(this);
    mLayer->_setHostNeedsDisplayHandler([host] {
      if (RefPtr<NSView> view = host.get()) view->setNeedsDisplay(true);
    });
  }
  setNeedsDisplay(true);
}

void NSView::layerFollowsBounds() {
  if (!mLayer) return;
  // The layer gets the view's bounds, and its position is their centre.
  mLayer->setBounds(mBounds);
  mLayer->setPosition(CGPointMake(NSMidX(mBounds), NSMidY(mBounds)));
}

void NSView::drawLayerTree(CGContextRef context) {
  if (!mWantsLayer || !mLayer) return;
  CGContextSaveGState(context);
  // Layers are y-up whichever way the view runs.
  if (isFlipped()) {
    // Mirrors y within the bounds as minY + maxY - y; for bounds from y 0 to 50, y 10 becomes 40.
    CGContextConcatCTM(context, CGAffineTransformMake(1, 0, 0, -1, 0, NSMinY(mBounds) + NSMaxY(mBounds)));
  }
  CGContextConcatCTM(context, mLayer->transformToSuperlayer());
  mLayer->renderInContext(context);
  CGContextRestoreGState(context);
}

NSRect NSView::visibleRect() const {
  // Outside a window nothing is visible. Otherwise the bounds are intersected with every
  // ancestor's in base coordinates and brought back.
  if (!mWindow) return NSZeroRect;
  NSRect visible = convertRect_toView(mBounds, nullptr);
  for (const NSView* v = superview(); v; v = v->superview()) {
    visible = NSIntersectionRect(visible, v->convertRect_toView(v->bounds(), nullptr));
  }
  return convertRect_fromView(visible, nullptr);
}

bool NSView::canDraw() const {
  RefPtr<NSWindow> window = mWindow.get();
  return window && window->graphicsContext() && !isHiddenOrHasHiddenAncestor();
}

bool NSView::lockFocusIfCanDraw() {
  // Fails when already locked, so locks pair one to one with unlockFocus. unlockFocus restores
  // both the CG state and the graphics context state saved here.
  if (!canDraw() || mFocusLocked) return false;
  RefPtr<NSWindow> window = mWindow.get();
  CGContextRef context = window->graphicsContext()->CGContext();
  NSGraphicsContext::classSaveGraphicsState();
  CGContextSaveGState(context);
  // The clips of every ancestor, then this view's coordinates.
  std::vector<const NSView*> chain;
  for (const NSView* v = this; v; v = v->superview()) chain.push_back(v);
  // Works from the top ancestor down, each transform followed by that view's clip in its own
  // coordinates.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    CGContextConcatCTM(context, (*it)->transformToSuperview());
    CGContextClipToRect(context, (*it)->bounds());
  }
  NSGraphicsContext::setCurrentContext(
      NSGraphicsContext::graphicsContextWithCGContext_flipped(context, isFlipped()));
  mFocusLocked = true;
  return true;
}

// The result is dropped. When drawing is not possible nothing is locked, and unlockFocus then does
// nothing.
void NSView::lockFocus() { lockFocusIfCanDraw(); }

void NSView::unlockFocus() {
  if (!mFocusLocked) return;
  mFocusLocked = false;
  if (RefPtr<NSWindow> window = mWindow.get(); window && window->graphicsContext()) {
    CGContextRestoreGState(window->graphicsContext()->CGContext());
  }
  NSGraphicsContext::classRestoreGraphicsState();
}

NSRect NSView::convertRectToBacking(NSRect rect) const {
  RefPtr<NSWindow> window = mWindow.get();
  // Outside a window the scale is 1.
  const CGFloat scale = window ? window->backingScaleFactor() : 1.0;
  return NSMakeRect(rect.origin.x * scale, rect.origin.y * scale, rect.size.width * scale,
                    rect.size.height * scale);
}

// Drag destinations.

void NSView::registerForDraggedTypes(NSArray* types) {
  // New types are appended after those already registered, and duplicates are skipped.
  NSMutableArray* all = mDraggedTypes ? mDraggedTypes->mutableCopy() : NSMutableArray::array()->mutableCopy();
  RefPtr<NSMutableArray> merged = adopt(all);
  if (types) {
    for (NSObject* type : *types) {
      if (!merged->containsObject(type)) merged->addObject(type);
    }
  }
  mDraggedTypes = RefPtr<NSArray>(merged.get());
}

void NSView::unregisterDraggedTypes() { mDraggedTypes = nullptr; }

NSArray* NSView::registeredDraggedTypes() const {
  // Never null; an empty array when no types are registered.
  return mDraggedTypes ? mDraggedTypes.get() : NSArray::array();
}
