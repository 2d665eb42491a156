#include "PayloadTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr mode_t kInstalledMode = 0755;

std::string failure(const std::string& what, const std::string& path) {
  return what + " " + path + " (" + strerror(errno) + ")";
}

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

// The open file `in`, read from its start, into the new file `name` of the folder.
std::string copyOpenFile(int in, int destinationFolder, const std::string& name, uid_t owner, gid_t group,
                         const std::string& shown) {
  const int out =
      openat(destinationFolder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) return failure("cannot write", shown);
  std::string why;
  char buffer[1 << 16];
  off_t offset = 0;
  for (ssize_t count; why.empty() && (count = pread(in, buffer, sizeof buffer, offset)) != 0;) {
    if (count < 0) {
      if (errno != EINTR) why = failure("cannot read", shown);
      continue;
    }
    offset += count;
    for (ssize_t written = 0; why.empty() && written < count;) {
      const ssize_t step = write(out, buffer + written, size_t(count - written));
      if (step < 0 && errno != EINTR) why = failure("cannot write", shown);
      if (step > 0) written += step;
    }
  }
  // Owner first: changing the owner clears set-id bits, and the mode is then set as wanted.
  if (why.empty() && (fchown(out, owner, group) != 0 || fchmod(out, kInstalledMode) != 0))
    why = failure("cannot hand over", shown);
  if (close(out) != 0 && why.empty()) why = failure("cannot write", shown);
  return why;
}

std::string copyFile(int sourceFolder, int destinationFolder, const std::string& name, uid_t owner,
                     gid_t group, const std::string& shown) {
  const int in = openat(sourceFolder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return failure("cannot read", shown);
  const std::string why = copyOpenFile(in, destinationFolder, name, owner, group, shown);
  close(in);
  return why;
}

std::string copyEntry(int sourceFolder, int destinationFolder, const std::string& name, uid_t owner,
                      gid_t group, const std::string& shown);

// The folder's entries into the (new, empty) destination folder.
std::string copyFolder(int source, int destination, uid_t owner, gid_t group, const std::string& shown) {
  std::vector<std::string> names;
  if (!namesIn(source, &names)) return failure("cannot list", shown);
  for (const std::string& name : names) {
    std::string why = copyEntry(source, destination, name, owner, group, shown + "/" + name);
    if (!why.empty()) return why;
  }
  if (fchown(destination, owner, group) != 0 || fchmod(destination, kInstalledMode) != 0)
    return failure("cannot hand over", shown);
  return {};
}

std::string copyEntry(int sourceFolder, int destinationFolder, const std::string& name, uid_t owner,
                      gid_t group, const std::string& shown) {
  struct stat info;
  if (fstatat(sourceFolder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return failure("cannot read", shown);
  if (S_ISREG(info.st_mode)) return copyFile(sourceFolder, destinationFolder, name, owner, group, shown);
  if (S_ISLNK(info.st_mode)) {
    char target[PATH_MAX];
    const ssize_t length = readlinkat(sourceFolder, name.c_str(), target, sizeof target - 1);
    if (length < 0) return failure("cannot read the link", shown);
    target[length] = '\0';
    if (symlinkat(target, destinationFolder, name.c_str()) != 0 ||
        fchownat(destinationFolder, name.c_str(), owner, group, AT_SYMLINK_NOFOLLOW) != 0) {
      return failure("cannot copy the link", shown);
    }
    return {};
  }
  if (!S_ISDIR(info.st_mode)) return shown + " is neither a folder, a file nor a link";
  if (mkdirat(destinationFolder, name.c_str(), 0700) != 0) return failure("cannot make", shown);
  const int source = openat(sourceFolder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const int destination =
      openat(destinationFolder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  std::string why = source < 0 || destination < 0 ? failure("cannot open", shown)
                                                  : copyFolder(source, destination, owner, group, shown);
  if (source >= 0) close(source);
  if (destination >= 0) close(destination);
  return why;
}

}  // namespace

namespace PayloadTree {

std::string copy(int source, const std::string& shown, int destinationFolder, const std::string& name,
                 uid_t owner, gid_t group) {
  const std::string temporary = "." + name + ".installing-" + std::to_string(getpid());
  remove(destinationFolder, temporary);
  std::string why;
  struct stat info;
  if (fstat(source, &info) != 0) {
    why = failure("cannot read", shown);
  } else if (S_ISREG(info.st_mode)) {
    why = copyOpenFile(source, destinationFolder, temporary, owner, group, shown);
  } else if (mkdirat(destinationFolder, temporary.c_str(), 0700) != 0) {
    why = failure("cannot make a folder beside", name);
  } else {
    const int into =
        openat(destinationFolder, temporary.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    why = into < 0 ? failure("cannot open", temporary) : copyFolder(source, into, owner, group, shown);
    if (into >= 0) close(into);
  }
  if (why.empty()) why = remove(destinationFolder, name);
  if (why.empty() && renameat(destinationFolder, temporary.c_str(), destinationFolder, name.c_str()) != 0)
    why = failure("cannot put in place", name);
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
