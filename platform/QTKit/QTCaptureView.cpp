/*
 * Implements the capture view. setCaptureSession builds a preview output that asks for 32BGRA
 * buffers, gives it a FrameReceiver holding the view weakly, and adds it to the session. Each
 * frame reaches takeFrame on whatever thread the output calls from; there it becomes a CIImage,
 * may be swapped by the delegate, is stored in mImage under mLock, and a redraw is queued on the
 * main queue. drawRect copies the image and the fill colour under the lock and draws outside it.
 * mLock guards the session, output, fill colour and image, and the getters return
 * retained-then-autoreleased references taken under it.
 */
#include "QTCaptureView.h"

#include <AppKit/NSBezierPath.h>
#include <AppKit/NSGraphicsContext.h>
#include <CoreImage/CIContext.h>
#include <CoreVideo/CVPixelBuffer.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSValue.h>
#include <dispatch/dispatch.h>

#include <algorithm>

#include "QTCaptureDecompressedVideoOutput.h"

OBJC_CLASS_DEFINE(QTCaptureView)

// Hands the preview output's frames to the view, which it does not keep alive.
class QTCaptureView::FrameReceiver : public NSObject, public QTCaptureVideoPreviewOutputDelegate {
 public:
  explicit FrameReceiver(QTCaptureView* view) : mView(view) {}
  void captureOutput_didOutputVideoFrame_withSampleBuffer_fromConnection(QTCaptureOutput*,
                                                                         CVImageBufferRef frame,
                                                                         QTSampleBuffer*,
                                                                         QTCaptureConnection*) override {
    // The view is held weakly, so once it is gone each late frame is dropped here rather than
    // reaching a freed view.
    if (RefPtr<QTCaptureView> view = mView.get()) view->takeFrame(frame);
  }

 private:
  WeakPtr<QTCaptureView> mView;
};

NSView* QTCaptureView::initWithFrame(NSRect frame) {
  NSView::initWithFrame(frame);
  // Both init paths set the black default, so fillColor is never null unless a caller sets it so.
  mFillColor = RefPtr<NSColor>(NSColor::blackColor());
  return this;
}

NSObject* QTCaptureView::initWithCoder(NSCoder* coder) {
  NSView::initWithCoder(coder);
  mFillColor = RefPtr<NSColor>(NSColor::blackColor());
  return this;
}

void QTCaptureView::dealloc() {
  // Detaching the session first removes the preview output, so no further frames are handed to
  // this view.
  setCaptureSession(nullptr);
  NSView::dealloc();
}

QTCaptureSession* QTCaptureView::captureSession() const {
  std::lock_guard lock(mLock);
  // A reference is retained under the lock and then autoreleased, so the caller's pointer outlives
  // a concurrent setCaptureSession.
  return mSession ? static_cast<QTCaptureSession*>(RefPtr(mSession).leak()->autorelease()) : nullptr;
}

void QTCaptureView::setCaptureSession(QTCaptureSession* session) {
  RefPtr<QTCaptureSession> previous;
  RefPtr<QTCaptureOutput> previousOutput;
  {
    std::lock_guard lock(mLock);
    // Setting the same session again returns at once: no output is rebuilt and no redraw is asked
    // for.
    if (mSession.get() == session) return;
    previous = std::move(mSession);
    previousOutput = std::move(mOutput);
    // Clearing the image means that, until the new session's first frame, drawRect shows only the
    // fill colour.
    mImage = nullptr;
  }
  // The old output is removed after the lock is released, so mLock is not held while the session
  // is being called.
  if (previous && previousOutput) previous->removeOutput(previousOutput.get());
  if (session) {
    RefPtr<QTCaptureVideoPreviewOutput> output =
        adopt(static_cast<QTCaptureVideoPreviewOutput*>(QTCaptureVideoPreviewOutput::alloc()->init()));
    output->setPixelBufferAttributes(
        NSDictionary::dictionaryWithObject_forKey(NSNumber::numberWithUnsignedInt(kCVPixelFormatType_32BGRA),
                                                  toNSString(kCVPixelBufferPixelFormatTypeKey)));
    // One receiver is made lazily and reused for every later session.
    if (!mReceiver) mReceiver = adopt(static_cast<NSObject*>(new FrameReceiver(this)));
    output->setDelegate(mReceiver.get());
    NSError* error = nullptr;
    // On failure the view keeps no session at all, because the previous one was already let go
    // above.
    if (session->addOutput_error(output.get(), &error)) {
      std::lock_guard lock(mLock);
      mSession = RefPtr<QTCaptureSession>(session);
      mOutput = output;
    } else {
      NSLog(NSSTR("QTCaptureView: the session takes no preview output: %@\n"), error);
    }
  }
  setNeedsDisplay(true);
}

NSObject* QTCaptureView::delegate() const {
  // The delegate is weak; a strong reference is taken so that it cannot vanish before it is
  // autoreleased.
  RefPtr<NSObject> delegate = mDelegate.get();
  return delegate ? delegate.leak()->autorelease() : nullptr;
}

void QTCaptureView::setDelegate(NSObject* delegate) { mDelegate = delegate; }

NSColor* QTCaptureView::fillColor() const {
  std::lock_guard lock(mLock);
  return mFillColor ? static_cast<NSColor*>(RefPtr(mFillColor).leak()->autorelease()) : nullptr;
}

void QTCaptureView::setFillColor(NSColor* color) {
  {
    std::lock_guard lock(mLock);
    mFillColor = RefPtr<NSColor>(color);
  }
  setNeedsDisplay(true);
}

CIImage* QTCaptureView::displayedImage() const {
  std::lock_guard lock(mLock);
  return mImage ? static_cast<CIImage*>(RefPtr(mImage).leak()->autorelease()) : nullptr;
}

void QTCaptureView::takeFrame(CVImageBufferRef frame) {
  // The pool drains the autoreleased CIImage and anything the delegate makes, after mImage has
  // retained what it keeps.
  objc::AutoreleasePool pool;
  CIImage* image = frame ? CIImage::imageWithCVImageBuffer(frame) : nullptr;
  RefPtr<NSObject> delegate = mDelegate.get();
  // The delegate is called outside mLock and only when there is an image; a null answer leaves the
  // previously shown image in place.
  if (auto* asked = dynamic_cast<QTCaptureViewDelegate*>(delegate.get()); asked && image)
    image = asked->view_willDisplayImage(this, image);
  if (!image) return;
  {
    std::lock_guard lock(mLock);
    mImage = RefPtr<CIImage>(image);
  }
  // The block captures a strong reference, so the view lives until the main queue runs the redraw.
  RefPtr<QTCaptureView> view(this);
  dispatch_async(dispatch_get_main_queue(), [view] { view->setNeedsDisplay(true); });
}

void QTCaptureView::drawRect(NSRect) {
  RefPtr<CIImage> image;
  RefPtr<NSColor> fill;
  {
    std::lock_guard lock(mLock);
    // Copies are taken under the lock so that drawing, which may be slow, runs without holding it.
    image = mImage;
    fill = mFillColor;
  }
  const NSRect area = bounds();
  if (fill) {
    fill->setFill();
    NSBezierPath::fillRect(area);
  }
  NSGraphicsContext* graphics = NSGraphicsContext::currentContext();
  CIContext* context = graphics ? graphics->CIContext() : nullptr;
  if (!image || !context) return;
  const CGRect extent = image->extent();
  // An empty extent would make the scale divide by zero, so nothing is drawn over the fill.
  if (extent.size.width <= 0 || extent.size.height <= 0) return;
  // The smaller scale fits the whole picture: a 320x240 frame in a 160x60 view gives scales 0.5
  // and 0.25, so 0.25 and a shown size of 80x60.
  const CGFloat scale = std::min(area.size.width / extent.size.width, area.size.height / extent.size.height);
  const CGSize shown{extent.size.width * scale, extent.size.height * scale};
  // The picture is centred; in the example x is (160-80)/2 = 40, which leaves the fill colour
  // showing at 0–40 and 120–160.
  const CGRect into{{area.origin.x + (area.size.width - shown.width) / 2,
                     area.origin.y + (area.size.height - shown.height) / 2},
                    shown};
  context->drawImage_inRect_fromRect(image.get(), into, extent);
}
