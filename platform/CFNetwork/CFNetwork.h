#pragma once
// The network layer's public face.
#include <CFNetwork/CFNetServices.h>
#include <CFNetwork/CFNetworkErrors.h>
#include <CFNetwork/CFStreamError.h>
