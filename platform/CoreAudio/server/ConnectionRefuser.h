#pragma once
// Turns away the connections past the audio server's cap, each with the reason, on a thread of
// its own. A refused client is given a while to send its introduction, which the answer goes to;
// all of them are waited for at once, so that one that stays silent holds up neither the other
// refusals nor the server's other work.
#include <atomic>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace AudioServer {

class ConnectionRefuser {
 public:
  // Refused sockets waiting for their introduction; past this many, one is closed without an
  // answer.
  static constexpr size_t kMaxWaiting = 64;

  // `cap`: the connections the server serves, which the answer names.
  explicit ConnectionRefuser(size_t cap);
  ~ConnectionRefuser();
  ConnectionRefuser(const ConnectionRefuser&) = delete;
  ConnectionRefuser& operator=(const ConnectionRefuser&) = delete;

  // Takes the socket of a connection that is not served.
  void refuse(int socket);

 private:
  void threadMain();

  const size_t mCap;
  const int mWake;
  std::mutex mLock;
  std::vector<int> mArrived;  // under mLock, until the thread takes them
  bool mStop = false;         // under mLock
  std::atomic<size_t> mWaiting{0};
  std::thread mThread;
};

}  // namespace AudioServer
