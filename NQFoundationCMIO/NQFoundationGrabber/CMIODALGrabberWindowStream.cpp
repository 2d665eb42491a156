/*
 * Draws window-owner cameras. Each frame is cleared, then the owner's current on-screen windows,
 * fetched as one image from the shared owner list, are drawn fitted inside the inset frame.
 */
#include "CMIODALGrabberWindowStream.h"

#include <CoreGraphics/CGDisplayStream.h>
#include <WithRequirements.h>

#include "CoreGraphicsCGRectFittingInlines.h"
#include "GrabberDeviceNames.h"

namespace NQCMIO {

// Example: a 1280 by 720 frame gives the target (12, 12, 1256, 696). An 800 by 600 image scales by
// 696/600 to 928 by 696 and is placed at x 176, y 12.
CGRect GrabberWindowStream::FittedImageRect(CGSize imageSize, CGSize frameSize) {
  const CGRect target =
      CGRectInset(CGRectMake(0, 0, frameSize.width, frameSize.height), kFrameInset, kFrameInset);
  return CGRectFitSizeInsideRect(imageSize, target);
}

void GrabberWindowStream::DrawFrameSelf(CGContextRef context, CGSize size, CMTime, UInt64) {
  // Saving and restoring the state keeps the blend mode set below from reaching later drawing.
  CGContextSaveGState(context);
  ClearFrame(context, CGRectMake(0, 0, size.width, size.height));
  CGImageRef image = mWindowOwners.CopyWindowOwnerImage(mOwnerIndex);
  // With no owner at the index, or no on-screen window, the frame stays cleared.
  if (image) {
    const CGRect drawn = FittedImageRect(CGSizeMake(CGImageGetWidth(image), CGImageGetHeight(image)), size);
    CGContextSetBlendMode(context, kCGBlendModeNormal);
    CGContextDrawImage(context, drawn, image);
    CGImageRelease(image);
  }
  CGContextRestoreGState(context);
}

CFStringRef GrabberWindowStream::CopyDeviceName(const char* ownerName) {
  if (!ownerName) return nullptr;
  return CFStringCreateWithFormat(nullptr, nullptr, CFSTR("GrabberApp: %s"), ownerName);
}

CFStringRef GrabberWindowStream::CopyDeviceUID(CFStringRef name) {
  return NQCMIOGrabber::CopyGrabberDeviceUID(name, CFSTR("grabberapp: "),
                                             CFSTR("com.quillfen.grabberwindow."));
}

bool GrabberWindowStream::ClassInitializeOnce(UGrabberAppWindow& windowOwners) {
  dispatch_queue_t queue = dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0);
  // The stream is never started and is released on return; only whether it could be made counts.
  const RefPtr<CGDisplayStream> displayStream = adopt(CGDisplayStreamCreateWithDispatchQueue(
      CGMainDisplayID(), 1, 1, 0x42475241 /* 'BGRA' */, nullptr, queue,
      [](CGDisplayStreamFrameStatus, uint64_t, IOSurfaceRef, CGDisplayStreamUpdateRef) {}));
  CGDisplayStreamRef newDisplayStream = displayStream.get();
  if (!REQUIRED_NOT_NULL(newDisplayStream)) return false;
  windowOwners.UpdateWindowOwnerList();
  return true;
}

void GrabberWindowStream::ClearFrameTransparent(CGContextRef context, const CGRect& rect) {
  CGContextClearRect(context, rect);
}

}  // namespace NQCMIO
