#pragma once
// One payload of the installer: the bundle's file name inside the application and the install
// location name (an AuthDittoTool location) it goes to.
#include <Foundation/NSString.h>
#include <objc/RefPtr.h>

struct BundlePayload {
  RefPtr<NSString> FileName;
  RefPtr<NSString> SystemLocation;
};
