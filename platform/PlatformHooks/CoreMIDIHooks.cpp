#include <CFPlatform/CFPlatformHooks.h>
#include <CoreMIDI/backend/CoreMIDIHooks.h>

// Passes both arguments to what CFPlatform::hook returns for this function's address, its name and
// MIDIGetNumberOfSources.
OSStatus _MIDISourceGetConnectionCount(MIDIEndpointRef src, ItemCount* outCount) {
  return CFPlatform::hook(&_MIDISourceGetConnectionCount, "_MIDISourceGetConnectionCount",
                          &MIDIGetNumberOfSources)(src, outCount);
}
