/*
 * Draws the latest frame with Core Image. setInputImage stores the frame in an atomic slot from
 * any thread and marks the view for redisplay on the main thread. drawRect copies whatever frame
 * is in the slot, so several frames set before one draw produce a single draw of the newest.
 */
#include "MainWindowCIImageView.h"

#include <AppKit/NSGraphicsContext.h>
#include <CoreImage/CIContext.h>
#include <Foundation/NSThread.h>
#include <dispatch/dispatch.h>

OBJC_CLASS_DEFINE(MainWindowCIImageView)

NSView* MainWindowCIImageView::initWithFrame(NSRect frame) {
  NSView::initWithFrame(frame);
  mAtomicImage.set(nullptr);
  return this;
}

void MainWindowCIImageView::dealloc() {
  mAtomicImage.set(nullptr);
  NSView::dealloc();
}

void MainWindowCIImageView::setInputImage(CIImage* image) {
  mAtomicImage.set(image);
  if (NSThread::isMainThread()) {
    setNeedsDisplay(true);
    return;
  }
  RefPtr<MainWindowCIImageView> view(this);
  dispatch_async(dispatch_get_main_queue(), [view] { view->setNeedsDisplay(true); });
}

void MainWindowCIImageView::drawRect(NSRect) {
  RefPtr<CIImage> image = mAtomicImage.copy();
  if (!image) return;
  NSGraphicsContext* graphics = NSGraphicsContext::currentContext();
  // The whole image extent is scaled into the view's bounds; without a current Core Image context
  // nothing is drawn.
  if (CIContext* context = graphics ? graphics->CIContext() : nullptr)
    context->drawImage_inRect_fromRect(image.get(), bounds(), image->extent());
}

CIImage* CIImageUpsideDown::imageFlippedUpsideDown(CIImage* image) {
  if (!image) return nullptr;
  const CGRect extent = image->extent();
  // Each y becomes height minus y, so for an extent at origin 0 and height 1080 the rows at 0 and
  // 1080 swap places.
  return image->imageByApplyingTransform(CGAffineTransformMake(1, 0, 0, -1, 0, extent.size.height));
}
