// The message window panel's controller: what it shows of a window image, when it updates,
// and its timer ending with it.
#include "IOSurfaceSharingNSWindowInfoController.h"

#include <ChangeCounter.h>
#include <GlobalSurface.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Maps a null NSString to "(none)", so comparisons with it stay well-defined and print readably.
std::string text(NSString* string) { return string ? string->UTF8String() : "(none)"; }

// Each test gets a fresh controller, with its live updates off until a test turns them on.
class InfoControllerTest : public testing::Test {
 protected:
  void SetUp() override {
    mController = adopt(IOSurfaceSharingNSWindowInfoController::alloc()->init());
    mSurface = adopt(moxicam::test::createGlobalSurface(8, 8));
    ASSERT_TRUE(mSurface);
    ASSERT_TRUE(IOSurfaceMessagePacket_ConstructEmpty(&mPacket));
  }

  // Advances the packet and returns its picture with a fresh checksum. EXPECT is used because
  // GoogleTest's ASSERT cannot appear in a function that returns a value.
  RefPtr<CGImage> nextMessage(uint64_t time) {
    EXPECT_TRUE(IOSurfaceMessagePacket_SetNextSurfaceMessage(&mPacket, mSurface.get(), time));
    return adopt(IOSurfaceMessagePacket_CopyImageDataAfterChecksumUpdate(&mPacket));
  }

  // Declared first, the pool is built before the other members and destroyed after them, so
  // objects they autorelease are drained last.
  objc::AutoreleasePool mPool;
  RefPtr<IOSurfaceSharingNSWindowInfoController> mController;
  RefPtr<__IOSurface> mSurface;
  tagIOSurfaceMessagePacket mPacket;
};

TEST_F(InfoControllerTest, StartsEmptyAndShowsAnImageItsNextUpdate) {
  EXPECT_EQ(mController->windowID(), 0u);
  EXPECT_FALSE(mController->liveUpdates());
  EXPECT_EQ(mController->messageSizeof(), 48u);
  EXPECT_EQ(mController->messageSequenceNumber(), 0u);
  EXPECT_EQ(text(mController->imageSizePixels()), "CGSize(0,0)");
  EXPECT_EQ(text(mController->messageChecksumHexValue()), "00000000");

  RefPtr<CGImage> image = nextMessage(1000);
  // With live updates off, a new image is only stored; the shown values change at the next timer
  // tick.
  mController->setWindowImage(image.get());
  EXPECT_EQ(mController->messageSequenceNumber(), 0u) << "not before the next update";
  // Calling the timer method directly with no timer stands in for one tick.
  mController->lazyUpdateTimer(nullptr);
  EXPECT_TRUE(mController->messageChecksumVerify());
  EXPECT_EQ(mController->messageSequenceNumber(), 1u);
  EXPECT_EQ(mController->messageSurfaceID(), IOSurfaceGetID(mSurface.get()));
  char checksum[16];
  // The expected text is the packet's checksum as eight upper-case hex digits.
  snprintf(checksum, sizeof checksum, "%08X", mPacket.messageChecksum);
  EXPECT_EQ(text(mController->messageChecksumHexValue()), checksum);
  EXPECT_EQ(text(mController->imageSizePixels()), "CGSize(24,4)");
  char reference[64];
  // The image reference is shown as the pointer value, zero-padded to at least eight hex digits.
  snprintf(reference, sizeof reference, "CGImageRef(0x%08llX)", (unsigned long long)uintptr_t(image.get()));
  EXPECT_EQ(text(mController->imageRefHexValue()), reference);
  ASSERT_TRUE(mController->image());
  EXPECT_EQ(mController->image()->size().width, 24);
  EXPECT_EQ(mController->image()->size().height, 4);

  mController->setGlobalWindowName(CFSTR("title"));
  mController->setGlobalWindowOwnerName(CFSTR("owner"));
  EXPECT_EQ(text(mController->windowDescription()), "title (owner)");
  auto name = adopt(mController->globalWindowNameCopy());
  EXPECT_TRUE(CFStringCompare(name.get(), CFSTR("title"), 0) == kCFCompareEqualTo);
}

TEST_F(InfoControllerTest, WithLiveUpdatesEveryImageUpdatesAtOnceAndObserversHear) {
  RefPtr<ChangeCounter> counter = adopt(static_cast<ChangeCounter*>(ChangeCounter::alloc()->init()));
  mController->addObserver_forKeyPath_options_context(counter.get(), NSSTR("messageSequenceNumber"), 0,
                                                      nullptr);
  // With live updates on, setWindowImage updates the shown values at once and notifies observers
  // of messageSequenceNumber.
  mController->setLiveUpdates(true);
  mController->setWindowImage(nextMessage(1).get());
  EXPECT_EQ(mController->messageSequenceNumber(), 1u);
  EXPECT_GE(counter->changes, 1);
  const int heard = counter->changes;
  mController->lazyUpdateTimer(nullptr);
  EXPECT_EQ(counter->changes, heard) << "the timer leaves live updates alone";

  // A picture of bytes whose checksum is wrong shows as such.
  IOSurfaceMessagePacket_SetNextSurfaceMessage(&mPacket, mSurface.get(), 2);
  // The checksum is flipped after it was set, so the bytes interleaved below carry a checksum that
  // does not match them.
  mPacket.messageChecksum ^= 1;
  auto spoilt = adopt(IOSurfaceMessagePacket_ImageDataWrapper().CGImageCreateByInterleavingData(&mPacket));
  mController->setWindowImage(spoilt.get());
  EXPECT_FALSE(mController->messageChecksumVerify());
  // The observer is removed while the counter is still alive.
  mController->removeObserver_forKeyPath(counter.get(), NSSTR("messageSequenceNumber"));
}

TEST_F(InfoControllerTest, ItsTimerEndsWithIt) {
  // Waking from the nib is what creates and schedules the timer.
  mController->awakeFromNib();
  // The RefPtr keeps the timer object alive after the controller goes, so isValid can still be
  // asked.
  RefPtr<NSTimer> timer(mController->lazyUpdateTimer());
  ASSERT_TRUE(timer);
  EXPECT_TRUE(timer->isValid());
  mController = nullptr;
  EXPECT_FALSE(timer->isValid());
}

}  // namespace
