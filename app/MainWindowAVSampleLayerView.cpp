/*
 * Shows frames given as IOSurfaces through an AVSampleBufferDisplayLayer that backs the view.
 * setPreviewSurface wraps the surface in a pixel buffer and builds a ready sample buffer stamped
 * with a presentation time. That buffer is enqueued only when the layer accepts more data. The
 * format description is cached under mVideoInfoLock and rebuilt only when a frame no longer
 * matches it.
 */
#include "MainWindowAVSampleLayerView.h"

#include <CoreMedia/CMSync.h>
#include <CoreVideo/CVPixelBufferIOSurface.h>
#include <QuartzCore/CABase.h>
#include <URequirements.h>

OBJC_CLASS_DEFINE(MainWindowAVSampleLayerView)

NSView* MainWindowAVSampleLayerView::initWithFrame(NSRect frame) {
  NSView::initWithFrame(frame);
  mVideoLayer = adopt(static_cast<AVSampleBufferDisplayLayer*>(AVSampleBufferDisplayLayer::alloc()->init()));
  const NSRect viewBounds = bounds();
  mVideoLayer->setBounds(viewBounds);
  mVideoLayer->setPosition(CGPointMake(NSMidX(viewBounds), NSMidY(viewBounds)));
  // Aspect-fit scaling, with a black background filling whatever the frame leaves uncovered.
  mVideoLayer->setVideoGravity(AVLayerVideoGravityResizeAspect);
  CGColorRef black = CGColorCreateGenericRGB(0, 0, 0, 1);
  mVideoLayer->setBackgroundColor(black);
  CGColorRelease(black);

  CMTimebaseRef timebase = nullptr;
  // If the timebase cannot be made, the layer keeps its default timing. On success the layer holds
  // the timebase, so the local reference is released.
  if (REQUIRED_OSSTATUS(CMTimebaseCreateWithMasterClock(kCFAllocatorDefault, CMClockGetHostTimeClock(), &timebase))) {
    REQUIRED_OSSTATUS(CMTimebaseSetTime(timebase, CMTimeMake(5, 1)));
    REQUIRED_OSSTATUS(CMTimebaseSetRate(timebase, 1.0));
    mVideoLayer->setControlTimebase(timebase);
    CFRelease(timebase);
  }
  setLayer(mVideoLayer.get());
  setWantsLayer(true);
  return this;
}

void MainWindowAVSampleLayerView::dealloc() {
  {
    std::lock_guard<std::mutex> lock(mVideoInfoLock);
    if (mVideoInfo) CFRelease(mVideoInfo);
    mVideoInfo = nullptr;
  }
  mVideoLayer = nullptr;
  NSView::dealloc();
}

CMVideoFormatDescriptionRef MainWindowAVSampleLayerView::videoInfo() const {
  std::lock_guard<std::mutex> lock(mVideoInfoLock);
  if (!mVideoInfo) return nullptr;
  CFRetain(mVideoInfo);
  // Retained, then autoreleased under the lock: the caller's description stays valid for the
  // current pool even if a new frame replaces the cached one.
  return static_cast<CMVideoFormatDescriptionRef>(const_cast<void*>(CFAutorelease(mVideoInfo)));
}

void MainWindowAVSampleLayerView::setPreviewSurface(IOSurfaceRef surface) {
  _setAtomicLayerSurfaceWithPixelBuffer(surface);
}

void MainWindowAVSampleLayerView::_setAtomicLayerSurfaceWithPixelBuffer(IOSurfaceRef surface) {
  CVPixelBufferRef pixelBuffer = nullptr;
  // A surface that cannot be wrapped drops the frame.
  if (!REQUIRED_CVRETURN(CVPixelBufferCreateWithIOSurface(nullptr, surface, nullptr, &pixelBuffer))) return;
  if (REQUIRED_CFTYPEOF(pixelBuffer, CVPixelBufferGetTypeID())) {
    // Whole seconds over a nanosecond timescale: a time far before the timebase's, so the
    // frame shows at once.
    _displayPixelBuffer_atTime(pixelBuffer, CMTimeMake(int64_t(CACurrentMediaTime()), 1000000000));
  }
  if (pixelBuffer) CVPixelBufferRelease(pixelBuffer);
}

void MainWindowAVSampleLayerView::_displayPixelBuffer_atTime(CVPixelBufferRef pixelBuffer, CMTime time) {
  std::lock_guard<std::mutex> lock(mVideoInfoLock);
  // A frame of another size or format replaces the cached description. If creation fails,
  // mVideoInfo stays null and the next frame tries again.
  if (!mVideoInfo || !CMVideoFormatDescriptionMatchesImageBuffer(mVideoInfo, pixelBuffer)) {
    if (mVideoInfo) CFRelease(mVideoInfo);
    mVideoInfo = nullptr;
    CMVideoFormatDescriptionRef videoInfo = nullptr;
    if (!REQUIRED_OSSTATUS(CMVideoFormatDescriptionCreateForImageBuffer(kCFAllocatorDefault, pixelBuffer, &videoInfo)))
      return;
    mVideoInfo = videoInfo;
    if (!URequirements::typeOf(mVideoInfo, CMFormatDescriptionGetTypeID(), REQUIRED_FILE_NAME, __FUNCTION__,
                               __LINE__, "self.videoInfo"))
      return;
  }

  const CMSampleTimingInfo timing{kCMTimeInvalid, time, kCMTimeInvalid};
  CMSampleBufferRef sampleBuffer = nullptr;
  if (!REQUIRED_OSSTATUS(
          CMSampleBufferCreateReadyWithImageBuffer(kCFAllocatorDefault, pixelBuffer, mVideoInfo, &timing, &sampleBuffer)))
    return;
  // When the layer is not ready the frame is reported and dropped, not queued; the sample buffer
  // is released either way.
  if (mVideoLayer->isReadyForMoreMediaData()) {
    mVideoLayer->enqueueSampleBuffer(sampleBuffer);
  } else {
    __CFRequiredBody(REQUIRED_FILE_NAME, __FUNCTION__, __LINE__,
                     "SRC>>self.videoLayer.readyForMoreMediaData");
  }
  CFRelease(sampleBuffer);
}
