/*
 * Checks a render target that draws its source texture through a shader program, looked up by
 * resource name, into a surface of its own size. makeTarget() builds the target from a shader name
 * and a size. Each case then sets a source, sometimes a delegate, calls renderScene() and reads
 * the surface's four corners through cocoagltest::corners(). DrawingDelegate records the begin,
 * scene and end callbacks and draws a green left half itself. EndOnlyDelegate answers only the end
 * callback, so the two delegate cases show when the program is replaced and when it still draws.
 */
#include "NSOGLRenderTextureFBOWithShader.h"

#include <AppKit/NSColor.h>
#include <GLTest.h>
#include <gtest/gtest.h>

#include <vector>

const char* g_CoreMachDebug_LogPrefix = "RenderTextureTest";
const char* g_CoreMachDebug_LogFileName = "RenderTextureTest.log";

namespace {

using cocoagltest::GLTest;
using cocoagltest::kBlue;
using cocoagltest::kGreen;
using cocoagltest::kRed;
using cocoagltest::kWhite;
using cocoagltest::Picture;

RefPtr<NSOGLRenderTextureFBOWithShader> makeTarget(const char* shader, int width, int height) {
  return RefPtr<NSOGLRenderTextureFBOWithShader>(
      NSOGLRenderTextureFBOWithShader::textureWithShaderName_textureWidth_textureHeight(
          NSString::stringWithUTF8String(shader), width, height));
}

// A filter that draws the scene itself and fills in before and after it.
class DrawingDelegate : public NSObject,
                        public protocol_NSOGLRenderSceneDelegate,
                        public protocol_NSOGLRenderSceneTextureDelegate_renderBeginScene,
                        public protocol_NSOGLRenderSceneTextureDelegate_renderEndScene {
 public:
  // Each callback appends its name, so the order in which the target calls them can be compared.
  bool renderBeginScene_drawableRect(protocol_NSOGLRenderScene*, CGRect) override {
    order.push_back("begin");
    return true;
  }
  bool renderScene_drawableRect(protocol_NSOGLRenderScene* renderer, CGRect rect) override {
    order.push_back("scene");
    // Halves the drawable width, so on a 4-wide target the green quad covers columns 0 and 1. The
    // first and third corners come out green and the other two stay zero, which makes those two
    // the left corners.
    CGRect left = rect;
    left.size.width /= 2;
    renderer->drawableDrawQuad_color_R_G_B_A(left, 0, 1, 0, 1);
    return true;
  }
  bool renderEndScene_drawableRect(protocol_NSOGLRenderScene*, CGRect) override {
    order.push_back("end");
    return true;
  }
  std::vector<std::string> order;
};

// A delegate that answers only the end of the scene.
class EndOnlyDelegate : public NSObject, public protocol_NSOGLRenderSceneTextureDelegate_renderEndScene {
 public:
  bool renderEndScene_drawableRect(protocol_NSOGLRenderScene*, CGRect) override {
    ++ends;
    return true;
  }
  int ends = 0;
};

class NSOGLRenderTextureFBOWithShaderTest : public GLTest {};

TEST_F(NSOGLRenderTextureFBOWithShaderTest, NewTargetHoldsOnlyZeroBytes) {
  RefPtr<NSOGLRenderTextureFBOWithShader> target = makeTarget("Passthrough", 8, 4);
  ASSERT_TRUE(target);
  // A fresh target's surface reads zero in all four corners before any render.
  EXPECT_EQ(cocoagltest::corners(target->surface()), std::vector<uint32_t>(4, 0u));
  EXPECT_EQ(IOSurfaceGetPixelFormat(target->surface()), 0x42475241u);
  EXPECT_TRUE(target->clearContextBeforeRendering());
  const tagNSOGLNormalTextureMatrix* matrix = target->textureMatrix();
  EXPECT_EQ(static_cast<float>(matrix->scale), 0.5f) << "the matrix starts neutral";
  EXPECT_EQ(static_cast<float>(matrix->translate_x), 0.5f);
}

TEST_F(NSOGLRenderTextureFBOWithShaderTest, DrawsTheSourceThroughItsProgramUpright) {
  Picture picture(8, 8);
  RefPtr<NSOGLRenderTextureFBOWithShader> target = makeTarget("Passthrough", 8, 8);
  ASSERT_TRUE(target->shaderProgram()->shaderCanBeEnabled()) << log();
  target->setSourceTexture(picture.texture.get());
  target->renderScene();
  EXPECT_EQ(cocoagltest::corners(target->surface()), (std::vector<uint32_t>{kRed, kGreen, kBlue, kWhite}));
  // The matrix is the program's texture matrix: half a turn turns the picture.
  target->textureMatrix()->angle = 0.5f;
  target->renderScene(false);
  // Half a turn sends each corner to the opposite one, so the corner list comes back reversed.
  EXPECT_EQ(cocoagltest::corners(target->surface()), (std::vector<uint32_t>{kWhite, kBlue, kGreen, kRed}));
}

TEST_F(NSOGLRenderTextureFBOWithShaderTest, SourceThroughAProgramThatCannotBeEnabledIsBlue) {
  Picture picture(4, 4);
  RefPtr<NSOGLRenderTextureFBOWithShader> target = makeTarget("NoSuchShader", 4, 4);
  target->setSourceTexture(picture.texture.get());
  // With a shader name that has no texts, the render still completes and fills all four corners
  // with blue.
  target->renderScene();
  EXPECT_EQ(cocoagltest::corners(target->surface()), std::vector<uint32_t>(4, kBlue));
}

TEST_F(NSOGLRenderTextureFBOWithShaderTest, WithoutASourceACycleOnlyClears) {
  RefPtr<NSOGLRenderTextureFBOWithShader> target = makeTarget("Passthrough", 4, 4);
  // Filling every byte with 0x7F first shows that a render without a source writes to the surface
  // rather than leaving it as it was.
  target->setSurfacePixelsValue_withSyncLock(0x7F, false);
  target->renderScene();
  EXPECT_EQ(cocoagltest::corners(target->surface()), std::vector<uint32_t>(4, 0u));
  // With clearing off, the pass still leaves zero. The message gives black at alpha 0.001, and
  // 0.001 × 255 is about 0.26, which stores as byte 0.
  target->setClearContextBeforeRendering(false);
  target->setSurfacePixelsValue_withSyncLock(0x7F, false);
  target->renderScene();
  EXPECT_EQ(cocoagltest::corners(target->surface()), std::vector<uint32_t>(4, 0u)) << "black at alpha 0.001";
  // A sourceless render fills with the erase colour set on the target, so every corner reads red.
  target->setEraseColor(NSColor::redColor());
  target->renderScene();
  EXPECT_EQ(cocoagltest::corners(target->surface()), std::vector<uint32_t>(4, kRed));
}

TEST_F(NSOGLRenderTextureFBOWithShaderTest, DelegateThatDrawsReplacesTheProgram) {
  Picture picture(4, 4);
  RefPtr<NSOGLRenderTextureFBOWithShader> target = makeTarget("Passthrough", 4, 4);
  target->setSourceTexture(picture.texture.get());
  RefPtr<DrawingDelegate> delegate = adopt(new DrawingDelegate);
  target->setDelegate(delegate.get());
  // A delegate that answers the scene callback draws instead of the program, and the picture is
  // not drawn at all. Begin comes before the scene and end after it.
  target->renderScene();
  EXPECT_EQ(delegate->order, (std::vector<std::string>{"begin", "scene", "end"}));
  EXPECT_EQ(cocoagltest::corners(target->surface()), (std::vector<uint32_t>{kGreen, 0, kGreen, 0}));
  // Releasing the caller's reference clears the target's delegate. The next render falls back to
  // the program and shows the Picture's corners.
  delegate = nullptr;
  EXPECT_EQ(target->delegate(), nullptr) << "the delegate is not kept";
  target->renderScene();
  EXPECT_EQ(cocoagltest::corners(target->surface()), (std::vector<uint32_t>{kRed, kGreen, kBlue, kWhite}));
}

TEST_F(NSOGLRenderTextureFBOWithShaderTest, DelegateWithoutTheSceneGetsTheProgramsDrawing) {
  Picture picture(4, 4);
  RefPtr<NSOGLRenderTextureFBOWithShader> target = makeTarget("Passthrough", 4, 4);
  target->setSourceTexture(picture.texture.get());
  RefPtr<EndOnlyDelegate> delegate = adopt(new EndOnlyDelegate);
  target->setDelegate(delegate.get());
  // A delegate without the scene callback leaves the drawing to the program, and its end callback
  // is still called once for the render.
  target->renderScene();
  EXPECT_EQ(delegate->ends, 1);
  EXPECT_EQ(cocoagltest::corners(target->surface()), (std::vector<uint32_t>{kRed, kGreen, kBlue, kWhite}));
}

}  // namespace
