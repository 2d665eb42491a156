#pragma once
// An output preview that hosts a layer tree: a plain root layer with a pixel buffer backing
// layer over the whole view, flipped upside down. Surfaces and pixel buffers may come from any
// thread.
#include <AppKit/NSView.h>
#include <IOSurface/IOSurfaceRef.h>

#include <mutex>

#include "NQPixelBufferBackingLayer.h"
#include "UAtomicProperty.h"

class MainWindowPreviewView : public NSView {
  OBJC_CLASS_DECL(MainWindowPreviewView, NSView)

 public:
  bool isOpaque() const override { return true; }
  NSView* initWithFrame(NSRect frame) override;
  NSObject* initWithCoder(NSCoder* coder) override;
  void awakeFromNib() override;
  void setFrameSize(NSSize size) override;

  void createBackingLayerOnce();
  void setPixelBufferLayerFrameWithViewBounds(NSRect bounds);
  void setPreviewSurface(IOSurfaceRef surface);
  void _setAtomicLayerSurfaceWithPixelBuffer(IOSurfaceRef surface);

  NQPixelBufferBackingLayer* atomicLayer() const { return mAtomicLayer.get(); }
  // The bounds' size in the backing store's pixels.
  NSSize atomicBoundsPixels() const;

 protected:
  MainWindowPreviewView() = default;
  void dealloc() override;

 private:
  UAtomicProperty<NQPixelBufferBackingLayer> mAtomicLayer;
  mutable std::mutex mBoundsPixelsLock;
  NSSize mAtomicBoundsPixels{};
};
