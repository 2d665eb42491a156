/*
 * Connects to the audio server over a Unix seqpacket socket and turns each library call into a
 * request packet awaiting its reply. connect checks the socket entry and the peer, starts the
 * reader thread, then sends Hello; only after a successful Hello is the connection marked
 * introduced, and only then can loss be reported. The reader files replies by serial for request()
 * to collect and hands property-change notices straight to the events. startIO turns the three
 * descriptors of its reply into a ClientIOSession kept per device until stopIO or destruction.
 */
#include "SocketConnection.h"

#include <CFPlatform/CFPlatformTrustedEntry.h>
#include <CoreFoundation/CFBundle.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "ClientIOSession.h"

namespace HALClient {

using namespace AudioServerProtocol;

namespace {

// How long a request waits for the server before it counts as gone.
constexpr auto kReplyTimeout = std::chrono::seconds(10);

// Object id then address open the payload of every property request.
void writeAddress(Writer& writer, AudioObjectID objectID, const AudioObjectPropertyAddress& address) {
  writer.put(objectID);
  writer.put(address);
}

}  // namespace

std::unique_ptr<Connection> SocketConnection::connect(ConnectionEvents& events) {
  const int folder = openServerFolder(false);
  if (folder < 0) return nullptr;
  const SocketAddress address(folder, kSocketName);
  // A socket is created only when the address fits and the entry checks out as a trusted socket.
  const bool reachable = address.valid() && CFPlatform::entryIsTrusted(folder, kSocketName, S_IFSOCK);
  const int fd = reachable ? socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0) : -1;
  const bool connected = fd >= 0 && ::connect(fd, address.get(), address.size()) == 0;
  // The address names the socket through /proc/self/fd of this folder, so the folder is closed
  // only after connect.
  close(folder);
  if (!connected) {
    if (fd >= 0) close(fd);
    return nullptr;
  }
  // What this process plays and records goes to a server of its own user (or root) only.
  pid_t server = 0;
  if (!CFPlatform::peerIsTrusted(fd, &server)) {
    std::fprintf(stderr, "AudioHardware: the audio server (pid %d) is of another user: refused\n",
                 int(server));
    close(fd);
    return nullptr;
  }
  // The constructor starts the reader thread, which is needed to receive the Hello reply. Each
  // early return below destroys the connection, joining that thread.
  std::unique_ptr<SocketConnection> connection(new SocketConnection(fd, events));
  // The process introduces itself: its id and its bundle identifier, when it has one.
  Writer hello;
  hello.put(int32_t(getpid()));
  CFStringRef bundleID = CFBundleGetIdentifier(CFBundleGetMainBundle());
  hello.putObject(bundleID);
  Packet reply;
  // A failed or timed-out Hello makes the process act as if no server runs.
  if (!connection->request(Message::Hello, hello, reply)) return nullptr;
  if (reply.header.status != kAudioHardwareNoError) {
    // A server that turns the process away says why; the process's calls then answer that no
    // server runs, and the reason is here for whoever wonders.
    Reader reader(reply.payload.data(), reply.payload.size());
    std::vector<uint8_t> reason;
    // At most 512 bytes of the reason are read and printed.
    if (reader.getBytes(reason, 512) && !reason.empty()) {
      std::fprintf(stderr, "AudioHardware: the audio server refused this process: %.*s\n", int(reason.size()),
                   reinterpret_cast<const char*>(reason.data()));
    }
    return nullptr;
  }
  // This fails when the reader already saw the socket close. The connection is then dropped
  // instead of being returned dead.
  if (!connection->markIntroduced()) return nullptr;
  return connection;
}

bool SocketConnection::markIntroduced() {
  // Taken under mRepliesLock, so either this sees mClosed and fails, or the reader later sees
  // mIntroduced and reports the loss; never both, never neither.
  std::lock_guard<std::mutex> guard(mRepliesLock);
  if (mClosed) return false;
  mIntroduced = true;
  return true;
}

SocketConnection::SocketConnection(int socket, ConnectionEvents& events) : mSocket(socket), mEvents(events) {
  mReader = std::thread([this] { readerMain(); });
}

SocketConnection::~SocketConnection() {
  {
    std::lock_guard<std::mutex> guard(mSessionsLock);
    // Sessions are torn down before the socket is shut down beneath them.
    mSessions.clear();
  }
  // Shutting down makes the reader's recvmsg return 0, ending its loop.
  shutdown(mSocket, SHUT_RDWR);
  // The last reference may go on the reader itself, as it tells that the server is gone; it
  // then has nothing left to do but return.
  if (mReader.get_id() == std::this_thread::get_id()) {
    mReader.detach();
  } else {
    mReader.join();
  }
  close(mSocket);
}

void SocketConnection::readerMain() {
  while (true) {
    Packet packet;
    const int received = receivePacket(mSocket, packet);
    if (received == 0) break;
    // A malformed packet is skipped; its descriptors were already closed.
    if (received < 0) continue;
    if (packet.header.message == uint32_t(Message::PropertiesChanged)) {
      Reader reader(packet.payload.data(), packet.payload.size());
      AudioObjectID objectID = 0;
      UInt32 count = 0;
      // More than 64 addresses, or a short payload, drops the notice.
      if (!reader.get(objectID) || !reader.get(count) || count > 64) continue;
      std::vector<AudioObjectPropertyAddress> addresses(count);
      bool good = true;
      // After the first failed read, the remaining reads are skipped.
      for (AudioObjectPropertyAddress& address : addresses) good = good && reader.get(address);
      if (good) mEvents.propertiesChanged(objectID, count, addresses.data());
      continue;
    }
    std::lock_guard<std::mutex> guard(mRepliesLock);
    // A reply goes under its serial and wakes every waiting request; each request takes only its
    // own.
    mReplies[packet.header.serial] = std::move(packet);
    mRepliesChanged.notify_all();
  }
  bool wasOpen;
  {
    std::lock_guard<std::mutex> guard(mRepliesLock);
    // Loss is reported only for a connection that was handed out and not already closed.
    wasOpen = mIntroduced && !mClosed;
    mClosed = true;
    mRepliesChanged.notify_all();
  }
  if (wasOpen) mEvents.connectionLost();
}

bool SocketConnection::request(Message message, const Writer& payload, Packet& reply) {
  uint32_t serial;
  {
    std::lock_guard<std::mutex> guard(mSendLock);
    // Serial 0 is never used: after 0xFFFFFFFF the counter wraps to 0, and that value is skipped
    // for 1.
    serial = mNextSerial++;
    if (serial == 0) serial = mNextSerial++;
    // Sending under mSendLock keeps serials in send order when several threads make requests at
    // once.
    if (!sendPacket(mSocket, Header{uint32_t(message), serial, 0, 0}, payload.bytes())) return false;
  }
  std::unique_lock<std::mutex> guard(mRepliesLock);
  // The wait ends on the reply, on the reader's close, or after kReplyTimeout.
  const bool answered =
      mRepliesChanged.wait_for(guard, kReplyTimeout, [&] { return mClosed || mReplies.count(serial); });
  auto found = mReplies.find(serial);
  // A timeout or a close without a reply reads as failure; callers then answer
  // kAudioHardwareNotRunningError.
  if (!answered || found == mReplies.end()) return false;
  reply = std::move(found->second);
  mReplies.erase(found);
  return true;
}

void SocketConnection::writeQualifier(Writer& writer, const AudioObjectPropertyAddress& address,
                                      UInt32 qualifierSize, const void* qualifier) {
  // A qualifier of pointer size under an object selector is sent as tag 1 and an encoded object;
  // anything else is tag 0 and raw bytes.
  if (QualifierIsObject(address.mSelector) && qualifierSize == sizeof(CFTypeRef)) {
    CFTypeRef object = nullptr;
    std::memcpy(&object, qualifier, sizeof object);
    writer.put(uint8_t(1));
    writer.putObject(object);
    return;
  }
  writer.put(uint8_t(0));
  writer.putBytes(qualifier, qualifierSize);
}

Boolean SocketConnection::hasProperty(AudioObjectID objectID, const AudioObjectPropertyAddress& address) {
  Writer writer;
  writeAddress(writer, objectID, address);
  Packet reply;
  // Status 1 means present; any failure of the request reads as absent.
  return request(Message::HasProperty, writer, reply) && reply.header.status == 1;
}

OSStatus SocketConnection::isPropertySettable(AudioObjectID objectID,
                                              const AudioObjectPropertyAddress& address,
                                              Boolean* outIsSettable) {
  Writer writer;
  writeAddress(writer, objectID, address);
  Packet reply;
  if (!request(Message::IsPropertySettable, writer, reply)) return kAudioHardwareNotRunningError;
  Reader reader(reply.payload.data(), reply.payload.size());
  uint8_t settable = 0;
  // The out value is written only on success with a readable payload.
  if (reply.header.status == kAudioHardwareNoError && reader.get(settable)) *outIsSettable = settable != 0;
  return reply.header.status;
}

OSStatus SocketConnection::getPropertyDataSize(AudioObjectID objectID,
                                               const AudioObjectPropertyAddress& address,
                                               UInt32 qualifierSize, const void* qualifier,
                                               UInt32* outDataSize) {
  Writer writer;
  writeAddress(writer, objectID, address);
  writeQualifier(writer, address, qualifierSize, qualifier);
  Packet reply;
  if (!request(Message::GetPropertyDataSize, writer, reply)) return kAudioHardwareNotRunningError;
  Reader reader(reply.payload.data(), reply.payload.size());
  UInt32 size = 0;
  if (reply.header.status == kAudioHardwareNoError && reader.get(size)) *outDataSize = size;
  return reply.header.status;
}

OSStatus SocketConnection::getPropertyData(AudioObjectID objectID, const AudioObjectPropertyAddress& address,
                                           UInt32 qualifierSize, const void* qualifier, UInt32* ioDataSize,
                                           void* outData) {
  Writer writer;
  writeAddress(writer, objectID, address);
  // The caller's capacity goes to the server, ahead of the qualifier.
  writer.put(*ioDataSize);
  writeQualifier(writer, address, qualifierSize, qualifier);
  Packet reply;
  if (!request(Message::GetPropertyData, writer, reply)) return kAudioHardwareNotRunningError;
  Reader reader(reply.payload.data(), reply.payload.size());
  uint8_t isObject = 0;
  // A reply without a tag byte yields no data and the server's status.
  if (!reader.get(isObject)) {
    *ioDataSize = 0;
    return reply.header.status;
  }
  if (isObject) {
    CFTypeRef object = nullptr;
    // An object needs room for a pointer; one that was read but cannot be returned is released.
    if (!reader.getObject(object) || *ioDataSize < sizeof object) {
      if (object) CFRelease(object);
      *ioDataSize = 0;
      return reply.header.status == kAudioHardwareNoError ? kAudioHardwareUnspecifiedError
                                                          : reply.header.status;
    }
    std::memcpy(outData, &object, sizeof object);
    *ioDataSize = sizeof object;
    return reply.header.status;
  }
  std::vector<uint8_t> data;
  // The capacity bounds the read, so more data than fits fails instead of overflowing outData.
  if (!reader.getBytes(data, *ioDataSize)) {
    *ioDataSize = 0;
    return reply.header.status == kAudioHardwareNoError ? kAudioHardwareUnspecifiedError
                                                        : reply.header.status;
  }
  if (!data.empty()) std::memcpy(outData, data.data(), data.size());
  *ioDataSize = UInt32(data.size());
  return reply.header.status;
}

OSStatus SocketConnection::setPropertyData(AudioObjectID objectID, const AudioObjectPropertyAddress& address,
                                           UInt32 qualifierSize, const void* qualifier, UInt32 inDataSize,
                                           const void* inData) {
  Writer writer;
  writeAddress(writer, objectID, address);
  writeQualifier(writer, address, qualifierSize, qualifier);
  // Data uses the same tagging as the qualifier, decided by DataIsObject.
  if (DataIsObject(address.mSelector) && inDataSize == sizeof(CFTypeRef)) {
    CFTypeRef object = nullptr;
    std::memcpy(&object, inData, sizeof object);
    writer.put(uint8_t(1));
    writer.putObject(object);
  } else {
    writer.put(uint8_t(0));
    writer.putBytes(inData, inDataSize);
  }
  Packet reply;
  if (!request(Message::SetPropertyData, writer, reply)) return kAudioHardwareNotRunningError;
  return reply.header.status;
}

OSStatus SocketConnection::startIO(AudioObjectID deviceID, IOCycleHandler* handler) {
  Writer writer;
  writer.put(deviceID);
  Packet reply;
  if (!request(Message::StartIO, writer, reply)) return kAudioHardwareNotRunningError;
  if (reply.header.status != kAudioHardwareNoError) {
    // Descriptors sent along with a refusal are closed.
    reply.closeDescriptors();
    return reply.header.status;
  }
  // A successful reply must carry exactly three descriptors.
  if (reply.fds.size() != 3) {
    reply.closeDescriptors();
    return kAudioHardwareUnspecifiedError;
  }
  std::unique_ptr<ClientIOSession> session =
      ClientIOSession::open(deviceID, reply.fds[0], reply.fds[1], reply.fds[2], handler);
  if (!session) {
    // When the session cannot be opened, the server is told to stop the I/O it just started.
    stopIO(deviceID);
    return kAudioHardwareUnspecifiedError;
  }
  std::lock_guard<std::mutex> guard(mSessionsLock);
  // A session already there for the device is replaced and destroyed.
  mSessions[deviceID] = std::move(session);
  return kAudioHardwareNoError;
}

OSStatus SocketConnection::stopIO(AudioObjectID deviceID) {
  Writer writer;
  writer.put(deviceID);
  Packet reply;
  // The session is removed even when the server does not answer.
  const bool answered = request(Message::StopIO, writer, reply);
  std::unique_ptr<ClientIOSession> session;
  {
    std::lock_guard<std::mutex> guard(mSessionsLock);
    auto found = mSessions.find(deviceID);
    if (found != mSessions.end()) {
      session = std::move(found->second);
      mSessions.erase(found);
    }
  }
  // `session` dies on return, after mSessionsLock was released.
  return answered ? reply.header.status : kAudioHardwareNotRunningError;
}

OSStatus SocketConnection::getCurrentTime(AudioObjectID deviceID, AudioTimeStamp* outTime) {
  {
    std::lock_guard<std::mutex> guard(mSessionsLock);
    auto found = mSessions.find(deviceID);
    // A running session answers from its own state, without a round trip to the server.
    if (found != mSessions.end()) return found->second->currentTime(outTime);
  }
  Writer writer;
  writer.put(deviceID);
  Packet reply;
  if (!request(Message::GetCurrentTime, writer, reply)) return kAudioHardwareNotRunningError;
  Reader reader(reply.payload.data(), reply.payload.size());
  AudioTimeStamp time{};
  if (reply.header.status == kAudioHardwareNoError && reader.get(time)) *outTime = time;
  return reply.header.status;
}

}  // namespace HALClient
