/*
 * Checks that the texturing probe's texture draws a checkerboard. The probe is drawn into a 64 x
 * 64 IOSurface framebuffer under a unit-cube orthographic projection, so each texel lands on one
 * pixel. Four pixels are then read back from the surface. The test finally resets the projection,
 * drops the framebuffer and surface, and deletes the probe's texture name.
 */
#include "NSOGLTexturingTest.h"

#include <GLTest.h>
#include <gtest/gtest.h>

#include "NSOGLTextureIOSurfaceFBO.h"

const char* g_CoreMachDebug_LogPrefix = "TexturingTest";
const char* g_CoreMachDebug_LogFileName = "TexturingTest.log";

namespace {

class NSOGLTexturingTestTest : public cocoagltest::GLTest {};

// The probe's quad fills a 64 x 64 target whose projection is the unit cube, one texel a pixel.
TEST_F(NSOGLTexturingTestTest, DrawsACheckerboardStartingBlack) {
  NSOGLTexturingTest* probe = NSOGLTexturingTest::textureTestAcquiredWithSharingContext();
  // Without a texture name the draw below would show nothing, so the remaining checks stop here.
  ASSERT_NE(probe->textureID(), 0u);
  EXPECT_EQ(probe->textureTarget(), static_cast<GLenum>(GL_TEXTURE_2D));
  IOSurfaceRef surface = NSOGLTextureIOSurface::surfaceWithSurfaceWidth_surfaceHeight(64, 64);
  RefPtr<NSOGLTextureIOSurfaceFBO> target = adopt(
      static_cast<NSOGLTextureIOSurfaceFBO*>(NSOGLTextureIOSurfaceFBO::alloc()->initWithIOSurface(surface)));
  target->beginRenderToFrameBuffer();
  glViewport(0, 0, 64, 64);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The unit cube is the same space the probe's quad spans, so the quad covers the viewport edge
  // to edge.
  glOrtho(-0.5, 0.5, -0.5, 0.5, -0.5, 0.5);
  glMatrixMode(GL_MODELVIEW);
  probe->drawUnitQuadGL();
  // The projection goes back to identity so later GL work on this context does not inherit the
  // orthographic view.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  target->endRenderToFrameBuffer(true);
  // The four samples take squares of both colours along both axes. The origin is expected to hold
  // the value the test's name calls black.
  EXPECT_EQ(cocoagltest::surfacePixel(surface, 0, 0), 0xFF000000u);
  EXPECT_EQ(cocoagltest::surfacePixel(surface, 8, 0), cocoagltest::kWhite);
  EXPECT_EQ(cocoagltest::surfacePixel(surface, 8, 8), 0xFF000000u);
  EXPECT_EQ(cocoagltest::surfacePixel(surface, 0, 63), cocoagltest::kWhite);
  // The framebuffer is let go before the test releases its own reference to the surface it renders
  // into.
  target = nullptr;
  CFRelease(surface);
  // The test owns the probe's texture name once it has acquired the probe, so it deletes the name
  // here.
  glDeleteTextures(1, std::vector<GLuint>{probe->textureID()}.data());
}

}  // namespace
