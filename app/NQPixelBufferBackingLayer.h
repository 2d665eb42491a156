#pragma once
// The layer under the surface preview: shows a pixel buffer or a surface as its contents,
// fitted to its bounds with the aspect kept, and redrawn when its bounds change. Buffers and
// surfaces may come from any thread; the contents change on the main thread.
#include <CoreImage/CIImage.h>
#include <CoreVideo/CVPixelBuffer.h>
#include <IOSurface/IOSurfaceRef.h>
#include <QuartzCore/CALayer.h>

class MainWindowPreviewView;

class NQPixelBufferBackingLayer : public CALayer {
  OBJC_CLASS_DECL(NQPixelBufferBackingLayer, CALayer)

 public:
  NSObject* init() override;
  void setPixelBuffer(CVPixelBufferRef pixelBuffer);
  void setIOSurface(IOSurfaceRef surface);
  void setLayerContentsUI(CIImage* image);
  // Fitted with the aspect kept; for YES also upside down, as frames rendered with row 0 at
  // the bottom are.
  void setLayerPropertiesWithFlippedVertical(bool flipped);
  // The delegate when it is the preview view that hosts the layer, else null.
  MainWindowPreviewView* weakOwner() const;

 protected:
  NQPixelBufferBackingLayer() = default;
};
