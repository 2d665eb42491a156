/*
 * Sizes a key channel's picture texture to the application's default frame size.
 */
#include "KeyChannelPictureTextureController.h"

#include "ApplicationStartup.h"

OBJC_CLASS_DEFINE(KeyChannelPictureTextureController)

CGSize KeyChannelPictureTextureController::Meta::defaultTextureSizePixels(Class) const {
  return ApplicationStartup::defaultFrameSize();
}
