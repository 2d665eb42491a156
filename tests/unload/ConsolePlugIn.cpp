// A bundle with a requirement console of its own that posts a burst of messages when asked, so
// that its host can unload it while they are still being written.
#include <CoreFoundation/CFString.h>

#include "URequirements.h"

extern "C" __attribute__((visibility("default"))) void ConsolePlugIn_Post() {
  for (int message = 1; message <= 200; ++message)
    __CFLogPrintf(CFSTR("console plug-in message %d"), message);
}
