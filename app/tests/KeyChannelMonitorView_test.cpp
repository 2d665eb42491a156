// A key channel's monitor view on the shared OpenGL context: the projection that keeps the
// channel's 16:9 picture whole and undistorted in a drawable of any shape, and the hand-off of
// each new camera frame, keyed, to the frame-completion block, also of a frame that the capture
// queue uploads while a tick runs, and the size the channel's filters render at, which follows
// whether the channel is the output, and the turns a channel that is not the output keys on.
#include "KeyChannelMonitorView.h"

#include <AppKit/NSWindow.h>
#include <CoreVideo/CoreVideo.h>
#include <GLTest.h>
#include <OpenGL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "KeyChannelKeyingSchedule.h"
#include "NSOGLCameraInputFilterController.h"
#include "NSOGLChromaKeyShaderController.h"
#include "NSOGLVideoCVInputFilterAV.h"
#include "SolidFrame.h"

const char* g_CoreMachDebug_LogPrefix = "KeyChannelMonitorViewTest";
const char* g_CoreMachDebug_LogFileName = "KeyChannelMonitorViewTest.log";

namespace {

class KeyChannelMonitorViewTest : public cocoagltest::GLTest {
 protected:
  RefPtr<KeyChannelMonitorView> mView = adopt(static_cast<KeyChannelMonitorView*>(
      KeyChannelMonitorView::alloc()->initWithFrame(NSMakeRect(0, 0, 64, 36))));
};

// The picture is the unit square about the origin; the projection maps it into the drawable.
// It keeps the source's aspect (to the hundredth the view compares aspects by) and fills the
// drawable's width or its height, bars on the other two sides.
TEST_F(KeyChannelMonitorViewTest, TheProjectionKeepsThePicturesAspectInAnyDrawable) {
  const struct {
    const char* what;
    double width, height;
  } cases[] = {
      {"16:9", 1280, 720},     {"a pixel wider than 16:9", 1281, 720},
      {"4:3", 640, 480},       {"square", 300, 300},
      {"portrait", 720, 1280}, {"21:9", 2520, 1080},
      {"32:9", 2560, 720},     {"a thin strip", 1000, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CGRect rect = CGRectMake(0, 0, c.width, c.height);
    mView->drawableOrthoBegin(rect);
    GLdouble projection[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    mView->drawableOrthoEnd(rect);
    // The picture's size in pixels: the unit square spans m[0] and m[5] of the two-unit
    // normalised space.
    const double width = projection[0] * c.width / 2, height = projection[5] * c.height / 2;
    EXPECT_NEAR(width / height, 1280.0 / 720.0, 0.01) << width << " x " << height;
    EXPECT_NEAR(std::max(width / c.width, height / c.height), 1.0, 1e-9) << width << " x " << height;
    EXPECT_LE(width, c.width + 1e-9);
    EXPECT_LE(height, c.height + 1e-9);
  }
}

using moxicam::test::solidFrame;

// The channel's camera input, camera filter and chroma key, wired to its monitor view as the
// channel nib wires them, the view in a window and its drawable up; the frame-completion block
// records the colour of each keyed frame handed on (the middle pixel, 0xAARRGGBB).
class KeyChannelHandOff : public KeyChannelMonitorViewTest {
 protected:
  void SetUp() override {
    KeyChannelMonitorViewTest::SetUp();
    mInput = adopt(static_cast<NSOGLVideoCVInputFilterAV*>(NSOGLVideoCVInputFilterAV::alloc()->init()));
    mCamera = adopt(
        static_cast<NSOGLCameraInputFilterController*>(NSOGLCameraInputFilterController::alloc()->init()));
    mKey =
        adopt(static_cast<NSOGLChromaKeyShaderController*>(NSOGLChromaKeyShaderController::alloc()->init()));
    mCamera->outletInputFilter = mInput.get();
    mKey->outletInputFilter = mCamera.get();
    mKey->outletCameraInputFilterController = mCamera.get();
    mView->outletVideoCaptureInputFilter = mInput.get();
    mView->outletCameraInputFilter = mCamera.get();
    mView->outletChromaKeyFilter = mKey.get();
    mView->awakeFromNib();
    mWindow = adopt(NSWindow::alloc()->initWithContentRect_styleMask_backing_defer(
        NSMakeRect(0, 0, 64, 36), NSBorderlessWindowMask, NSBackingStoreBuffered, false));
    mWindow->contentView()->addSubview(mView.get());
    ASSERT_NE(mView->openGLContext(), nullptr);
    mView->setFrameCompletionBlock([this](NSInteger, IOSurfaceRef surface,
                                          NSOGLRenderTextureFBOWithShader* keyed) {
      EXPECT_EQ(keyed ? keyed->surface() : nullptr, surface) << "the texture handed along holds the frame";
      const auto* base = static_cast<const uint8_t*>(IOSurfaceGetBaseAddress(surface));
      uint32_t pixel = 0;
      std::memcpy(&pixel,
                  base + IOSurfaceGetHeight(surface) / 2 * IOSurfaceGetBytesPerRow(surface) +
                      IOSurfaceGetWidth(surface) / 2 * 4,
                  4);
      mHandedOn.push_back(pixel);
      mHandedOnSizes.push_back({IOSurfaceGetWidth(surface), IOSurfaceGetHeight(surface)});
      if (mDuringHandOff) std::exchange(mDuringHandOff, nullptr)();
    });
  }
  void TearDown() override {
    mView->setFrameCompletionBlock(nullptr);
    mView->removeFromSuperview();
    NSOGLSharingContext::defaultSharedContext()->makeCurrentContext();
    KeyChannelMonitorViewTest::TearDown();
  }

  // A frame from the camera, uploaded on a capture queue of its own as the camera delivers it.
  void deliver(uint32_t colour) {
    std::thread([this, frame = solidFrame(colour)] {
      mInput->renderOutputImageAndReleaseImageBuffer(frame);
    }).join();
  }
  // One display-link tick.
  void tick() { mView->renderScene(true); }

  RefPtr<NSOGLVideoCVInputFilterAV> mInput;
  RefPtr<NSOGLCameraInputFilterController> mCamera;
  RefPtr<NSOGLChromaKeyShaderController> mKey;
  RefPtr<NSWindow> mWindow;
  std::vector<uint32_t> mHandedOn;
  std::vector<std::pair<size_t, size_t>> mHandedOnSizes;
  std::function<void()> mDuringHandOff;
};

// A colour component of a pixel (0xAARRGGBB).
int component(uint32_t pixel, int shift) { return int(pixel >> shift & 0xFF); }
bool isRed(uint32_t pixel) {
  return component(pixel, 24) == 255 && component(pixel, 16) > 200 && component(pixel, 8) < 60 &&
         component(pixel, 0) < 60;
}
bool isBlue(uint32_t pixel) {
  return component(pixel, 24) == 255 && component(pixel, 0) > 200 && component(pixel, 16) < 60 &&
         component(pixel, 8) < 60;
}

TEST_F(KeyChannelHandOff, AFrameUploadedDuringATickIsHandedOnByTheNext) {
  deliver(0xFFFF0000);
  mDuringHandOff = [this] { deliver(0xFF0000FF); };
  tick();
  ASSERT_EQ(mHandedOn.size(), 1u);
  EXPECT_TRUE(isRed(mHandedOn[0])) << std::hex << mHandedOn[0];

  tick();
  ASSERT_EQ(mHandedOn.size(), 2u) << "the frame uploaded during the first tick was lost";
  EXPECT_TRUE(isBlue(mHandedOn[1])) << std::hex << mHandedOn[1];

  // No new frame since: the tick hands nothing on.
  tick();
  EXPECT_EQ(mHandedOn.size(), 2u);
  deliver(0xFFFF0000);
  tick();
  ASSERT_EQ(mHandedOn.size(), 3u);
  EXPECT_TRUE(isRed(mHandedOn[2])) << std::hex << mHandedOn[2];
}

// The output channel's filters render the published frame's size; the others' the picture's in
// their monitor, never more than the frame.
TEST(KeyChannelFilterRenderSize, FollowsTheOutputAndTheMonitorsPicture) {
  const struct {
    const char* what;
    bool output;
    CGSize drawable, expected;
  } cases[] = {
      {"the output channel", true, CGSizeMake(240, 135), CGSizeMake(1280, 720)},
      {"a 16:9 monitor", false, CGSizeMake(240, 135), CGSizeMake(240, 135)},
      {"a square monitor: the picture's width, its height rounded up", false, CGSizeMake(300, 300),
       CGSizeMake(300, 169)},
      {"a wide monitor: the picture's height", false, CGSizeMake(1000, 50), CGSizeMake(89, 50)},
      {"a monitor larger than the frame", false, CGSizeMake(2560, 1440), CGSizeMake(1280, 720)},
      {"a monitor without a drawable yet", false, CGSizeMake(0, 0), CGSizeMake(1280, 720)},
      {"a monitor a pixel high", false, CGSizeMake(1, 1), CGSizeMake(1, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CGSize size = KeyChannelMonitorView::filterRenderSize(c.output, c.drawable);
    EXPECT_EQ(size.width, c.expected.width);
    EXPECT_EQ(size.height, c.expected.height);
  }
}

TEST_F(KeyChannelHandOff, TheFiltersRenderAtTheSizeTheChannelsPictureIsUsedAt) {
  const auto renderSizes = [this] {
    const CGSize camera = mCamera->renderSize(), key = mKey->renderSize();
    return std::vector<double>{camera.width, camera.height, key.width, key.height};
  };
  // Not the output, and no camera frame yet: the monitor's size, nothing handed on.
  mView->setChannelOutEnabled(false);
  tick();
  EXPECT_EQ(renderSizes(), (std::vector<double>{64, 36, 64, 36}));
  mView->setChannelOutEnabled(true);
  tick();
  EXPECT_EQ(renderSizes(), (std::vector<double>{1280, 720, 1280, 720}));
  EXPECT_TRUE(mHandedOn.empty()) << "a frame was handed on before the camera gave one";

  deliver(0xFFFF0000);
  tick();
  ASSERT_EQ(mHandedOn.size(), 1u);
  EXPECT_EQ(mHandedOnSizes[0], (std::pair<size_t, size_t>{1280, 720}));

  // Another channel becomes the output: this one keys its frames at its monitor's size.
  mView->setChannelOutEnabled(false);
  tick();
  EXPECT_EQ(renderSizes(), (std::vector<double>{64, 36, 64, 36}));
  deliver(0xFF0000FF);
  tick();
  EXPECT_EQ(mHandedOn.size(), 1u);

  // Made the output again, it hands on its last frame at full size on the next tick, without
  // waiting for the camera's next one.
  mView->setChannelOutEnabled(true);
  tick();
  ASSERT_EQ(mHandedOn.size(), 2u);
  EXPECT_EQ(mHandedOnSizes[1], (std::pair<size_t, size_t>{1280, 720}));
  EXPECT_TRUE(isBlue(mHandedOn[1])) << std::hex << mHandedOn[1];
  tick();
  EXPECT_EQ(mHandedOn.size(), 2u) << "the same frame was handed on twice";
}

// The middle pixel of the channel's last keyed frame (0xAARRGGBB).
uint32_t middlePixel(IOSurfaceRef surface) {
  uint32_t pixel = 0;
  if (!surface || IOSurfaceLock(surface, kIOSurfaceLockReadOnly, nullptr) != kIOReturnSuccess) return pixel;
  const auto* base = static_cast<const uint8_t*>(IOSurfaceGetBaseAddress(surface));
  std::memcpy(&pixel,
              base + IOSurfaceGetHeight(surface) / 2 * IOSurfaceGetBytesPerRow(surface) +
                  IOSurfaceGetWidth(surface) / 2 * 4,
              4);
  IOSurfaceUnlock(surface, kIOSurfaceLockReadOnly, nullptr);
  return pixel;
}

// Channel 1 on a 60 Hz link's ticks, not the output, with a new camera frame before every tick:
// it keys on one tick of four, the newest frame each time, and its monitor keeps that frame in
// between. Made the output off its turn, it keys the frame waiting for that turn at once, at
// full size, and hands it on; from then on every tick's frame.
TEST_F(KeyChannelHandOff, AChannelThatIsNotTheOutputKeysOnItsTurnsTheOutputOnEveryTick) {
  mView->setKeyingSchedule(std::make_shared<KeyChannelKeyingSchedule>());
  mView->setChannelOutEnabled(false);
  CVTimeStamp stamp{};
  stamp.videoTimeScale = 1000000000;
  stamp.videoRefreshPeriod = 1000000000 / 60;
  stamp.flags = kCVTimeStampVideoHostTimeValid | kCVTimeStampVideoRefreshPeriodValid;
  ASSERT_EQ(KeyChannelKeyingSchedule::keyingInterval(stamp), 4);
  const auto linkTick = [&] {
    mView->displayLink_renderForTime(nullptr, &stamp);
    stamp.videoTime += stamp.videoRefreshPeriod;
  };
  const auto keyedColour = [this] {
    RefPtr<NSOGLRenderTextureFBOWithShader> keyed = mView->outputChannelTexture();
    return middlePixel(keyed ? keyed->surface() : nullptr);
  };

  const uint32_t colours[] = {0xFFFF0000, 0xFF0000FF, 0xFF0000FF, 0xFFFF0000, 0xFF0000FF, 0xFFFF0000};
  const struct {
    uint64_t keyed;
    bool red;
  } expected[] = {{1, true}, {1, true}, {1, true}, {1, true}, {2, false}, {2, false}};
  for (size_t tick = 0; tick < std::size(colours); ++tick) {
    SCOPED_TRACE("tick " + std::to_string(tick + 1));
    deliver(colours[tick]);
    linkTick();
    EXPECT_EQ(mView->keyedFrameCount(), expected[tick].keyed);
    const uint32_t shown = keyedColour();
    EXPECT_TRUE(expected[tick].red ? isRed(shown) : isBlue(shown)) << std::hex << shown;
  }
  EXPECT_TRUE(mHandedOn.empty()) << "a channel that is not the output handed a frame on";

  // The red frame of the sixth tick waits for the channel's turn; selected, the channel keys it
  // on the next tick, off its turn.
  mView->setChannelOutEnabled(true);
  linkTick();
  ASSERT_EQ(mHandedOn.size(), 1u);
  EXPECT_TRUE(isRed(mHandedOn[0])) << std::hex << mHandedOn[0];
  EXPECT_EQ(mHandedOnSizes[0], (std::pair<size_t, size_t>{1280, 720}));
  for (uint32_t colour : {0xFF0000FFu, 0xFFFF0000u}) {
    deliver(colour);
    linkTick();
  }
  ASSERT_EQ(mHandedOn.size(), 3u) << "the output skipped a tick's frame";
  EXPECT_TRUE(isBlue(mHandedOn[1])) << std::hex << mHandedOn[1];
  EXPECT_TRUE(isRed(mHandedOn[2])) << std::hex << mHandedOn[2];
}

}  // namespace
