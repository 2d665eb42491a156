/*
 * Holds enqueued video samples in a small queue under mLock and shows, on the main thread, the
 * last enqueued one whose presentation time the control timebase has reached. Enqueuing and
 * displaying both prune the queue so that at most one due sample stays. Each then asks for a
 * display now and, through displayWhenDue, another display when the earliest waiting sample falls
 * due, scaled by the timebase's rate. display takes the due sample out and makes a CIImage of its
 * image buffer the layer's contents.
 */
#include <AVFoundation/AVSampleBufferDisplayLayer.h>
#include <CoreImage/CIImage.h>
#include <Foundation/NSThread.h>
#include <dispatch/dispatch.h>

#include <algorithm>

NSString* const AVLayerVideoGravityResize = NSSTR("AVLayerVideoGravityResize");
NSString* const AVLayerVideoGravityResizeAspect = NSSTR("AVLayerVideoGravityResizeAspect");
NSString* const AVLayerVideoGravityResizeAspectFill = NSSTR("AVLayerVideoGravityResizeAspectFill");

OBJC_CLASS_DEFINE(AVSampleBufferDisplayLayer)

namespace {

// Samples held waiting for their time; a preview needs few.
constexpr size_t kWaitingSamples = 8;

CMSampleBufferRef sampleOf(const RefPtr<NSObject>& object) {
  return bridge_cast<CMSampleBufferRef>(object.get());
}

// A sample with no numeric presentation time is due at once.
bool isDue(const RefPtr<NSObject>& sample, CMTime now) {
  const CMTime time = CMSampleBufferGetPresentationTimeStamp(sampleOf(sample));
  // An invalid now, which timebaseTimeLocked answers when there is no timebase, makes every sample
  // due.
  return !CMTIME_IS_NUMERIC(time) || !CMTIME_IS_NUMERIC(now) || CMTimeCompare(time, now) <= 0;
}

NSString* contentsGravityOf(NSString* videoGravity) {
  if (videoGravity && videoGravity->isEqualToString(AVLayerVideoGravityResizeAspect))
    return kCAGravityResizeAspect;
  if (videoGravity && videoGravity->isEqualToString(AVLayerVideoGravityResizeAspectFill))
    return kCAGravityResizeAspectFill;
  // A null or unrecognised gravity falls back to stretching.
  return kCAGravityResize;
}

}  // namespace

NSObject* AVSampleBufferDisplayLayer::init() {
  CALayer::init();
  setVideoGravity(AVLayerVideoGravityResizeAspect);
  return this;
}

AVSampleBufferDisplayLayer::~AVSampleBufferDisplayLayer() {
  if (mControlTimebase) CFRelease(mControlTimebase);
}

CMTimebaseRef AVSampleBufferDisplayLayer::controlTimebase() const {
  std::lock_guard<std::mutex> lock(mLock);
  return mControlTimebase;
}

void AVSampleBufferDisplayLayer::setControlTimebase(CMTimebaseRef timebase) {
  // The new timebase is retained before the lock is taken and the old one is released after it, so
  // no CoreFoundation release runs while mLock is held; the destructor drops the last reference.
  if (timebase) CFRetain(timebase);
  {
    std::lock_guard<std::mutex> lock(mLock);
    std::swap(mControlTimebase, timebase);
  }
  if (timebase) CFRelease(timebase);
}

CMTime AVSampleBufferDisplayLayer::timebaseTimeLocked() const {
  return mControlTimebase ? CMTimebaseGetTime(mControlTimebase) : kCMTimeInvalid;
}

bool AVSampleBufferDisplayLayer::isReadyForMoreMediaData() const {
  std::lock_guard<std::mutex> lock(mLock);
  return mPending.size() < kWaitingSamples;
}

CMTime AVSampleBufferDisplayLayer::pruneLocked(CMTime now) {
  // latestDue is the highest index whose sample is due, which is the due sample enqueued last, not
  // necessarily the one with the latest time; mPending.size() means none is due. E.g. times 1, 2,
  // 5 at now 3: index 1 stays, index 0 is dropped, and 5 stays and is returned.
  size_t latestDue = mPending.size();
  for (size_t i = 0; i < mPending.size(); ++i) {
    if (isDue(mPending[i], now)) latestDue = i;
  }
  CMTime next = kCMTimeInvalid;
  std::deque<RefPtr<NSObject>> kept;
  for (size_t i = 0; i < mPending.size(); ++i) {
    if (i == latestDue) {
      kept.push_back(mPending[i]);
    } else if (!isDue(mPending[i], now)) {
      kept.push_back(mPending[i]);
      const CMTime time = CMSampleBufferGetPresentationTimeStamp(sampleOf(mPending[i]));
      if (!CMTIME_IS_NUMERIC(next) || CMTimeCompare(time, next) < 0) next = time;
    }
  }
  mPending.swap(kept);
  return next;
}

void AVSampleBufferDisplayLayer::setVideoGravity(NSString* gravity) {
  mVideoGravity = RefPtr<NSString>(gravity);
  setContentsGravity(contentsGravityOf(gravity));
}

void AVSampleBufferDisplayLayer::enqueueSampleBuffer(CMSampleBufferRef sampleBuffer) {
  if (!sampleBuffer || CFGetTypeID(sampleBuffer) != CMSampleBufferGetTypeID()) return;
  CMTime next;
  {
    std::lock_guard<std::mutex> lock(mLock);
    const CMTime now = timebaseTimeLocked();
    pruneLocked(now);
    // The first prune frees slots held by superseded due samples, so only a queue full of waiting
    // samples loses its oldest. The second prune drops a due sample that the new one supersedes
    // and finds the next time to wake for.
    if (mPending.size() >= kWaitingSamples) mPending.pop_front();
    mPending.push_back(RefPtr<NSObject>(bridge_cast<NSObject*>(sampleBuffer)));
    next = pruneLocked(now);
  }
  displaySoon();
  if (CMTIME_IS_NUMERIC(next)) displayWhenDue(next);
}

void AVSampleBufferDisplayLayer::displaySoon() {
  // The strong reference keeps the layer alive until the main-queue block has run.
  RefPtr<AVSampleBufferDisplayLayer> layer(this);
  if (NSThread::isMainThread()) {
    setNeedsDisplay();
  } else {
    dispatch_async(dispatch_get_main_queue(), [layer] { layer->setNeedsDisplay(); });
  }
}

// Marks the layer for display on the main thread when the timebase reaches `due`.
void AVSampleBufferDisplayLayer::displayWhenDue(CMTime due) {
  double delay = 0;
  {
    std::lock_guard<std::mutex> lock(mLock);
    const double rate = mControlTimebase ? CMTimebaseGetRate(mControlTimebase) : 0;
    // A stopped timebase reaches no later time: the sample waits for one that runs.
    if (rate <= 0) return;
    // Timebase seconds become wall seconds through the rate: due at 2 s, now 1 s and rate 0.5 give
    // a 2 s delay.
    delay = CMTimeGetSeconds(CMTimeSubtract(due, timebaseTimeLocked())) / rate;
  }
  // The wait may be long: it must not keep the layer.
  WeakPtr<AVSampleBufferDisplayLayer> layer(this);
  // The delay is clamped to 0..1e9 seconds so that its nanosecond count fits in int64_t.
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(std::min(std::max(delay, 0.0), 1e9) * 1e9)),
                 dispatch_get_main_queue(), [layer] {
                   if (RefPtr<AVSampleBufferDisplayLayer> alive = layer.get()) alive->setNeedsDisplay();
                 });
}

void AVSampleBufferDisplayLayer::display() {
  RefPtr<NSObject> shown;
  CMTime next;
  {
    std::lock_guard<std::mutex> lock(mLock);
    const CMTime now = timebaseTimeLocked();
    // After pruning at most one sample is due, so the first due one found is the one to show.
    // Removing it leaves next unchanged, since next covers only waiting samples.
    next = pruneLocked(now);
    for (auto it = mPending.begin(); it != mPending.end(); ++it) {
      if (!isDue(*it, now)) continue;
      shown = *it;
      mPending.erase(it);
      break;
    }
  }
  CALayer::display();
  if (shown) {
    if (CIImage* image = CIImage::imageWithCVImageBuffer(CMSampleBufferGetImageBuffer(sampleOf(shown))))
      setContents(image);
  }
  if (CMTIME_IS_NUMERIC(next)) displayWhenDue(next);
}
