/*
 * Implements a layer tree. Each layer keeps bounds, a position for the centre of its bounds, an
 * affine transform, contents, a background colour, retained sublayers and a link back to its
 * parent. Each setter stores its value and calls treeDidChange, which climbs to the root and calls
 * the handler set there through _setHostNeedsDisplayHandler, unless a render is under way on this
 * thread. renderInContext first lets the layer display if it is marked, then fills the background,
 * draws CIImage or CGImage contents placed by the gravity, and recurses into the sublayers with
 * each one's transform to its parent concatenated.
 */
#include <CoreFoundation/CFBase.h>
#include <CoreGraphics/CGImage.h>
#include <CoreImage/CIContext.h>
#include <CoreImage/CIImage.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSBridging.h>
#include <QuartzCore/CALayer.h>

#include <algorithm>

NSString* const kCAGravityResize = NSSTR("resize");
NSString* const kCAGravityResizeAspect = NSSTR("resizeAspect");
NSString* const kCAGravityResizeAspectFill = NSSTR("resizeAspectFill");

OBJC_CLASS_DEFINE(CALayer)

namespace {

// Drawing a tree displays the layers marked for display; what that changes is being drawn and
// must not ask the host to draw again.
thread_local int tRendering = 0;

// Where contents of the size go in the bounds under the gravity.
CGRect placeContents(CGSize size, CGRect bounds, NSString* gravity) {
  // Non-positive sizes, no gravity and resize all stretch the contents to the whole bounds.
  if (size.width <= 0 || size.height <= 0 || !gravity || gravity->isEqualToString(kCAGravityResize))
    return bounds;
  const CGFloat widthScale = bounds.size.width / size.width, heightScale = bounds.size.height / size.height;
  const bool fill = gravity->isEqualToString(kCAGravityResizeAspectFill);
  // Any gravity other than the three named ones also stretches to the bounds.
  if (!fill && !gravity->isEqualToString(kCAGravityResizeAspect)) return bounds;
  // For a 320x240 image in 160x60 bounds the scales are 0.5 and 0.25: aspect takes 0.25 (80x60,
  // fully inside), while aspect fill takes 0.5 (160x120, overhanging 30 above and below).
  const CGFloat scale = fill ? std::max(widthScale, heightScale) : std::min(widthScale, heightScale);
  const CGFloat width = size.width * scale, height = size.height * scale;
  return CGRectMake(CGRectGetMidX(bounds) - width / 2, CGRectGetMidY(bounds) - height / 2, width, height);
}

}  // namespace

CALayer::~CALayer() {
  // The colour was retained by setBackgroundColor, so the layer releases its one reference here.
  if (mBackgroundColor) CGColorRelease(mBackgroundColor);
}

CALayer* CALayer::layer() { return static_cast<CALayer*>(alloc()->init()->autorelease()); }

void CALayer::dealloc() {
  // Clears each sublayer's link back to this layer before the retained list goes.
  for (const RefPtr<CALayer>& sublayer : mSublayers) sublayer->mSuperlayer = nullptr;
  mSublayers.clear();
  mContents = nullptr;
  NSObject::dealloc();
}

void CALayer::setContents(NSObject* contents) {
  mContents = RefPtr<NSObject>(contents);
  treeDidChange();
}

void CALayer::setContentsGravity(NSString* gravity) {
  mContentsGravity = RefPtr<NSString>(gravity);
  treeDidChange();
}

void CALayer::setBackgroundColor(CGColorRef color) {
  // Retaining before releasing keeps the colour alive when the same colour is set again.
  if (color) CGColorRetain(color);
  if (mBackgroundColor) CGColorRelease(mBackgroundColor);
  mBackgroundColor = color;
  treeDidChange();
}

void CALayer::setBounds(CGRect bounds) {
  // Only a change of size can mark the layer for display; moving the origin cannot.
  const bool resized = !CGSizeEqualToSize(bounds.size, mBounds.size);
  mBounds = bounds;
  if (resized && mNeedsDisplayOnBoundsChange) setNeedsDisplay();
  treeDidChange();
}

void CALayer::setPosition(CGPoint position) {
  mPosition = position;
  treeDidChange();
}

CGRect CALayer::frame() const { return CGRectApplyAffineTransform(mBounds, transformToSuperlayer()); }

void CALayer::setFrame(CGRect frame) {
  // Standardising turns negative widths and heights positive, so the frame's midpoint becomes the
  // position; the bounds origin stays and only its size changes. Both setters notify the host.
  frame = CGRectStandardize(frame);
  setPosition(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)));
  setBounds(CGRectMake(mBounds.origin.x, mBounds.origin.y, frame.size.width, frame.size.height));
}

void CALayer::setAffineTransform(CGAffineTransform transform) {
  mAffineTransform = transform;
  treeDidChange();
}

void CALayer::setMasksToBounds(bool masks) {
  mMasksToBounds = masks;
  treeDidChange();
}

void CALayer::setHidden(bool hidden) {
  mHidden = hidden;
  treeDidChange();
}

// For bounds (0,0,100,50) at position (10,20) with an identity transform, the centre (50,25) maps
// to (10,20) and the origin to (-40,-5), which is what frame() reports.
CGAffineTransform CALayer::transformToSuperlayer() const {
  // The centre of the bounds goes to the position, turned by the transform about it.
  CGAffineTransform transform =
      CGAffineTransformMakeTranslation(-CGRectGetMidX(mBounds), -CGRectGetMidY(mBounds));
  transform = CGAffineTransformConcat(transform, mAffineTransform);
  return CGAffineTransformConcat(transform, CGAffineTransformMakeTranslation(mPosition.x, mPosition.y));
}

NSArray* CALayer::sublayers() const {
  // Builds a new array from the current sublayers, so later changes to the tree do not alter it.
  NSMutableArray* sublayers = NSMutableArray::arrayWithCapacity(mSublayers.size());
  for (const RefPtr<CALayer>& sublayer : mSublayers) sublayers->addObject(sublayer.get());
  return sublayers;
}

void CALayer::addSublayer(CALayer* layer) {
  // A null layer, or the layer itself, is ignored.
  if (!layer || layer == this) return;
  // The extra reference keeps the layer alive while removeFromSuperlayer drops the old parent's
  // reference.
  RefPtr<CALayer> keep(layer);
  layer->removeFromSuperlayer();
  layer->mSuperlayer = this;
  mSublayers.push_back(keep);
  treeDidChange();
}

void CALayer::removeFromSuperlayer() {
  RefPtr<CALayer> parent = mSuperlayer.get();
  if (!parent) return;
  // Held for the same reason: erasing the parent's entry may release the last other reference.
  RefPtr<CALayer> keep(this);
  mSuperlayer = nullptr;
  auto& siblings = parent->mSublayers;
  siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                [this](const RefPtr<CALayer>& sibling) { return sibling.get() == this; }),
                 siblings.end());
  // The parent is notified because this layer is now a root of its own, so its own treeDidChange
  // would never reach the old tree's host.
  parent->treeDidChange();
}

void CALayer::setNeedsDisplay() {
  mNeedsDisplay = true;
  treeDidChange();
}

void CALayer::displayIfNeeded() {
  if (mNeedsDisplay) display();
}

// The base display only clears the mark.
void CALayer::display() { mNeedsDisplay = false; }

void CALayer::_setHostNeedsDisplayHandler(std::function<void()> handler) {
  mHostNeedsDisplay = std::move(handler);
}

void CALayer::treeDidChange() {
  // Changes made while a render runs on this thread are not reported, so drawing never asks the
  // host to draw again.
  if (tRendering) return;
  RefPtr<CALayer> root(this);
  while (RefPtr<CALayer> parent = root->mSuperlayer.get()) root = parent;
  if (root->mHostNeedsDisplay) root->mHostNeedsDisplay();
}

void CALayer::renderInContext(CGContextRef context) {
  // A hidden layer and its whole subtree neither display nor draw.
  if (!context || mHidden) return;
  // The counter is raised around display so that whatever display changes does not call the host.
  ++tRendering;
  displayIfNeeded();
  --tRendering;
  CGContextSaveGState(context);
  // The clip uses the bounds in the layer's own space, so it also clips every sublayer.
  if (mMasksToBounds) CGContextClipToRect(context, mBounds);
  if (mBackgroundColor) {
    CGContextSetFillColorWithColor(context, mBackgroundColor);
    CGContextFillRect(context, mBounds);
  }
  drawContents(context);
  // The loop runs over a copy, so sublayers added or removed while rendering do not disturb it.
  std::vector<RefPtr<CALayer>> sublayers = mSublayers;
  for (const RefPtr<CALayer>& sublayer : sublayers) {
    CGContextSaveGState(context);
    CGContextConcatCTM(context, sublayer->transformToSuperlayer());
    sublayer->renderInContext(context);
    CGContextRestoreGState(context);
  }
  CGContextRestoreGState(context);
}

void CALayer::drawContents(CGContextRef context) {
  if (!mContents) return;
  // CIImage contents are drawn through a CIContext made over the CG context; infinite or empty
  // extents are skipped.
  if (auto* image = NSDynamicCast<CIImage>(mContents.get())) {
    const CGRect extent = image->extent();
    if (CGRectIsInfinite(extent) || CGRectIsEmpty(extent)) return;
    CIContext* drawing = CIContext::contextWithCGContext_options(context, nullptr);
    if (drawing)
      drawing->drawImage_inRect_fromRect(image, placeContents(extent.size, mBounds, mContentsGravity.get()),
                                         extent);
    return;
  }
  // Any other contents are drawn only when they are a CGImage, placed by the same gravity rules;
  // everything else is ignored.
  if (CFGetTypeID(bridge_cast<CFTypeRef>(mContents.get())) != CGImageGetTypeID()) return;
  CGImageRef picture = bridge_cast<CGImageRef>(mContents.get());
  const CGSize size = CGSizeMake(CGFloat(CGImageGetWidth(picture)), CGFloat(CGImageGetHeight(picture)));
  CGContextDrawImage(context, placeContents(size, mBounds, mContentsGravity.get()), picture);
}
