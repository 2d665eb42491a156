#pragma once
// A view that shows the video of a capture session: it takes the session's frames through a
// preview output of its own, lets its delegate see (and replace) each picture before it shows,
// and draws the newest one through the current graphics context's Core Image context, scaled
// to fit its bounds with its aspect kept, over its fill colour. Frames may come on any thread;
// the view is redrawn on the main thread, and a newer frame replaces one not yet drawn.
#include <AppKit/NSColor.h>
#include <AppKit/NSView.h>
#include <CoreImage/CIImage.h>

#include <mutex>

#include <QTKit/QTCaptureSession.h>

class QTCaptureView;

// The delegate's optional method: the picture to show for a frame (the one given, another, or
// none to leave the frame out). Called on the thread the frame came on.
class QTKIT_CLASS QTCaptureViewDelegate {
 public:
  virtual CIImage* view_willDisplayImage(QTCaptureView*, CIImage* image) { return image; }

 protected:
  virtual ~QTCaptureViewDelegate() = default;
};

class QTKIT_CLASS QTCaptureView : public NSView {
  OBJC_CLASS_DECL(QTCaptureView, NSView)

 public:
  NSView* initWithFrame(NSRect frame) override;
  NSObject* initWithCoder(NSCoder* coder) override;

  // The session shown; null shows none (the view lets go of the session's frames).
  QTCaptureSession* captureSession() const;
  void setCaptureSession(QTCaptureSession* session);
  // Not retained.
  NSObject* delegate() const;
  void setDelegate(NSObject* delegate);
  // Black unless set.
  NSColor* fillColor() const;
  void setFillColor(NSColor* color);
  // The picture the view shows now; null before the first frame.
  CIImage* displayedImage() const;

  void drawRect(NSRect dirtyRect) override;

 protected:
  QTCaptureView() = default;
  void dealloc() override;

 private:
  class FrameReceiver;
  void takeFrame(CVImageBufferRef frame);

  mutable std::mutex mLock;
  RefPtr<QTCaptureSession> mSession;
  RefPtr<QTCaptureOutput> mOutput;
  RefPtr<NSObject> mReceiver;
  WeakPtr<NSObject> mDelegate;
  RefPtr<NSColor> mFillColor;
  RefPtr<CIImage> mImage;
};
