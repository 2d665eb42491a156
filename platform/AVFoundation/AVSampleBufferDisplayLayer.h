#pragma once
// A layer that shows video samples: each enqueued sample (an image buffer) is shown once its
// presentation time is reached on the layer's control timebase (at once without one, or when
// its time has already passed), replacing the one shown before; of several due at once only
// the latest is shown. Samples may be enqueued from any thread; the layer shows them on the
// main thread. It holds a few samples waiting for their time: while it holds as many as it
// takes, it is not ready for more data, and one enqueued then takes the place of the oldest.
#include <CoreMedia/CMSampleBuffer.h>
#include <CoreMedia/CMSync.h>
#include <QuartzCore/CALayer.h>

#include <deque>
#include <mutex>

#include <AVFoundation/AVFoundationDefines.h>

// Video gravities: the layer's contents gravities under these names.
AVF_EXPORT NSString* const AVLayerVideoGravityResize;
AVF_EXPORT NSString* const AVLayerVideoGravityResizeAspect;
AVF_EXPORT NSString* const AVLayerVideoGravityResizeAspectFill;

class AVF_CLASS AVSampleBufferDisplayLayer : public CALayer {
  OBJC_CLASS_DECL(AVSampleBufferDisplayLayer, CALayer)

 public:
  NSObject* init() override;

  void enqueueSampleBuffer(CMSampleBufferRef sampleBuffer);
  bool isReadyForMoreMediaData() const;

  // Not retained by the caller's answer; the layer keeps its own reference.
  CMTimebaseRef controlTimebase() const;
  void setControlTimebase(CMTimebaseRef timebase);
  NSString* videoGravity() const { return mVideoGravity.get(); }
  void setVideoGravity(NSString* gravity);

  // Shows the latest sample that is due.
  void display() override;

 protected:
  AVSampleBufferDisplayLayer() = default;
  ~AVSampleBufferDisplayLayer() override;

 private:
  // Drops the due samples but the latest; answers the earliest time a sample still waits
  // for, invalid for none.
  CMTime pruneLocked(CMTime now);
  CMTime timebaseTimeLocked() const;
  void displaySoon();
  void displayWhenDue(CMTime due);

  mutable std::mutex mLock;
  std::deque<RefPtr<NSObject>> mPending;
  CMTimebaseRef mControlTimebase = nullptr;
  RefPtr<NSString> mVideoGravity;
};
