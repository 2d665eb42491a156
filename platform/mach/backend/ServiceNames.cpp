#include "ServiceNames.h"

#include <CFPlatform/CFPlatformUserFolder.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "PortSpace.h"

namespace MachLayer {

namespace {

// Names longer than this, or with characters a file name should not have, are known by their
// hash, so that every valid name has a short address.
constexpr size_t kLongestServiceName = 127;
constexpr size_t kLongestPlainEntry = 64;
constexpr const char* kFolderKind = "bootstrap";

uint64_t fnv1a(const std::string& text, uint64_t hash = 0xcbf29ce484222325ull) {
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// The system root as CoreFoundation finds it: MOXICAM_ROOT, else the folder the platform
// libraries were built or installed into (this library lies in <root>/usr/lib).
std::string rootPath() {
  const char* root = getenv("MOXICAM_ROOT");
  if (root && *root) return root;
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&serviceIdentity), &info) || !info.dli_fname) return "/";
  char resolved[PATH_MAX];
  const std::string self = realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
  const size_t folder = self.rfind("/usr/lib/");
  return folder == std::string::npos || folder == 0 ? "/" : self.substr(0, folder);
}

std::string runtimeFolder() {
  std::string root = rootPath();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return (root == "/" ? "" : root) + "/private/var/run/moxicam";
}

// This user's folder, held open; -1 when it is missing (made first when asked) or when it is
// not this user's alone, which is said on stderr.
int openUserFolder(bool make) { return CFPlatform::openUserFolder(kFolderKind, make); }

// Folder paths under a temporary root can be longer than a socket address holds; the
// descriptor's link in /proc names the same folder in a few bytes.
sockaddr_un addressInFolder(int folder, const std::string& entry, socklen_t& length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/%s", folder, entry.c_str());
  length = socklen_t(offsetof(sockaddr_un, sun_path) + strlen(address.sun_path) + 1);
  return address;
}

class FolderLock {
 public:
  explicit FolderLock(int folder) : mFolder(folder) {
    while (flock(mFolder, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FolderLock() { flock(mFolder, LOCK_UN); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  const int mFolder;
};

// What is at the name: a live server (its pid, or 0 when it takes no more connections), or
// nothing alive.
bool liveServer(int folder, const std::string& entry, pid_t& holder) {
  const int probe = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (probe < 0) return true;
  socklen_t length;
  const sockaddr_un address = addressInFolder(folder, entry, length);
  int connected;
  do {
    connected = connect(probe, reinterpret_cast<const sockaddr*>(&address), length);
  } while (connected != 0 && errno == EINTR);
  const bool alive = connected == 0 || errno == EAGAIN;
  holder = 0;
  if (connected == 0) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0) holder = peer.pid;
  }
  close(probe);
  return alive;
}

}  // namespace

std::string serviceFolderPath() { return CFPlatform::userFolderPath(kFolderKind); }

std::string serviceEntry(const char* serviceName) {
  if (!serviceName || !*serviceName) return {};
  const std::string name = serviceName;
  if (name.size() > kLongestServiceName) return {};
  bool plain = name.size() <= kLongestPlainEntry && name[0] != '.' && name[0] != '#';
  for (char c : name)
    plain = plain && (isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_');
  if (plain) return name;
  char hashed[24];
  snprintf(hashed, sizeof hashed, "#%016llx", (unsigned long long)fnv1a(name));
  return hashed;
}

struct ServiceName::Binding {
  Binding(int folder, std::string entry, dev_t device, ino_t inode)
      : folder(folder), entry(std::move(entry)), device(device), inode(inode) {}
  ~Binding() { close(folder); }
  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;

  // Removes the socket file if it is still this name's.
  void unlink() const {
    FolderLock lock(folder);
    struct stat status;
    if (fstatat(folder, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && status.st_dev == device &&
        status.st_ino == inode)
      unlinkat(folder, entry.c_str(), 0);
  }

  const int folder;
  const std::string entry;
  const dev_t device;
  const ino_t inode;
};

namespace {

// The names this process has bound, removed as it exits: ports are never destroyed on the way
// out, and a name left behind stands until the next check-in finds its server gone.
class BoundNames {
 public:
  static BoundNames& shared() {
    static BoundNames* const names = new BoundNames;  // used until the very end of the process
    return *names;
  }
  void add(const ServiceName* name, std::shared_ptr<const ServiceName::Binding> binding) {
    std::lock_guard<std::mutex> guard(mLock);
    mNames[name] = std::move(binding);
  }
  void remove(const ServiceName* name) {
    std::lock_guard<std::mutex> guard(mLock);
    mNames.erase(name);
  }

 private:
  BoundNames() : mProcess(getpid()) {
    std::atexit([] { shared().unlinkAll(); });
  }
  // A child forked without exec runs its parent's exit handlers: the names are not its own.
  // The folder lock is taken with the table let go of, as a check-in takes them the other way.
  void unlinkAll() {
    std::vector<std::shared_ptr<const ServiceName::Binding>> bindings;
    {
      std::lock_guard<std::mutex> guard(mLock);
      if (getpid() != mProcess) return;
      for (const auto& [name, binding] : mNames) bindings.push_back(binding);
    }
    for (const auto& binding : bindings) binding->unlink();
  }

  const pid_t mProcess;
  std::mutex mLock;
  std::map<const ServiceName*, std::shared_ptr<const ServiceName::Binding>> mNames;
};

}  // namespace

ServiceName::ServiceName(int folder, std::string entry, dev_t device, ino_t inode)
    : mBinding(std::make_shared<const Binding>(folder, std::move(entry), device, inode)) {
  BoundNames::shared().add(this, mBinding);
}

ServiceName::~ServiceName() {
  BoundNames::shared().remove(this);
  mBinding->unlink();
}

namespace {

// bindService with the folder open and locked; the folder goes to the name when it is bound.
BindResult bindLocked(int folder, const char* serviceName, const std::string& entry, int& listener,
                      std::unique_ptr<ServiceName>& name, pid_t& holder) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) break;
    socklen_t length;
    const sockaddr_un address = addressInFolder(folder, entry, length);
    struct stat status;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && ::listen(fd, 128) == 0 &&
        fstatat(folder, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
      listener = fd;
      name = std::make_unique<ServiceName>(folder, entry, status.st_dev, status.st_ino);
      return BindResult::Bound;
    }
    const int error = errno;
    close(fd);
    if (error != EADDRINUSE) {
      std::fprintf(stderr, "bootstrap_check_in: cannot serve %s: %s\n", serviceName, strerror(error));
      break;
    }
    if (liveServer(folder, entry, holder)) return BindResult::Active;
    unlinkat(folder, entry.c_str(), 0);
  }
  return BindResult::Failed;
}

}  // namespace

BindResult bindService(const char* serviceName, int& listener, std::unique_ptr<ServiceName>& name,
                       pid_t& holder) {
  const std::string entry = serviceEntry(serviceName);
  const int folder = entry.empty() ? -1 : openUserFolder(true);
  if (folder < 0) return BindResult::Failed;
  BindResult result;
  {
    // One check-in at a time takes over a name that was left behind.
    FolderLock lock(folder);
    result = bindLocked(folder, serviceName, entry, listener, name, holder);
  }
  if (result != BindResult::Bound) close(folder);
  return result;
}

int connectToService(const char* serviceName, int patienceSeconds, pid_t& server) {
  const std::string entry = serviceEntry(serviceName);
  const int folder = entry.empty() ? -1 : openUserFolder(false);
  if (folder < 0) return -1;
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    close(folder);
    return -1;
  }
  const timeval patience{patienceSeconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
  socklen_t length;
  const sockaddr_un address = addressInFolder(folder, entry, length);
  int connected;
  do {
    connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), length);
  } while (connected != 0 && errno == EINTR);
  const int error = errno;
  close(folder);
  if (connected != 0) {
    if (error == EAGAIN || error == ETIMEDOUT)
      std::fprintf(stderr, "bootstrap_look_up: %s does not take connections\n", serviceName);
    close(fd);
    return -1;
  }
  if (!trustedPeer(fd, &server)) {
    std::fprintf(stderr, "bootstrap_look_up: %s is served by process %d of another user: refused\n",
                 serviceName, int(server));
    close(fd);
    return -1;
  }
  return fd;
}

bool trustedPeer(int connection, pid_t* pid) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
  if (pid) *pid = peer.pid;
  return peer.uid == geteuid() || peer.uid == 0;
}

uint64_t serviceIdentity(const char* serviceName, pid_t server) {
  return portIdentity(server, uint32_t(fnv1a(serviceName, fnv1a(runtimeFolder()))));
}

}  // namespace MachLayer
