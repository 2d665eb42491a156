#pragma once
// The picture texture of a key channel: an image-view texture of the channel's size, 1280 x 720,
// where its base makes 640 x 480.
#include "NSOGLImageViewTextureController.h"

class KeyChannelPictureTextureController : public NSOGLImageViewTextureController {
  OBJC_CLASS_DECL(KeyChannelPictureTextureController, NSOGLImageViewTextureController)

 public:
  struct Meta : NSOGLImageViewTextureController::Meta {
    CGSize defaultTextureSizePixels(Class) const override;
  };

 protected:
  KeyChannelPictureTextureController() = default;
};
