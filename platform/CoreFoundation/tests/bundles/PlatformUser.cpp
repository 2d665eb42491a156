// A plug-in that links a platform framework its host does not: IOKit.
#include <IOKit/IOKitLib.h>

extern "C" int PlatformUserFindsNothing() {
  return IOServiceGetMatchingService(kIOMainPortDefault, IOServiceMatching("NoSuchService")) == 0;
}
