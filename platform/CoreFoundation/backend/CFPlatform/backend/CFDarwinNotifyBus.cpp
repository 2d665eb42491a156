#include "backend/CFDarwinNotifyBus.h"

#include <CFPlatform/CFPlatformUserFolder.h>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "backend/CFDarwinNotifyBudget.h"
#include "backend/CFDarwinNotifyTurns.h"

namespace CFDarwinNotify {

namespace {

constexpr size_t kLargestName = 1024;
constexpr const char* kFolderKind = "notify";
// Messages read from one poster in a turn: more than its connection holds, so that a poster's
// waiting posts of one name are one delivery.
constexpr size_t kMostReadPerTurn = 64;
// Posters connected at once; a connection beyond is hung up on (its poster tries again at its
// next post).
constexpr size_t kMostPosters = 256;
constexpr int kBacklog = 64;
// What the receiving thread's events stand for, in the high half of their data.
constexpr uint64_t kListening = 1;
constexpr uint64_t kPoster = 2;
// A poster that spent its budget is read again once it has this many names' worth: a flood
// then wakes the receiving thread a few times a second, not for every name.
constexpr int64_t kNamesWorthWaking = 16;
// Longer than any tick of the clock that stamps folder changes.
constexpr int64_t kStillNanoseconds = 100000000;

// Folder paths under a temporary root can be longer than a socket address holds; the
// descriptor's link in /proc names the same folder in a few bytes.
sockaddr_un addressInFolder(int folder, const char* entry, socklen_t* length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof(address.sun_path), "/proc/self/fd/%d/%s", folder, entry);
  *length = socklen_t(offsetof(sockaddr_un, sun_path) + strlen(address.sun_path) + 1);
  return address;
}

bool isSocketEntry(const char* entry) {
  size_t length = strlen(entry);
  return entry[0] != '.' && length > 5 && strcmp(entry + length - 5, ".sock") == 0;
}

// This user's folder, checked as it is opened (and made first when asked); -1 when it is missing
// or refused.
int openPrivateFolder(bool make) { return CFPlatform::openUserFolder(kFolderKind, make); }

// Posters of this user and root only; the poster's process when it is one of them.
bool trustedPoster(int connection, pid_t& process) {
  ucred poster{};
  socklen_t length = sizeof poster;
  if (getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &poster, &length) != 0) return false;
  process = poster.pid;
  return poster.uid == geteuid() || poster.uid == 0;
}

int64_t steadyNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// How long epoll may wait for a moment at `due`, in whole milliseconds, rounded up.
int millisecondsUntil(int64_t due, int64_t now) {
  return due <= now ? 0 : int((due - now + 999999) / 1000000);
}

void watch(int poll, int fd, uint64_t kind) {
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u64 = (kind << 32) | uint32_t(fd);
  epoll_ctl(poll, EPOLL_CTL_ADD, fd, &event);
}

std::vector<std::string>* sPathsToRemoveAtExit = nullptr;
std::mutex sExitLock;

void removeSocketsAtExit() {
  std::lock_guard<std::mutex> guard(sExitLock);
  if (!sPathsToRemoveAtExit) return;
  for (const auto& path : *sPathsToRemoveAtExit) unlink(path.c_str());
}

}  // namespace

NotifyBus& NotifyBus::shared(Delivery deliver) {
  // Never destroyed: the receiving thread runs until the process ends.
  static NotifyBus* bus = new NotifyBus(std::move(deliver));
  return *bus;
}

std::string NotifyBus::registryFolder() { return CFPlatform::userFolderPath(kFolderKind); }

NotifyBus::NotifyBus(Delivery deliver) : mDeliver(std::move(deliver)) {
  mPoll = epoll_create1(EPOLL_CLOEXEC);
}

bool NotifyBus::refreshObservers(const std::string& folderPath) {
  Observers& known = mObservers;
  struct stat status;
  if (stat(folderPath.c_str(), &status) != 0) return false;
  // A new entry or a removed one changes the folder's modification time; a folder made anew
  // is another inode.
  if (known.folder >= 0 && known.folderPath == folderPath && known.device == status.st_dev &&
      known.inode == status.st_ino && known.changed.tv_sec == status.st_mtim.tv_sec &&
      known.changed.tv_nsec == status.st_mtim.tv_nsec)
    return true;
  const bool sameFolder =
      known.folderPath == folderPath && known.device == status.st_dev && known.inode == status.st_ino;
  if (known.folder >= 0) close(known.folder);
  known = Observers{};
  timespec listedAt{};
  clock_gettime(CLOCK_REALTIME, &listedAt);
  const int folder = openPrivateFolder(false);
  DIR* listing = folder < 0 ? nullptr : fdopendir(folder);
  if (!listing) {
    if (folder >= 0) close(folder);
    return false;
  }
  struct stat listed;
  if (fstat(dirfd(listing), &listed) != 0) {
    closedir(listing);
    return false;
  }
  while (dirent* entry = readdir(listing)) {
    if (isSocketEntry(entry->d_name)) known.entries.emplace_back(entry->d_name);
  }
  // Connections to observers no longer listed, or of another folder, are of no more use.
  for (auto connection = mConnections.begin(); connection != mConnections.end();) {
    const bool listed = sameFolder && std::find(known.entries.begin(), known.entries.end(),
                                                connection->first) != known.entries.end();
    if (listed) {
      ++connection;
    } else {
      close(connection->second);
      connection = mConnections.erase(connection);
    }
  }
  known.folder = fcntl(dirfd(listing), F_DUPFD_CLOEXEC, 0);
  closedir(listing);
  known.folderPath = folderPath;
  known.device = listed.st_dev;
  known.inode = listed.st_ino;
  // The change time from before the listing: an entry added while listing changes it again,
  // and the next post reads the folder anew. Change times are taken from a coarse clock, so
  // a change just after a recent one may keep its time: a listing is trusted only once the
  // folder has been still for a while (a change time of zero is never current).
  known.changed = status.st_mtim;
  const int64_t stillFor = (int64_t(listedAt.tv_sec) - int64_t(status.st_mtim.tv_sec)) * 1000000000 +
                           (listedAt.tv_nsec - status.st_mtim.tv_nsec);
  if (listed.st_ino != status.st_ino || stillFor < kStillNanoseconds) known.changed = timespec{};
  return known.folder >= 0;
}

void NotifyBus::forgetConnection(const std::string& entry) {
  auto found = mConnections.find(entry);
  if (found == mConnections.end()) return;
  close(found->second);
  mConnections.erase(found);
}

bool NotifyBus::sendTo(const std::string& entry, const std::string& name) {
  // A connection that the observer hung up on (it ended, or refused this poster) is made
  // again once: an observer that is gone refuses it.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto found = mConnections.find(entry);
    if (found == mConnections.end()) {
      const int connection = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (connection < 0) return true;
      socklen_t length;
      sockaddr_un address = addressInFolder(mObservers.folder, entry.c_str(), &length);
      if (connect(connection, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        const int error = errno;
        close(connection);
        // A full backlog belongs to a live but busy observer: it misses this one.
        return !(error == ECONNREFUSED || error == ENOENT || error == ENOTSOCK);
      }
      found = mConnections.emplace(entry, connection).first;
    }
    if (send(found->second, name.data(), name.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) return true;
    // A full queue is this poster's own at a busy observer: it misses this one, as a
    // coalescing observer would.
    if (errno == EAGAIN || errno == EINTR) return true;
    forgetConnection(entry);
  }
  return true;
}

bool NotifyBus::post(const std::string& name) {
  const std::string folderPath = registryFolder();
  std::lock_guard<std::mutex> guard(mSendLock);
  // No folder: nobody has ever observed anything under this root.
  if (!refreshObservers(folderPath)) return errno == ENOENT;
  bool removed = false;
  for (const std::string& entry : mObservers.entries) {
    if (sendTo(entry, name)) continue;
    unlinkat(mObservers.folder, entry.c_str(), 0);
    removed = true;
  }
  // The folder changed under the listing: the next post reads it again.
  if (removed) mObservers.changed = timespec{};
  return true;
}

bool NotifyBus::listen() {
  std::string folderPath = registryFolder();
  std::lock_guard<std::mutex> guard(mLock);
  if (mFolders.count(folderPath)) {
    // The folder may have been removed and made again since (a fresh root): check that our
    // socket is still there.
    bool present = false;
    for (const auto& path : mSocketPaths)
      if (path.rfind(folderPath + "/", 0) == 0 && access(path.c_str(), F_OK) == 0) present = true;
    if (present) return true;
  }
  if (mPoll < 0) return false;
  int folder = openPrivateFolder(true);
  if (folder < 0) return false;
  int listening = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  static std::atomic<unsigned> sSerial{0};
  std::string entry = std::to_string(getpid()) + "-" + std::to_string(sSerial++) + ".sock";
  socklen_t length;
  sockaddr_un address = addressInFolder(folder, entry.c_str(), &length);
  unlinkat(folder, entry.c_str(), 0);
  const bool bound = listening >= 0 && bind(listening, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                     ::listen(listening, kBacklog) == 0;
  close(folder);
  if (!bound) {
    if (listening >= 0) close(listening);
    return false;
  }
  watch(mPoll, listening, kListening);

  std::string socketPath = folderPath + "/" + entry;
  mFolders.insert(folderPath);
  mSocketPaths.push_back(socketPath);
  {
    std::lock_guard<std::mutex> exitGuard(sExitLock);
    if (!sPathsToRemoveAtExit) {
      sPathsToRemoveAtExit = new std::vector<std::string>();
      atexit(removeSocketsAtExit);
    }
    sPathsToRemoveAtExit->push_back(socketPath);
  }
  // One receiving thread for all the process's sockets, so that names are delivered in the
  // order they arrive.
  if (!mReceiving) {
    mReceiving = true;
    std::thread receiving([this] { receive(); });
    // Named before anyone can look for it.
    pthread_setname_np(receiving.native_handle(), "notify delivery");
    receiving.detach();
  }
  return true;
}

void NotifyBus::receive() {
  NotifyTurns turns;
  NotifyBudget budget;
  struct Poster {
    uint64_t sender;  // in the turns
    pid_t process;    // in the budget
  };
  std::map<int, Poster> posters;  // the connections
  // Connections whose poster has spent its budget, with when to watch them again.
  std::map<int, int64_t> resting;
  uint64_t nextPoster = 1;
  const auto hangUp = [&](int connection) {
    epoll_ctl(mPoll, EPOLL_CTL_DEL, connection, nullptr);
    close(connection);
    turns.close(posters[connection].sender);
    posters.erase(connection);
    resting.erase(connection);
    budget.forgetFull(steadyNanoseconds());
  };
  char buffer[kLargestName + 1];
  epoll_event events[64];
  for (;;) {
    // Names still waiting for their turn are delivered without waiting for more.
    int timeout = turns.hasPending() ? 0 : -1;
    if (timeout < 0 && !resting.empty()) {
      int64_t due = resting.begin()->second;
      for (const auto& [connection, at] : resting) due = std::min(due, at);
      timeout = millisecondsUntil(due, steadyNanoseconds());
    }
    const int count = epoll_wait(mPoll, events, 64, timeout);
    if (count < 0) {
      if (errno == EINTR) continue;
      return;
    }
    const int64_t now = steadyNanoseconds();
    for (auto rested = resting.begin(); rested != resting.end();) {
      if (rested->second > now) {
        ++rested;
        continue;
      }
      watch(mPoll, rested->first, kPoster);
      rested = resting.erase(rested);
    }
    for (int i = 0; i < count; ++i) {
      const int fd = int(uint32_t(events[i].data.u64));
      if (events[i].data.u64 >> 32 == kListening) {
        for (int connection;
             (connection = accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
          pid_t process = 0;
          if (posters.size() >= kMostPosters || !trustedPoster(connection, process)) {
            close(connection);
            continue;
          }
          posters[connection] = Poster{nextPoster++, process};
          watch(mPoll, connection, kPoster);
        }
        continue;
      }
      const Poster poster = posters[fd];
      for (size_t read = 0; read < kMostReadPerTurn && turns.hasRoom(poster.sender); ++read) {
        if (!budget.mayRead(poster.process, now)) {
          epoll_ctl(mPoll, EPOLL_CTL_DEL, fd, nullptr);
          resting[fd] = budget.readyFor(poster.process, kNamesWorthWaking, now);
          break;
        }
        const ssize_t received = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (received < 0 && (errno == EAGAIN || errno == EINTR)) break;
        // The poster is gone (or sent what no poster sends, an empty message).
        if (received <= 0) {
          hangUp(fd);
          break;
        }
        budget.read(poster.process, now);
        if (size_t(received) <= kLargestName)
          turns.post(poster.sender, std::string(buffer, size_t(received)));
      }
    }
    for (const std::string& name : turns.takeTurn()) mDeliver(name);
  }
}

}  // namespace CFDarwinNotify
