#include "backend/NSFileWriting.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

int writeAll(int fd, const void* bytes, size_t length) {
  auto* cursor = static_cast<const char*>(bytes);
  while (length > 0) {
    ssize_t written = ::write(fd, cursor, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    cursor += written;
    length -= size_t(written);
  }
  return 0;
}

std::string folderOf(const char* path) {
  std::string folder = path;
  size_t slash = folder.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
}

// Whether a name is one a save of path gives its temporary: the path, a dot and six letters
// or digits.
bool isTemporaryOf(const std::string& name, const std::string& base) {
  if (name.size() != base.size() + 7 || name.compare(0, base.size(), base) != 0 || name[base.size()] != '.')
    return false;
  for (size_t i = base.size() + 1; i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// Gives an unnamed file a free temporary name beside path; answers 0 or the errno.
int linkTemporary(int fd, const char* path, std::string& temporary) {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::string descriptor = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 64; ++attempt) {
    unsigned char random[6];
    if (::getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) return EIO;
    temporary = std::string(path) + ".";
    for (unsigned char byte : random) temporary += letters[byte % (sizeof letters - 1)];
    if (::linkat(AT_FDCWD, descriptor.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != EEXIST) {
      int failure = errno;
      temporary.clear();
      return failure;
    }
  }
  temporary.clear();
  return EEXIST;
}

}  // namespace

namespace Foundation {

void removeStaleTemporaries(const char* path, std::chrono::seconds age) {
  if (!path || !*path) return;
  const std::string folder = folderOf(path);
  const char* slash = std::strrchr(path, '/');
  const std::string base = slash ? slash + 1 : path;
  int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return;
  DIR* listing = ::fdopendir(folderFd);
  if (!listing) {
    ::close(folderFd);
    return;
  }
  const time_t now = ::time(nullptr);
  while (dirent* entry = ::readdir(listing)) {
    if (!isTemporaryOf(entry->d_name, base)) continue;
    struct stat status {};
    if (::fstatat(folderFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // Only the user's own regular files, and only those no save can still be renaming: a save
    // names its temporary only once written, just before it renames it.
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid() || status.st_nlink != 1) continue;
    if (now - status.st_mtime < age.count()) continue;
    ::unlinkat(folderFd, entry->d_name, 0);
  }
  ::closedir(listing);
}

int writeFile(const char* path, const void* bytes, size_t length, bool atomically) {
  if (!path || !*path) return EINVAL;
  if (!atomically) {
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    int failure = writeAll(fd, bytes, length);
    if (::close(fd) != 0 && !failure) failure = errno;
    return failure;
  }
  std::string folder = folderOf(path);
  // The new contents are written into a file with no name, so that a process killed while it
  // writes leaves nothing behind; it gets its temporary name only once complete, just before
  // the rename. Where the file system has no unnamed files, a named temporary is written.
  std::string temporary;
  int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  bool unnamed = fd >= 0;
  if (!unnamed) {
    temporary = std::string(path) + ".XXXXXX";
    fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    // mkostemp makes the file readable by its owner only; a saved file gets the usual mode.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  int failure = writeAll(fd, bytes, length);
  if (!failure && ::fsync(fd) != 0) failure = errno;
  if (!failure && unnamed) failure = linkTemporary(fd, path, temporary);
  if (::close(fd) != 0 && !failure) failure = errno;
  if (!failure && ::rename(temporary.c_str(), path) != 0) failure = errno;
  if (failure) {
    if (!temporary.empty()) ::unlink(temporary.c_str());
    return failure;
  }
  // The rename itself lasts through a crash only once its folder is flushed too.
  int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return 0;
}

}  // namespace Foundation
