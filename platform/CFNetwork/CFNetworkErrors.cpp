/*
 * Defines the constant strings for the CFNetwork error domain and the getaddrinfo failure key.
 */
#include <CFNetwork/CFNetworkErrors.h>
#include <CoreFoundation/CFString.h>

const CFStringRef kCFErrorDomainCFNetwork = CFSTR("kCFErrorDomainCFNetwork");
const CFStringRef kCFGetAddrInfoFailureKey = CFSTR("kCFGetAddrInfoFailureKey");
