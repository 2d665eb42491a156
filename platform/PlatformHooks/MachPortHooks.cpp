#include <CFPlatform/CFPlatformHooks.h>
#include <mach/backend/MachPortHooks.h>

// Forwards the port name to what CFPlatform::hook returns for this function, its name and
// mach_port_allocate.
int _mach_port_copy_receive_descriptor(mach_port_name_t name) {
  return CFPlatform::hook(&_mach_port_copy_receive_descriptor, "_mach_port_copy_receive_descriptor",
                          &mach_port_allocate)(name);
}
