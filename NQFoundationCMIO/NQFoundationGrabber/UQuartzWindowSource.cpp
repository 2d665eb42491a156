/*
 * Sends window-list and window-image requests to a process-wide replacement source when one is set
 * and its member is non-empty, otherwise straight to CoreGraphics. The mutex guards only the
 * shared pointer, so each call works on the copy it took even if another thread replaces or clears
 * the source meanwhile.
 */
#include "UQuartzWindowSource.h"

#include <memory>
#include <mutex>

namespace {

std::mutex gLock;
std::shared_ptr<const UQuartzWindowSource> gSource;

std::shared_ptr<const UQuartzWindowSource> currentSource() {
  std::lock_guard guard(gLock);
  return gSource;
}

}  // namespace

void UQuartzWindowSource_Set(const UQuartzWindowSource* source) {
  std::lock_guard guard(gLock);
  // The struct is copied, so a caller may pass the address of a local that goes away right after
  // this call.
  gSource = source ? std::make_shared<const UQuartzWindowSource>(*source) : nullptr;
}

CFArrayRef UQuartzWindowSource_CopyWindowList(CGWindowListOption options) {
  auto source = currentSource();
  if (source && source->copyWindowList) return source->copyWindowList(options);
  return CGWindowListCopyWindowInfo(options, kCGNullWindowID);
}

CGImageRef UQuartzWindowSource_CreateImage(CGRect screenBounds, CFArrayRef windowArray,
                                           CGWindowImageOption options) {
  auto source = currentSource();
  if (source && source->createImage) return source->createImage(screenBounds, windowArray, options);
  return CGWindowListCreateImageFromArray(screenBounds, windowArray, options);
}
