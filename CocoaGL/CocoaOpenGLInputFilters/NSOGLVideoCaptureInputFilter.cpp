/*
 * Implements the Core Image capture path. A preview output is attached that delivers pixel buffers
 * at the class frame size, 1280 x 720 by default. Frames from the delegate callback are dropped
 * when they come sooner than 1/30 s after the last accepted one. Each accepted frame is retained
 * and sent to the main queue, where it is drawn with Core Image into the renderer's surface. The
 * output-updated flag is cleared before each draw and set only when an image was drawn.
 */
#include "NSOGLVideoCaptureInputFilter.h"

#include <Foundation/NSValue.h>
#include <dispatch/queue.h>

OBJC_CLASS_DEFINE(NSOGLVideoCaptureInputFilter)

namespace {

// The most frames a second the Core Image path draws.
constexpr double kFrameRateLimit = 30.0;

}  // namespace

CGSize NSOGLVideoCaptureInputFilter::Meta::classFrameSizePixels(Class) const { return CGSizeMake(1280, 720); }

double NSOGLVideoCaptureInputFilter::microsecondsNow() {
  UnsignedWide now{};
  Microseconds(&now);
  // The two 32-bit halves make one count: for example, hi 1 and lo 5 give 4294967296 + 5 =
  // 4294967301 microseconds.
  return double(now.hi) * 4294967296.0 + double(now.lo);
}

NSOGLVideoCaptureInputFilter* NSOGLVideoCaptureInputFilter::init() {
  QVTRControllerVideo::init();
  // Starting the clock here means the first frame is timed from init.
  __frameElapsed.mStartTime = microsecondsNow();
  return this;
}

void NSOGLVideoCaptureInputFilter::dealloc() {
  setFrameRenderer(nullptr);
  QVTRControllerVideo::dealloc();
}

CGSize NSOGLVideoCaptureInputFilter::frameSizePixels() const {
  const Class cls = classObject();
  // The size is looked up through the class, so a subclass's classFrameSizePixels is the one used.
  return objc::classMethods<NSOGLVideoCaptureInputFilter>(cls).classFrameSizePixels(cls);
}

bool NSOGLVideoCaptureInputFilter::drawableInitialize(NSObject*) {
  const CGSize size = frameSizePixels();
  // Fractional sizes are truncated by the unsigned casts.
  setFrameRenderer(CIContextFBORenderer::rendererWithWidthPixels_heightPixels(unsigned(size.width),
                                                                              unsigned(size.height)));
  return frameRenderer() != nullptr;
}

NSDictionary* NSOGLVideoCaptureInputFilter::pixelBufferAttributes() const {
  const CGSize size = frameSizePixels();
  // The renderer's preferred attributes are kept, and only width and height are overridden, so
  // capture delivers buffers the renderer's size.
  NSMutableDictionary* attributes = NSMutableDictionary::dictionaryWithDictionary(
      CIContextFBORenderer::rendererPreferredPixelBufferAttributes());
  attributes->setObject_forKey(NSNumber::numberWithUnsignedInt(unsigned(size.width)),
                               toNSString(kCVPixelBufferWidthKey));
  attributes->setObject_forKey(NSNumber::numberWithUnsignedInt(unsigned(size.height)),
                               toNSString(kCVPixelBufferHeightKey));
  return attributes;
}

void NSOGLVideoCaptureInputFilter::captureSessionAttachOutputConnections() {
  RefPtr<QTCaptureVideoPreviewOutput> output =
      adopt(static_cast<QTCaptureVideoPreviewOutput*>(QTCaptureVideoPreviewOutput::alloc()->init()));
  output->setPixelBufferAttributes(pixelBufferAttributes());
  output->setDelegate(this);
  // The output is added only when a session exists; no error object is requested.
  if (RefPtr<QTCaptureSession> session = this->session()) session->addOutput_error(output.get(), nullptr);
}

void NSOGLVideoCaptureInputFilter::captureOutput_didOutputVideoFrame_withSampleBuffer_fromConnection(
    QTCaptureOutput*, CVImageBufferRef frame, QTSampleBuffer*, QTCaptureConnection*) {
  // Microseconds divided by 1000 twice give seconds.
  const double elapsed = (microsecondsNow() - __frameElapsed.mStartTime) / 1000 / 1000;
  // Any frame less than 1/30 s (about 0.033 s) after the last accepted one is dropped. With frames
  // every 1/60 s, roughly every other frame gets through.
  if (elapsed < 1.0 / kFrameRateLimit) return;
  // The clock restarts only when a frame is accepted, so the wait is always measured from the last
  // frame drawn.
  __frameElapsed.mStartTime = microsecondsNow();
  // Retaining the frame and the filter keeps both alive until the main queue runs the block.
  RefPtr<__CVBuffer> held(frame);
  RefPtr<NSOGLVideoCaptureInputFilter> self(this);
  dispatch_async(dispatch_get_main_queue(), [self, held] { self->renderVideoFrame(held.get()); });
}

void NSOGLVideoCaptureInputFilter::renderVideoFrame(CVImageBufferRef frame) {
  // Objects autoreleased while drawing, such as the CIImage, are freed when each frame finishes,
  // not left to the main queue.
  objc::AutoreleasePool pool;
  renderVideoFrame_withOptions(frame, 0);
}

bool NSOGLVideoCaptureInputFilter::renderVideoFrame_withOptions(CVImageBufferRef frame, long) {
  RefPtr<CIContextFBORenderer> renderer = frameRenderer();
  // Without a frame or renderer the flag is left as it was and false is returned.
  if (!frame || !renderer) return false;
  setOutputImageUpdated(false);
  const CGRect bounds = renderer->rendererBounds();
  return renderer->renderToSurfaceWithBlock([this, frame, bounds](CIContext* context) {
    CIImage* image = CIImage::imageWithCVImageBuffer(frame);
    if (!image) return false;
    // The image's whole extent is drawn into the renderer's bounds, scaled when their sizes
    // differ.
    context->drawImage_inRect_fromRect(image, bounds, image->extent());
    setOutputImageUpdated(true);
    return true;
  });
}
