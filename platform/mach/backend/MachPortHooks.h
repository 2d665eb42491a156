#pragma once
// For the run loops of this platform (CFMachPort): a new descriptor (close-on-exec, the
// caller's to close) that is readable while the receive right of `name` may have a message;
// -1 for a name without a receive right. A private hook of libmach, not one of its names.
#include <mach/mach_port.h>

extern "C" int _mach_port_copy_receive_descriptor(mach_port_name_t name);
