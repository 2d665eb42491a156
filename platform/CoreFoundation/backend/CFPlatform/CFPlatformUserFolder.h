#pragma once
// Where the registries that belong to one user live (the Mach service names, the Darwin
// notification bus, the MIDI bus): folders that only their user's processes find and use.
//
// In the shared runtime folder, where every user may add entries, a folder named for its user
// ("bootstrap.<uid>") can be made first by anyone, and the user's processes then refuse it and
// go without. So when $XDG_RUNTIME_DIR names a folder of this user's alone (owned by the user,
// mode 0700, as the session manager makes /run/user/<uid>), the user's registries of a runtime
// folder live in it instead, under "moxicam/<key of the runtime folder>/<kind>", where nobody
// else can make anything. A process without one (outside a login session, or started through
// sudo) keeps them in the runtime folder as "<kind>.<uid>", and a folder there that is not its
// user's alone is refused, loudly.
//
// What processes of different users share stays in the runtime folder: the audio server's pid
// file, for one, through which root's install helper, which runs with an environment of its
// own, tells the user's audio server to scan its plug-ins again.
#include <CoreFoundation/CFBase.h>

#include <string>

// The folder of this user's registry `kind` under the current runtime folder; valid on the
// calling thread until its next call.
CF_EXPORT const char* _CFPlatformUserFolderPath(const char* kind);
// Makes that folder, mode 0700, and the folders it lies in (the shared runtime folder with the
// sticky bit, the user's own ones private); true when a folder is there afterwards. Whether it
// is this user's alone is for the caller to check on the descriptor it opens.
CF_EXPORT Boolean _CFPlatformMakeUserFolder(const char* kind);

namespace CFPlatform {
inline std::string userFolderPath(const std::string& kind) { return _CFPlatformUserFolderPath(kind.c_str()); }
inline bool makeUserFolder(const std::string& kind) { return _CFPlatformMakeUserFolder(kind.c_str()); }
}  // namespace CFPlatform
