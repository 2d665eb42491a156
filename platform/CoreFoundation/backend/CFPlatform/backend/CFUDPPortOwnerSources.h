#pragma once
// The two ways the owners of the loopback UDP ports are read, each on its own for the tests:
// the kernel's socket diagnostics, and the tables of /proc/net that stand in where those
// cannot answer. The platform's callers take either, as _CFPlatformCopyLoopbackUDPPortOwners.
#include "../CFPlatformUDPPortOwners.h"

enum class CFUDPPortOwnerSource { Either, Diagnostics, Table };

long CFCopyLoopbackUDPPortOwnersFrom(CFUDPPortOwnerSource source, uint16_t first, uint32_t count,
                                     _CFPlatformUDPPortOwner* owners, long capacity);
