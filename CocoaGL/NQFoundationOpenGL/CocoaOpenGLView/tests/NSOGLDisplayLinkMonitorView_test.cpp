// A channel's monitor view as the application drives it: on a tick of the display link, the
// camera frame goes through the camera filter and the chroma key, and the keyed picture shows
// over black in the view's place in the window.
#include <CameraKeyingChain.h>
#include <gtest/gtest.h>

#include "DisplayLinkViewTestSupport.h"
#include "NSOGLDisplayLinkMasterOrSlaveView.h"

// Log prefix and file name for the debug log of this test program.
const char* g_CoreMachDebug_LogPrefix = "MonitorViewTest";
const char* g_CoreMachDebug_LogFileName = "MonitorViewTest.log";

// The monitor's scene: the chain run on the frame, its output drawn over black.
class KeyingScene : public NSObject, public protocol_NSOGLRenderSceneDelegate {
  OBJC_CLASS_DECL(KeyingScene, NSObject)

 public:
  // Each call counts a frame, runs the chain on the stored frame and keeps whether it rendered,
  // then draws black over the whole rect and the key's output texture on top.
  bool renderScene_drawableRect(protocol_NSOGLRenderScene* renderer, CGRect rect) override {
    ++frames;
    rendered = chain->render(frame);
    renderer->drawableDrawQuad_color_R_G_B_A(rect, 0, 0, 0, 1);
    renderer->drawableDrawQuad_texture(rect, chain->key->outputImage().get());
    return true;
  }

  cocoagltest::KeyingChain* chain = nullptr;
  CVPixelBufferRef frame = nullptr;
  int frames = 0;
  bool rendered = false;

 protected:
  KeyingScene() = default;
};
OBJC_CLASS_DEFINE(KeyingScene)

namespace {

using namespace cocoagltest;

class NSOGLMonitorViewTest : public GLTest {};

TEST_F(NSOGLMonitorViewTest, ATickKeysTheCameraFrameIntoTheMonitorView) {
  // Manual ticks are on before the link exists, so frames come only from the explicit tick below.
  _CVDisplayLinkSetManualTicks(true);
  // A 64 by 36 frame, the same size as the window and the view.
  CVPixelBufferRef frame = createGreenScreenFrame(64, 36);
  {
    KeyingChain chain;
    RefPtr<NSWindow> window = viewtest::makeWindow(64, 36);
    RefPtr<NSUIDisplayLinkViewController> controller =
        adopt(static_cast<NSUIDisplayLinkViewController*>(NSUIDisplayLinkViewController::alloc()->init()));
    RefPtr<NSOGLDisplayLinkMasterOrSlaveView> view = adopt(static_cast<NSOGLDisplayLinkMasterOrSlaveView*>(
        NSOGLDisplayLinkMasterOrSlaveView::alloc()->initWithFrame(NSMakeRect(0, 0, 64, 36))));
    RefPtr<KeyingScene> scene = adopt(static_cast<KeyingScene*>(KeyingScene::alloc()->init()));
    scene->chain = &chain;
    scene->frame = frame;
    window->contentView()->addSubview(view.get());
    // The view gets the controller through its outlet before awakeFromNib, and is made master
    // before its startup completes.
    view->outletDisplayLink = controller.get();
    view->renderSceneDelegate = scene.get();
    view->awakeFromNib();
    controller->setMasterDisplayLinkViewDelegate(view.get());
    view->displayLinkViewDidFinishStartup(nullptr);
    // Startup of the master view has started the link.
    ASSERT_TRUE(controller->isDisplayLinkRunning());

    // One tick at host time 1000 must draw exactly one frame.
    ASSERT_EQ(_CVDisplayLinkTick(controller->displayLink(), 1000), kCVReturnSuccess);
    EXPECT_EQ(scene->frames, 1) << "one tick, one frame";
    EXPECT_TRUE(scene->rendered);
    // Pixels are read from the window backing store, with y counted up from the bottom.
    const uint32_t subject = viewtest::windowPixel(window.get(), 16, 10);
    EXPECT_NEAR(redOf(subject), 255, 2);
    EXPECT_NEAR(greenOf(subject), 0, 2);
    EXPECT_EQ(viewtest::windowPixel(window.get(), 35, 18), 0xFF000000u) << "the screen is keyed out to black";
    const uint32_t patch = viewtest::windowPixel(window.get(), 51, 29);
    EXPECT_NEAR(greenOf(patch), 255, 2) << "the white patch high on the right stays there";

    // Taking the view out and releasing it stops the link.
    view->removeFromSuperview();
    view = nullptr;
    EXPECT_FALSE(controller->isDisplayLinkRunning());
  }
  // The frame is released only after the scope has ended the chain, view and controller.
  CVPixelBufferRelease(frame);
  _CVDisplayLinkSetManualTicks(false);
  // The shared context is made current again for the tests that follow.
  NSOGLSharingContext::defaultSharedContext()->makeCurrentContext();
}

}  // namespace
