#pragma once
// A framework's private entries (the calls with which tests drive a clock by hand or install an
// in-process server, and the few a platform program needs) are no names of the framework: it
// declares them in a header of its backend and registers each here, under its name, when it
// loads, and its callers reach it through the typed calls of the PlatformHooks library.
#include <CoreFoundation/CFBase.h>

CF_EXPORT void _CFPlatformRegisterHook(const char* name, void* function);
// The function registered under the name, or null when no loaded framework registered it.
CF_EXPORT void* _CFPlatformGetHook(const char* name);
// The function registered under the name by the framework that holds `offeredBy` (one of
// its public entries: taking its address links the framework, so that it is loaded and has
// registered its hooks). When none is registered, says so on stderr and aborts: a missing
// hook is a broken build, not an input.
CF_EXPORT void* _CFPlatformRequireHook(const char* name, const void* offeredBy);

namespace CFPlatform {

// Registers a function at load: `const bool registered = CFPlatform::registerHook(...)`.
template <typename Function>
bool registerHook(const char* name, Function* function) {
  _CFPlatformRegisterHook(name, reinterpret_cast<void*>(function));
  return true;
}

// The registered function of the type, from a caller's own definition of the name:
// `CFPlatform::hook(&_CVDisplayLinkTick, "_CVDisplayLinkTick", &CVDisplayLinkStart)`.
template <typename Function, typename Entry>
Function* hook(Function*, const char* name, Entry* offeredBy) {
  return reinterpret_cast<Function*>(_CFPlatformRequireHook(name, reinterpret_cast<const void*>(offeredBy)));
}

}  // namespace CFPlatform
