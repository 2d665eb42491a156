#pragma once
// An output preview that shows its frame as its layer's contents: it takes a frame from any
// thread and hands it to the layer on the main thread; a newer frame replaces one not yet
// drawn. The view must want a layer before it is initialised.
#include <AppKit/NSView.h>
#include <CoreImage/CIImage.h>

#include "UAtomicProperty.h"

class MainWindowCIImageLayerView : public NSView {
  OBJC_CLASS_DECL(MainWindowCIImageLayerView, NSView)

 public:
  NSView* initWithFrame(NSRect frame) override;
  void setInputImage(CIImage* image);
  CIImage* inputImage() const { return mAtomicImage.get(); }
  void setLayerContentsOnMainThread();

 protected:
  MainWindowCIImageLayerView() = default;
  void dealloc() override;

 private:
  UAtomicProperty<CIImage> mAtomicImage;
};
