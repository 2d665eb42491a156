/*
 * Plug-in whose C entry point forwards to the kit's answer through a namespaced wrapper.
 */
#include <EditLoopKit/EditLoopKit.h>

namespace EditLoop {
int Entry() { return EditLoopKitAnswer(); }
}  // namespace EditLoop

extern "C" int EditLoopPlugInEntry() { return EditLoop::Entry(); }
