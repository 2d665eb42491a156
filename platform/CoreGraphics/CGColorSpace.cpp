/*
 * Creates color spaces that record only a model and, for a named space, the name it was made from.
 * Every create call returns a new object, and nothing is cached, so two spaces made from the same
 * name are distinct objects that hold the same model and name. The name constants are the keys
 * that CGColorSpaceCreateWithName accepts.
 */
#include "backend/CGObjects.h"

const CFStringRef kCGColorSpaceSRGB = CFSTR("kCGColorSpaceSRGB");
const CFStringRef kCGColorSpaceGenericRGB = CFSTR("kCGColorSpaceGenericRGB");
const CFStringRef kCGColorSpaceGenericRGBLinear = CFSTR("kCGColorSpaceGenericRGBLinear");
const CFStringRef kCGColorSpaceAdobeRGB1998 = CFSTR("kCGColorSpaceAdobeRGB1998");
const CFStringRef kCGColorSpaceGenericGray = CFSTR("kCGColorSpaceGenericGray");
const CFStringRef kCGColorSpaceLinearGray = CFSTR("kCGColorSpaceLinearGray");

namespace {
CGColorSpaceRef makeSpace(CGColorSpaceModel model, CFStringRef name) {
  auto* space = new CGColorSpace();
  space->model = model;
  space->name = RefPtr(name);
  return space;
}
}  // namespace

CFTypeID CGColorSpaceGetTypeID(void) { return CGColorSpace::typeID(); }

// Device spaces have no name, so CGColorSpaceCopyName returns null for them.
CGColorSpaceRef CGColorSpaceCreateDeviceRGB(void) { return makeSpace(kCGColorSpaceModelRGB, nullptr); }

CGColorSpaceRef CGColorSpaceCreateDeviceGray(void) {
  return makeSpace(kCGColorSpaceModelMonochrome, nullptr);
}

// Names are matched with CFEqual, so any equal string works, and the space keeps the library's
// constant rather than the caller's string. Four names give RGB and two give monochrome. Any other
// name, and null, gives null.
CGColorSpaceRef CGColorSpaceCreateWithName(CFStringRef name) {
  if (!name) return nullptr;
  for (CFStringRef rgb : {kCGColorSpaceSRGB, kCGColorSpaceGenericRGB, kCGColorSpaceGenericRGBLinear,
                          kCGColorSpaceAdobeRGB1998}) {
    if (CFEqual(name, rgb)) return makeSpace(kCGColorSpaceModelRGB, rgb);
  }
  for (CFStringRef gray : {kCGColorSpaceGenericGray, kCGColorSpaceLinearGray}) {
    if (CFEqual(name, gray)) return makeSpace(kCGColorSpaceModelMonochrome, gray);
  }
  return nullptr;
}

CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space) { return cgRetain(space); }
void CGColorSpaceRelease(CGColorSpaceRef space) { cgRelease(space); }

// Zero for a null space.
size_t CGColorSpaceGetNumberOfComponents(CGColorSpaceRef space) { return space ? space->components() : 0; }

CGColorSpaceModel CGColorSpaceGetModel(CGColorSpaceRef space) {
  return space ? space->model : kCGColorSpaceModelUnknown;
}

CFStringRef CGColorSpaceCopyName(CGColorSpaceRef space) {
  if (!space || !space->name) return nullptr;
  // The returned name carries a new reference, which the caller releases.
  return static_cast<CFStringRef>(CFRetain(space->name.get()));
}
