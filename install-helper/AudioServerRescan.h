#pragma once
// The audio server loads its plug-ins from the HAL plug-ins folder; after a plug-in comes or
// goes there, it is told to look again. It keeps its pid in moxicam-audiod.pid of its user's
// "CoreAudio" registry folder and scans its folder again on SIGHUP: the helper tells the audio
// server of the user it runs as. A pid file
// whose process is not the audio server is left alone, so that a stale or planted file never
// makes root signal another program. Without a running server there is nothing to do. The
// server told is the one of the install root `root` (each root has its own registries), named
// by value: the helper's environment is its caller's.
#include <string>

void rescanAudioServerPlugIns(const std::string& root);
