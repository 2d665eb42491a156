#pragma once
// How many input ports, of any process, are connected to one of this process's sources: a
// program that plays into a source it just made can wait for its listeners. A private hook of
// CoreMIDI, not a name the framework exports.
#include <CoreMIDI/MIDIServices.h>

MIDI_EXPORT OSStatus _MIDISourceGetConnectionCount(MIDIEndpointRef src, ItemCount* outCount);
