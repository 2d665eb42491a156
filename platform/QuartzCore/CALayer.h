#pragma once
// Layers: rectangles of content in a tree, each placed in its superlayer by its position (where
// its centre goes), its bounds and an affine transform about its centre; y runs up. A layer
// draws its background colour, then its contents (a CIImage or a CGImage) fitted to its bounds
// by its contents gravity, then its sublayers, all clipped to its bounds when it masks to them.
//
// There is no render server: the view that hosts a tree draws it into its window when the
// window draws (renderInContext), and every change to a layer of the tree asks the host to
// redraw. Layers are used on the main thread, as the views that host them are.
#include <CoreGraphics/CGAffineTransform.h>
#include <CoreGraphics/CGColor.h>
#include <CoreGraphics/CGContext.h>
#include <Foundation/NSObject.h>
#include <Foundation/NSString.h>
#include <objc/WeakPtr.h>

#include <functional>
#include <vector>

#include <QuartzCore/QuartzCoreDefines.h>

class NSArray;

// Contents gravities: stretched over the bounds, fitted inside them with their aspect kept
// (centred), or filling them with their aspect kept (centred, the overflow cut when masked).
QUARTZCORE_EXPORT NSString* const kCAGravityResize;
QUARTZCORE_EXPORT NSString* const kCAGravityResizeAspect;
QUARTZCORE_EXPORT NSString* const kCAGravityResizeAspectFill;

class QUARTZCORE_CLASS CALayer : public NSObject {
  OBJC_CLASS_DECL(CALayer, NSObject)

 public:
  // Autoreleased.
  static CALayer* layer();

  // Contents: a CIImage, a CGImage (bridged) or null; anything else draws nothing.
  NSObject* contents() const { return mContents.get(); }
  void setContents(NSObject* contents);
  NSString* contentsGravity() const { return mContentsGravity.get(); }
  void setContentsGravity(NSString* gravity);
  CGColorRef backgroundColor() const { return mBackgroundColor; }
  void setBackgroundColor(CGColorRef color);

  // Geometry, in the superlayer's coordinates. The frame is the box of the bounds as placed
  // there; setting it sets the bounds' size and the position to its centre (as it is for the
  // transforms that keep a rectangle's box, flips included).
  CGRect bounds() const { return mBounds; }
  virtual void setBounds(CGRect bounds);
  CGPoint position() const { return mPosition; }
  void setPosition(CGPoint position);
  CGRect frame() const;
  void setFrame(CGRect frame);
  CGAffineTransform affineTransform() const { return mAffineTransform; }
  void setAffineTransform(CGAffineTransform transform);
  bool masksToBounds() const { return mMasksToBounds; }
  void setMasksToBounds(bool masks);
  bool needsDisplayOnBoundsChange() const { return mNeedsDisplayOnBoundsChange; }
  void setNeedsDisplayOnBoundsChange(bool needs) { mNeedsDisplayOnBoundsChange = needs; }
  bool isHidden() const { return mHidden; }
  void setHidden(bool hidden);

  // Not retained.
  NSObject* delegate() const { return mDelegate.get().get(); }
  void setDelegate(NSObject* delegate) { mDelegate = delegate; }

  // The tree: sublayers are kept, the superlayer is not.
  CALayer* superlayer() const { return mSuperlayer.get().get(); }
  // Autoreleased copy, back to front.
  NSArray* sublayers() const;
  void addSublayer(CALayer* layer);
  void removeFromSuperlayer();

  // Display: a layer marked for display is displayed (display) before it is next drawn.
  bool needsDisplay() const { return mNeedsDisplay; }
  void setNeedsDisplay();
  void displayIfNeeded();
  // Brings the contents up to date; the layer is no longer marked. Subclasses that make their
  // contents themselves override it.
  virtual void display();

  // Draws the layer and its sublayers in the layer's own coordinates (its bounds), displaying
  // first those marked for display.
  void renderInContext(CGContextRef context);
  // The transform from the layer's coordinates to its superlayer's.
  CGAffineTransform transformToSuperlayer() const;

  // For the view that hosts the tree whose root this layer is: called when the tree needs to
  // be drawn again.
  void _setHostNeedsDisplayHandler(std::function<void()> handler);

 protected:
  CALayer() = default;
  ~CALayer() override;
  void dealloc() override;
  // A change that the host must draw.
  QUARTZCORE_PRIVATE void treeDidChange();

 private:
  QUARTZCORE_PRIVATE void drawContents(CGContextRef context);

  RefPtr<NSObject> mContents;
  RefPtr<NSString> mContentsGravity;
  CGColorRef mBackgroundColor = nullptr;
  CGRect mBounds{};
  CGPoint mPosition{};
  CGAffineTransform mAffineTransform = CGAffineTransformIdentity;
  bool mMasksToBounds = false;
  bool mNeedsDisplayOnBoundsChange = false;
  bool mHidden = false;
  bool mNeedsDisplay = false;
  WeakPtr<NSObject> mDelegate;
  WeakPtr<CALayer> mSuperlayer;
  std::vector<RefPtr<CALayer>> mSublayers;
  std::function<void()> mHostNeedsDisplay;
};
