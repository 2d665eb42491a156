/*
 * These tests check that a sample buffer display layer, driven by a stopped control timebase,
 * draws the latest sample whose presentation time has arrived, fitted by its video gravity over
 * its background colour, and that it stops asking for data once its queue is full. solidSample
 * wraps a one-colour buffer in a ready sample, and Drawn renders the layer into a new bitmap and
 * reads pixels back. The fixture builds a black 32 x 32 layer whose timebase stands at 5 s.
 */
#include <AVFoundation/AVSampleBufferDisplayLayer.h>
#include <CoreGraphics/CGBitmapContext.h>
#include <CoreVideo/CVPixelBuffer.h>
#include <SolidFrame.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// Colours are written as 0xAARRGGBB. A little-endian, premultiplied-first bitmap read as one
// 32-bit word gives the same layout.
constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00, kBlack = 0xFF000000;

// A +1 sample of a buffer of one colour, presented at `seconds`.
CMSampleBufferRef solidSample(uint32_t argb, double seconds, size_t width = 16, size_t height = 9) {
  CVPixelBufferRef buffer = moxicam::test::solidFrame(argb, width, height);
  CMVideoFormatDescriptionRef format = nullptr;
  CMVideoFormatDescriptionCreateForImageBuffer(nullptr, buffer, &format);
  // Only the presentation time is set, at millisecond scale; for example, 10.5 s becomes
  // 10500/1000.
  const CMSampleTimingInfo timing{kCMTimeInvalid, CMTimeMakeWithSeconds(seconds, 1000), kCMTimeInvalid};
  CMSampleBufferRef sample = nullptr;
  CMSampleBufferCreateReadyWithImageBuffer(nullptr, buffer, format, &timing, &sample);
  CFRelease(format);
  // The sample keeps its own reference to the buffer, so this one is released.
  CVPixelBufferRelease(buffer);
  return sample;
}

// The layer drawn into a new bitmap of its size; the colour at x, y (from the bottom).
class Drawn {
 public:
  explicit Drawn(CALayer* layer) {
    const CGRect bounds = layer->bounds();
    mHeight = size_t(bounds.size.height);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    mContext = CGBitmapContextCreate(nullptr, size_t(bounds.size.width), mHeight, 8, 0, space,
                                     kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    CGColorSpaceRelease(space);
    layer->renderInContext(mContext);
  }
  ~Drawn() { CGContextRelease(mContext); }
  uint32_t at(size_t x, size_t y) const {
    uint32_t value;
    std::memcpy(&value,
                static_cast<const uint8_t*>(CGBitmapContextGetData(mContext)) +
                    (mHeight - 1 - y) * CGBitmapContextGetBytesPerRow(mContext) + x * 4,
                4);
    return value;
  }

 private:
  size_t mHeight;
  CGContextRef mContext;
};

class SampleLayer : public testing::Test {
 protected:
  void SetUp() override {
    mLayer = adopt(static_cast<AVSampleBufferDisplayLayer*>(AVSampleBufferDisplayLayer::alloc()->init()));
    mLayer->setFrame(CGRectMake(0, 0, 32, 32));
    CGColorRef black = CGColorCreateGenericRGB(0, 0, 0, 1);
    mLayer->setBackgroundColor(black);
    CGColorRelease(black);
    // Stopped at 5 s.
    ASSERT_EQ(CMTimebaseCreateWithSourceClock(nullptr, CMClockGetHostTimeClock(), &mTimebase), 0);
    CMTimebaseSetTime(mTimebase, CMTimeMake(5, 1));
    mLayer->setControlTimebase(mTimebase);
  }
  void TearDown() override {
    // The layer is released before the timebase it was given.
    mLayer = nullptr;
    if (mTimebase) CFRelease(mTimebase);
  }
  void enqueue(uint32_t argb, double seconds, size_t width = 16, size_t height = 9) {
    CMSampleBufferRef sample = solidSample(argb, seconds, width, height);
    ASSERT_NE(sample, nullptr);
    mLayer->enqueueSampleBuffer(sample);
    CFRelease(sample);
  }

  // Declared first, the pool is built before the layer and destroyed after it.
  objc::AutoreleasePool mPool;
  RefPtr<AVSampleBufferDisplayLayer> mLayer;
  CMTimebaseRef mTimebase = nullptr;
};

TEST_F(SampleLayer, ShowsTheLatestDueSampleFittedOnItsBackground) {
  EXPECT_EQ(mLayer->controlTimebase(), mTimebase);
  EXPECT_TRUE(mLayer->videoGravity()->isEqualToString(AVLayerVideoGravityResizeAspect));
  // Both samples are due at 5 s, and green, being the later one, is shown.
  enqueue(kRed, 1);
  enqueue(kGreen, 4);
  EXPECT_TRUE(mLayer->needsDisplay());
  Drawn drawn(mLayer.get());
  // 16:9 in the square: 32 x 18 at its middle.
  EXPECT_EQ(drawn.at(16, 16), kGreen);
  EXPECT_EQ(drawn.at(16, 3), kBlack);
  EXPECT_EQ(drawn.at(16, 28), kBlack);
  EXPECT_TRUE(mLayer->isReadyForMoreMediaData());

  mLayer->setVideoGravity(AVLayerVideoGravityResize);
  Drawn stretched(mLayer.get());
  // With Resize, the picture fills the whole square.
  EXPECT_EQ(stretched.at(16, 3), kGreen);
}

TEST_F(SampleLayer, HoldsASampleUntilTheTimebaseReachesIt) {
  // At 5 s, red at 2 s is due but blue at 6 s is not.
  enqueue(kRed, 2);
  enqueue(kBlue, 6);
  Drawn before(mLayer.get());
  EXPECT_EQ(before.at(16, 16), kRed);
  CMTimebaseSetTime(mTimebase, CMTimeMake(6, 1));
  mLayer->setNeedsDisplay();
  Drawn after(mLayer.get());
  EXPECT_EQ(after.at(16, 16), kBlue);
}

TEST_F(SampleLayer, IsNotReadyWhileItHoldsAsManySamplesAsItTakesAndThenDropsTheOldest) {
  int held = 0;
  // Every sample is set at 10 s or later, so none is due. The cap of 100 stops the loop if the
  // layer never fills.
  while (mLayer->isReadyForMoreMediaData() && held < 100) {
    enqueue(kRed, 10 + held);
    ++held;
  }
  EXPECT_FALSE(mLayer->isReadyForMoreMediaData());
  EXPECT_LT(held, 100);
  // One more takes the place of the oldest, which is never shown.
  enqueue(kBlue, 10.5);
  EXPECT_FALSE(mLayer->isReadyForMoreMediaData());
  // At 10.5 s only the sample at 10 s and blue are due, so showing blue proves that the oldest
  // sample was dropped.
  CMTimebaseSetTime(mTimebase, CMTimeMakeWithSeconds(10.5, 1000));
  mLayer->setNeedsDisplay();
  Drawn drawn(mLayer.get());
  EXPECT_EQ(drawn.at(16, 16), kBlue);
  EXPECT_TRUE(mLayer->isReadyForMoreMediaData());
}

}  // namespace
