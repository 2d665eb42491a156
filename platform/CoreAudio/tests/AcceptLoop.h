#pragma once
// The audio server program's loop that takes new connections, on a thread of the test: it
// listens on the server's socket from its start and stops with it.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "SocketServer.h"

class AcceptLoop {
 public:
  explicit AcceptLoop(AudioServer::SocketServer& sockets) {
    std::string error;
    EXPECT_TRUE(sockets.listen(error)) << error;
    mAccepting = std::thread([this, &sockets] {
      while (true) {
        pollfd waits[2] = {{sockets.listeningSocket(), POLLIN, 0}, {mStop, POLLIN, 0}};
        if (poll(waits, 2, -1) < 0) continue;
        if (waits[1].revents) return;
        if (waits[0].revents & POLLIN) sockets.acceptConnection();
      }
    });
  }
  ~AcceptLoop() {
    const uint64_t one = 1;
    (void)!write(mStop, &one, sizeof one);
    mAccepting.join();
    close(mStop);
  }
  AcceptLoop(const AcceptLoop&) = delete;
  AcceptLoop& operator=(const AcceptLoop&) = delete;

 private:
  const int mStop = eventfd(0, EFD_CLOEXEC);
  std::thread mAccepting;
};
