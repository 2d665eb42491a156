#include <CFPlatform/CFPlatformTrustedEntry.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The folder's path, for the one line that says what was refused.
std::string pathOf(int folder, const char* name) {
  char link[64], path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", folder);
  const ssize_t length = readlink(link, path, sizeof path - 1);
  return (length > 0 ? std::string(path, size_t(length)) : std::string("?")) + "/" + name;
}

const char* kindOf(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFREG:
      return "a file";
    case S_IFDIR:
      return "a folder";
    case S_IFSOCK:
      return "a socket";
    case S_IFIFO:
      return "a pipe";
    case S_IFLNK:
      return "a link";
    default:
      return "a device";
  }
}

// Why `status` is not an entry to trust as one of `type`; null when it is. A socket is reached
// only through the user's own folder and then asked for its peer, so its own mode is not
// looked at (connecting takes write permission).
const char* refusal(const struct stat& status, mode_t type) {
  if ((status.st_mode & S_IFMT) != (type & S_IFMT)) return "of the wrong kind";
  if (status.st_uid != geteuid() && status.st_uid != 0) return "of another user";
  if ((type & S_IFMT) != S_IFSOCK && (status.st_mode & 022) != 0) return "writable by others";
  return nullptr;
}

void sayRefused(int folder, const char* name, const struct stat& status, const char* why) {
  std::fprintf(stderr, "CFPlatform: %s is %s%s%s (owner %u, mode %03o): refused\n",
               pathOf(folder, name).c_str(), kindOf(status.st_mode), why ? " " : "", why ? why : "",
               unsigned(status.st_uid), unsigned(status.st_mode & 07777));
}

}  // namespace

int _CFPlatformOpenTrustedEntry(int folder, const char* name, int flags, mode_t mode, mode_t type) {
  const int fd = openat(folder, name, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) {
    const int error = errno;
    struct stat status;
    // O_NOFOLLOW answers ELOOP for a link, and a FIFO opened for writing with no reader ENXIO.
    if ((error == ELOOP || error == ENXIO) && fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0)
      sayRefused(folder, name, status, nullptr);
    errno = error;
    return -1;
  }
  struct stat status;
  if (fstat(fd, &status) != 0) {
    close(fd);
    return -1;
  }
  if (const char* why = refusal(status, type)) {
    sayRefused(folder, name, status, why);
    close(fd);
    errno = EACCES;
    return -1;
  }
  if (!(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

Boolean _CFPlatformEntryIsTrusted(int folder, const char* name, mode_t type) {
  struct stat status;
  if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (const char* why = refusal(status, type)) {
    sayRefused(folder, name, status, why);
    return false;
  }
  return true;
}

Boolean _CFPlatformPeerIsTrusted(int socket, pid_t* pid) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
  if (pid) *pid = peer.pid;
  return peer.uid == geteuid() || peer.uid == 0;
}
