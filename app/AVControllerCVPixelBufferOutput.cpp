/*
 * Keeps the newest video frame of a capture session and announces each change to the delegate.
 * Each configuration commit adds a fresh video data output that delivers sample buffers to this
 * object on its own serial queue, and each configuration begin removes the old one. The capture
 * callback records the dimensions and pixel format from the first frame after a reset, then stores
 * the frame under a lock shared by all instances. Clearing the video input stores a black
 * placeholder frame instead, and an optional 30-per-second timer announces it again while no input
 * is set.
 */
#include "AVControllerCVPixelBufferOutput.h"

#include <Foundation/NSValue.h>
#include <URequirements.h>
#include <objc/ClassMethods.h>

#include "ApplicationStartup.h"
#include "NQNoCameraFramePixelBuffer.h"

OBJC_CLASS_DEFINE(AVControllerCVPixelBufferOutput)

Lock AVControllerCVPixelBufferOutput::sImageBufferLock;

// A subclass that overrides pixelBufferVideoPixelFormat changes both the format asked of the data
// output and the format of the no-camera placeholder.
NSDictionary* AVControllerCVPixelBufferOutput::Meta::defaultPixelBufferSettings(Class cls) const {
  return NSDictionary::dictionaryWithObject_forKey(
      NSNumber::numberWithUnsignedInt(pixelBufferVideoPixelFormat(cls)),
      toNSString(kCVPixelBufferPixelFormatTypeKey));
}

NSObject* AVControllerCVPixelBufferOutput::init() {
  AVControllerBase::init();
  const Class cls = classObject();
  // Settings are read through the class object so that a subclass's Meta override applies;
  // configureVideoCaptureDataOutput hands them to every output it configures.
  mSettings.set(objc::classMethods<AVControllerCVPixelBufferOutput>(cls).defaultPixelBufferSettings(cls));
  // Zero width, height and codec mean "not yet known": the capture callback fills them in from the
  // next frame's format description.
  setVideoDimensions({0, 0});
  mCodecType = 0;
  return this;
}

void AVControllerCVPixelBufferOutput::dealloc() {
  // The timer is cancelled first and the session ended before the frame, connection, output,
  // settings and queue are dropped.
  setRepeatsNoCameraFrame(false);
  endRecordingSession();
  setImageBuffer(nullptr);
  mConnection.set(nullptr);
  mDataOutput.set(nullptr);
  mSettings.set(nullptr);
  // The queue came from dispatch_queue_create and is released once here; it is null if no output
  // was ever added.
  if (mCaptureQueue) dispatch_release(mCaptureQueue);
  mCaptureQueue = nullptr;
  AVControllerBase::dealloc();
}

void AVControllerCVPixelBufferOutput::constructRecordingSession() {
  AVControllerBase::constructRecordingSession();
  // A new session resets dimensions and codec so that its first frame sets them again.
  setVideoDimensions({0, 0});
  mCodecType = 0;
}

void AVControllerCVPixelBufferOutput::beginSessionConfiguration() {
  // The old output leaves the session and is forgotten before configuration starts, so the commit
  // can add a new one; with no output only the base step runs.
  if (RefPtr<AVCaptureVideoDataOutput> output = mDataOutput.copy()) {
    if (AVCaptureSession* s = session()) s->removeOutput(output.get());
    mDataOutput.set(nullptr);
  }
  AVControllerBase::beginSessionConfiguration();
}

void AVControllerCVPixelBufferOutput::commitSessionConfiguration() {
  AVControllerBase::commitSessionConfiguration();
  // The output is added only after the base class commits, so each commit replaces the output, its
  // connection and its capture queue.
  mDataOutput.set(addPixelBufferVideoCaptureDataOutput());
}

AVCaptureVideoDataOutput* AVControllerCVPixelBufferOutput::addPixelBufferVideoCaptureDataOutput() {
  RefPtr<AVCaptureVideoDataOutput> output =
      adopt(static_cast<AVCaptureVideoDataOutput*>(AVCaptureVideoDataOutput::alloc()->init()));
  configureVideoCaptureDataOutput(output.get());
  // Any earlier queue is released before the new one replaces it.
  if (mCaptureQueue) dispatch_release(mCaptureQueue);
  mCaptureQueue = dispatch_queue_create("Video Capture Queue", DISPATCH_QUEUE_SERIAL);
  output->setSampleBufferDelegate_queue(this, mCaptureQueue);
  AVCaptureSession* s = session();
  if (s && s->canAddOutput(output.get())) s->addOutput(output.get());
  // The connection is read from the output whether or not the session accepted it, and the capture
  // callback only takes frames from this connection.
  mConnection.set(output->connectionWithMediaType(AVMediaTypeVideo));
  // leak() hands over the reference from adopt and autorelease balances it, so the caller does not
  // own the result and must retain it to keep it.
  return static_cast<AVCaptureVideoDataOutput*>(output.leak()->autorelease());
}

void AVControllerCVPixelBufferOutput::configureVideoCaptureDataOutput(AVCaptureVideoDataOutput* output) {
  // Frames that arrive late are discarded instead of queued, so the stored frame stays close to
  // the newest capture.
  output->setAlwaysDiscardsLateVideoFrames(true);
  output->setVideoSettings(videoCaptureDataOutputPixelBufferSettings());
}

void AVControllerCVPixelBufferOutput::setVideoDeviceInput(AVCaptureDeviceInput* input) {
  AVControllerBase::setVideoDeviceInput(input);
  // Only clearing the input installs the placeholder; a device's own frames arrive through the
  // capture callback.
  if (input) return;
  const Class cls = classObject();
  RefPtr<NQNoCameraFramePixelBuffer> placeholder = adopt(static_cast<NQNoCameraFramePixelBuffer*>(
      NQNoCameraFramePixelBuffer::alloc()->initWithVideoDimenions_videoPixelFormat(
          ApplicationStartup::defaultVideoDimensions(),
          objc::classMethods<AVControllerCVPixelBufferOutput>(cls).pixelBufferVideoPixelFormat(cls))));
  // The placeholder's dimensions and pixel format become the reported ones, so readers see
  // consistent values while no camera is selected.
  setVideoDimensions(placeholder->videoDimensions());
  mCodecType = placeholder->videoPixelFormat();
  CVPixelBufferRef black = placeholder->newBlackVideoPixelBuffer();
  // Only a CVPixelBuffer is stored; anything else goes to the required-type report. In both cases
  // the created reference is released below.
  if (black && CFGetTypeID(black) == CVPixelBufferGetTypeID()) {
    setImageBuffer(black);
  } else {
    __CFRequiredTypeOfBody("REQUIRED_CFTYPEOF", black, CVPixelBufferGetTypeID(),
                           "AVControllerCVPixelBufferOutput", __func__, __LINE__, "newPixelBuffer");
  }
  if (black) CVPixelBufferRelease(black);
}

void AVControllerCVPixelBufferOutput::captureOutput_didOutputSampleBuffer_fromConnection(
    AVCaptureOutput*, CMSampleBufferRef sampleBuffer, AVCaptureConnection* connection) {
  // Frames from any other connection, such as one from an output removed by
  // beginSessionConfiguration, are ignored.
  if (connection != mConnection.copy().get()) return;
  CMFormatDescriptionRef format = CMSampleBufferGetFormatDescription(sampleBuffer);
  // Dimensions are taken only while either is still zero, and the codec only while it is zero.
  // After a reset, a first 1280 x 720 frame sets 1280 x 720, and a later 640 x 480 frame leaves
  // it.
  if (format && (mWidth == 0 || mHeight == 0))
    setVideoDimensions(CMVideoFormatDescriptionGetDimensions(format));
  if (format && mCodecType == 0) mCodecType = CMFormatDescriptionGetMediaSubType(format);
  // The image buffer is stored even when the sample has no format description.
  setImageBuffer(CMSampleBufferGetImageBuffer(sampleBuffer));
}

CVImageBufferRef AVControllerCVPixelBufferOutput::imageBuffer() const {
  Locker locker(sImageBufferLock);
  // The lock covers only the read and no reference is taken; imageBufferCopy retains the buffer
  // inside the lock instead.
  return mImageBuffer.get();
}

CVImageBufferRef AVControllerCVPixelBufferOutput::imageBufferCopy() const {
  Locker locker(sImageBufferLock);
  // Copying the RefPtr adds a reference and leak() hands it to the caller, who must release it.
  return RefPtr(mImageBuffer).leak();
}

CVImageBufferRef AVControllerCVPixelBufferOutput::imageBufferAutoreleasedCopy() const {
  Locker locker(sImageBufferLock);
  // CFAutorelease balances the added reference when the pool drains; the casts only remove const.
  return mImageBuffer ? const_cast<CVImageBufferRef>(
                            static_cast<const __CVBuffer*>(CFAutorelease(RefPtr(mImageBuffer).leak())))
                      : nullptr;
}

void AVControllerCVPixelBufferOutput::setImageBuffer(CVImageBufferRef buffer) {
  // The previous buffer is let go outside the lock: its last release may run its owner's code.
  RefPtr<__CVBuffer> previous(buffer);
  {
    Locker locker(sImageBufferLock);
    // After the swap the new buffer is stored and the old one sits in previous.
    mImageBuffer.swap(previous);
  }
  previous = nullptr;
  // imageBufferChanged takes the lock again through imageBufferCopy, so it must run after the
  // block above has let the lock go.
  imageBufferChanged();
}

void AVControllerCVPixelBufferOutput::imageBufferChanged() {
  // adopt takes ownership of the +1 from imageBufferCopy, keeping the frame alive through the
  // delegate call even if another frame replaces it meanwhile.
  const RefPtr<__CVBuffer> buffer = adopt(imageBufferCopy());
  delegatedImageBufferChanged(buffer.get());
}

void AVControllerCVPixelBufferOutput::delegatedImageBufferChanged(CVImageBufferRef buffer) {
  // The weak outlet is retained for the call, and only a delegate that implements
  // AVControllerBaseDelegate receives it.
  RefPtr<NSObject> target = delegate.get();
  if (auto* receiver = dynamic_cast<AVControllerBaseDelegate*>(target.get()))
    receiver->recorder_imageBufferChanged(this, buffer);
}

// Repeated calls with the same value do nothing: off cancels and frees an existing timer, and on
// keeps an existing one.
void AVControllerCVPixelBufferOutput::setRepeatsNoCameraFrame(bool repeats) {
  Locker locker(mRepeatLock);
  if (!repeats) {
    if (mNoCameraRepeat) {
      dispatch_source_cancel(mNoCameraRepeat);
      dispatch_release(mNoCameraRepeat);
      mNoCameraRepeat = nullptr;
    }
    return;
  }
  if (mNoCameraRepeat) return;
  // With a null target queue, the timer's handler runs on a default-priority global queue, not on
  // the capture queue.
  mNoCameraRepeat = dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, nullptr);
  if (!mNoCameraRepeat) return;
  // NSEC_PER_SEC / 30 is 33,333,333 ns. The first firing comes one interval from now, and the
  // leeway is a tenth of that, 3,333,333 ns.
  const uint64_t interval = NSEC_PER_SEC / 30;
  dispatch_source_set_timer(mNoCameraRepeat, dispatch_time(DISPATCH_TIME_NOW, int64_t(interval)), interval,
                            interval / 10);
  WeakPtr<AVControllerCVPixelBufferOutput> weakSelf(this);
  // The weak capture keeps the timer from holding the object alive. While a video input is set,
  // the timer still fires but announces nothing.
  dispatch_source_set_event_handler(mNoCameraRepeat, [weakSelf] {
    RefPtr<AVControllerCVPixelBufferOutput> self = weakSelf.get();
    if (self && !self->videoDeviceInput()) self->imageBufferChanged();
  });
  dispatch_resume(mNoCameraRepeat);
}
