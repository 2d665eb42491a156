/*
 * Chroma keying over a camera picture: key colour, threshold, sensitivity, alpha floor, background
 * and output modes are key-value properties, and two outlets link the camera input filter and a
 * picture texture controller. When the program is enabled, the camera controller's uniforms are
 * set first, then the keying uniforms. A scene is drawn as a background chosen by mode, then
 * either the raw source or the picture with the keyed source over it, then an overlay. The outlets
 * are cleared in dealloc before the base class tears down.
 */
#include "NSOGLChromaKeyShaderController.h"

#include <Foundation/NSKeyValueCoding.h>

#include "NSOGLTexelForTexelSampling.h"

OBJC_CLASS_DEFINE(NSOGLChromaKeyShaderController)

NS_PROPERTIES(NSOGLChromaKeyShaderController,
              NS_OUTLET("outletCameraInputFilterController",
                        &NSOGLChromaKeyShaderController::outletCameraInputFilterController),
              NS_OUTLET("outletPictureTextureController",
                        &NSOGLChromaKeyShaderController::outletPictureTextureController),
              NS_PROPERTY("keyChannelBypass", &NSOGLChromaKeyShaderController::keyChannelBypass,
                          &NSOGLChromaKeyShaderController::setKeyChannelBypass),
              NS_PROPERTY("keyChannel", &NSOGLChromaKeyShaderController::keyChannel,
                          &NSOGLChromaKeyShaderController::setKeyChannel),
              NS_PROPERTY("keyRemovalBypass", &NSOGLChromaKeyShaderController::keyRemovalBypass,
                          &NSOGLChromaKeyShaderController::setKeyRemovalBypass),
              NS_PROPERTY("keyThreshold", &NSOGLChromaKeyShaderController::keyThreshold,
                          &NSOGLChromaKeyShaderController::setKeyThreshold),
              NS_PROPERTY("keySensitivity", &NSOGLChromaKeyShaderController::keySensitivity,
                          &NSOGLChromaKeyShaderController::setKeySensitivity),
              NS_PROPERTY("keyAlphaFloor", &NSOGLChromaKeyShaderController::keyAlphaFloor,
                          &NSOGLChromaKeyShaderController::setKeyAlphaFloor),
              NS_PROPERTY("keyColor", &NSOGLChromaKeyShaderController::keyColor,
                          &NSOGLChromaKeyShaderController::setKeyColor),
              NS_PROPERTY("keyBackgroundColor", &NSOGLChromaKeyShaderController::keyBackgroundColor,
                          &NSOGLChromaKeyShaderController::setKeyBackgroundColor),
              NS_PROPERTY("keyBackgroundMode", &NSOGLChromaKeyShaderController::keyBackgroundMode,
                          &NSOGLChromaKeyShaderController::setKeyBackgroundMode),
              NS_PROPERTY("keyOutputMode", &NSOGLChromaKeyShaderController::keyOutputMode,
                          &NSOGLChromaKeyShaderController::setKeyOutputMode),
              NS_PROPERTY("keyWhiteBalanceOut", &NSOGLChromaKeyShaderController::keyWhiteBalanceOut,
                          &NSOGLChromaKeyShaderController::setKeyWhiteBalanceOut))

void NSOGLChromaKeyShaderController::resetKeyingControls(NSObject*) {
  // Through key-value coding, which tells the controls bound to each value.
  setValue_forKey(NSOGLFilterColorProperty::calibratedGreen(), NSSTR("keyColor"));
  // The three floats here go, in this order with the removal bypass flag, into the u_keyControls
  // vec4 set in shaderProgram_enabled.
  setValue_forKey(NSNumber::numberWithFloat(0.5f), NSSTR("keyThreshold"));
  setValue_forKey(NSNumber::numberWithFloat(0.5f), NSSTR("keySensitivity"));
  setValue_forKey(NSNumber::numberWithFloat(0.1f), NSSTR("keyAlphaFloor"));
  setValue_forKey(NSOGLFilterColorProperty::calibratedWhite(), NSSTR("keyBackgroundColor"));
  // The picture is the default background, so the foreground pass draws the picture under the
  // keyed source.
  setValue_forKey(NSNumber::numberWithInteger(kBackgroundPicture), NSSTR("keyBackgroundMode"));
  setValue_forKey(NSNumber::numberWithInteger(0), NSSTR("keyOutputMode"));
  setValue_forKey(NSOGLFilterColorProperty::calibratedWhite(), NSSTR("keyWhiteBalanceOut"));
}

// The base defaults come first; the keying controls are set after them, so they stand.
void NSOGLChromaKeyShaderController::resetDefaults(NSObject* sender) {
  NSOGLImageFilterController::resetDefaults(sender);
  resetKeyingControls(sender);
}

bool NSOGLChromaKeyShaderController::textureUpdate() {
  // The picture is brought up to date before the base renders, because the foreground pass draws
  // it during that render.
  if (RefPtr<NSOGLImageViewTextureController> picture = outletPictureTextureController.get())
    picture->updatePictureTextureIfNecessary();
  return NSOGLImageFilterController::textureUpdate();
}

void NSOGLChromaKeyShaderController::shaderProgram_enabled(NSOGLSLShaderProgram* program, bool enabled) {
  NSOGLImageFilterController::shaderProgram_enabled(program, enabled);
  if (!enabled) return;
  // Camera uniforms are set only when the outlet is connected. They use this filter's own source
  // texture, so u_textureUnit0Size is the size of the picture being keyed.
  if (RefPtr<NSOGLCameraInputFilterController> camera = outletCameraInputFilterController.get()) {
    RefPtr<NSOGLRenderTextureFBOWithShader> target = renderWithShader();
    RefPtr<protocol_NSOGLDynamicTexture> source = target ? target->sourceTexture() : nullptr;
    camera->setCameraControlShaderUniforms_cameraTexture(program, source.get());
  }
  // The removal bypass flag becomes 1.0 or 0.0; for example, the reset values with bypass off give
  // (0.5, 0.5, 0.1, 0).
  const float controls[4] = {keyThreshold(), keySensitivity(), keyAlphaFloor(),
                             keyRemovalBypass() ? 1.0f : 0.0f};
  program->setUniform_vec4Value(NSSTR("u_keyControls"), controls);
  program->setUniform_colorValueRGB(NSSTR("u_keyColor"), keyColor());
  program->setUniform_colorValueRGB(NSSTR("u_keyWhiteBalanceOut"), keyWhiteBalanceOut());
}

bool NSOGLChromaKeyShaderController::renderScene_drawableRect(protocol_NSOGLRenderScene* renderer,
                                                              CGRect rect) {
  // Background first, so that the foreground, blended source-over, lands on top of it and the
  // overlay lands last.
  renderSceneBackground_drawableRect(renderer, rect);
  // The bypass shows the source without keying, in place of the keyed foreground.
  if (keyChannelBypass())
    renderSceneKeyChannelBypass_drawableRect(renderer, rect);
  else
    renderSceneForeground_drawableRect(renderer, rect);
  renderSceneOverlay_drawableRect(renderer, rect);
  return true;
}

void NSOGLChromaKeyShaderController::renderSceneBackground_drawableRect(protocol_NSOGLRenderScene* renderer,
                                                                        CGRect rect) {
  if (!isOwnRenderTarget(renderer)) return;
  glDisable(GL_BLEND);
  // Picture mode and any unlisted mode draw nothing here; the picture is drawn by the foreground
  // pass.
  switch (keyBackgroundMode()) {
    case kBackgroundColor: {
      NSOGLImageFilterBlending::SavedBlendFactors saved;
      glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      renderer->drawableDrawQuad_color(rect, keyBackgroundColor());
      break;
    }
    case kBackgroundTransparent:
      // The transparent mode erases the target, so the keyed-out areas stay clear.
      renderer->drawableEraseTransparent();
      break;
    default:
      break;
  }
}

void NSOGLChromaKeyShaderController::renderSceneKeyChannelBypass_drawableRect(
    protocol_NSOGLRenderScene* renderer, CGRect rect) {
  if (!isOwnRenderTarget(renderer)) return;
  glDisable(GL_BLEND);
  // With blending off, the source replaces what the background pass left wherever the quad covers.
  if (!renderSceneCanRenderForeground(renderer)) return;
  RefPtr<protocol_NSOGLDynamicTexture> source = renderWithShader()->sourceTexture();
  renderer->drawableDrawQuad_texture(rect, source.get());
}

void NSOGLChromaKeyShaderController::renderSceneForeground_drawableRect(protocol_NSOGLRenderScene* renderer,
                                                                        CGRect rect) {
  if (!isOwnRenderTarget(renderer)) return;
  RefPtr<NSOGLRenderTextureFBOWithShader> target = renderWithShader();
  glEnable(GL_BLEND);
  {
    NSOGLImageFilterBlending::SavedBlendFactors saved;
    NSOGLImageFilterBlending::blendSourceOver();
    RefPtr<NSOGLImageViewTextureController> picture = outletPictureTextureController.get();
    // The picture is drawn only in picture mode. Its controller stays locked while the texture is
    // fetched and drawn, and both draws blend source-over.
    if (picture && keyBackgroundMode() == kBackgroundPicture) {
      picture->lock();
      if (RefPtr<NSOGLImageViewTexture> texture = picture->pictureTexture())
        renderer->drawableDrawQuad_texture(rect, texture.get());
      picture->unlock();
    }
    // The keyed source goes through the target's program with the target's texture matrix, blended
    // over the picture.
    if (renderSceneCanRenderForeground(renderer)) {
      RefPtr<protocol_NSOGLDynamicTexture> source = target->sourceTexture();
      RefPtr<NSOGLSLShaderProgram> program = target->shaderProgram();
      // The camera filter's picture is as large as the key's: the key samples it texel for texel.
      NSOGLTexelForTexelSampling sampling(source.get(), target->textureWidth(), target->textureHeight());
      renderer->drawableDrawQuad_texture_textureMatrix_shaderProgram(rect, source.get(),
                                                                     target->textureMatrix(), program.get());
    }
  }
  // The saved blend factors have already been restored when the block above closed; blending is
  // left off for the passes that follow.
  glDisable(GL_BLEND);
}

void NSOGLChromaKeyShaderController::dealloc() {
  // The outlets are dropped before the base dealloc, which releases the render target.
  outletCameraInputFilterController = nullptr;
  outletPictureTextureController = nullptr;
  NSOGLImageFilterController::dealloc();
}
