#pragma once
// Where the registries that cross processes live (surfaces, announcements, the audio server, the
// Mach service names, the Darwin notification bus, the MIDI bus): folders that only their user
// can make and enter, so that no other user of the machine can plant, read or hold anything in
// them, nor make them first.
//
// When $XDG_RUNTIME_DIR names a folder of this user's alone (owned by the user, mode 0700, as
// the session manager makes /run/user/<uid>), they lie in it, under
// "moxicam/<key of the runtime folder>/<kind>". A process without one (outside a login session,
// or started through sudo) keeps them under its home folder instead, as
// ".moxicam/<key of the runtime folder>/<kind>": nobody else can make anything there first.
// No folder of this system is ever made writable by others.
//
// Every folder on the way below the runtime or home folder is made mode 0700 and checked as it
// is opened, without following links: a link, a folder of another user, or one that others may
// enter or change is refused, in one line on stderr.
#include <CoreFoundation/CFBase.h>

#include <string>

// The folder of this user's registry `kind` (one or more names joined by '/', none of them
// empty, "." or "..") under the current runtime folder; valid on the calling thread until its
// next call.
CF_EXPORT const char* _CFPlatformUserFolderPath(const char* kind);
// Makes that folder, mode 0700, and the folders it lies in; true when it is there afterwards and
// passed the checks.
CF_EXPORT Boolean _CFPlatformMakeUserFolder(const char* kind);
// That folder, open (O_DIRECTORY) and checked, made first when `make`; -1 when it is missing
// (said only when it was to be made) or refused (always said).
CF_EXPORT int _CFPlatformOpenUserFolder(const char* kind, Boolean make);
// The same for the runtime folder of the system root `root`, whatever the current one is: a
// program that serves another root than its environment names (the install helper) reaches
// that root's registries.
CF_EXPORT int _CFPlatformOpenUserFolderOfRoot(const char* root, const char* kind, Boolean make);

namespace CFPlatform {
inline std::string userFolderPath(const std::string& kind) { return _CFPlatformUserFolderPath(kind.c_str()); }
inline bool makeUserFolder(const std::string& kind) { return _CFPlatformMakeUserFolder(kind.c_str()); }
inline int openUserFolder(const std::string& kind, bool make) {
  return _CFPlatformOpenUserFolder(kind.c_str(), make);
}
inline int openUserFolderOfRoot(const std::string& root, const std::string& kind, bool make) {
  return _CFPlatformOpenUserFolderOfRoot(root.c_str(), kind.c_str(), make);
}
}  // namespace CFPlatform
