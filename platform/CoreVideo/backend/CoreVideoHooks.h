#pragma once
// For tests: with manual ticks on, links started from then on run no thread; each
// _CVDisplayLinkTick calls a running link's callback once, on the calling thread, for the
// refresh at hostTime (kCVReturnDisplayLinkNotRunning when the link is stopped).
#include <CoreVideo/CVDisplayLink.h>

CF_EXPORT void _CVDisplayLinkSetManualTicks(Boolean manual);
CF_EXPORT CVReturn _CVDisplayLinkTick(CVDisplayLinkRef displayLink, uint64_t hostTime);
