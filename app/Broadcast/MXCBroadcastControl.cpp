#include "MXCBroadcastControl.h"

int import_MXCBroadcastControl() { return 1; }

OBJC_CLASS_DEFINE(MXCBroadcastControl)

NSView* MXCBroadcastControl::initTargetActionView() {
  RefPtr<USerialJobQueue> queue = adopt(static_cast<USerialJobQueue*>(USerialJobQueue::alloc()->init()));
  queue->setAllowNewJobsInQueue(false);
  setSerialJobQueue(queue.get());
  return NSUICamBroadcastControlBase::initTargetActionView();
}

void MXCBroadcastControl::awakeFromNib() {
  NSUICamBroadcastControlBase::awakeFromNib();
  if (RefPtr<NSButton> button = allowCameraButton.get()) {
    mKeptAllowCameraButton = button;
    button->removeFromSuperview();
  }
}

void MXCBroadcastControl::startBroadcasting() {
  NSUICamBroadcastControlBase::startBroadcasting();
  if (RefPtr<USerialJobQueue> queue = RefPtr(serialJobQueue())) queue->setAllowNewJobsInQueue(true);
}

void MXCBroadcastControl::stopBroadcasting() {
  if (RefPtr<USerialJobQueue> queue = RefPtr(serialJobQueue())) {
    queue->setAllowNewJobsInQueue(false);
    // The queue's own wait drops the jobs that have not started; a job taken while
    // broadcasting must still run before the link goes, so the drain waits on the operation
    // queue itself.
    if (NSOperationQueue* operations = queue->jobQueue()) operations->waitUntilAllOperationsAreFinished();
  }
  NSUICamBroadcastControlBase::stopBroadcasting();
}

// The frames reach the digitizer through the sharing servers; the control only looks.
void MXCBroadcastControl::broadcastCGImageRef(CGImageRef) {
  if (isBroadcastEnabled()) static_cast<void>(isBroadcasting());
}

void MXCBroadcastControl::dealloc() {
  mKeptAllowCameraButton = nullptr;
  setSerialJobQueue(nullptr);
  NSUICamBroadcastControlBase::dealloc();
}
