#pragma once
// An output preview that hosts a sample-buffer display layer: each surface handed to it, from
// any thread, is wrapped in a pixel buffer and enqueued as a sample timed before the layer's
// timebase, so that it shows at once.
#include <AVFoundation/AVSampleBufferDisplayLayer.h>
#include <AppKit/NSView.h>
#include <CoreMedia/CMFormatDescription.h>
#include <CoreVideo/CVPixelBuffer.h>
#include <IOSurface/IOSurfaceRef.h>

#include <mutex>

class MainWindowAVSampleLayerView : public NSView {
  OBJC_CLASS_DECL(MainWindowAVSampleLayerView, NSView)

 public:
  NSView* initWithFrame(NSRect frame) override;
  void setPreviewSurface(IOSurfaceRef surface);
  void _setAtomicLayerSurfaceWithPixelBuffer(IOSurfaceRef surface);
  void _displayPixelBuffer_atTime(CVPixelBufferRef pixelBuffer, CMTime time);

  AVSampleBufferDisplayLayer* videoLayer() const { return mVideoLayer.get(); }
  // The description of the buffers shown last (retained and autoreleased), or null.
  CMVideoFormatDescriptionRef videoInfo() const;

 protected:
  MainWindowAVSampleLayerView() = default;
  void dealloc() override;

 private:
  RefPtr<AVSampleBufferDisplayLayer> mVideoLayer;
  // Frames may come from several threads at once: the description is theirs in turn.
  mutable std::mutex mVideoInfoLock;
  CMVideoFormatDescriptionRef mVideoInfo = nullptr;
};
