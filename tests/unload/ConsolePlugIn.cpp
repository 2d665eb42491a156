// A bundle with a requirement console of its own that posts a burst of messages when asked, so
// that its host can unload it while they are still being written.
#include <CFPlatform/CFPlatformRoot.h>
#include <CoreFoundation/CFString.h>

#include <atomic>

#include "URequirements.h"

namespace {

void postBurst() {
  for (int message = 1; message <= 200; ++message)
    __CFLogPrintf(CFSTR("console plug-in message %d"), message);
}

// Becomes true once the unload has begun: the bundle's static objects are destroyed inside it.
std::atomic<bool> sUnloading{false};

struct UnloadSignal {
  ~UnloadSignal() {
    sUnloading = true;
    sUnloading.notify_all();
  }
} sUnloadSignal;

// Holds the console's writer on the first message until the unload has begun, so that the
// unload finds the rest unwritten; every other message reads thread-local state of the platform
// (an object with a destructor), whose first use on a thread takes the loader's lock.
void holdTheFirstAndReadThreadLocalState(CFStringRef message) {
  if (CFStringHasSuffix(message, CFSTR(" message 1"))) {
    sUnloading.wait(false);
    return;
  }
  (void)_CFPlatformRootPath();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void ConsolePlugIn_Post() { postBurst(); }

extern "C" __attribute__((visibility("default"))) void ConsolePlugIn_PostHoldingTheWriter() {
  __CFLogSetLogStringFnPtr(holdTheFirstAndReadThreadLocalState);
  postBurst();
}
