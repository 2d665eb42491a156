// A key channel's monitor view on the shared OpenGL context: the projection that keeps the
// channel's 16:9 picture whole and undistorted in a drawable of any shape.
#include "KeyChannelMonitorView.h"

#include <OpenGL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "../../CocoaGL/CocoaOpenGL/tests/CocoaOpenGLTestSupport.h"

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

}  // namespace
