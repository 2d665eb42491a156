/*
 * Camera controls (exposure, brightness, contrast, white balance, texture-coordinate swap and
 * horizontal and vertical flips) exposed as key-value properties and written into the filter's
 * GLSL program as uniforms each time it is enabled. The chroma key controller calls
 * setCameraControlShaderUniforms_cameraTexture to put the same uniforms into its own program.
 * Begin-scene handling leaves the render target uncleared and its source untouched. The camera
 * texture size is read and written under the recursive mutex mMonitor.
 */
#include "NSOGLCameraInputFilterController.h"

#include <Foundation/NSKeyValueCoding.h>

OBJC_CLASS_DEFINE(NSOGLCameraInputFilterController)

NS_PROPERTIES(NSOGLCameraInputFilterController,
              NS_PROPERTY("cameraExposure", &NSOGLCameraInputFilterController::cameraExposure,
                          &NSOGLCameraInputFilterController::setCameraExposure),
              NS_PROPERTY("cameraBrightness", &NSOGLCameraInputFilterController::cameraBrightness,
                          &NSOGLCameraInputFilterController::setCameraBrightness),
              NS_PROPERTY("cameraContrast", &NSOGLCameraInputFilterController::cameraContrast,
                          &NSOGLCameraInputFilterController::setCameraContrast),
              NS_PROPERTY("cameraWhiteBalance", &NSOGLCameraInputFilterController::cameraWhiteBalance,
                          &NSOGLCameraInputFilterController::setCameraWhiteBalance),
              NS_PROPERTY("cameraSwapTexCoords", &NSOGLCameraInputFilterController::cameraSwapTexCoords,
                          &NSOGLCameraInputFilterController::setCameraSwapTexCoords),
              NS_PROPERTY("cameraFlipHorizontal", &NSOGLCameraInputFilterController::cameraFlipHorizontal,
                          &NSOGLCameraInputFilterController::setCameraFlipHorizontal),
              NS_PROPERTY("cameraFlipVertical", &NSOGLCameraInputFilterController::cameraFlipVertical,
                          &NSOGLCameraInputFilterController::setCameraFlipVertical))

void NSOGLCameraInputFilterController::resetCameraControls(NSObject*) {
  // Through key-value coding, which tells the controls bound to each value.
  setValue_forKey(NSNumber::numberWithFloat(0.3f), NSSTR("cameraExposure"));
  setValue_forKey(NSNumber::numberWithFloat(0.5f), NSSTR("cameraBrightness"));
  setValue_forKey(NSNumber::numberWithFloat(0.5f), NSSTR("cameraContrast"));
  // The white balance resets to calibrated white; only its red, green and blue reach the shader,
  // since the uniform is set through setUniform_colorValueRGB.
  setValue_forKey(NSOGLFilterColorProperty::calibratedWhite(), NSSTR("cameraWhiteBalance"));
  setValue_forKey(NSNumber::numberWithBool(false), NSSTR("cameraSwapTexCoords"));
  setValue_forKey(NSNumber::numberWithBool(false), NSSTR("cameraFlipHorizontal"));
  setValue_forKey(NSNumber::numberWithBool(false), NSSTR("cameraFlipVertical"));
}

bool NSOGLCameraInputFilterController::renderBeginScene_drawableRect(protocol_NSOGLRenderScene* renderer,
                                                                     CGRect) {
  // Calls from any other renderer are let through untouched.
  if (!isOwnRenderTarget(renderer)) return true;
  RefPtr<NSOGLRenderTextureFBOWithShader> target = renderWithShader();
  // The base class sets the input as source and turns clearing on before each render; this
  // override does neither, so the previous contents stay and the source stays as last set.
  target->setClearContextBeforeRendering(false);
  target->setEraseColor(nullptr);
  return true;
}

void NSOGLCameraInputFilterController::shaderProgram_enabled(NSOGLSLShaderProgram* program, bool enabled) {
  NSOGLImageFilterController::shaderProgram_enabled(program, enabled);
  if (!enabled) return;
  RefPtr<NSOGLRenderTextureFBOWithShader> target = renderWithShader();
  // Without a render target the source is null, and the size uniform below becomes (0, 0).
  RefPtr<protocol_NSOGLDynamicTexture> source = target ? target->sourceTexture() : nullptr;
  setCameraControlShaderUniforms_cameraTexture(program, source.get());
}

void NSOGLCameraInputFilterController::setCameraControlShaderUniforms_cameraTexture(
    NSOGLSLShaderProgram* program, protocol_NSOGLTexture* texture) {
  // A null program gets nothing; the setters also write only while the program is enabled, so
  // calls outside enable and disable have no effect.
  if (!program) return;
  program->setUniform_colorValueRGB(NSSTR("u_cameraWhiteBalance"), cameraWhiteBalance());
  // Packed as one vec3 in the order exposure, brightness, contrast, for example the reset values
  // (0.3, 0.5, 0.5).
  const float controls[3] = {cameraExposure(), cameraBrightness(), cameraContrast()};
  program->setUniform_vec3Value(NSSTR("u_cameraControls"), controls);
  // Each flag becomes 1.0 or 0.0, and the fourth component is always 0, for example swap on and no
  // flips gives (1, 0, 0, 0).
  const float options[4] = {cameraSwapTexCoords() ? 1.0f : 0.0f, cameraFlipHorizontal() ? 1.0f : 0.0f,
                            cameraFlipVertical() ? 1.0f : 0.0f, 0.0f};
  program->setUniform_vec4Value(NSSTR("u_cameraOptions"), options);
  // A 1280 x 720 source gives (1280.0, 720.0); with no texture both are 0.
  const float size[2] = {texture ? static_cast<float>(texture->textureWidth()) : 0.0f,
                         texture ? static_cast<float>(texture->textureHeight()) : 0.0f};
  program->setUniform_vec2Value(NSSTR("u_textureUnit0Size"), size);
}

CGSize NSOGLCameraInputFilterController::cameraTextureSize() const {
  // Recursive, so a thread that already holds mMonitor can read or set the size without
  // deadlocking.
  std::lock_guard<std::recursive_mutex> lock(mMonitor);
  return __cameraTextureSize;
}

void NSOGLCameraInputFilterController::setCameraTextureSize(CGSize size) {
  std::lock_guard<std::recursive_mutex> lock(mMonitor);
  __cameraTextureSize = size;
}
