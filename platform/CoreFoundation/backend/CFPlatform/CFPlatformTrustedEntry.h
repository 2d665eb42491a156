#pragma once
// What a process may take from a registry folder and from a peer: an entry that is no link, of
// the kind expected, owned by this user or root and changeable by nobody else; a peer of this
// user or root. Whatever fails is refused in one line on stderr, so that a planted entry or a
// stranger's server is seen, and never used.
#include <CoreFoundation/CFBase.h>
#include <sys/types.h>

// Opens `name` in the open folder `folder` (a descriptor) without following a link and without
// waiting on a FIFO, and checks what was opened: of `type` (S_IFREG, S_IFDIR), owned by this user
// or root, writable by nobody else. The descriptor, blocking again, or -1 (a missing entry is
// not said: errno tells it).
CF_EXPORT int _CFPlatformOpenTrustedEntry(int folder, const char* name, int flags, mode_t mode, mode_t type);
// Whether `name` in `folder` is, as it stands, of `type` and this user's or root's, without
// following a link: for what is not opened but reached (a socket before it is connected to).
CF_EXPORT Boolean _CFPlatformEntryIsTrusted(int folder, const char* name, mode_t type);
// Whether the peer of a connected Unix socket is this user or root (its credentials as the
// kernel took them); its pid when it can be read.
CF_EXPORT Boolean _CFPlatformPeerIsTrusted(int socket, pid_t* pid);

namespace CFPlatform {
inline int openTrustedEntry(int folder, const char* name, int flags, mode_t mode, mode_t type) {
  return _CFPlatformOpenTrustedEntry(folder, name, flags, mode, type);
}
inline bool entryIsTrusted(int folder, const char* name, mode_t type) {
  return _CFPlatformEntryIsTrusted(folder, name, type);
}
inline bool peerIsTrusted(int socket, pid_t* pid = nullptr) { return _CFPlatformPeerIsTrusted(socket, pid); }
}  // namespace CFPlatform
