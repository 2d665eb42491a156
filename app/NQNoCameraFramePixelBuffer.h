#pragma once
// The picture of a channel without a camera: pixel buffers of a fixed size, over IOSurfaces,
// drawn by a block (black by default).
#include <CoreGraphics/CoreGraphics.h>
#include <CoreMedia/CoreMedia.h>
#include <CoreVideo/CoreVideo.h>
#include <Foundation/NSObject.h>

#include <functional>

class NQNoCameraFramePixelBuffer : public NSObject {
  OBJC_CLASS_DECL(NQNoCameraFramePixelBuffer, NSObject)

 public:
  using DrawBlock = std::function<void(CGContextRef context, double width, double height)>;

  NQNoCameraFramePixelBuffer* initWithVideoDimenions_videoPixelFormat(CMVideoDimensions dimensions,
                                                                      FourCharCode pixelFormat);
  CMVideoDimensions videoDimensions() const { return mDimensions; }
  // Always 'BGRA', whatever was asked for.
  FourCharCode videoPixelFormat() const { return kCVPixelFormatType_32BGRA; }

  // New buffers (+1) for the caller to release; null only when none can be made.
  CVPixelBufferRef newVideoPixelBuffer();
  CVPixelBufferRef newVideoPixelBufferWithDrawBlock(const DrawBlock& draw);
  CVPixelBufferRef newBlackVideoPixelBuffer();

 protected:
  NQNoCameraFramePixelBuffer() = default;

 private:
  CMVideoDimensions mDimensions{0, 0};
  FourCharCode mPixelFormat = 0;
};
