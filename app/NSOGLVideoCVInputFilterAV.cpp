/*
 * Feeds camera frames into an OpenGL texture. Capture starts from captureSessionBegin once camera
 * permission is granted, and each new frame arrives through imageBufferChanged.
 * renderOutputImageAndReleaseImageBuffer uploads the frame under the shared context's lock and
 * raises the updated flag that readers take. The texture exists only after drawableInitialize;
 * until then, frames are released without being uploaded.
 */
#include "NSOGLVideoCVInputFilterAV.h"

#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSValue.h>
#include <objc/ClassMethods.h>
#include <objc/MethodTable.h>

#include "ApplicationStartup.h"
#include "NSOGLSharingContext.h"
#include "namespace_OpenGL_CGLContextState.h"

// Stays false until set elsewhere, so a capture session begun before then does not record.
std::atomic<bool> gCameraRecordingPermissionGranted{false};

OBJC_CLASS_DEFINE(NSOGLVideoCVInputFilterAV)
OBJC_METHODS(NSOGLVideoCVInputFilterAV,
             OBJC_METHOD("captureSessionBegin:", &NSOGLVideoCVInputFilterAV::captureSessionBegin),
             OBJC_METHOD("captureSessionEnd:", &NSOGLVideoCVInputFilterAV::captureSessionEnd))
NS_PROPERTIES(NSOGLVideoCVInputFilterAV,
              NS_PROPERTY("selectedVideoDeviceLocalizedName",
                          &NSOGLVideoCVInputFilterAV::selectedVideoDeviceLocalizedName,
                          &NSOGLVideoCVInputFilterAV::setSelectedVideoDeviceLocalizedName),
              NS_READONLY_PROPERTY("mediaFormatSummary", &NSOGLVideoCVInputFilterAV::mediaFormatSummary))

CMVideoDimensions NSOGLVideoCVInputFilterAV::Meta::defaultVideoFrameSize(Class) const {
  return ApplicationStartup::defaultVideoDimensions();
}

NSDictionary* NSOGLVideoCVInputFilterAV::Meta::defaultPixelBufferSettings(Class) const {
  return NSDictionary::dictionaryWithObjects_forKeys(
      {NSNumber::numberWithUnsignedInt(kCVPixelFormatType_32BGRA), NSNumber::numberWithBool(true),
       NSNumber::numberWithInt(ApplicationStartup::defaultVideoFormat().width),
       NSNumber::numberWithInt(ApplicationStartup::defaultVideoFormat().height)},
      {toNSString(kCVPixelBufferPixelFormatTypeKey), toNSString(kCVPixelBufferOpenGLCompatibilityKey),
       toNSString(kCVPixelBufferWidthKey), toNSString(kCVPixelBufferHeightKey)});
}

NSDictionary* NSOGLVideoCVInputFilterAV::Meta::defaultPixelBufferFormat(Class cls) const {
  // The IOSurface properties are looked up through cls's class methods, so the class asked for
  // supplies them.
  return NSDictionary::dictionaryWithObjects_forKeys(
      {objc::classMethods<NSOGLVideoCVInputFilterAV>(cls).defaultIOSurfaceProperties(cls),
       NSNumber::numberWithUnsignedInt(kCVPixelFormatType_32BGRA), NSNumber::numberWithBool(true),
       NSNumber::numberWithBool(true)},
      {toNSString(kCVPixelBufferIOSurfacePropertiesKey), toNSString(kCVPixelBufferPixelFormatTypeKey),
       toNSString(kCVPixelBufferOpenGLCompatibilityKey),
       toNSString(kCVPixelBufferIOSurfaceOpenGLTextureCompatibilityKey)});
}

NSDictionary* NSOGLVideoCVInputFilterAV::Meta::defaultIOSurfaceProperties(Class) const {
  return NSDictionary::dictionary();
}

void NSOGLVideoCVInputFilterAV::dealloc() {
  // The texture is dropped before the base class tears down.
  mTexture.set(nullptr);
  AVControllerCVPixelBufferOutput::dealloc();
}

void NSOGLVideoCVInputFilterAV::captureSessionBegin(NSObject* sender) {
  const Class cls = classObject();
  setVideoDimensions(objc::classMethods<NSOGLVideoCVInputFilterAV>(cls).defaultVideoFrameSize(cls));
  delegate = sender;
  // Without permission, only the dimensions and delegate are set and no recording session begins.
  if (gCameraRecordingPermissionGranted) beginRecordingSession();
}

void NSOGLVideoCVInputFilterAV::captureSessionEnd(NSObject*) { endRecordingSession(); }

bool NSOGLVideoCVInputFilterAV::drawableInitialize(NSObject*) {
  NSOpenGLContext* shared = NSOGLSharingContext::defaultSharedContext();
  if (!shared) return false;
  {
    // Created while holding the shared context's lock, the same lock each upload takes.
    OpenGL::CGLContextStateLock guard(shared->CGLContextObj());
    mTexture.set(NSOGLCVTextureCacheTexture::textureWithDefaultSharedContext());
  }
  const Class cls = classObject();
  setVideoDimensions(objc::classMethods<NSOGLVideoCVInputFilterAV>(cls).defaultVideoFrameSize(cls));
  // The frame that arrived before the texture existed (the no-camera picture) is shown now.
  if (CVImageBufferRef buffer = imageBufferCopy()) renderOutputImageAndReleaseImageBuffer(buffer);
  // Succeeds only if a texture was made; without a shared context it fails before trying.
  return mTexture.copy() != nullptr;
}

void NSOGLVideoCVInputFilterAV::imageBufferChanged() {
  if (CVImageBufferRef buffer = imageBufferCopy()) renderOutputImageAndReleaseImageBuffer(buffer);
}

void NSOGLVideoCVInputFilterAV::renderOutputImageAndReleaseImageBuffer(CVImageBufferRef buffer) {
  // The flag is cleared first, so any early return leaves readers seeing no new frame.
  setOutputImageUpdated(false);
  if (!buffer) return;
  // Adopting the +1 reference makes every return below release the frame.
  const RefPtr<__CVBuffer> held = adopt(buffer);
  RefPtr<NSOGLCVTextureCacheTexture> texture = mTexture.copy();
  // With no texture there is no upload, and the shared context is fetched only when there is one.
  NSOpenGLContext* shared = texture ? NSOGLSharingContext::defaultSharedContext() : nullptr;
  if (!shared) return;
  OpenGL::CGLContextStateLock guard(shared->CGLContextObj());
  texture->updateTextureWithPixelBuffer(held.get());
  // Set only after the upload, so a reader that sees the flag finds the new frame in the texture.
  setOutputImageUpdated(true);
}

RefPtr<protocol_NSOGLDynamicTexture> NSOGLVideoCVInputFilterAV::outputImage() {
  // A new reference to the current texture, or null before drawableInitialize.
  return RefPtr<protocol_NSOGLDynamicTexture>(mTexture.copy().get());
}

NSString* NSOGLVideoCVInputFilterAV::mediaFormatSummary() const { return NSSTR(""); }
