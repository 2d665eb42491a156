/*
 * Two display link entry points that forward their arguments to what CFPlatform::hook returns for
 * each one's address, its name and CVDisplayLinkStart.
 */
#include <CFPlatform/CFPlatformHooks.h>
#include <CoreVideo/backend/CoreVideoHooks.h>

void _CVDisplayLinkSetManualTicks(Boolean manual) {
  CFPlatform::hook(&_CVDisplayLinkSetManualTicks, "_CVDisplayLinkSetManualTicks",
                   &CVDisplayLinkStart)(manual);
}

CVReturn _CVDisplayLinkTick(CVDisplayLinkRef displayLink, uint64_t hostTime) {
  return CFPlatform::hook(&_CVDisplayLinkTick, "_CVDisplayLinkTick", &CVDisplayLinkStart)(displayLink,
                                                                                          hostTime);
}
