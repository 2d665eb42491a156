/*
 * Shows a pixel buffer or IOSurface as the layer's contents by wrapping it in a Core Image image
 * and passing that to the main thread, where the contents are set and a redraw is asked for.
 */
#include "NQPixelBufferBackingLayer.h"

#include <Foundation/NSBridging.h>
#include <Foundation/NSThread.h>
#include <dispatch/dispatch.h>

#include "MainWindowPreviewView.h"

OBJC_CLASS_DEFINE(NQPixelBufferBackingLayer)

NSObject* NQPixelBufferBackingLayer::init() {
  CALayer::init();
  setMasksToBounds(true);
  setNeedsDisplayOnBoundsChange(true);
  return this;
}

void NQPixelBufferBackingLayer::setPixelBuffer(CVPixelBufferRef pixelBuffer) {
  if (CIImage* image = CIImage::imageWithCVImageBuffer(pixelBuffer)) setLayerContentsUI(image);
}

void NQPixelBufferBackingLayer::setIOSurface(IOSurfaceRef surface) {
  if (CIImage* image = CIImage::imageWithIOSurface(surface)) setLayerContentsUI(image);
}

void NQPixelBufferBackingLayer::setLayerContentsUI(CIImage* image) {
  // Off the main thread, the layer and image are retained by the block, so both outlive the caller
  // until it runs.
  if (!NSThread::isMainThread()) {
    RefPtr<NQPixelBufferBackingLayer> layer(this);
    RefPtr<CIImage> frame(image);
    dispatch_async(dispatch_get_main_queue(), [layer, frame] { layer->setLayerContentsUI(frame.get()); });
    return;
  }
  setContents(image);
  setNeedsDisplay();
}

void NQPixelBufferBackingLayer::setLayerPropertiesWithFlippedVertical(bool flipped) {
  setContentsGravity(kCAGravityResizeAspect);
  // Scaling y by -1 about the anchor point flips the picture in place.
  if (flipped) setAffineTransform(CGAffineTransformMake(1, 0, 0, -1, 0, 0));
}

MainWindowPreviewView* NQPixelBufferBackingLayer::weakOwner() const {
  return NSDynamicCast<MainWindowPreviewView>(delegate());
}
