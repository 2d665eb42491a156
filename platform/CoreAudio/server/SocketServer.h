#pragma once
// The audio server's socket: one connection per client process, each served by a thread of
// its own that answers the process's requests and is the process's client of the server.
// A request that does not parse is answered with a status and a report on standard error;
// the connection and the server go on. A connection that ends is released at once (its
// descriptor and its thread); past the cap, a new connection's introduction is answered with
// a refusal that says why, and the connection is closed.
#include <objc/Lock.h>

#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "ConnectionRefuser.h"
#include "Server.h"

namespace AudioServer {

class SocketServer {
 public:
  static constexpr size_t kMaxConnections = 256;

  explicit SocketServer(Server& server, size_t maxConnections = kMaxConnections);
  ~SocketServer();
  SocketServer(const SocketServer&) = delete;
  SocketServer& operator=(const SocketServer&) = delete;

  // Binds the socket in the user's audio server folder and writes the pid file there; false,
  // with the reason, when another audio server answers there, the folder is refused, or the
  // socket cannot be made. Only processes of this user and root are served.
  bool listen(std::string& error);
  int listeningSocket() const { return mListening; }
  // Accepts a pending connection and serves it.
  void acceptConnection();
  // The connections served now.
  size_t connectionCount() const;

 private:
  class Connection;

  // From a connection's own thread as it ends.
  void connectionFinished(Connection* connection);
  void writePidFile();
  void reaperMain();
  // Waits for ended connections and takes them; none once the server stops.
  std::optional<std::list<std::unique_ptr<Connection>>> nextFinished();

  Server& mServer;
  const size_t mMaxConnections;
  int mListening = -1;
  int mFolder = -1;  // the user's folder of the audio server, open and checked
  bool mOwnsFiles = false;
  mutable Lock mConnectionsLock;
  std::condition_variable_any mReaperWake;
  std::list<std::unique_ptr<Connection>> mConnections GUARDED_BY(mConnectionsLock);
  // Ended connections, for the reaper to release.
  std::list<std::unique_ptr<Connection>> mFinished GUARDED_BY(mConnectionsLock);
  ConnectionRefuser mRefuser;
  bool mStopReaper GUARDED_BY(mConnectionsLock) = false;
  std::thread mReaper;
};

}  // namespace AudioServer
