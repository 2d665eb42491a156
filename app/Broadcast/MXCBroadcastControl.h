#pragma once
// The application's broadcast control: the allow-camera button is kept out of the window, and
// a serial job queue, open while broadcasting, has run every job it took before broadcasting
// stops.
#include <CoreGraphics/CGImage.h>

#include "NSUICamBroadcastControlBase.h"
#include "UAtomicProperty.h"
#include "USerialJobQueue.h"

int import_MXCBroadcastControl();

class MXCBroadcastControl : public NSUICamBroadcastControlBase {
  OBJC_CLASS_DECL(MXCBroadcastControl, NSUICamBroadcastControlBase)

 public:
  NSView* initTargetActionView() override;
  void awakeFromNib() override;
  void startBroadcasting() override;
  // Shuts the job queue and waits until every job it took has run (none is dropped), then
  // stops broadcasting.
  void stopBroadcasting() override;
  void broadcastCGImageRef(CGImageRef image);

  USerialJobQueue* serialJobQueue() const { return mSerialJobQueue.get(); }
  void setSerialJobQueue(USerialJobQueue* queue) { mSerialJobQueue.set(queue); }

 protected:
  MXCBroadcastControl() = default;
  void dealloc() override;

 private:
  UAtomicProperty<USerialJobQueue> mSerialJobQueue;
  RefPtr<NSButton> mKeptAllowCameraButton;
};
