/*
 * Keeps one process-wide %@ hook: the setter stores a function pointer, the getter loads it, and
 * it is null until set.
 */
#include <CFPlatform/CFStringFormatDescription.h>

#include <atomic>

namespace {
std::atomic<_CFStringFormatDescriptionFunction> sDescriptionFunction{nullptr};
}  // namespace

void _CFStringSetFormatDescriptionFunction(_CFStringFormatDescriptionFunction function) {
  // Release pairs with the getter's acquire load.
  sDescriptionFunction.store(function, std::memory_order_release);
}

_CFStringFormatDescriptionFunction _CFStringGetFormatDescriptionFunction(void) {
  return sDescriptionFunction.load(std::memory_order_acquire);
}
