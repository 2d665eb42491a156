// The capture view: it shows a session's video, scaled to fit with its aspect kept over its
// fill colour, and shows what its delegate answers for each picture.
#include <AppKit/AppKit.h>
#include <CoreImage/CIColor.h>
#include <CoreImage/CIImage.h>
#include <QTKit/QTKit.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "OffscreenDrawing.h"
#include "RunLoopUntil.h"
#include "TemporaryRoot.h"

namespace {

const bool kHeadless = [] {
  unsetenv("DISPLAY");
  return true;
}();

// Counts the pictures it is asked about; answers a solid blue picture in their place while
// `replace` says so.
class PictureDelegate : public NSObject, public QTCaptureViewDelegate {
 public:
  CIImage* view_willDisplayImage(QTCaptureView*, CIImage* image) override {
    ++asked;
    if (!replace) return image;
    return CIImage::imageWithColor(CIColor::colorWithRed_green_blue_alpha(0, 0, 1, 1))
        ->imageByCroppingToRect(image->extent());
  }
  std::atomic<int> asked{0};
  std::atomic<bool> replace{false};
};

struct SolidCamera {
  SolidCamera() {
    setenv("MOXICAM_SYNTHETIC_CAMERAS", "name=Red Card,pattern=solid:FF0000,size=320x240,rate=30", 1);
  }
  ~SolidCamera() {
    unsetenv("MOXICAM_SYNTHETIC_CAMERAS");
    QTCaptureDevice::inputDevices();
  }
};

RefPtr<QTCaptureSession> runningSession() {
  QTCaptureDevice* device = QTCaptureDevice::defaultInputDeviceWithMediaType(QTMediaTypeVideo);
  EXPECT_TRUE(device && device->open(nullptr));
  RefPtr<QTCaptureSession> session = adopt(static_cast<QTCaptureSession*>(QTCaptureSession::alloc()->init()));
  EXPECT_TRUE(session->addInput_error(QTCaptureDeviceInput::deviceInputWithDevice(device), nullptr));
  session->startRunning();
  return session;
}

TEST(QTCaptureView, ShowsTheSessionsVideoFittedOverItsFillColourAndWhatItsDelegateAnswers) {
  moxicam::test::TemporaryRoot root;
  SolidCamera camera;
  objc::AutoreleasePool pool;
  // 4:3 pictures in a wide view: bars of the fill colour at the sides.
  RefPtr<QTCaptureView> view =
      adopt(static_cast<QTCaptureView*>(QTCaptureView::alloc()->initWithFrame(NSMakeRect(0, 0, 160, 60))));
  RefPtr<PictureDelegate> delegate = adopt(new PictureDelegate());
  view->setDelegate(delegate.get());
  view->setFillColor(NSColor::greenColor());
  RefPtr<QTCaptureSession> session = runningSession();
  view->setCaptureSession(session.get());
  EXPECT_EQ(view->captureSession(), session.get());
  ASSERT_TRUE(moxicam::test::runLoopUntil([&] { return view->displayedImage() != nullptr; }));
  EXPECT_GT(delegate->asked.load(), 0);
  RefPtr<NSBitmapImageRep> shown = moxicam::test::renderView(view.get());
  EXPECT_TRUE(moxicam::test::near(moxicam::test::pixelAt(shown.get(), 80, 30), 255, 0, 0, 255))
      << moxicam::test::pixelAt(shown.get(), 80, 30);
  EXPECT_TRUE(moxicam::test::near(moxicam::test::pixelAt(shown.get(), 5, 30), 0, 255, 0, 255))
      << moxicam::test::pixelAt(shown.get(), 5, 30);

  delegate->replace = true;
  const int asked = delegate->asked;
  ASSERT_TRUE(moxicam::test::runLoopUntil([&] { return delegate->asked > asked + 1; }));
  shown = moxicam::test::renderView(view.get());
  EXPECT_TRUE(moxicam::test::near(moxicam::test::pixelAt(shown.get(), 80, 30), 0, 0, 255, 255))
      << moxicam::test::pixelAt(shown.get(), 80, 30);

  // Without a session the view lets the frames go.
  view->setCaptureSession(nullptr);
  EXPECT_EQ(view->captureSession(), nullptr);
  EXPECT_EQ(session->outputs()->count(), 0u);
  session->stopRunning();
}

}  // namespace
