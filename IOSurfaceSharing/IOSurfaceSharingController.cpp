/*
 * Shares rendered frames with other processes through a ring of surfaces. init stores an output
 * set and the default UDP port. publishServerWithTextureClass then builds the texture queue at
 * 1280x720 BGRA, adds the outputs the class's switches choose, and connects them. Each broadcast
 * takes the texture at mNextSurfaceIndex, lets the delegate draw into it, and hands its surface to
 * every output; the index moves on only after a surface is sent. The outputs, textures and port
 * live in atomic properties, and each method works on its own strong copy of them.
 */
#include "IOSurfaceSharingController.h"

#include <Foundation/NSNotification.h>
#include <objc/ClassMethods.h>
#include <objc/MethodTable.h>

#include "IOSurfaceSharingConnectionID.h"
#include "IOSurfaceSharingNSWindowName.h"

// Registers applicationWillTerminate: as an Objective-C method, so a termination notification can
// reach it.
OBJC_CLASS_DEFINE(IOSurfaceSharingController)
OBJC_METHODS(IOSurfaceSharingController,
             OBJC_METHOD("applicationWillTerminate:", &IOSurfaceSharingController::applicationWillTerminate))

// The message window is titled after it too, and its readers build the title from the same
// name: one constant for both sides.
NSString* const IOSurfaceSharingServiceName = NSSTR(kIOSurfaceSharingPublishedPortName);

namespace {

// Method name that each publish log line prints.
const char* const kPublishSignature = "-[IOSurfaceSharingController publishServerWithTextureClass:]";

}  // namespace

CGSize IOSurfaceSharingController::surfaceSizePixels() { return CGSize{1280.0, 720.0}; }

IOSurfaceSharingController* IOSurfaceSharingController::init() {
  mServerOutputs.set(IOSurfaceSharingServerOutputSet::serverOutputSet());
  mSurfaceSharingUDPPortNumber.set(NSNumber::numberWithUnsignedInt(kSurfaceSharingUDPPortNumber));
  return this;
}

NSObject* IOSurfaceSharingController::delegate() const {
  // The delegate is held weakly. A live one is returned autoreleased, so the caller can use it
  // until the pool drains; a delegate that is already gone gives null.
  RefPtr<NSObject> delegate = mDelegate.get();
  return delegate ? delegate.leak()->autorelease() : nullptr;
}

void IOSurfaceSharingController::publishServerWithTextureClass(Class textureClass) {
  setSurfaceTextures(
      IOSurfaceServerTextureQueue::bufferedOutputQueueWithTextureClass_surfaceSize_surfacePixelFormat(
          textureClass, surfaceSizePixels(), kSurfacePixelFormat));
  // Strong copies, so a concurrent setter cannot free the set or the port while they are in use.
  RefPtr<IOSurfaceSharingServerOutputSet> outputs = mServerOutputs.copy();
  // Without an output set the texture queue is still made, but nothing is published.
  if (!outputs) return;
  RefPtr<NSNumber> port = mSurfaceSharingUDPPortNumber.copy();
  // Switches are read from the class object's meta, so a subclass overriding them changes what is
  // published. By default the Mach and UDP outputs are added and the window output is not.
  const auto& switches = objc::classMethods<IOSurfaceSharingController>(classObject());
  if (switches.shouldPublishMachMessagingServer(classObject())) {
    NSLog(NSSTR("%@ %s shouldPublishMachMessagingServer=%d\n"), this, kPublishSignature, 1);
    // Each output kind has its own id: the service name string for Mach, the port NSNumber for
    // UDP, and a connection id joining both for the window.
    outputs->addServerOutputWithConnectionID(IOSurfaceSharingServiceName);
  }
  if (switches.shouldPublishUDPNetworkServer(classObject())) {
    NSLog(NSSTR("%@ %s shouldPublishUDPNetworkServer=%d\n"), this, kPublishSignature, 1);
    outputs->addServerOutputWithConnectionID(port.get());
  }
  if (switches.shouldPublishNSWindowServer(classObject())) {
    NSLog(NSSTR("%@ %s shouldPublishNSWindowServer=%d\n"), this, kPublishSignature, 1);
    outputs->addServerOutputWithConnectionID(
        IOSurfaceSharingConnectionID::connectionIDwithPortName_portNumber(IOSurfaceSharingServiceName,
                                                                          port.get()));
  }
  // Connects only after every chosen output has been added.
  outputs->outputConnect();
}

void IOSurfaceSharingController::broadcastNextSurface_render(bool broadcast, bool render) {
  broadcastNextSurface_render_sourceTexture(broadcast, render, nullptr);
}

// The first flag is unnamed and never read.
void IOSurfaceSharingController::broadcastNextSurface_render_sourceTexture(bool, bool render,
                                                                           NSOGLTextureIOSurface* source) {
  RefPtr<IOSurfaceServerTextureQueue> ring = mSurfaceTextures.copy();
  RefPtr<NSOGLTextureIOSurface> texture = ring ? ring->textureCopyWithIndex(mNextSurfaceIndex) : nullptr;
  // The delegate draws before the outputs are checked, so it runs even when nothing can be sent;
  // the texture may be null.
  if (render) delegatedRenderSurface(texture.get(), source);
  RefPtr<IOSurfaceSharingServerOutputSet> outputs = mServerOutputs.copy();
  if (!outputs || !texture) return;
  RefPtr<__IOSurface> surface = adopt(texture->surfaceCopy());
  if (!surface) return;
  outputs->broadcastSurface(surface.get());
  // Advances only after a broadcast. When there are no outputs or no surface, the next call draws
  // into the same texture again.
  ++mNextSurfaceIndex;
}

void IOSurfaceSharingController::delegatedRenderSurface(NSOGLTextureIOSurface* texture,
                                                        NSOGLTextureIOSurface* source) {
  RefPtr<NSObject> delegate = mDelegate.get();
  // A delegate that does not implement the protocol is skipped without error.
  if (auto* renderer = dynamic_cast<IOSurfaceSharingControllerDelegate*>(delegate.get()))
    renderer->surfaceSharing_renderSurface_sourceTexture(this, texture, source);
}

void IOSurfaceSharingController::applicationWillTerminate(NSNotification*) {
  if (RefPtr<IOSurfaceSharingServerOutputSet> outputs = mServerOutputs.copy()) outputs->outputDisconnect();
}
