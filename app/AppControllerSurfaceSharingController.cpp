#include "AppControllerSurfaceSharingController.h"

#include <Foundation/NSKeyValueCoding.h>

OBJC_CLASS_DEFINE(AppControllerSurfaceSharingController)
// The nib names the main window controller as the delegate.
NS_PROPERTIES(AppControllerSurfaceSharingController,
              NS_PROPERTY("delegate", &AppControllerSurfaceSharingController::delegate,
                          &AppControllerSurfaceSharingController::setDelegate))
