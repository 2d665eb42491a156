#include "backend/MIDIBus.h"

#include <CFPlatform/CFPlatformUserFolder.h>
#include <dirent.h>
#include <fcntl.h>
#include <mach/mach_time.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/random.h>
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

namespace CoreMIDIBackend {

namespace {

constexpr size_t kReceiveBuffer = kLargestDatagram + 1024;
constexpr size_t kMostSubscribers = 1024;
// How many datagrams one socket gives at a turn. What is left waits for the next turn: the
// poll is level-triggered, so the socket is reported again after the others that are ready.
constexpr int kDatagramsPerTurn = 32;

// Folder paths under a temporary root can be longer than a socket address holds; the folder's
// descriptor in /proc names the same place in a few bytes.
sockaddr_un addressOf(int folder, const std::string& entry, socklen_t* length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof(address.sun_path), "/proc/self/fd/%d/%s", folder, entry.c_str());
  *length = socklen_t(offsetof(sockaddr_un, sun_path) + strlen(address.sun_path) + 1);
  return address;
}

std::string endpointStem(bool source, MIDIUniqueID id) {
  char stem[32];
  snprintf(stem, sizeof stem, "%s-%08x", source ? "src" : "dst", uint32_t(id));
  return stem;
}

// "src-0123abcd.sock" -> source, id; false for anything else.
bool parseEndpointEntry(const char* entry, bool* source, MIDIUniqueID* id) {
  unsigned value = 0;
  char kind[4] = {};
  int consumed = 0;
  if (sscanf(entry, "%3[a-z]-%8x.sock%n", kind, &value, &consumed) != 2 || entry[consumed] != 0 ||
      strlen(entry) != 17)
    return false;
  if (strcmp(kind, "src") != 0 && strcmp(kind, "dst") != 0) return false;
  *source = kind[0] == 's';
  *id = MIDIUniqueID(value);
  return *id != 0;
}

// An input port's socket: "in-<pid>-<serial>.sock".
bool isInputPortEntry(const char* entry) {
  unsigned long pid = 0, serial = 0;
  int consumed = 0;
  return sscanf(entry, "in-%lu-%lu.sock%n", &pid, &serial, &consumed) == 2 && entry[consumed] == 0;
}

bool isEndpointEvent(const char* name) {
  return strncmp(name, "src-", 4) == 0 || strncmp(name, "dst-", 4) == 0;
}

std::string readSmallFile(int folder, const std::string& entry) {
  int descriptor = openat(folder, entry.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (descriptor < 0) return {};
  char buffer[512];
  ssize_t got = read(descriptor, buffer, sizeof buffer);
  close(descriptor);
  return got > 0 ? std::string(buffer, size_t(got)) : std::string();
}

std::atomic<unsigned> sSerial{0};

// The buses of this process, whose sockets go as it exits: the MIDI system is never torn down
// on the way out, and a port's socket would otherwise stay in the folder for good.
class OpenBuses {
 public:
  static OpenBuses& shared() {
    static OpenBuses* const buses = new OpenBuses;  // used until the very end of the process
    return *buses;
  }
  void add(MIDIBus* bus) {
    Locker locker(mLock);
    mBuses.insert(bus);
  }
  void remove(MIDIBus* bus) {
    Locker locker(mLock);
    mBuses.erase(bus);
  }

 private:
  OpenBuses() : mProcess(getpid()) {
    std::atexit([] { shared().unlinkAll(); });
  }
  // A child forked without exec runs its parent's exit handlers: the sockets are not its own.
  void unlinkAll() {
    Locker locker(mLock);
    if (getpid() != mProcess) return;
    for (MIDIBus* bus : mBuses) bus->unlinkEntries();
  }

  const pid_t mProcess;
  Lock mLock;
  std::set<MIDIBus*> mBuses GUARDED_BY(mLock);
};

}  // namespace

std::unique_ptr<MIDIBackend> makeBus(Delivery delivery) { return MIDIBus::open(std::move(delivery)); }

std::unique_ptr<MIDIBus> MIDIBus::open(Delivery delivery) {
  const std::string folderPath = CFPlatform::userFolderPath("midi");
  // Another user's folder, or one that others can reach, would let them play or listen.
  const int folder = CFPlatform::openUserFolder("midi", true);
  if (folder < 0) {
    fprintf(stderr, "CoreMIDI: no folder of this user's alone at %s; MIDI is off\n", folderPath.c_str());
    return nullptr;
  }
  return std::unique_ptr<MIDIBus>(new MIDIBus(std::move(delivery), folderPath, folder));
}

MIDIBus::MIDIBus(Delivery delivery, std::string folderPath, int folder)
    : mDelivery(std::move(delivery)), mFolderPath(std::move(folderPath)), mFolder(folder) {
  mSendSocket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  mPoll = epoll_create1(EPOLL_CLOEXEC);
  mWatch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  mWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (mWatch >= 0) inotify_add_watch(mWatch, mFolderPath.c_str(), IN_MOVED_TO | IN_DELETE | IN_ONLYDIR);
  for (int descriptor : {mWatch, mWake}) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = descriptor;
    if (descriptor >= 0) epoll_ctl(mPoll, EPOLL_CTL_ADD, descriptor, &event);
  }
  mReceiver = std::thread([this] { receive(); });
  OpenBuses::shared().add(this);
}

MIDIBus::~MIDIBus() {
  OpenBuses::shared().remove(this);
  {
    Locker locker(mLock);
    mStopping = true;
  }
  const uint64_t one = 1;
  if (write(mWake, &one, sizeof one) < 0) {
  }
  if (mReceiver.joinable()) mReceiver.join();
  {
    Locker locker(mLock);
    std::vector<int> descriptors;
    for (const auto& [descriptor, socket] : mSockets) descriptors.push_back(descriptor);
    for (int descriptor : descriptors) closeSocket(descriptor);
  }
  for (int descriptor : {mSendSocket, mPoll, mWatch, mWake, mFolder})
    if (descriptor >= 0) close(descriptor);
}

int MIDIBus::bindEntry(const std::string& entry) {
  int descriptor = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (descriptor < 0) return -1;
  socklen_t length;
  sockaddr_un address = addressOf(mFolder, entry, &length);
  if (bind(descriptor, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    close(descriptor);
    return -1;
  }
  const int on = 1;
  setsockopt(descriptor, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
  // Room for bursts while the receiving thread is busy in a read procedure.
  const int size = 1 << 20;
  setsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  return descriptor;
}

void MIDIBus::unlinkEntries() {
  Locker locker(mLock);
  for (const auto& [descriptor, socket] : mSockets) {
    unlinkat(mFolder, socket.entry.c_str(), 0);
    if (socket.role != Role::Port) {
      const std::string stem = socket.entry.substr(0, socket.entry.size() - 5);
      unlinkat(mFolder, (stem + ".name").c_str(), 0);
    }
  }
}

void MIDIBus::closeSocket(int descriptor) {
  auto found = mSockets.find(descriptor);
  if (found == mSockets.end()) return;
  epoll_ctl(mPoll, EPOLL_CTL_DEL, descriptor, nullptr);
  unlinkat(mFolder, found->second.entry.c_str(), 0);
  if (found->second.role != Role::Port) {
    const std::string stem = found->second.entry.substr(0, found->second.entry.size() - 5);
    unlinkat(mFolder, (stem + ".name").c_str(), 0);
  }
  close(descriptor);
  mSockets.erase(found);
}

std::vector<EndpointInfo> MIDIBus::endpoints() {
  std::vector<EndpointInfo> found;
  int listingDescriptor = openat(mFolder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = listingDescriptor >= 0 ? fdopendir(listingDescriptor) : nullptr;
  if (!listing) {
    if (listingDescriptor >= 0) close(listingDescriptor);
    return found;
  }
  int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // A socket whose process is gone refuses connections.
  auto abandoned = [&](const char* name) {
    socklen_t length;
    sockaddr_un address = addressOf(mFolder, name, &length);
    return probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&address), length) != 0 &&
           errno == ECONNREFUSED;
  };
  while (dirent* entry = readdir(listing)) {
    EndpointInfo info;
    if (!parseEndpointEntry(entry->d_name, &info.source, &info.uniqueID)) {
      // An input port of a killed process is swept with the endpoints: nothing else would
      // ever remove it.
      if (isInputPortEntry(entry->d_name) && abandoned(entry->d_name)) unlinkat(mFolder, entry->d_name, 0);
      continue;
    }
    const std::string stem = endpointStem(info.source, info.uniqueID);
    // An endpoint's entry whose process is gone is removed, which the folder's watchers see as
    // a setup change.
    if (abandoned(entry->d_name)) {
      unlinkat(mFolder, entry->d_name, 0);
      unlinkat(mFolder, (stem + ".name").c_str(), 0);
      continue;
    }
    // Published only once its name is in place.
    info.name = readSmallFile(mFolder, stem + ".name");
    if (info.name.empty()) continue;
    found.push_back(std::move(info));
  }
  if (probe >= 0) close(probe);
  closedir(listing);
  std::sort(found.begin(), found.end(), [](const EndpointInfo& a, const EndpointInfo& b) {
    if (a.source != b.source) return a.source;
    return uint32_t(a.uniqueID) < uint32_t(b.uniqueID);
  });
  return found;
}

OSStatus MIDIBus::createEndpoint(bool source, const std::string& name, MIDIUniqueID* outID) {
  Locker locker(mLock);
  for (int attempt = 0; attempt < 16; ++attempt) {
    MIDIUniqueID id = 0;
    if (getrandom(&id, sizeof id, 0) != sizeof id || id == 0) continue;
    const std::string stem = endpointStem(source, id);
    // Binding fails on an id that another endpoint holds, so the id is this one's alone.
    int descriptor = bindEntry(stem + ".sock");
    if (descriptor < 0) {
      if (errno == EADDRINUSE) continue;
      return kMIDIServerStartErr;
    }
    const std::string temporary = ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(sSerial++);
    int file = openat(mFolder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const std::string shown = name.empty() ? stem : name.substr(0, 500);
    bool written = file >= 0 && write(file, shown.data(), shown.size()) == ssize_t(shown.size());
    if (file >= 0) close(file);
    mSockets[descriptor] = Socket{source ? Role::Source : Role::Destination, id, 0, stem + ".sock"};
    if (!written || renameat(mFolder, temporary.c_str(), mFolder, (stem + ".name").c_str()) != 0) {
      unlinkat(mFolder, temporary.c_str(), 0);
      closeSocket(descriptor);
      return kMIDIServerStartErr;
    }
    mEndpointSockets[id] = descriptor;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = descriptor;
    epoll_ctl(mPoll, EPOLL_CTL_ADD, descriptor, &event);
    *outID = id;
    return noErr;
  }
  return kMIDIIDNotUnique;
}

void MIDIBus::disposeEndpoint(MIDIUniqueID endpoint) {
  Locker locker(mLock);
  auto found = mEndpointSockets.find(endpoint);
  if (found == mEndpointSockets.end()) return;
  closeSocket(found->second);
  mEndpointSockets.erase(found);
  mSubscribers.erase(endpoint);
}

OSStatus MIDIBus::createInputPort(const std::string&, PortHandle* outPort) {
  Locker locker(mLock);
  const std::string entry = "in-" + std::to_string(getpid()) + "-" + std::to_string(sSerial++) + ".sock";
  unlinkat(mFolder, entry.c_str(), 0);
  int descriptor = bindEntry(entry);
  if (descriptor < 0) return kMIDIServerStartErr;
  const PortHandle port = mNextPort++;
  mSockets[descriptor] = Socket{Role::Port, 0, port, entry};
  mPortSockets[port] = descriptor;
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = descriptor;
  epoll_ctl(mPoll, EPOLL_CTL_ADD, descriptor, &event);
  *outPort = port;
  return noErr;
}

void MIDIBus::disposeInputPort(PortHandle port) {
  Locker locker(mLock);
  auto found = mPortSockets.find(port);
  if (found == mPortSockets.end()) return;
  closeSocket(found->second);
  mPortSockets.erase(found);
}

bool MIDIBus::sendTo(const std::string& entry, const std::vector<uint8_t>& datagram) {
  socklen_t length;
  sockaddr_un address = addressOf(mFolder, entry, &length);
  return sendto(mSendSocket, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                reinterpret_cast<sockaddr*>(&address), length) >= 0;
}

OSStatus MIDIBus::connect(PortHandle port, MIDIUniqueID source) {
  std::string entry;
  {
    Locker locker(mLock);
    auto found = mPortSockets.find(port);
    if (found == mPortSockets.end()) return kMIDIInvalidPort;
    entry = mSockets[found->second].entry;
  }
  if (!sendTo(endpointStem(true, source) + ".sock", encodeSubscription(WireKind::Subscribe, source, entry)))
    return errno == ENOENT || errno == ECONNREFUSED ? kMIDIUnknownEndpoint : kMIDIMessageSendErr;
  return noErr;
}

OSStatus MIDIBus::disconnect(PortHandle port, MIDIUniqueID source) {
  std::string entry;
  {
    Locker locker(mLock);
    auto found = mPortSockets.find(port);
    if (found == mPortSockets.end()) return kMIDIInvalidPort;
    entry = mSockets[found->second].entry;
  }
  sendTo(endpointStem(true, source) + ".sock", encodeSubscription(WireKind::Unsubscribe, source, entry));
  return noErr;
}

OSStatus MIDIBus::received(MIDIUniqueID source, const MIDIPacketList* list) {
  std::set<std::string> subscribers;
  {
    Locker locker(mLock);
    if (!mEndpointSockets.count(source) || mSockets[mEndpointSockets[source]].role != Role::Source)
      return kMIDIWrongEndpointType;
    subscribers = mSubscribers[source];
  }
  const auto datagrams = encodePackets(source, list, mach_absolute_time());
  std::set<std::string> gone;
  for (const std::string& entry : subscribers) {
    for (const auto& datagram : datagrams) {
      // A full queue belongs to a busy listener, which misses these packets as a slow
      // listener would; a refused or missing socket to a port that is gone.
      if (!sendTo(entry, datagram) && (errno == ECONNREFUSED || errno == ENOENT)) {
        gone.insert(entry);
        break;
      }
    }
  }
  if (!gone.empty()) {
    Locker locker(mLock);
    for (const std::string& entry : gone) mSubscribers[source].erase(entry);
  }
  return noErr;
}

OSStatus MIDIBus::send(MIDIUniqueID destination, const MIDIPacketList* list) {
  const std::string entry = endpointStem(false, destination) + ".sock";
  for (const auto& datagram : encodePackets(0, list, mach_absolute_time())) {
    if (!sendTo(entry, datagram))
      return errno == ENOENT || errno == ECONNREFUSED ? kMIDIUnknownEndpoint : kMIDIMessageSendErr;
  }
  return noErr;
}

size_t MIDIBus::connectionCount(MIDIUniqueID source) {
  Locker locker(mLock);
  auto found = mSubscribers.find(source);
  return found == mSubscribers.end() ? 0 : found->second.size();
}

void MIDIBus::handle(const Socket& socket, const WireMessage& message) {
  switch (socket.role) {
    case Role::Source:
      if (message.kind == WireKind::Packets || message.uniqueID != socket.uniqueID) return;
      {
        Locker locker(mLock);
        // Only while the source still exists: a subscription may race its disposal.
        if (!mEndpointSockets.count(socket.uniqueID)) return;
        auto& subscribers = mSubscribers[socket.uniqueID];
        // Bounded, so that a flood of subscriptions cannot grow the table without end.
        if (message.kind == WireKind::Subscribe && subscribers.size() < kMostSubscribers)
          subscribers.insert(message.portEntry);
        else if (message.kind == WireKind::Unsubscribe)
          subscribers.erase(message.portEntry);
      }
      return;
    case Role::Destination:
      if (message.kind == WireKind::Packets && mDelivery.toDestination)
        mDelivery.toDestination(socket.uniqueID, message.packets);
      return;
    case Role::Port:
      if (message.kind == WireKind::Packets && mDelivery.toPort)
        mDelivery.toPort(socket.port, message.uniqueID, message.packets);
      return;
  }
}

void MIDIBus::receive() {
  pthread_setname_np(pthread_self(), "CoreMIDI receive");
  std::vector<uint8_t> buffer(kReceiveBuffer);
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
  epoll_event events[16];
  for (;;) {
    int count = epoll_wait(mPoll, events, 16, -1);
    if (count < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < count; ++i) {
      const int descriptor = events[i].data.fd;
      if (descriptor == mWake) return;
      if (descriptor == mWatch) {
        alignas(inotify_event) char changes[4096];
        bool changed = false;
        for (ssize_t got; (got = read(mWatch, changes, sizeof changes)) > 0;) {
          for (char* at = changes; at < changes + got;) {
            auto* change = reinterpret_cast<inotify_event*>(at);
            if (change->len > 0 && isEndpointEvent(change->name)) changed = true;
            at += sizeof(inotify_event) + change->len;
          }
        }
        if (changed && mDelivery.setupChanged) mDelivery.setupChanged();
        continue;
      }
      // A bounded turn, so that a socket that is flooded (or kept full by the read procedure of
      // its own port) cannot starve the others.
      for (int turn = 0; turn < kDatagramsPerTurn; ++turn) {
        iovec vector{buffer.data(), buffer.size()};
        msghdr header{};
        header.msg_iov = &vector;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        // Read under the lock, and only while the socket is still the bus's: an endpoint disposed
        // of on another thread closes its descriptor, whose number a new socket may then take.
        ssize_t got = -1;
        {
          Locker locker(mLock);
          if (mSockets.count(descriptor)) got = recvmsg(descriptor, &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        }
        if (got < 0) break;
        const ucred* sender = nullptr;
        for (cmsghdr* part = CMSG_FIRSTHDR(&header); part; part = CMSG_NXTHDR(&header, part))
          if (part->cmsg_level == SOL_SOCKET && part->cmsg_type == SCM_CREDENTIALS)
            sender = reinterpret_cast<const ucred*>(CMSG_DATA(part));
        if (!sender || sender->uid != getuid() || (header.msg_flags & MSG_TRUNC)) continue;
        Socket socket;
        {
          Locker locker(mLock);
          auto found = mSockets.find(descriptor);
          if (found == mSockets.end()) break;
          socket = found->second;
        }
        if (auto message = decodeDatagram(buffer.data(), size_t(got))) handle(socket, *message);
      }
    }
    Locker locker(mLock);
    if (mStopping) return;
  }
}

}  // namespace CoreMIDIBackend
