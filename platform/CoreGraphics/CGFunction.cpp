/*
 * Wraps a caller's evaluate and releaseInfo callbacks and info pointer as a function object, and
 * builds axial and radial shadings that hold a colour space and such a function. Creation copies
 * the callback struct and the domain and range min/max pairs. evaluate feeds the single parameter
 * t to every input slot, lets the callback fill the outputs, and clamps them when a range was
 * given. The destructor passes info to releaseInfo when that callback is set.
 */
#include <algorithm>

#include "backend/CGObjects.h"

CGFunction::~CGFunction() {
  if (callbacks.releaseInfo) callbacks.releaseInfo(info);
}

std::vector<CGFloat> CGFunction::evaluate(CGFloat t) const {
  // Every input gets the same t, and there is at least one slot, so a zero domainDimension still
  // hands the callback a usable pointer.
  std::vector<CGFloat> in(std::max<size_t>(domainDimension, 1), t);
  // Room for any number of outputs when the function gave no range to count them by.
  std::vector<CGFloat> out(std::max<size_t>(rangeDimension, 16), 0);
  callbacks.evaluate(info, in.data(), out.data());
  // With a range, the output is cut to rangeDimension and component i is clamped to [range[2i],
  // range[2i+1]]; for range {0, 1} an output of 1.3 becomes 1. Without one, the whole buffer of at
  // least 16 values is returned.
  if (!range.empty()) {
    out.resize(rangeDimension);
    for (size_t i = 0; i < rangeDimension; ++i) out[i] = std::clamp(out[i], range[2 * i], range[2 * i + 1]);
  }
  return out;
}

CFTypeID CGFunctionGetTypeID(void) { return CGFunction::typeID(); }

CGFunctionRef CGFunctionCreate(void* info, size_t domainDimension, const CGFloat* domain,
                               size_t rangeDimension, const CGFloat* range,
                               const CGFunctionCallbacks* callbacks) {
  // Without an evaluate callback no values can be produced, so creation fails with null.
  if (!callbacks || !callbacks->evaluate) return nullptr;
  auto* function = new CGFunction();
  function->info = info;
  function->callbacks = *callbacks;
  function->domainDimension = domainDimension;
  function->rangeDimension = rangeDimension;
  // Two values per dimension; a null pointer leaves the vector empty, which evaluate takes to mean
  // no clamping.
  if (domain) function->domain.assign(domain, domain + 2 * domainDimension);
  if (range) function->range.assign(range, range + 2 * rangeDimension);
  return function;
}

CGFunctionRef CGFunctionRetain(CGFunctionRef function) { return cgRetain(function); }
void CGFunctionRelease(CGFunctionRef function) { cgRelease(function); }

CFTypeID CGShadingGetTypeID(void) { return CGShading::typeID(); }

CGShadingRef CGShadingCreateAxial(CGColorSpaceRef space, CGPoint start, CGPoint end, CGFunctionRef function,
                                  bool extendStart, bool extendEnd) {
  if (!space || !function) return nullptr;
  auto* shading = new CGShading();
  shading->space = RefPtr(space);
  shading->function = RefPtr(function);
  shading->start = start;
  shading->end = end;
  shading->extendStart = extendStart;
  shading->extendEnd = extendEnd;
  return shading;
}

CGShadingRef CGShadingCreateRadial(CGColorSpaceRef space, CGPoint start, CGFloat startRadius, CGPoint end,
                                   CGFloat endRadius, CGFunctionRef function, bool extendStart,
                                   bool extendEnd) {
  // Built on the axial shading so it gets the same null checks; null passes straight through.
  CGShadingRef shading = CGShadingCreateAxial(space, start, end, function, extendStart, extendEnd);
  if (shading) {
    shading->radial = true;
    shading->startRadius = startRadius;
    shading->endRadius = endRadius;
  }
  return shading;
}

CGShadingRef CGShadingRetain(CGShadingRef shading) { return cgRetain(shading); }
void CGShadingRelease(CGShadingRef shading) { cgRelease(shading); }
