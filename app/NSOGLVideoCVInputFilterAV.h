#pragma once
// A channel's camera input: every frame the capture session delivers is uploaded, on the
// capture queue, into a Core Video texture of the shared OpenGL context, which the channel's
// filters read. The session only starts when the user let the application use the camera.
#include <atomic>

#include "AVControllerCVPixelBufferOutput.h"
#include "NSOGLCVTextureCacheTexture.h"
#include "NSOGLImageFilterProtocol.h"

// Set once by the camera access request at start-up; read when capture begins.
extern std::atomic<bool> gCameraRecordingPermissionGranted;

class NSOGLVideoCVInputFilterAV : public AVControllerCVPixelBufferOutput,
                                  public NSOGLImageFilterProtocol,
                                  public NSOGLImageFilterProtocol_drawableInitialize {
  OBJC_CLASS_DECL(NSOGLVideoCVInputFilterAV, AVControllerCVPixelBufferOutput)

 public:
  struct Meta : AVControllerCVPixelBufferOutput::Meta {
    CMVideoDimensions defaultVideoFrameSize(Class) const;
    NSDictionary* defaultPixelBufferSettings(Class cls) const override;
    // Pixel buffers over IOSurfaces (of the properties below) that OpenGL can take as textures.
    virtual NSDictionary* defaultPixelBufferFormat(Class cls) const;
    // An empty dictionary.
    virtual NSDictionary* defaultIOSurfaceProperties(Class) const;
  };

  void captureSessionBegin(NSObject* delegate);
  void captureSessionEnd(NSObject* sender);
  bool drawableInitialize(NSObject* sender) override;
  void imageBufferChanged() override;
  // Uploads the frame (+1, released here in every case) into the texture.
  void renderOutputImageAndReleaseImageBuffer(CVImageBufferRef buffer);

  RefPtr<protocol_NSOGLDynamicTexture> inputImage() override { return nullptr; }
  RefPtr<protocol_NSOGLDynamicTexture> outputImage() override;
  bool outputImageUpdated() const override { return mOutputImageUpdated; }
  void setOutputImageUpdated(bool updated) override { mOutputImageUpdated = updated; }
  // Whether a new frame is in the texture, clearing the flag in the same step: the capture
  // queue may set it again at any moment, for the next reader.
  bool takeOutputImageUpdated() { return mOutputImageUpdated.exchange(false); }

  NSOGLCVTextureCacheTexture* texture() const { return mTexture.get(); }
  NSString* selectedVideoDeviceLocalizedName() const { return selectedVideoDeviceName(); }
  void setSelectedVideoDeviceLocalizedName(NSString* name) { setSelectedVideoDeviceName(name); }
  NSString* mediaFormatSummary() const;

 protected:
  NSOGLVideoCVInputFilterAV() = default;
  void dealloc() override;

 private:
  std::atomic<bool> mOutputImageUpdated{false};
  UAtomicProperty<NSOGLCVTextureCacheTexture> mTexture;
};
