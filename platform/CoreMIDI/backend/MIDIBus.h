#pragma once
// The per-user MIDI bus: a folder "midi", mode 0700 and owned by the user (where it lies,
// CFPlatformUserFolder.h tells), holding one datagram socket per endpoint ("src-<id>.sock",
// "dst-<id>.sock", each with its name in "<same>.name") and per input port
// ("in-<pid>-<n>.sock"). An input port connects to a source by sending it a subscription; the
// source sends its packets to every subscribed port. Every datagram is checked: it must carry
// the credentials of this user and parse. Endpoints appear when their name file is moved into
// place and go when their socket is removed; an inotify watch on the folder turns either into
// a setup change. A process that exits removes its sockets on the way out; those of a process
// that is killed refuse, and are passed over (and removed) by whoever meets them.
#include <objc/Lock.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "backend/MIDIBackend.h"

namespace CoreMIDIBackend {

class MIDIBus final : public MIDIBackend {
 public:
  // Null when the folder cannot be made or is not the user's alone.
  static std::unique_ptr<MIDIBus> open(Delivery delivery);
  ~MIDIBus() override;

  std::vector<EndpointInfo> endpoints() override;
  OSStatus createEndpoint(bool source, const std::string& name, MIDIUniqueID* outID) override;
  void disposeEndpoint(MIDIUniqueID endpoint) override;
  OSStatus createInputPort(const std::string& name, PortHandle* outPort) override;
  void disposeInputPort(PortHandle port) override;
  OSStatus connect(PortHandle port, MIDIUniqueID source) override;
  OSStatus disconnect(PortHandle port, MIDIUniqueID source) override;
  OSStatus received(MIDIUniqueID source, const MIDIPacketList* list) override;
  OSStatus send(MIDIUniqueID destination, const MIDIPacketList* list) override;

  size_t connectionCount(MIDIUniqueID source) override;

  // Removes the files of this bus's sockets; they stay open, so nothing else changes.
  void unlinkEntries();

 private:
  enum class Role { Source, Destination, Port };
  struct Socket {
    Role role = Role::Port;
    MIDIUniqueID uniqueID = 0;
    PortHandle port = 0;
    std::string entry;
  };

  MIDIBus(Delivery delivery, std::string folderPath, int folder);
  void receive();
  void handle(const Socket& socket, const WireMessage& message);
  // A socket bound to an entry of the folder, receiving with credentials; -1 on failure.
  int bindEntry(const std::string& entry);
  void closeSocket(int descriptor) REQUIRES(mLock);
  bool sendTo(const std::string& entry, const std::vector<uint8_t>& datagram);

  Delivery mDelivery;
  std::string mFolderPath;
  int mFolder = -1;
  int mSendSocket = -1;
  int mPoll = -1;
  int mWatch = -1;
  int mWake = -1;

  Lock mLock;
  std::map<int, Socket> mSockets GUARDED_BY(mLock);
  std::map<MIDIUniqueID, int> mEndpointSockets GUARDED_BY(mLock);
  std::map<PortHandle, int> mPortSockets GUARDED_BY(mLock);
  std::map<MIDIUniqueID, std::set<std::string>> mSubscribers GUARDED_BY(mLock);
  PortHandle mNextPort GUARDED_BY(mLock) = 1;
  bool mStopping GUARDED_BY(mLock) = false;
  std::thread mReceiver;
};

}  // namespace CoreMIDIBackend
