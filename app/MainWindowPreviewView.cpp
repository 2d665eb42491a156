/*
 * Shows frames in a pixel-buffer backing layer, added as a sublayer of a plain layer that the view
 * creates itself. Both initialisers build it once, and every resize keeps the sublayer's frame and
 * a pixel-sized copy of the bounds in step. Surfaces arrive from any thread and are handed to the
 * backing layer, either directly or wrapped in a pixel buffer first.
 */
#include "MainWindowPreviewView.h"

#include <CoreVideo/CVPixelBufferIOSurface.h>
#include <URequirements.h>

OBJC_CLASS_DEFINE(MainWindowPreviewView)

NSView* MainWindowPreviewView::initWithFrame(NSRect frame) {
  NSView::initWithFrame(frame);
  createBackingLayerOnce();
  return this;
}

NSObject* MainWindowPreviewView::initWithCoder(NSCoder* coder) {
  NSView::initWithCoder(coder);
  createBackingLayerOnce();
  return this;
}

void MainWindowPreviewView::createBackingLayerOnce() {
  // Returns early when a backing layer already exists, so a second initialiser call adds no second
  // sublayer.
  if (mAtomicLayer.copy()) return;
  if (layer() != nullptr)
    __CFRequiredBody(REQUIRED_FILE_NAME, __FUNCTION__, __LINE__, "SRC>>self.layer==__null");
  RefPtr<NQPixelBufferBackingLayer> backing =
      adopt(static_cast<NQPixelBufferBackingLayer*>(NQPixelBufferBackingLayer::alloc()->init()));
  mAtomicLayer.set(backing.get());
  setWantsLayer(true);
  setLayer(CALayer::layer());
  setPixelBufferLayerFrameWithViewBounds(bounds());
  backing->setLayerPropertiesWithFlippedVertical(true);
  layer()->addSublayer(backing.get());
  backing->setNeedsDisplay();
}

void MainWindowPreviewView::awakeFromNib() {
  NSView::awakeFromNib();
  if (RefPtr<NQPixelBufferBackingLayer> backing = mAtomicLayer.copy()) backing->setNeedsDisplay();
}

void MainWindowPreviewView::dealloc() {
  // The delegate is cleared before the references are dropped, so nothing still holding the
  // backing layer reaches this view through it.
  if (RefPtr<NQPixelBufferBackingLayer> backing = mAtomicLayer.copy()) backing->setDelegate(nullptr);
  mAtomicLayer.set(nullptr);
  setLayer(nullptr);
  NSView::dealloc();
}

void MainWindowPreviewView::setFrameSize(NSSize size) {
  NSView::setFrameSize(size);
  setPixelBufferLayerFrameWithViewBounds(bounds());
}

void MainWindowPreviewView::setPixelBufferLayerFrameWithViewBounds(NSRect viewBounds) {
  RefPtr<NQPixelBufferBackingLayer> backing = mAtomicLayer.copy();
  if (!backing) return;
  backing->setFrame(viewBounds);
  std::lock_guard<std::mutex> lock(mBoundsPixelsLock);
  // Stores the bounds in backing pixels: 640 by 360 points on a 2x display give 1280 by 720. The
  // mutex lets other threads read the size through atomicBoundsPixels.
  mAtomicBoundsPixels = convertRectToBacking(viewBounds).size;
}

NSSize MainWindowPreviewView::atomicBoundsPixels() const {
  std::lock_guard<std::mutex> lock(mBoundsPixelsLock);
  return mAtomicBoundsPixels;
}

void MainWindowPreviewView::setPreviewSurface(IOSurfaceRef surface) {
  if (RefPtr<NQPixelBufferBackingLayer> backing = mAtomicLayer.copy()) backing->setIOSurface(surface);
}

void MainWindowPreviewView::_setAtomicLayerSurfaceWithPixelBuffer(IOSurfaceRef surface) {
  CVPixelBufferRef pixelBuffer = nullptr;
  if (!REQUIRED_CVRETURN(CVPixelBufferCreateWithIOSurface(nullptr, surface, nullptr, &pixelBuffer))) return;
  if (REQUIRED_CFTYPEOF(pixelBuffer, CVPixelBufferGetTypeID())) {
    if (RefPtr<NQPixelBufferBackingLayer> backing = mAtomicLayer.copy()) backing->setPixelBuffer(pixelBuffer);
  }
  // After a successful create, the creation reference is released on every path, including when
  // the type check fails.
  if (pixelBuffer) CVPixelBufferRelease(pixelBuffer);
}
