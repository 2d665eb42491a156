#include "PayloadTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr mode_t kInstalledMode = 0755;

// Who gets the copy, and how many bytes the payload may still hold.
struct Copying {
  uid_t owner;
  gid_t group;
  off_t budget;
};

std::string failure(const std::string& what, const std::string& path) {
  return what + " " + path + " (" + strerror(errno) + ")";
}

std::string notCopied(const std::string& shown) { return shown + " is neither a folder, a file nor a link"; }

// The names in the folder (without "." and ".."); the descriptor stays the caller's.
bool namesIn(int folder, std::vector<std::string>* names) {
  const int copy = dup(folder);
  DIR* listing = copy >= 0 ? fdopendir(copy) : nullptr;
  if (!listing) {
    if (copy >= 0) close(copy);
    return false;
  }
  rewinddir(listing);
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  closedir(listing);
  return true;
}

// The bytes [from, to) of `in` to the same place in `out`; false with errno set when it fails.
// A file that shrank meanwhile ends its last extent early.
bool copyExtent(int in, int out, off_t from, off_t to, bool* readFailed) {
  char buffer[1 << 16];
  while (from < to) {
    const ssize_t count = pread(in, buffer, size_t(std::min<off_t>(to - from, off_t(sizeof buffer))), from);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      *readFailed = count < 0;
      return count == 0;
    }
    for (ssize_t written = 0; written < count;) {
      const ssize_t step = pwrite(out, buffer + written, size_t(count - written), from + written);
      if (step < 0 && errno == EINTR) continue;
      if (step <= 0) return false;
      written += step;
    }
    from += count;
  }
  return true;
}

// The `size` bytes of `in`, its data only: what lies in a hole stays a hole of `out`.
std::string copyData(int in, int out, off_t size, const std::string& shown) {
  for (off_t offset = 0; offset < size;) {
    off_t data = lseek(in, offset, SEEK_DATA);
    off_t hole = data >= 0 ? lseek(in, data, SEEK_HOLE) : -1;
    if (data < 0 && errno == ENXIO) break;  // only a hole is left
    if (data < 0 || hole < 0) {
      // A file system that cannot tell holes has none to keep.
      if (errno != EINVAL) return failure("cannot read", shown);
      data = offset;
      hole = size;
    }
    hole = std::min(hole, size);
    bool readFailed = false;
    if (!copyExtent(in, out, data, hole, &readFailed))
      return failure(readFailed ? "cannot read" : "cannot write", shown);
    offset = hole;
  }
  // The size, and so any hole at the end.
  if (ftruncate(out, size) != 0) return failure("cannot write", shown);
  return {};
}

// The open plain file `in`, of the size given, into the new file `name` of the folder.
std::string copyOpenFile(int in, off_t size, int destinationFolder, const std::string& name, Copying& copying,
                         const std::string& shown) {
  if (size > copying.budget) {
    return "the payload holds more than " + std::string(PayloadTree::kMaximumShown) + " (at " + shown + ")";
  }
  copying.budget -= size;
  const int out =
      openat(destinationFolder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) return failure("cannot write", shown);
  std::string why = copyData(in, out, size, shown);
  // Owner first: changing the owner clears set-id bits, and the mode is then set as wanted.
  if (why.empty() && (fchown(out, copying.owner, copying.group) != 0 || fchmod(out, kInstalledMode) != 0))
    why = failure("cannot hand over", shown);
  if (close(out) != 0 && why.empty()) why = failure("cannot write", shown);
  return why;
}

std::string copyEntry(int sourceFolder, int destinationFolder, const std::string& name, Copying& copying,
                      const std::string& shown);

// The folder's entries into the (new, empty) destination folder.
std::string copyFolder(int source, int destination, Copying& copying, const std::string& shown) {
  std::vector<std::string> names;
  if (!namesIn(source, &names)) return failure("cannot list", shown);
  for (const std::string& name : names) {
    std::string why = copyEntry(source, destination, name, copying, shown + "/" + name);
    if (!why.empty()) return why;
  }
  if (fchown(destination, copying.owner, copying.group) != 0 || fchmod(destination, kInstalledMode) != 0)
    return failure("cannot hand over", shown);
  return {};
}

std::string copyLink(int sourceFolder, int destinationFolder, const std::string& name, const Copying& copying,
                     const std::string& shown) {
  char target[PATH_MAX];
  const ssize_t length = readlinkat(sourceFolder, name.c_str(), target, sizeof target - 1);
  if (length < 0) return failure("cannot read the link", shown);
  target[length] = '\0';
  if (symlinkat(target, destinationFolder, name.c_str()) != 0 ||
      fchownat(destinationFolder, name.c_str(), copying.owner, copying.group, AT_SYMLINK_NOFOLLOW) != 0) {
    return failure("cannot copy the link", shown);
  }
  return {};
}

// The open folder `source` into the new folder `name` of the destination folder.
std::string copyOpenFolder(int source, int destinationFolder, const std::string& name, Copying& copying,
                           const std::string& shown) {
  if (mkdirat(destinationFolder, name.c_str(), 0700) != 0) return failure("cannot make", shown);
  const int destination =
      openat(destinationFolder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (destination < 0) return failure("cannot open", shown);
  std::string why = copyFolder(source, destination, copying, shown);
  close(destination);
  return why;
}

std::string copyEntry(int sourceFolder, int destinationFolder, const std::string& name, Copying& copying,
                      const std::string& shown) {
  struct stat seen;
  if (fstatat(sourceFolder, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0)
    return failure("cannot read", shown);
  if (S_ISLNK(seen.st_mode)) return copyLink(sourceFolder, destinationFolder, name, copying, shown);
  // No other kind is opened at all: opening a device or a socket may do something of its own.
  if (!S_ISREG(seen.st_mode) && !S_ISDIR(seen.st_mode)) return notCopied(shown);
  // Whoever may write the payload's folders may put something else in the entry's place
  // meanwhile: the opened entry must be the one looked at.
  const int in =
      openat(sourceFolder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (in < 0) return errno == ELOOP || errno == ENXIO ? notCopied(shown) : failure("cannot read", shown);
  struct stat opened;
  std::string why;
  if (fstat(in, &opened) != 0) {
    why = failure("cannot read", shown);
  } else if ((opened.st_mode & S_IFMT) != (seen.st_mode & S_IFMT) || opened.st_ino != seen.st_ino ||
             opened.st_dev != seen.st_dev) {
    why = shown + " changed while it was copied";
  } else if (S_ISREG(opened.st_mode)) {
    why = copyOpenFile(in, opened.st_size, destinationFolder, name, copying, shown);
  } else {
    why = copyOpenFolder(in, destinationFolder, name, copying, shown);
  }
  close(in);
  return why;
}

// The copy `temporary` in place of `name`: the old entry is renamed aside first and removed
// only once the copy stands in its place, so that a failure never leaves the name empty.
std::string putInPlace(int folder, const std::string& temporary, const std::string& name) {
  const std::string aside = "." + name + ".replaced-" + std::to_string(getpid());
  if (std::string why = PayloadTree::remove(folder, aside); !why.empty()) return why;
  const bool replacing = renameat(folder, name.c_str(), folder, aside.c_str()) == 0;
  if (!replacing && errno != ENOENT) return failure("cannot move aside the installed", name);
  if (renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
    std::string why = failure("cannot put in place", name);
    if (replacing && renameat(folder, aside.c_str(), folder, name.c_str()) != 0)
      why += "; " + failure("cannot put back the installed", name) + ", left as " + aside;
    return why;
  }
  if (!replacing) return {};
  if (std::string why = PayloadTree::remove(folder, aside); !why.empty())
    return "the new copy is in place, but the old one is left as " + aside + ": " + why;
  return {};
}

}  // namespace

namespace PayloadTree {

std::string copy(int source, const std::string& shown, int destinationFolder, const std::string& name,
                 uid_t owner, gid_t group) {
  const std::string temporary = "." + name + ".installing-" + std::to_string(getpid());
  remove(destinationFolder, temporary);
  Copying copying{owner, group, kMaximumBytes};
  std::string why;
  struct stat info;
  if (fstat(source, &info) != 0) {
    why = failure("cannot read", shown);
  } else if (S_ISREG(info.st_mode)) {
    why = copyOpenFile(source, info.st_size, destinationFolder, temporary, copying, shown);
  } else if (S_ISDIR(info.st_mode)) {
    why = copyOpenFolder(source, destinationFolder, temporary, copying, shown);
  } else {
    why = notCopied(shown);
  }
  if (why.empty()) why = putInPlace(destinationFolder, temporary, name);
  if (!why.empty()) remove(destinationFolder, temporary);
  return why;
}

std::string remove(int folder, const std::string& name) {
  struct stat info;
  if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? std::string() : failure("cannot look at", name);
  if (S_ISDIR(info.st_mode)) {
    const int inner = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    std::vector<std::string> names;
    if (inner < 0 || !namesIn(inner, &names)) {
      if (inner >= 0) close(inner);
      return failure("cannot list", name);
    }
    std::string why;
    for (const std::string& entry : names) {
      why = remove(inner, entry);
      if (!why.empty()) break;
    }
    close(inner);
    if (!why.empty()) return why;
  }
  if (unlinkat(folder, name.c_str(), S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0) != 0)
    return failure("cannot remove", name);
  return {};
}

}  // namespace PayloadTree
