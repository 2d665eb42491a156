// The drawable calls are for the window layer (AppKit) and tests, not names of the framework:
// they are offered as private hooks, which those reach through the PlatformHooks library.
#include <CFPlatform/CFPlatformHooks.h>

#include "backend/CGLDrawable.h"

namespace {
[[maybe_unused]] const bool sDrawableHooks =
    CFPlatform::registerHook("_CGLAttachDrawable", &_CGLAttachDrawable) &&
    CFPlatform::registerHook("_CGLDetachDrawable", &_CGLDetachDrawable);
}  // namespace
