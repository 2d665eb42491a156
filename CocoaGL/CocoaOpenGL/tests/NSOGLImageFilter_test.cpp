// The filter base, the controller, the built-in shader table, and the uniforms the three
// filters send to their programs.
#include <CameraKeyingChain.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSKeyValueObserving.h>
#include <Foundation/NSValue.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "NSOGLColorFilterController.h"
#include "NSOGLImageFilterShaderSourceCode.h"
#include "NSOGLImageFilterShaderTable.h"

const char* g_CoreMachDebug_LogPrefix = "ImageFilterTest";
const char* g_CoreMachDebug_LogFileName = "ImageFilterTest.log";

namespace {

using cocoagltest::GLTest;
using cocoagltest::KeyingChain;

// A resource of the tests' main bundle (their folder), as the default source class reads it.
std::string resource(const std::string& fileName) {
  // The name is split at its last dot into resource name and type, so "NSOGLColorFilter.fs" is
  // looked up as "NSOGLColorFilter" of type "fs". Every name passed here has a dot.
  const size_t dot = fileName.rfind('.');
  NSString* path = NSBundle::mainBundle()->pathForResource_ofType(
      NSString::stringWithUTF8String(fileName.substr(0, dot).c_str()),
      NSString::stringWithUTF8String(fileName.substr(dot + 1).c_str()));
  // A resource the bundle lacks reads as empty text, which then fails the length check against the
  // table.
  if (!path) return "";
  // Read in binary so the bytes compare exactly with the decoded table text.
  std::ifstream file(path->UTF8String(), std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The values of a uniform of a filter's program, as the program holds them now.
std::vector<float> uniform(NSOGLImageFilterBase* filter, const char* name, size_t count) {
  RefPtr<NSOGLSLShaderProgram> program = filter->renderWithShader()->shaderProgram();
  // The buffer is prefilled with -1 so that slots the query does not write stand out. Sixteen
  // floats leave room for a 4 x 4 matrix before the vector is cut to count.
  std::vector<float> values(16, -1.0f);
  const GLint location = program->uniformLocation(NSString::stringWithUTF8String(name));
  EXPECT_NE(location, -1) << name << " is not a uniform of the program";
  // Reads the value the program object holds now, so the test sees what the last draw sent rather
  // than what the filter's properties say.
  if (location != -1) glGetUniformfvARB(program->shaderProgramObject()->programID(), location, values.data());
  values.resize(count);
  return values;
}

class NSOGLImageFilterTest : public GLTest {};

// The key paths whose changes it heard.
class ChangeRecorder : public NSObject {
 public:
  // Only the key path is recorded; the object, change dictionary and context are ignored. The set
  // therefore tells which keys were announced at least once.
  void observeValueForKeyPath_ofObject_change_context(NSString* keyPath, NSObject*, NSDictionary*,
                                                      void*) override {
    heard.insert(keyPath->UTF8String());
  }
  std::set<std::string> heard;
};

TEST_F(NSOGLImageFilterTest, TheBuiltInTableHoldsTheResourceTexts) {
  // The table holds eight records in a fixed order, which the order array below repeats.
  ASSERT_EQ(kNSOGLImageFilterShaderTableCount, 8u);
  const char* order[] = {"NSOGLPixelKeyMatteShader.fs", "NSOGLCameraInputFilter.fs",
                         "NSOGLCameraInputFilter.vs",   "NSOGLPixelKeyMatteShader.vs",
                         "NSOGLColorFilter.fs",         "NSOGLColorFilter.vs",
                         "NSOGLChromaKeyShader.vs",     "NSOGLChromaKeyShader.fs"};
  for (size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(order[i]);
    const NSOGLImageFilterShaderRecord& record = kNSOGLImageFilterShaderTable[i];
    EXPECT_STREQ(record.fileName, order[i]);
    const std::string text = resource(order[i]);
    // The stored length counts the terminating NUL, so a resource of n bytes has length n + 1.
    ASSERT_EQ(record.length, text.size() + 1) << "the text and its NUL";
    EXPECT_NE(record.bytes[0], static_cast<unsigned char>(text[0])) << "stored with the halves swapped";
    // Decoding through the source class must give back the resource file's text exactly.
    NSString* decoded = NSOGLImageFilterShaderSourceCode::stringDataForShaderFileName(
        NSString::stringWithUTF8String(order[i]));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::string(decoded->UTF8String()), text);
  }
  // An unknown name yields an empty string, not null.
  NSString* missing = NSOGLImageFilterShaderSourceCode::stringDataForShaderFileName(NSSTR("NoSuchShader.fs"));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->length(), 0u);
}

TEST_F(NSOGLImageFilterTest, InitialisationNeedsAShaderNameAndAContext) {
  RefPtr<NSOGLImageFilterController> filter =
      adopt(static_cast<NSOGLImageFilterController*>(NSOGLImageFilterController::alloc()->init()));
  // With no shader name set, drawableInitialize reports success but sets up no GL state.
  EXPECT_TRUE(filter->drawableInitialize(nullptr)) << "YES, without a name";
  EXPECT_FALSE(filter->initializedGL());
  EXPECT_FALSE(filter->textureUpdate()) << "neither input nor render target";
  // A null context or a null name each makes initialisation fail.
  EXPECT_FALSE(filter->initializeOpenGLContext_shaderName(nullptr, NSSTR("NSOGLColorFilter")));
  EXPECT_FALSE(
      filter->initializeOpenGLContext_shaderName(NSOGLSharingContext::defaultSharedContext(), nullptr));
  ASSERT_TRUE(filter->initializeOpenGLContext_shaderName(NSOGLSharingContext::defaultSharedContext(),
                                                         NSSTR("NSOGLColorFilter")));
  // The render target defaults to 1280 x 720.
  EXPECT_EQ(filter->renderWithShader()->textureWidth(), 1280u);
  EXPECT_EQ(filter->renderWithShader()->textureHeight(), 720u);
  EXPECT_TRUE(filter->shaderName()->isEqualToString(NSSTR("NSOGLColorFilter")));
  EXPECT_TRUE(filter->renderWithShader()->shaderProgram()->shaderCanBeEnabled()) << "built from the table";
  EXPECT_FALSE(filter->textureUpdate()) << "no input";
  // The same name again builds nothing.
  RefPtr<NSOGLSLShaderProgram> program = filter->renderWithShader()->shaderProgram();
  filter->setShaderName(NSSTR("NSOGLColorFilter"));
  EXPECT_EQ(filter->renderWithShader()->shaderProgram(), program);
  // Another name takes the shared cache's program of that name (the resource files).
  filter->setShaderName(NSSTR("NSOGLChromaKeyShader"));
  EXPECT_TRUE(filter->shaderName()->isEqualToString(NSSTR("NSOGLChromaKeyShader")));
  EXPECT_TRUE(filter->renderWithShader()->shaderProgram()->shaderCanBeEnabled());
}

class CountingDelegate : public NSObject, public NSOGLImageFilterControllerDelegate {
  OBJC_CLASS_DECL(CountingDelegate, NSObject)

 public:
  // Counts every picture and keeps the width of the last one, so the test can tell a single call
  // from several and see the output size.
  void imageFilter_didRenderOutputImage(NSOGLImageFilterController*, CGImageRef image) override {
    ++images;
    width = CGImageGetWidth(image);
  }
  int images = 0;
  size_t width = 0;
};
OBJC_CLASS_DEFINE(CountingDelegate)

std::vector<GLint> blendFactors() {
  // Reads the four separate blend factors in the order glBlendFuncSeparate takes them: source RGB,
  // destination RGB, source alpha, destination alpha.
  GLint state[4];
  glGetIntegerv(GL_BLEND_SRC_RGB, &state[0]);
  glGetIntegerv(GL_BLEND_DST_RGB, &state[1]);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &state[2]);
  glGetIntegerv(GL_BLEND_DST_ALPHA, &state[3]);
  return std::vector<GLint>(state, state + 4);
}

TEST_F(NSOGLImageFilterTest, AStepKeepsTheBlendStateAndGivesTheDelegateOnePicture) {
  KeyingChain chain;
  RefPtr<CountingDelegate> listener =
      adopt(static_cast<CountingDelegate*>(CountingDelegate::alloc()->init()));
  // The listener is attached to the chroma key, the last filter in the chain, so it hears of the
  // keyed output.
  chain.key->delegate = listener.get();
  CVPixelBufferRef frame = cocoagltest::createGreenScreenFrame(32, 18);
  ASSERT_TRUE(chain.render(frame));
  EXPECT_TRUE(chain.key->outputImageUpdated());
  EXPECT_EQ(listener->images, 1);
  // The delegate's picture has the render target's width, 1280, not the 32-pixel width of the
  // frame.
  EXPECT_EQ(listener->width, 1280u);
  // The drawing of each filter, the plain one and the chroma key's, in its render target.
  const std::vector<GLint> before = {GL_DST_COLOR, GL_ZERO, GL_ONE, GL_ZERO};
  for (NSOGLImageFilterBase* filter : {static_cast<NSOGLImageFilterBase*>(chain.camera.get()),
                                       static_cast<NSOGLImageFilterBase*>(chain.key.get())}) {
    RefPtr<NSOGLRenderTextureFBOWithShader> target = filter->renderWithShader();
    // An unusual mix of factors is set before each draw, so a draw that leaves its own blend
    // settings behind would show up as a difference.
    glBlendFuncSeparate(before[0], before[1], before[2], before[3]);
    filter->renderScene_drawableRect(target.get(),
                                     target->drawableRectFromRenderBoundsRect(target->renderBounds()));
    // Each filter must leave exactly the four factors it found.
    EXPECT_EQ(blendFactors(), before);
  }
  // Blending is set back to plain replace so later tests in this process start from it.
  glBlendFunc(GL_ONE, GL_ZERO);
  CVPixelBufferRelease(frame);
}

TEST_F(NSOGLImageFilterTest, TheFiltersSendTheirControlsAsUniforms) {
  KeyingChain chain;
  CVPixelBufferRef frame = cocoagltest::createGreenScreenFrame(32, 18);
  ASSERT_TRUE(chain.render(frame));
  // Defaults after one render: exposure 0.3 followed by two 0.5 controls, no camera options, and
  // neutral white balance.
  EXPECT_EQ(uniform(chain.camera.get(), "u_cameraControls", 3), (std::vector<float>{0.3f, 0.5f, 0.5f}));
  EXPECT_EQ(uniform(chain.camera.get(), "u_cameraOptions", 4), (std::vector<float>{0, 0, 0, 0}));
  EXPECT_EQ(uniform(chain.camera.get(), "u_cameraWhiteBalance", 3), (std::vector<float>{1, 1, 1}));
  // The camera filter's source is the 32 x 18 frame itself.
  EXPECT_EQ(uniform(chain.camera.get(), "u_textureUnit0Size", 2), (std::vector<float>{32, 18}))
      << "the frame's size";
  EXPECT_EQ(uniform(chain.key.get(), "u_keyControls", 4), (std::vector<float>{0.5f, 0.5f, 0.1f, 0.0f}));
  EXPECT_EQ(uniform(chain.key.get(), "u_keyColor", 3), (std::vector<float>{0, 1, 0}));
  EXPECT_EQ(uniform(chain.key.get(), "u_keyWhiteBalanceOut", 3), (std::vector<float>{1, 1, 1}));
  EXPECT_EQ(uniform(chain.key.get(), "u_textureUnit0Size", 2), (std::vector<float>{1280, 720}))
      << "its own source: the camera filter's output";

  // After these changes, the vertical flip shows as the third slot of u_cameraOptions ({0,0,1,0})
  // and exposure as the first of u_cameraControls ({0.4,0.5,0.5}). Threshold takes the first key
  // control and bypass turns the fourth to 1 ({0.25,0.5,0.1,1}).
  chain.camera->setCameraFlipVertical(true);
  chain.camera->setCameraExposure(0.4f);
  chain.key->setKeyRemovalBypass(true);
  chain.key->setKeyThreshold(0.25f);
  chain.key->setKeyColor(NSColor::colorWithCalibratedRed_green_blue_alpha(0, 0, 1, 1));
  // Output mode and channel are the application's: they change nothing here.
  chain.key->setKeyOutputMode(1);
  chain.key->setKeyChannel(5);
  // The changed values are read only after another render of the chain.
  ASSERT_TRUE(chain.render(frame));
  EXPECT_EQ(uniform(chain.camera.get(), "u_cameraOptions", 4), (std::vector<float>{0, 0, 1, 0}));
  EXPECT_EQ(uniform(chain.camera.get(), "u_cameraControls", 3), (std::vector<float>{0.4f, 0.5f, 0.5f}));
  EXPECT_EQ(uniform(chain.key.get(), "u_keyControls", 4), (std::vector<float>{0.25f, 0.5f, 0.1f, 1.0f}));
  EXPECT_EQ(uniform(chain.key.get(), "u_keyColor", 3), (std::vector<float>{0, 0, 1}));
  EXPECT_EQ(uniform(chain.key.get(), "u_cameraControls", 3), (std::vector<float>{0.4f, 0.5f, 0.5f}))
      << "the chroma key sends its camera filter's controls";
  CVPixelBufferRelease(frame);
}

TEST_F(NSOGLImageFilterTest, TheTintSendsItsColourAndAmount) {
  KeyingChain chain;
  RefPtr<NSOGLColorFilterController> tint =
      adopt(static_cast<NSOGLColorFilterController*>(NSOGLColorFilterController::alloc()->init()));
  // The tint reads the camera filter's output, so its input and shader name are assigned before
  // drawableInitialize. It is then drawn by its own textureUpdate after the chain renders.
  tint->outletInputFilter = chain.camera.get();
  tint->outletShaderName = RefPtr<NSString>(NSSTR("NSOGLColorFilter"));
  tint->drawableInitialize(nullptr);
  CVPixelBufferRef frame = cocoagltest::createGreenScreenFrame(32, 18, cocoagltest::kPatchWhite);
  ASSERT_TRUE(chain.render(frame));
  tint->setTintColor(NSColor::colorWithCalibratedRed_green_blue_alpha(1, 0, 0, 1));
  tint->setTintAmount(0.5f);
  ASSERT_TRUE(tint->textureUpdate());
  EXPECT_EQ(uniform(tint.get(), "u_tintColor", 4), (std::vector<float>{1, 0, 0, 1}));
  EXPECT_EQ(uniform(tint.get(), "u_tintAmount", 1), (std::vector<float>{0.5f}));
  // White tinted half-way to red.
  const uint32_t pixel = cocoagltest::surfacePixel(tint->renderWithShader()->surface(), 640, 360);
  // Worked example: white (255,255,255) taken half-way to red (255,0,0) gives 255, 127.5, 127.5,
  // which is within 2 of 255, 128, 128.
  EXPECT_NEAR(cocoagltest::redOf(pixel), 255, 2);
  EXPECT_NEAR(cocoagltest::greenOf(pixel), 128, 2);
  EXPECT_NEAR(cocoagltest::blueOf(pixel), 128, 2);
  CVPixelBufferRelease(frame);
}

TEST_F(NSOGLImageFilterTest, ControlsAreKeyValueCodedAndResetToTheirDefaults) {
  KeyingChain chain;
  // Key-value coding with an NSNumber double sets the float property.
  chain.key->setValue_forKeyPath(NSNumber::numberWithDouble(0.75), NSSTR("keyThreshold"));
  EXPECT_FLOAT_EQ(chain.key->keyThreshold(), 0.75f);
  chain.camera->setValue_forKey(NSNumber::numberWithBool(true), NSSTR("cameraSwapTexCoords"));
  EXPECT_TRUE(chain.camera->cameraSwapTexCoords());
  NSColor* red = NSColor::colorWithCalibratedRed_green_blue_alpha(1, 0, 0, 1);
  chain.key->setValue_forKey(red, NSSTR("keyColor"));
  // An object-valued control is stored as given, so the getter returns the same NSColor.
  EXPECT_EQ(chain.key->valueForKey(NSSTR("keyColor")), red);
  // Controls bound to the values hear of the reset.
  RefPtr<ChangeRecorder> recorder = adopt(new ChangeRecorder);
  const std::vector<std::pair<NSObject*, const char*>> observed{{chain.key.get(), "keyThreshold"},
                                                                {chain.key.get(), "keyColor"},
                                                                {chain.camera.get(), "cameraExposure"},
                                                                {chain.camera.get(), "cameraSwapTexCoords"}};
  // Options 0 asks for no old or new values, since the recorder needs only the key path.
  for (const auto& [object, key] : observed)
    object->addObserver_forKeyPath_options_context(recorder.get(), NSString::stringWithUTF8String(key), 0,
                                                   nullptr);
  // Resetting both filters must announce every observed key, including ones this test never
  // changed, such as cameraExposure.
  chain.key->resetDefaults(nullptr);
  chain.camera->resetDefaults(nullptr);
  for (const auto& [object, key] : observed) {
    EXPECT_TRUE(recorder->heard.count(key)) << key;
    // Each observation is removed before the recorder is released at the end of the test.
    object->removeObserver_forKeyPath(recorder.get(), NSString::stringWithUTF8String(key));
  }
  // The controls are back at their defaults: threshold 0.5, swap off, key colour the shared
  // calibrated green (compared by pointer), and background mode 0.
  EXPECT_FLOAT_EQ(chain.key->keyThreshold(), 0.5f);
  EXPECT_FALSE(chain.camera->cameraSwapTexCoords());
  EXPECT_EQ(chain.key->keyColor(), NSOGLFilterColorProperty::calibratedGreen());
  EXPECT_EQ(chain.key->keyBackgroundMode(), 0);
}

}  // namespace
