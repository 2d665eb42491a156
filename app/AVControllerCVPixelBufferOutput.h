#pragma once
// A capture session whose video frames arrive as BGRA pixel buffers on a serial queue ("Video
// Capture Queue"); the newest one is kept, under one lock that every instance shares, and its
// arrival announced. With no camera selected a black frame stands in; for the channel that goes
// out, it is announced again at the default frame rate, so that the programs reading the output
// go on receiving frames as they would from a camera.
#include <CoreMedia/CoreMedia.h>
#include <CoreVideo/CoreVideo.h>
#include <dispatch/dispatch.h>

#include <objc/Lock.h>
#include <atomic>

#include "AVControllerBase.h"

class AVControllerCVPixelBufferOutput : public AVControllerBase,
                                        public AVCaptureVideoDataOutputSampleBufferDelegate {
  OBJC_CLASS_DECL(AVControllerCVPixelBufferOutput, AVControllerBase)

 public:
  struct Meta : AVControllerBase::Meta {
    virtual OSType pixelBufferVideoPixelFormat(Class) const { return kCVPixelFormatType_32BGRA; }
    NSDictionary* defaultPixelBufferSettings(Class cls) const override;
  };

  NSObject* init() override;
  void constructRecordingSession() override;
  void beginSessionConfiguration() override;
  void commitSessionConfiguration() override;
  AVCaptureVideoDataOutput* addPixelBufferVideoCaptureDataOutput();
  void configureVideoCaptureDataOutput(AVCaptureVideoDataOutput* output);
  void setVideoDeviceInput(AVCaptureDeviceInput* input) override;

  void captureOutput_didOutputSampleBuffer_fromConnection(AVCaptureOutput* output,
                                                          CMSampleBufferRef sampleBuffer,
                                                          AVCaptureConnection* connection) override;

  // The newest frame: not retained, or retained for the caller (+1; null when none).
  CVImageBufferRef imageBuffer() const;
  CVImageBufferRef imageBufferCopy() const;
  // The current buffer, retained and handed to the current autorelease pool; null for none.
  CVImageBufferRef imageBufferAutoreleasedCopy() const;
  void setImageBuffer(CVImageBufferRef buffer);
  virtual void imageBufferChanged();
  void delegatedImageBufferChanged(CVImageBufferRef buffer);
  // While set, the stand-in frame of no camera is announced again 30 times a second.
  void setRepeatsNoCameraFrame(bool repeats);

  CMVideoDimensions videoDimensions() const { return {mWidth.load(), mHeight.load()}; }
  void setVideoDimensions(CMVideoDimensions dimensions) {
    mWidth = dimensions.width;
    mHeight = dimensions.height;
  }
  FourCharCode videoCodecType() const { return mCodecType; }
  void setVideoCodecType(FourCharCode type) { mCodecType = type; }
  AVCaptureConnection* videoCaptureConnection() const { return mConnection.get(); }
  AVCaptureVideoDataOutput* videoCaptureDataOutput() const { return mDataOutput.get(); }
  NSDictionary* videoCaptureDataOutputPixelBufferSettings() const { return mSettings.get(); }

 protected:
  AVControllerCVPixelBufferOutput() = default;
  void dealloc() override;

 private:
  std::atomic<int32_t> mWidth{0};
  std::atomic<int32_t> mHeight{0};
  std::atomic<FourCharCode> mCodecType{0};
  UAtomicProperty<AVCaptureConnection> mConnection;
  UAtomicProperty<AVCaptureVideoDataOutput> mDataOutput;
  UAtomicProperty<NSDictionary> mSettings;
  // One lock for every instance, as the frames of all channels share it.
  static Lock sImageBufferLock;
  RefPtr<__CVBuffer> mImageBuffer GUARDED_BY(sImageBufferLock);
  dispatch_queue_t mCaptureQueue = nullptr;
  Lock mRepeatLock;
  dispatch_source_t mNoCameraRepeat GUARDED_BY(mRepeatLock) = nullptr;
};
