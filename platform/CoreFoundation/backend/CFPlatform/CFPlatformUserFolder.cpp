#include <CFPlatform/CFPlatformRoot.h>
#include <CFPlatform/CFPlatformUserFolder.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The user's own runtime folder, when the environment names one that is the user's alone (a
// link to one is not: whoever may write where the link lies could point it elsewhere).
std::string ownRuntimeFolder() {
  const char* folder = getenv("XDG_RUNTIME_DIR");
  if (!folder || folder[0] != '/') return {};
  struct stat status;
  if (lstat(folder, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != geteuid() ||
      (status.st_mode & 077) != 0)
    return {};
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Every runtime folder (system root) has its own registries in the user's folder too.
std::string keyOf(const std::string& runtime) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : runtime) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  char key[17];
  snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(hash));
  return key;
}

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Where the user's registries start (the runtime or home folder) and the folders below it, down
// to the one of `kind`; no folders when `kind` is not a plain relative path.
struct Way {
  std::string base;
  std::vector<std::string> folders;
  std::string path() const {
    std::string path = base == "/" ? "" : base;
    for (const std::string& folder : folders) path += "/" + folder;
    return path;
  }
};

Way wayTo(const char* kind, const std::string& runtime = CFPlatform::runtimePath()) {
  Way way;
  const std::string own = ownRuntimeFolder();
  way.base = own.empty() ? withoutTrailingSlashes(CFPlatform::homePath()) : own;
  way.folders = {own.empty() ? ".moxicam" : "moxicam", keyOf(runtime)};
  const std::string text = kind ? kind : "";
  size_t start = 0;
  for (;;) {
    const size_t slash = text.find('/', start);
    const std::string name =
        text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (name.empty() || name == "." || name == "..") {
      way.folders.clear();
      return way;
    }
    way.folders.push_back(name);
    if (slash == std::string::npos) return way;
    start = slash + 1;
  }
}

// Opens the folders of `way` one by one, each without following a link and checked before the
// next is opened from it, making the missing ones when `make`.
int openWay(const Way& way, bool make) {
  const std::string path = way.path();
  if (way.folders.empty()) {
    std::fprintf(stderr, "CFPlatform: %s names no registry folder: refused\n", path.c_str());
    errno = EINVAL;
    return -1;
  }
  // The home folder may be reached through a link of the user's own choosing; it only has to be
  // the user's (or root's), and changeable by nobody else.
  int folder = open(way.base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat status;
  if (folder < 0 || fstat(folder, &status) != 0) {
    if (make || errno != ENOENT)
      std::fprintf(stderr, "CFPlatform: cannot open %s: %s\n", way.base.c_str(), std::strerror(errno));
    if (folder >= 0) close(folder);
    return -1;
  }
  if ((status.st_uid != geteuid() && status.st_uid != 0) || (status.st_mode & 022) != 0) {
    std::fprintf(stderr,
                 "CFPlatform: %s is of another user or writable by others (owner %u, mode %03o): refused, "
                 "no registry of this user lies there\n",
                 way.base.c_str(), unsigned(status.st_uid), unsigned(status.st_mode & 0777));
    close(folder);
    errno = EACCES;
    return -1;
  }
  std::string walked = way.base == "/" ? "" : way.base;
  for (const std::string& name : way.folders) {
    walked += "/" + name;
    if (make && mkdirat(folder, name.c_str(), 0700) != 0 && errno != EEXIST) {
      std::fprintf(stderr, "CFPlatform: cannot make %s: %s\n", walked.c_str(), std::strerror(errno));
      close(folder);
      return -1;
    }
    const int next = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int error = errno;
    close(folder);
    folder = next;
    if (folder < 0) {
      if (error == ELOOP || error == ENOTDIR) {
        struct stat entry;
        const bool link = lstat(walked.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode);
        std::fprintf(stderr, "CFPlatform: %s is %s: refused\n", walked.c_str(),
                     link ? "a link" : "not a folder");
      } else if (make || error != ENOENT) {
        std::fprintf(stderr, "CFPlatform: cannot open %s: %s\n", walked.c_str(), std::strerror(error));
      }
      errno = error;
      return -1;
    }
    if (fstat(folder, &status) != 0 || status.st_uid != geteuid() || (status.st_mode & 077) != 0) {
      std::fprintf(stderr, "CFPlatform: %s is not this user's alone (owner %u, mode %03o): refused\n",
                   walked.c_str(), unsigned(status.st_uid), unsigned(status.st_mode & 0777));
      close(folder);
      errno = EACCES;
      return -1;
    }
  }
  return folder;
}

}  // namespace

const char* _CFPlatformUserFolderPath(const char* kind) {
  thread_local std::string path;
  path = wayTo(kind).path();
  return path.c_str();
}

Boolean _CFPlatformMakeUserFolder(const char* kind) {
  const int folder = openWay(wayTo(kind), true);
  if (folder < 0) return false;
  close(folder);
  return true;
}

int _CFPlatformOpenUserFolder(const char* kind, Boolean make) { return openWay(wayTo(kind), make); }

int _CFPlatformOpenUserFolderOfRoot(const char* root, const char* kind, Boolean make) {
  if (!root || root[0] != '/') {
    errno = EINVAL;
    return -1;
  }
  return openWay(wayTo(kind, CFPlatform::runtimePathOf(root)), make);
}
