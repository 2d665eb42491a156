#pragma once
// The bus behind Darwin notifications (the Darwin notification center and the notify library):
// each user has a registry folder, the user's alone (mode 0700; where it lies,
// CFPlatformUserFolder.h tells), that holds one listening SOCK_SEQPACKET socket per observing
// process of that user. A poster connects once to every observer it finds there and sends
// each name it posts as one message over its own connection; an observer that is gone refuses
// the connection and its socket is removed. The poster keeps the folder's listing and its
// connections, and reads the folder again only when it changed, so that a post costs a stat
// and one send per observer. No other user can post to a user's observers: the folder keeps
// them out, and an observer hangs up on a poster of any user but its own and root.
//
// Every poster has a queue of its own at each observer: one that floods the bus fills only
// its own, and its further posts are dropped at its end, never another's. The receiving
// thread takes what waits on every connection and delivers it in turns
// (CFDarwinNotifyTurns.h), so that a flood of one name, or of many, delays another poster's
// names by a bounded number of deliveries, and posts of one name between two deliveries are
// one delivery. It reads each posting process within a budget (CFDarwinNotifyBudget.h), so
// that a flood costs the observing process a bounded share of a thread, however fast it goes.
#include <sys/types.h>

#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace CFDarwinNotify {

class NotifyBus {
 public:
  using Delivery = std::function<void(const std::string& name)>;

  // The process's bus; `deliver` receives every name posted to this process, on the bus's
  // receiving thread. The bus lives until the process ends.
  static NotifyBus& shared(Delivery deliver);

  // This user's registry folder of the current runtime folder.
  static std::string registryFolder();

  // Sends `name` to every observing process; false when no message could be sent at all
  // because the folder or a socket could not be had.
  bool post(const std::string& name);

  // Makes this process an observer in the current registry folder (once per folder).
  bool listen();

 private:
  explicit NotifyBus(Delivery deliver);
  void receive();
  // Reads the folder again when it is another one or changed since the last post, keeping the
  // connections to observers that are still there; false when there is no folder. Called
  // under mSendLock.
  bool refreshObservers(const std::string& folderPath);
  // Sends the name over the connection to the observer at `entry`, connecting first when there
  // is none; false when the observer is gone (its socket refuses connections). Called under
  // mSendLock.
  bool sendTo(const std::string& entry, const std::string& name);
  void forgetConnection(const std::string& entry);

  // What the last post found: the folder (held open, so that long paths reach its sockets
  // through /proc) and its socket entries, as of the folder's identity and change time, with
  // the connections to them that are open.
  struct Observers {
    std::string folderPath;
    int folder = -1;
    dev_t device = 0;
    ino_t inode = 0;
    timespec changed{};
    std::vector<std::string> entries;
  };
  std::mutex mSendLock;
  Observers mObservers;
  std::map<std::string, int> mConnections;

  Delivery mDeliver;
  std::mutex mLock;
  int mPoll = -1;
  std::set<std::string> mFolders;
  std::vector<std::string> mSocketPaths;
  bool mReceiving = false;
};

}  // namespace CFDarwinNotify
