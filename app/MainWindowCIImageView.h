#pragma once
// The output preview: takes a frame from any thread and draws it on the main thread; a newer
// frame replaces one not yet drawn.
#include <AppKit/NSView.h>
#include <CoreImage/CIImage.h>

#include "UAtomicProperty.h"

class MainWindowCIImageView : public NSView {
  OBJC_CLASS_DECL(MainWindowCIImageView, NSView)

 public:
  NSView* initWithFrame(NSRect frame) override;
  void setInputImage(CIImage* image);
  CIImage* inputImage() const { return mAtomicImage.get(); }
  void drawRect(NSRect rect) override;

 protected:
  MainWindowCIImageView() = default;
  void dealloc() override;

 private:
  UAtomicProperty<CIImage> mAtomicImage;
};

// CIImage(CIImageUpsideDown): the image turned upside down within its extent.
namespace CIImageUpsideDown {
CIImage* imageFlippedUpsideDown(CIImage* image);
}
