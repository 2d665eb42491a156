/*
 * Keeps the latest frame in an atomic slot and shows it as the layer's contents. setInputImage
 * stores the frame from any thread, then sets the contents directly when already on the main
 * thread, or queues that step on the main queue. The queued step reads the slot when it runs, so a
 * newer frame replaces an older one still waiting.
 */
#include "MainWindowCIImageLayerView.h"

#include <Foundation/NSBridging.h>
#include <Foundation/NSThread.h>
#include <QuartzCore/CALayer.h>
#include <URequirements.h>
#include <dispatch/dispatch.h>

OBJC_CLASS_DEFINE(MainWindowCIImageLayerView)

NSView* MainWindowCIImageLayerView::initWithFrame(NSRect frame) {
  NSView::initWithFrame(frame);
  mAtomicImage.set(nullptr);
  if (!wantsLayer()) __CFRequiredBody(REQUIRED_FILE_NAME, __FUNCTION__, __LINE__, "SRC>>self.wantsLayer");
  if (auto* layer = NSDynamicCast<CALayer>(this->layer())) {
    layer->setMasksToBounds(true);
    layer->setNeedsDisplayOnBoundsChange(true);
  }
  return this;
}

void MainWindowCIImageLayerView::dealloc() {
  mAtomicImage.set(nullptr);
  NSView::dealloc();
}

void MainWindowCIImageLayerView::setInputImage(CIImage* image) {
  mAtomicImage.set(image);
  if (NSThread::isMainThread()) {
    setLayerContentsOnMainThread();
    return;
  }
  // The block holds its own reference to the view, so the view stays alive until the queued update
  // has run.
  RefPtr<MainWindowCIImageLayerView> view(this);
  dispatch_async(dispatch_get_main_queue(), [view] { view->setLayerContentsOnMainThread(); });
}

void MainWindowCIImageLayerView::setLayerContentsOnMainThread() {
  // Layer contents are only touched on the main thread; a call from any other thread does nothing.
  if (!NSThread::isMainThread()) return;
  auto* layer = NSDynamicCast<CALayer>(this->layer());
  if (!layer) return;
  RefPtr<CIImage> image = mAtomicImage.copy();
  layer->setContents(image.get());
  layer->setNeedsDisplay();
}
