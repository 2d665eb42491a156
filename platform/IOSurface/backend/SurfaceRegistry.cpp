#include "backend/SurfaceRegistry.h"

#include <CFPlatform/CFPlatformTrustedEntry.h>
#include <CFPlatform/CFPlatformUserFolder.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace IOSurfaceLayer {

namespace {
constexpr const char* kFolderKind = "IOSurface";
}  // namespace

// The registry folder, open and checked (made first when `make`), shared by what was published
// in it: the entries and sockets of this process are removed through it, never through a path.
class RegistryFolder {
 public:
  static std::shared_ptr<RegistryFolder> open(bool make) {
    const int fd = CFPlatform::openUserFolder(kFolderKind, make);
    return fd < 0 ? nullptr : std::make_shared<RegistryFolder>(fd);
  }
  explicit RegistryFolder(int fd) : mFD(fd) {}
  ~RegistryFolder() { close(mFD); }
  RegistryFolder(const RegistryFolder&) = delete;
  RegistryFolder& operator=(const RegistryFolder&) = delete;
  int fd() const { return mFD; }

 private:
  const int mFD;
};

namespace {

// A peer that neither answers nor hangs up must not stall a lookup for long.
constexpr int kSocketTimeoutSeconds = 2;

struct Request {
  uint32_t id;
};
struct Reply {
  uint32_t found;
};

std::string registryFolder() { return CFPlatform::userFolderPath(kFolderKind); }

std::string entryName(uint32_t id) { return std::to_string(id); }
// An owner's socket is named after its pid: a reader finds it from the pid in the entry, and
// never takes a path from a file.
std::string socketName(pid_t owner) { return "owner." + std::to_string(owner) + ".socket"; }

// The address of an entry of an open folder, short whatever the folder's path.
class SocketAddress {
 public:
  SocketAddress(int folder, const std::string& name) {
    mAddress.sun_family = AF_UNIX;
    const int length = std::snprintf(mAddress.sun_path, sizeof mAddress.sun_path, "/proc/self/fd/%d/%s",
                                     folder, name.c_str());
    mValid = length > 0 && size_t(length) < sizeof mAddress.sun_path;
  }
  bool valid() const { return mValid; }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&mAddress); }
  socklen_t size() const { return sizeof mAddress; }

 private:
  sockaddr_un mAddress{};
  bool mValid = false;
};

void setTimeouts(int socketFD) {
  timeval timeout{kSocketTimeoutSeconds, 0};
  setsockopt(socketFD, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(socketFD, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

bool sendReply(int connection, bool found, int fd) {
  Reply reply{found ? 1u : 0u};
  iovec part{&reply, sizeof reply};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (found) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
  }
  return sendmsg(connection, &message, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof reply);
}

// The descriptor in a reply, or -1.
int receiveReply(int connection) {
  Reply reply{};
  iovec part{&reply, sizeof reply};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t got = recvmsg(connection, &message, MSG_CMSG_CLOEXEC);
  int fd = -1;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); got > 0 && header; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
        header->cmsg_len >= CMSG_LEN(sizeof(int))) {
      std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
    }
  }
  if (got != static_cast<ssize_t>(sizeof reply) || !reply.found) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

// The owner named by an entry: a plain file of this user (or root), reached without a link; 0
// for anything else.
pid_t readEntry(int folder, const std::string& name) {
  const int file = CFPlatform::openTrustedEntry(folder, name.c_str(), O_RDONLY, 0, S_IFREG);
  if (file < 0) return 0;
  char text[32] = {};
  const ssize_t got = read(file, text, sizeof text - 1);
  close(file);
  if (got <= 0) return 0;
  char* end = nullptr;
  const long pid = std::strtol(text, &end, 10);
  return end != text && (*end == '\n' || *end == '\0') && pid > 0 && pid <= INT_MAX ? pid_t(pid) : 0;
}

bool processIsGone(pid_t pid) { return pid <= 0 || (kill(pid, 0) != 0 && errno == ESRCH); }

// The process named by a number in `text` from `at` to `end`, or 0.
pid_t pidIn(const std::string& text, size_t at, size_t end) {
  long pid = 0;
  auto [stop, error] = std::from_chars(text.data() + at, text.data() + end, pid);
  return error == std::errc() && stop == text.data() + end && pid > 0 && pid <= INT_MAX ? pid_t(pid) : 0;
}

// Removes what processes that are gone left in the folder: entries, owner sockets and entries
// half written. An owner that is killed leaves its entries behind, and most are never looked
// up again (each restart of a publisher would add its surfaces to the heap).
void sweepDeadOwners(int folder) {
  // A listing of its own: a duplicate would share, and move, the folder's reading position.
  const int listed = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = listed < 0 ? nullptr : fdopendir(listed);
  if (!listing) {
    if (listed >= 0) close(listed);
    return;
  }
  std::vector<std::string> names;
  while (dirent* item = readdir(listing)) names.push_back(item->d_name);
  closedir(listing);
  const std::string ownerPrefix = "owner.", socketSuffix = ".socket";
  for (const std::string& name : names) {
    pid_t owner = 0;
    if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0]))) {
      owner = readEntry(folder, name);
    } else if (name.rfind(ownerPrefix, 0) == 0 && name.size() > ownerPrefix.size() + socketSuffix.size() &&
               name.compare(name.size() - socketSuffix.size(), socketSuffix.size(), socketSuffix) == 0) {
      owner = pidIn(name, ownerPrefix.size(), name.size() - socketSuffix.size());
    } else if (name.size() > 1 && name[0] == '.' && name.rfind('.') > 0) {
      owner = pidIn(name, name.rfind('.') + 1, name.size());
    }
    if (owner != 0 && processIsGone(owner)) unlinkat(folder, name.c_str(), 0);
  }
}

// An entry or socket of this process, in the folder it was made in.
struct Published {
  std::shared_ptr<RegistryFolder> folder;
  std::string name;
};

}  // namespace

struct SurfaceRegistry::State {
  std::mutex lock;
  std::map<uint32_t, std::weak_ptr<SurfaceMemory>> surfaces;  // the surfaces made here
  std::map<uint32_t, Published> entries;                      // entry files written, by id
  // Surfaces of other processes mapped here, by registry folder and id (each runtime folder
  // counts its ids anew).
  std::map<std::pair<std::string, uint32_t>, std::shared_ptr<SurfaceMemory>> kept;
  // The id counter, open, and the folder it is in; folders swept of dead owners' entries.
  int counter = -1;
  std::string counterFolder;
  std::set<std::string> swept;
  std::string servedFolder;                // the folder served, empty until the server runs
  std::shared_ptr<RegistryFolder> served;  // that folder, open
  std::vector<Published> sockets;          // every owner socket made, one per runtime folder
  uint32_t fallbackID = 0;
  // Held while an entry is written and recorded, so that the exit's withdrawal misses none.
  std::mutex publishing;
  bool withdrawn = false;  // the process is exiting
  const pid_t process = getpid();
  // The server: one thread for the process, watching the owner socket of every runtime
  // folder this process has published in (a process can be given a fresh root) and the
  // connections being answered.
  int events = -1;
  std::set<int> listeners;
};

SurfaceRegistry& SurfaceRegistry::shared() {
  static SurfaceRegistry* registry = [] {
    auto* made = new SurfaceRegistry();  // the owner thread outlives statics
    std::atexit([] { shared().withdrawAtExit(); });
    return made;
  }();
  return *registry;
}

void SurfaceRegistry::withdrawAtExit() {
  State& s = state();
  std::lock_guard<std::mutex> publishing(s.publishing);
  std::lock_guard<std::mutex> guard(s.lock);
  // A child forked without exec runs its parent's exit handlers: nothing here is its own.
  if (getpid() != s.process) return;
  s.withdrawn = true;
  for (const auto& [id, entry] : s.entries) {
    if (readEntry(entry.folder->fd(), entry.name) == getpid())
      unlinkat(entry.folder->fd(), entry.name.c_str(), 0);
  }
  s.entries.clear();
  for (const Published& socket : s.sockets) unlinkat(socket.folder->fd(), socket.name.c_str(), 0);
  s.sockets.clear();
}

SurfaceRegistry::State& SurfaceRegistry::state() {
  static State* state = new State();
  return *state;
}

// The counter stays open; it is opened again for another runtime folder, or when its file was
// removed (a root made anew).
uint32_t SurfaceRegistry::allocateID() {
  const std::string folderPath = registryFolder();
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  struct stat status;
  if (s.counter >= 0 &&
      (s.counterFolder != folderPath || fstat(s.counter, &status) != 0 || status.st_nlink == 0)) {
    close(s.counter);
    s.counter = -1;
  }
  if (s.counter < 0) {
    if (const std::shared_ptr<RegistryFolder> folder = RegistryFolder::open(true))
      s.counter = CFPlatform::openTrustedEntry(folder->fd(), "next-id", O_RDWR | O_CREAT, 0600, S_IFREG);
    s.counterFolder = folderPath;
  }
  if (s.counter < 0 || flock(s.counter, LOCK_EX) != 0) {
    // Without the folder the id is unique in this process only; nothing outside can look
    // the surface up anyway, as there is no place for its entry either.
    std::fprintf(stderr, "IOSurface: no surface registry in %s; ids are private to this process\n",
                 folderPath.c_str());
    return ++s.fallbackID == 0 ? ++s.fallbackID : s.fallbackID;
  }
  char text[24] = {};
  const ssize_t got = pread(s.counter, text, sizeof text - 1, 0);
  unsigned long next = got > 0 ? std::strtoul(text, nullptr, 10) : 0;
  if (next == 0 || next > 0xffffffffUL) next = 1;
  // Always as many digits, so that the number overwrites the one before whole.
  char following[16];
  const int length =
      std::snprintf(following, sizeof following, "%010lu\n", next == 0xffffffffUL ? 1 : next + 1);
  if (pwrite(s.counter, following, size_t(length), 0) != length)
    std::fprintf(stderr, "IOSurface: cannot advance the surface id counter: %s\n", std::strerror(errno));
  flock(s.counter, LOCK_UN);
  return static_cast<uint32_t>(next);
}

void SurfaceRegistry::add(const std::shared_ptr<SurfaceMemory>& memory) {
  State& s = state();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.surfaces[memory->id()] = memory;
  }
  if (!memory->isGlobal()) return;
  std::lock_guard<std::mutex> publishing(s.publishing);
  const std::shared_ptr<RegistryFolder> folder = startServer();
  if (!folder) return;

  const std::string name = entryName(memory->id());
  const std::string temporary = "." + name + "." + std::to_string(getpid());
  // Written aside, as a new file, and renamed, so a reader sees a whole entry or none.
  unlinkat(folder->fd(), temporary.c_str(), 0);  // left by an earlier process that had our pid
  const int file = CFPlatform::openTrustedEntry(folder->fd(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL,
                                                0600, S_IFREG);
  const std::string text = std::to_string(getpid()) + "\n";
  const bool written = file >= 0 && write(file, text.data(), text.size()) == ssize_t(text.size());
  if (file >= 0) close(file);
  if (!written) {
    std::fprintf(stderr, "IOSurface: cannot write the entry of surface %u\n", memory->id());
    if (file >= 0) unlinkat(folder->fd(), temporary.c_str(), 0);
    return;
  }
  if (renameat(folder->fd(), temporary.c_str(), folder->fd(), name.c_str()) != 0) {
    std::fprintf(stderr, "IOSurface: cannot publish surface %u: %s\n", memory->id(), std::strerror(errno));
    unlinkat(folder->fd(), temporary.c_str(), 0);
    return;
  }
  bool sweep;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.entries[memory->id()] = Published{folder, name};
    sweep = s.swept.insert(registryFolder()).second;
  }
  // Once per folder: what dead owners left stays until a process publishes there anew.
  if (sweep) sweepDeadOwners(folder->fd());
}

void SurfaceRegistry::remove(uint32_t id) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  auto surface = s.surfaces.find(id);
  if (surface != s.surfaces.end() && surface->second.expired()) s.surfaces.erase(surface);
  auto entry = s.entries.find(id);
  if (entry == s.entries.end()) return;
  const Published& written = entry->second;
  if (readEntry(written.folder->fd(), written.name) == getpid())
    unlinkat(written.folder->fd(), written.name.c_str(), 0);
  s.entries.erase(entry);
}

std::shared_ptr<SurfaceMemory> SurfaceRegistry::lookup(uint32_t id) {
  if (id == 0) return nullptr;
  if (auto here = lookupHere(id)) return here;
  const std::string folder = registryFolder();
  if (auto kept = lookupKept(folder, id)) return kept;
  std::shared_ptr<SurfaceMemory> memory = lookupElsewhere(folder, id);
  if (memory) keep(folder, memory);
  return memory;
}

std::shared_ptr<SurfaceMemory> SurfaceRegistry::lookupKept(const std::string& folder, uint32_t id) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  auto found = s.kept.find({folder, id});
  if (found == s.kept.end()) return nullptr;
  if (found->second->isFindable()) return found->second;
  s.kept.erase(found);
  return nullptr;
}

// Mappings of surfaces that their owners let go of are dropped as a new one is kept.
void SurfaceRegistry::keep(const std::string& folder, const std::shared_ptr<SurfaceMemory>& memory) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  for (auto it = s.kept.begin(); it != s.kept.end();) {
    it = it->second->isFindable() ? std::next(it) : s.kept.erase(it);
  }
  s.kept[{folder, memory->id()}] = memory;
}

std::shared_ptr<SurfaceMemory> SurfaceRegistry::lookupHere(uint32_t id) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  auto found = s.surfaces.find(id);
  return found == s.surfaces.end() ? nullptr : found->second.lock();
}

std::shared_ptr<SurfaceMemory> SurfaceRegistry::lookupElsewhere(const std::string&, uint32_t id) {
  const std::shared_ptr<RegistryFolder> folder = RegistryFolder::open(false);
  if (!folder) return nullptr;
  const std::string name = entryName(id);
  const pid_t owner = readEntry(folder->fd(), name);
  if (owner == 0 || owner == getpid()) return nullptr;

  const std::string socket = socketName(owner);
  int connection = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (connection < 0) return nullptr;
  setTimeouts(connection);
  SocketAddress address(folder->fd(), socket);
  int fd = -1;
  if (!CFPlatform::entryIsTrusted(folder->fd(), socket.c_str(), S_IFSOCK)) {
    if (processIsGone(owner)) unlinkat(folder->fd(), name.c_str(), 0);
  } else if (address.valid() && connect(connection, address.get(), address.size()) == 0) {
    pid_t server = 0;
    if (!CFPlatform::peerIsTrusted(connection, &server)) {
      std::fprintf(stderr, "IOSurface: surface %u is served by process %d of another user: refused\n", id,
                   int(server));
    } else {
      Request request{id};
      if (send(connection, &request, sizeof request, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof request))
        fd = receiveReply(connection);
    }
  } else if (processIsGone(owner)) {
    // The owner died without removing its entry: clear it for the next reader.
    unlinkat(folder->fd(), name.c_str(), 0);
    unlinkat(folder->fd(), socket.c_str(), 0);
  }
  close(connection);
  if (fd < 0) return nullptr;
  std::shared_ptr<SurfaceMemory> memory = SurfaceMemory::map(fd);
  close(fd);
  if (!memory || memory->id() != id || !memory->isGlobal()) return nullptr;
  return memory;
}

std::shared_ptr<RegistryFolder> SurfaceRegistry::startServer() {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.withdrawn) return nullptr;
  const std::string folderPath = registryFolder();
  const std::string name = socketName(getpid());
  // Served already, unless the runtime folder is another one now (or was removed and made again).
  struct stat status;
  if (s.served && s.servedFolder == folderPath && fstat(s.served->fd(), &status) == 0 &&
      status.st_nlink > 0 && fstatat(s.served->fd(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
    return s.served;
  const std::shared_ptr<RegistryFolder> folder = RegistryFolder::open(true);
  if (!folder) return nullptr;
  if (s.events < 0) s.events = epoll_create1(EPOLL_CLOEXEC);
  int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  SocketAddress address(folder->fd(), name);
  unlinkat(folder->fd(), name.c_str(), 0);  // a socket left by an earlier process that had our pid
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = listener;
  if (s.events < 0 || listener < 0 || !address.valid() ||
      bind(listener, address.get(), address.size()) != 0 || listen(listener, 64) != 0 ||
      epoll_ctl(s.events, EPOLL_CTL_ADD, listener, &event) != 0) {
    std::fprintf(stderr, "IOSurface: cannot serve global surfaces at %s/%s: %s\n", folderPath.c_str(),
                 name.c_str(), std::strerror(errno));
    if (listener >= 0) close(listener);
    return nullptr;
  }
  const bool serving = !s.listeners.empty();
  s.listeners.insert(listener);
  s.served = folder;
  s.servedFolder = folderPath;
  s.sockets.push_back(Published{folder, name});
  if (!serving) {
    std::thread([this, events = s.events] {
      pthread_setname_np(pthread_self(), "IOSurface owner");
      serve(events);
    }).detach();
  }
  return folder;
}

// Answers each connection once its request arrives, many at a time, so that a peer that
// connects and says nothing (or is stopped) holds up nobody else; a connection silent for the
// timeout is dropped. When this process runs out of descriptors, a waiting connection is taken
// on a spare descriptor and hung up at once (its lookup fails, as it would have) rather than
// left in the queue for a loop of failing accepts.
void SurfaceRegistry::serve(int events) {
  using Clock = std::chrono::steady_clock;
  State& s = state();
  auto watch = [events](int fd) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    return epoll_ctl(events, EPOLL_CTL_ADD, fd, &event) == 0;
  };
  auto isListener = [&s](int fd) {
    std::lock_guard<std::mutex> guard(s.lock);
    return s.listeners.count(fd) > 0;
  };
  int spare = open("/dev/null", O_RDONLY | O_CLOEXEC);
  std::map<int, Clock::time_point> waiting;  // connections, by when they are dropped
  std::map<int, Clock::time_point> resting;  // listeners not watched for a moment, by when again

  // The surface is let go of before the answer goes out: once a reader has its descriptor,
  // the owner's release of the surface is its last reference, and no lookup finds it after.
  auto answer = [this](int connection) {
    Request request{};
    int fd = -1;
    // Only processes of this user (and root) are given surfaces, however they reached the socket.
    if (CFPlatform::peerIsTrusted(connection) &&
        recv(connection, &request, sizeof request, MSG_DONTWAIT) == static_cast<ssize_t>(sizeof request)) {
      const std::shared_ptr<SurfaceMemory> memory = lookupHere(request.id);
      if (memory && memory->isGlobal()) fd = fcntl(memory->fd(), F_DUPFD_CLOEXEC, 0);
    }
    sendReply(connection, fd >= 0, fd);
    if (fd >= 0) close(fd);
  };

  for (;;) {
    const Clock::time_point now = Clock::now();
    Clock::time_point next = now + std::chrono::hours(1);
    for (auto* timed : {&waiting, &resting}) {
      for (auto it = timed->begin(); it != timed->end();) {
        if (it->second > now) {
          next = std::min(next, it->second);
          ++it;
          continue;
        }
        if (timed == &waiting) {
          close(it->first);
        } else {
          watch(it->first);
        }
        it = timed->erase(it);
      }
    }
    const auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;

    epoll_event ready[16];
    const int count = epoll_wait(events, ready, 16, int(timeout));
    if (count < 0 && errno != EINTR) return;
    for (int i = 0; i < count; ++i) {
      const int fd = ready[i].data.fd;
      if (!isListener(fd)) {
        // Its request (or its hang-up) is here: one answer and the connection is done.
        answer(fd);
        waiting.erase(fd);
        close(fd);
        continue;
      }
      for (;;) {
        const int connection = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection >= 0) {
          if (watch(connection)) {
            waiting[connection] = Clock::now() + std::chrono::seconds(kSocketTimeoutSeconds);
          } else {
            close(connection);
          }
          continue;
        }
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if ((errno == EMFILE || errno == ENFILE) && spare >= 0) {
          close(spare);
          const int refused = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
          if (refused >= 0) close(refused);
          spare = open("/dev/null", O_RDONLY | O_CLOEXEC);
          continue;
        }
        if (errno == EMFILE || errno == ENFILE) {
          // Not even a spare: rest the listener a moment rather than be woken for nothing.
          epoll_ctl(events, EPOLL_CTL_DEL, fd, nullptr);
          resting[fd] = Clock::now() + std::chrono::milliseconds(100);
        }
        break;
      }
    }
  }
}

}  // namespace IOSurfaceLayer
