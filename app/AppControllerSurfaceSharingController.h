#pragma once
// The application's frame sharing: the Mach service and the UDP loopback server (with its
// Bonjour publisher); the message window stays unpublished.
#include "IOSurfaceSharingController.h"

class AppControllerSurfaceSharingController : public IOSurfaceSharingController {
  OBJC_CLASS_DECL(AppControllerSurfaceSharingController, IOSurfaceSharingController)

 public:
  struct Meta : IOSurfaceSharingController::Meta {
    bool shouldPublishMachMessagingServer(Class) const override { return true; }
    bool shouldPublishUDPNetworkServer(Class) const override { return true; }
    bool shouldPublishNSWindowServer(Class) const override { return false; }
  };

  NSObject* initWithCoder(NSCoder*) override { return init(); }

 protected:
  AppControllerSurfaceSharingController() = default;
};
