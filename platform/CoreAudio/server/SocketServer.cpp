/*
 * Serves audio clients over a Unix SOCK_SEQPACKET socket. Each accepted socket becomes a
 * Connection with its own thread, which refuses peers that fail the trust check, requires Hello
 * before anything else, decodes each request into a call on Server, and replies with the request's
 * message and serial. StartIO additionally hands the client three descriptors of a new
 * shared-memory endpoint. A connection whose thread ends moves itself to a finished list, and a
 * separate reaper thread destroys it there, because its destructor joins that same thread.
 * listen() takes over a stale socket file, refuses to run beside a live server, and writes a pid
 * file.
 */
#include "SocketServer.h"

#include <CFPlatform/CFPlatformTrustedEntry.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "../backend/PacketSocket.h"
#include "SharedMemoryEndpoint.h"

namespace AudioServer {

using namespace AudioServerProtocol;

namespace {

// How long a send to a client may block before the client counts as stuck and is dropped.
constexpr time_t kSendTimeoutSeconds = 2;
// This caps the raw bytes of a qualifier, so a client cannot make the server buffer an arbitrary
// amount.
constexpr uint32_t kMaxQualifierSize = 4096;
// A qualifier as the client sent it: raw bytes, or an object whose reference is passed.
struct Qualifier {
  std::vector<uint8_t> bytes;
  RefPtr<const NSObject> object;
  CFTypeRef reference = nullptr;

  // For an object, what reaches Server is the pointer-sized reference itself, so the size is that
  // of CFTypeRef and the data points at the reference field.
  UInt32 size() const { return object ? UInt32(sizeof reference) : UInt32(bytes.size()); }
  const void* data() const { return object ? static_cast<const void*>(&reference) : bytes.data(); }
};

// The wire form is a flag byte followed by either a byte string or an encoded object; a null
// object counts as failure.
bool readQualifier(Reader& reader, Qualifier& qualifier) {
  uint8_t isObject = 0;
  if (!reader.get(isObject)) return false;
  if (!isObject) return reader.getBytes(qualifier.bytes, kMaxQualifierSize);
  CFTypeRef object = nullptr;
  if (!reader.getObject(object)) return false;
  // The RefPtr owns the received object and releases it with the Qualifier, while reference keeps
  // the raw value to pass on.
  qualifier.object = adopt(static_cast<const NSObject*>(object));
  qualifier.reference = object;
  return object != nullptr;
}

}  // namespace

class SocketServer::Connection final : public ClientEndpoint {
 public:
  Connection(SocketServer& owner, int socket) : mOwner(owner), mServer(owner.mServer), mSocket(socket) {
    timeval timeout{kSendTimeoutSeconds, 0};
    // With a send timeout, a client that stops reading makes sends fail after two seconds instead
    // of blocking indefinitely.
    setsockopt(mSocket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    mThread = std::thread([this] { run(); });
  }

  ~Connection() override {
    // Shutting the socket down wakes receivePacket so that run returns and join completes; the
    // descriptor is closed only after the thread can no longer use it.
    shutdown(mSocket, SHUT_RDWR);
    mThread.join();
    ::close(mSocket);
  }

  void propertiesChanged(AudioObjectID objectID, UInt32 count,
                         const AudioObjectPropertyAddress* addresses) override {
    Writer writer;
    writer.put(objectID);
    writer.put(count);
    for (UInt32 i = 0; i < count; ++i) writer.put(addresses[i]);
    // A notification carries serial 0 and status 0, since it answers no request.
    send(Header{uint32_t(Message::PropertiesChanged), 0, 0, 0}, writer);
  }

 private:
  void send(const Header& header, const Writer& payload, const std::vector<int>& fds = {}) {
    // Notifications may come from other threads while run is replying, so sends are serialized to
    // keep packets whole.
    std::lock_guard<std::mutex> guard(mSendLock);
    // A client that does not take what it is sent is stuck; it is dropped.
    if (!sendPacket(mSocket, header, payload.bytes(), fds)) shutdown(mSocket, SHUT_RDWR);
  }

  void reply(const Header& request, OSStatus status, const Writer& payload = Writer(),
             const std::vector<int>& fds = {}) {
    // Echoing message and serial lets the client match the reply to its request.
    send(Header{request.message, request.serial, status, 0}, payload, fds);
  }

  void report(const char* what) {
    std::fprintf(stderr, "moxicam-audiod: client %u (pid %d): %s\n", unsigned(mClientID), int(mPID), what);
  }

  void run() {
    // A process of another user is not served: it would record what this user plays, and play
    // into what this user records.
    const bool trusted = CFPlatform::peerIsTrusted(mSocket, &mPID);
    if (!trusted) report("is of another user: refused");
    // An untrusted peer skips the loop and goes straight to cleanup, with no client ID registered.
    while (trusted) {
      Packet packet;
      const int received = receivePacket(mSocket, packet);
      // Zero means the peer closed the socket or the destructor shut it down.
      if (received == 0) break;
      if (received < 0) {
        report("sent a packet that is not a request of the protocol");
        // A request whose header came whole is answered; a scrap names no request to answer.
        if (packet.headerKnown) reply(packet.header, kAudioHardwareBadPropertySizeError);
        continue;
      }
      // No request uses passed descriptors, so any the client attached are closed.
      packet.closeDescriptors();
      handle(packet);
    }
    if (mClientID) mServer.removeClient(mClientID);
    // After this, the reaper may destroy the connection; its destructor joins this thread.
    mOwner.connectionFinished(this);
  }

  void handle(const Packet& packet) {
    const Header& header = packet.header;
    Reader reader(packet.payload.data(), packet.payload.size());
    const auto message = Message(header.message);
    if (message == Message::Hello) {
      hello(header, reader);
      return;
    }
    // Every request other than Hello needs the client ID that Hello assigns.
    if (!mClientID) {
      report("made a request before introducing itself");
      reply(header, kAudioHardwareIllegalOperationError);
      return;
    }
    switch (message) {
      case Message::HasProperty:
      case Message::IsPropertySettable:
      case Message::GetPropertyDataSize:
      case Message::GetPropertyData:
      case Message::SetPropertyData:
        property(message, header, reader);
        return;
      case Message::StartIO:
      case Message::StopIO:
      case Message::GetCurrentTime:
        device(message, header, reader);
        return;
      default:
        report("sent a request the server does not know");
        reply(header, kAudioHardwareUnsupportedOperationError);
        return;
    }
  }

  void malformed(const Header& header) {
    report("sent a request whose size does not match its contents");
    reply(header, kAudioHardwareBadPropertySizeError);
  }

  void hello(const Header& header, Reader& reader) {
    int32_t pid = 0;
    CFTypeRef bundleID = nullptr;
    // Hello carries a pid and a bundle-ID object and nothing else; on failure a received object is
    // released here.
    if (!reader.get(pid) || !reader.getObject(bundleID) || !reader.atEnd()) {
      if (bundleID) CFRelease(bundleID);
      malformed(header);
      return;
    }
    // From here on, the RefPtr releases the bundle ID on every return path.
    RefPtr<const NSObject> owned = adopt(static_cast<const NSObject*>(bundleID));
    if (mClientID) {
      report("introduced itself twice");
      reply(header, kAudioHardwareIllegalOperationError);
      return;
    }
    // A bundle ID that is not a string is passed as null, but it is still released by the RefPtr.
    if (bundleID && CFGetTypeID(bundleID) != CFStringGetTypeID()) bundleID = nullptr;
    // The pid from the peer check wins; the pid the client claims is used only if the check gave
    // none.
    if (!mPID) mPID = pid;
    mClientID = mServer.addClient(mPID, static_cast<CFStringRef>(bundleID), this);
    Writer writer;
    writer.put(mClientID);
    reply(header, kAudioHardwareNoError, writer);
  }

  void property(Message message, const Header& header, Reader& reader) {
    AudioObjectID objectID = 0;
    AudioObjectPropertyAddress address{};
    if (!reader.get(objectID) || !reader.get(address)) return malformed(header);
    Writer writer;
    switch (message) {
      case Message::HasProperty:
        if (!reader.atEnd()) return malformed(header);
        // HasProperty answers in the status field, 1 or 0, with no payload.
        reply(header, mServer.hasProperty(mClientID, objectID, address) ? 1 : 0);
        return;
      case Message::IsPropertySettable: {
        if (!reader.atEnd()) return malformed(header);
        Boolean settable = false;
        const OSStatus status = mServer.isPropertySettable(mClientID, objectID, address, &settable);
        // The flag byte is sent even when status reports an error, so the reply always has the
        // same shape.
        writer.put(uint8_t(settable ? 1 : 0));
        reply(header, status, writer);
        return;
      }
      case Message::GetPropertyDataSize: {
        Qualifier qualifier;
        if (!readQualifier(reader, qualifier) || !reader.atEnd()) return malformed(header);
        UInt32 size = 0;
        const OSStatus status = mServer.getPropertyDataSize(mClientID, objectID, address, qualifier.size(),
                                                            qualifier.data(), &size);
        writer.put(size);
        reply(header, status, writer);
        return;
      }
      case Message::GetPropertyData:
        return getPropertyData(header, reader, objectID, address);
      default:
        return setPropertyData(header, reader, objectID, address);
    }
  }

  void getPropertyData(const Header& header, Reader& reader, AudioObjectID objectID,
                       const AudioObjectPropertyAddress& address) {
    UInt32 inDataSize = 0;
    Qualifier qualifier;
    if (!reader.get(inDataSize) || !readQualifier(reader, qualifier) || !reader.atEnd())
      return malformed(header);
    Writer writer;
    // An oversized request is answered with a byte-data flag and no bytes, keeping the reply's
    // layout.
    if (inDataSize > kMaxPropertyData) {
      report("asked for more property data than a request may carry");
      writer.put(uint8_t(0));
      writer.putBytes(nullptr, 0);
      reply(header, kAudioHardwareBadPropertySizeError, writer);
      return;
    }
    // At least one byte is allocated so data() points somewhere even for a zero size.
    std::vector<uint8_t> data(std::max<UInt32>(inDataSize, 1), 0);
    UInt32 written = 0;
    const OSStatus status = mServer.getPropertyData(mClientID, objectID, address, qualifier.size(),
                                                    qualifier.data(), inDataSize, &written, data.data());
    // For object selectors, the getter writes a CFTypeRef into the buffer; it is sent as an object
    // and the reference received here is then released.
    if (status == kAudioHardwareNoError && DataIsObject(address.mSelector) && written == sizeof(CFTypeRef)) {
      CFTypeRef object = nullptr;
      std::memcpy(&object, data.data(), sizeof object);
      writer.put(uint8_t(1));
      writer.putObject(object);
      if (object) CFRelease(object);
    } else {
      writer.put(uint8_t(0));
      // Never more than the buffer holds: if 12 bytes were reported with an 8-byte buffer, 8 are
      // sent.
      writer.putBytes(data.data(), std::min(written, inDataSize));
    }
    reply(header, status, writer);
  }

  void setPropertyData(const Header& header, Reader& reader, AudioObjectID objectID,
                       const AudioObjectPropertyAddress& address) {
    Qualifier qualifier;
    Qualifier data;
    // The value to set uses the same encoding as a qualifier.
    if (!readQualifier(reader, qualifier) || !readQualifier(reader, data) || !reader.atEnd()) {
      return malformed(header);
    }
    reply(header, mServer.setPropertyData(mClientID, objectID, address, qualifier.size(), qualifier.data(),
                                          data.size(), data.data()));
  }

  void device(Message message, const Header& header, Reader& reader) {
    AudioObjectID deviceID = 0;
    if (!reader.get(deviceID) || !reader.atEnd()) return malformed(header);
    if (message == Message::StopIO) {
      reply(header, mServer.stopIO(mClientID, deviceID));
      return;
    }
    if (message == Message::GetCurrentTime) {
      AudioTimeStamp time{};
      const OSStatus status = mServer.getCurrentTime(deviceID, &time);
      Writer writer;
      writer.put(time);
      reply(header, status, writer);
      return;
    }
    std::vector<int> descriptors;
    // Server calls this with the device layout; the endpoint itself goes to Server, so its
    // descriptors are duplicated for sending to the client.
    const OSStatus status = mServer.startIO(mClientID, deviceID, [&](const DeviceLayout& layout) {
      std::unique_ptr<SharedMemoryEndpoint> endpoint = SharedMemoryEndpoint::create(layout);
      if (endpoint) {
        descriptors = {dup(endpoint->memoryDescriptor()), dup(endpoint->cycleDescriptor()),
                       dup(endpoint->doneDescriptor())};
      }
      return std::unique_ptr<IOSessionEndpoint>(std::move(endpoint));
    });
    // Descriptors are sent only on success; the duplicates are closed in every case, after the
    // reply.
    reply(header, status, Writer(), status == kAudioHardwareNoError ? descriptors : std::vector<int>{});
    for (int fd : descriptors) ::close(fd);
  }

  SocketServer& mOwner;
  Server& mServer;
  const int mSocket;
  std::thread mThread;
  std::mutex mSendLock;
  UInt32 mClientID = 0;
  pid_t mPID = 0;
};

// The reaper thread starts here and waits for finished connections.
SocketServer::SocketServer(Server& server, size_t maxConnections)
    : mServer(server),
      mMaxConnections(maxConnections),
      mRefuser(maxConnections),
      mReaper([this] { reaperMain(); }) {}

SocketServer::~SocketServer() {
  // Connections are moved out under the lock but destroyed outside it, because each destructor
  // joins a thread that ends by taking this lock in connectionFinished.
  std::list<std::unique_ptr<Connection>> connections;
  {
    Locker locker(mConnectionsLock);
    connections.swap(mConnections);
  }
  connections.clear();
  {
    Locker locker(mConnectionsLock);
    // The reaper is stopped only after the connections are gone, so no connection is left in
    // mConnections afterwards.
    mStopReaper = true;
    mReaperWake.notify_all();
  }
  mReaper.join();
  // Connections still finished but not reaped are destroyed here, after the reaper has stopped.
  mFinished.clear();
  if (mListening >= 0) close(mListening);
  if (mOwnsFiles) {
    unlinkat(mFolder, kSocketName, 0);
    unlinkat(mFolder, kPidFileName, 0);
  }
  if (mFolder >= 0) close(mFolder);
}

bool SocketServer::listen(std::string& error) {
  const std::string path = socketPath();
  if (mFolder < 0) mFolder = openServerFolder(true);
  if (mFolder < 0) {
    error = "no folder of this user's alone for the audio server at " + serverFolder();
    return false;
  }
  const SocketAddress address(mFolder, kSocketName);
  if (!address.valid()) {
    error = "the socket path " + path + " cannot be used";
    return false;
  }
  // A socket file that answers belongs to a server that runs; one that does not is left over.
  const int probe = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  // A successful connect means a live server owns the socket file.
  if (probe >= 0 && connect(probe, address.get(), address.size()) == 0) {
    close(probe);
    error = "another audio server answers on " + path;
    return false;
  }
  if (probe >= 0) close(probe);
  // A leftover file would make bind fail, so it is removed first.
  unlinkat(mFolder, kSocketName, 0);
  mListening = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (mListening < 0 || bind(mListening, address.get(), address.size()) != 0 ||
      ::listen(mListening, 64) != 0) {
    error = "cannot listen on " + path + ": " + std::strerror(errno);
    return false;
  }
  // Only a server that bound the socket removes the socket and pid files in its destructor.
  mOwnsFiles = true;
  writePidFile();
  return true;
}

// Written aside as a new file, never through a link or into a pipe, and renamed into place.
void SocketServer::writePidFile() {
  // The dot-prefixed name with this process's pid avoids clashing with the real file or with
  // another server's temporary file.
  const std::string temporary = std::string(".") + kPidFileName + "." + std::to_string(getpid());
  // A leftover temporary file is removed so that the exclusive create below can succeed.
  unlinkat(mFolder, temporary.c_str(), 0);
  const int file =
      CFPlatform::openTrustedEntry(mFolder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644, S_IFREG);
  const std::string text = std::to_string(getpid()) + "\n";
  const bool written = file >= 0 && write(file, text.data(), text.size()) == ssize_t(text.size());
  if (file >= 0) close(file);
  // Renaming replaces the pid file in one step; on any failure the temporary file is removed.
  if (!written || renameat(mFolder, temporary.c_str(), mFolder, kPidFileName) != 0) {
    std::fprintf(stderr, "moxicam-audiod: cannot write its pid file %s: %s\n", pidFilePath().c_str(),
                 std::strerror(errno));
    unlinkat(mFolder, temporary.c_str(), 0);
  }
}

void SocketServer::acceptConnection() {
  const int client = accept4(mListening, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return;
  {
    Locker locker(mConnectionsLock);
    // The connection is built under the lock, so its thread cannot finish and search the list
    // before the connection is in it.
    if (mConnections.size() < mMaxConnections) {
      mConnections.push_back(std::make_unique<Connection>(*this, client));
      return;
    }
  }
  std::fprintf(stderr, "moxicam-audiod: refused a connection: %zu are served, the most it takes\n",
               mMaxConnections);
  // A client over the limit is handed to mRefuser instead of being served.
  mRefuser.refuse(client);
}

size_t SocketServer::connectionCount() const {
  Locker locker(mConnectionsLock);
  return mConnections.size();
}

void SocketServer::connectionFinished(Connection* connection) {
  Locker locker(mConnectionsLock);
  for (auto it = mConnections.begin(); it != mConnections.end(); ++it) {
    if (it->get() != connection) continue;
    // The connection cannot destroy itself, since its destructor joins its own thread, so the node
    // is moved to the reaper's list intact.
    mFinished.splice(mFinished.end(), mConnections, it);
    mReaperWake.notify_all();
    return;
  }
}

// Joins ended connections, off the threads that accept and serve.
void SocketServer::reaperMain() {
  pthread_setname_np(pthread_self(), "audio reaper");
  while (std::optional<std::list<std::unique_ptr<Connection>>> finished = nextFinished()) finished->clear();
}

std::optional<std::list<std::unique_ptr<SocketServer::Connection>>> SocketServer::nextFinished() {
  Locker locker(mConnectionsLock);
  while (!mStopReaper && mFinished.empty()) mReaperWake.wait(mConnectionsLock);
  // On a stop, anything still in mFinished is left for the destructor to clear.
  if (mStopReaper) return std::nullopt;
  std::list<std::unique_ptr<Connection>> finished;
  finished.swap(mFinished);
  return finished;
}

}  // namespace AudioServer
