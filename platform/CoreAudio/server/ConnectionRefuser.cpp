/*
 * Puts the refuser's thread to work. refuse queues a socket under mLock and signals the eventfd.
 * The thread moves queued sockets into its own list with a deadline and polls them all with the
 * eventfd. It answers the ones that turn readable and closes the ones whose deadline passes.
 * mWaiting counts sockets handed over and not yet closed, which bounds the backlog across both
 * threads. The destructor sets mStop, wakes the thread, joins it and then closes whatever is still
 * queued.
 */
#include "ConnectionRefuser.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "../backend/PacketSocket.h"

namespace AudioServer {

using namespace AudioServerProtocol;

namespace {

using Clock = std::chrono::steady_clock;

// How long a refused connection is given to send its introduction, so that it hears why.
constexpr std::chrono::milliseconds kIntroductionWait{500};

struct Waiting {
  int socket;
  Clock::time_point deadline;
};

// Answers the introduction that came on a refused socket with the reason. The introduction is
// read before the socket is closed: a socket closed with a request unread resets the peer, which
// would then never see the answer.
void answer(int socket, size_t cap) {
  Packet packet;
  if (receivePacket(socket, packet) > 0 && packet.header.message == uint32_t(Message::Hello)) {
    const std::string reason =
        "the audio server serves " + std::to_string(cap) + " connections, the most it takes";
    Writer writer;
    writer.putBytes(reason.data(), uint32_t(reason.size()));
    sendPacket(socket,
               Header{packet.header.message, packet.header.serial, kAudioHardwareIllegalOperationError, 0},
               writer.bytes());
  }
  packet.closeDescriptors();
}

}  // namespace

ConnectionRefuser::ConnectionRefuser(size_t cap)
    : mCap(cap), mWake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), mThread([this] { threadMain(); }) {}

ConnectionRefuser::~ConnectionRefuser() {
  {
    std::lock_guard<std::mutex> guard(mLock);
    mStop = true;
  }
  const uint64_t one = 1;
  (void)!write(mWake, &one, sizeof one);
  mThread.join();
  for (int socket : mArrived) ::close(socket);
  close(mWake);
}

void ConnectionRefuser::refuse(int socket) {
  // fetch_add reserves a place before the check. Past the limit, the reservation is undone and the
  // socket is closed unanswered.
  if (mWaiting.fetch_add(1) >= kMaxWaiting) {
    mWaiting.fetch_sub(1);
    ::close(socket);
    return;
  }
  {
    std::lock_guard<std::mutex> guard(mLock);
    mArrived.push_back(socket);
  }
  const uint64_t one = 1;
  (void)!write(mWake, &one, sizeof one);
}

void ConnectionRefuser::threadMain() {
  pthread_setname_np(pthread_self(), "audio refusals");
  std::vector<Waiting> waiting;
  std::vector<pollfd> waits;
  // Closes the socket, drops it from the list and releases its place in mWaiting.
  auto finish = [&](size_t index) {
    ::close(waiting[index].socket);
    waiting.erase(waiting.begin() + std::ptrdiff_t(index));
    mWaiting.fetch_sub(1);
  };
  while (true) {
    {
      std::lock_guard<std::mutex> guard(mLock);
      if (mStop) break;
      for (int socket : mArrived) waiting.push_back({socket, Clock::now() + kIntroductionWait});
      mArrived.clear();
    }
    waits.assign(1, pollfd{mWake, POLLIN, 0});
    // Stays -1, so poll waits forever, when nothing is waiting. Otherwise it becomes the
    // milliseconds to the nearest deadline, rounded up so poll does not wake just short of it.
    int timeout = -1;
    const Clock::time_point now = Clock::now();
    for (const Waiting& each : waiting) {
      waits.push_back({each.socket, POLLIN, 0});
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(std::max(each.deadline - now, Clock::duration(0)));
      if (timeout < 0 || left.count() < timeout) timeout = int(left.count());
    }
    // A failed poll, for example one interrupted by a signal, just goes around again.
    if (poll(waits.data(), nfds_t(waits.size()), timeout) < 0) continue;
    if (waits[0].revents) {
      uint64_t signals = 0;
      (void)!read(mWake, &signals, sizeof signals);
    }
    const Clock::time_point after = Clock::now();
    // Walks backwards so erase does not shift entries not yet visited. waits[i + 1] belongs to
    // waiting[i] because waits[0] is the eventfd.
    for (size_t i = waiting.size(); i-- > 0;) {
      if (waits[i + 1].revents) {
        answer(waiting[i].socket, mCap);
        finish(i);
      } else if (after >= waiting[i].deadline) {
        finish(i);
      }
    }
  }
  // Sockets still waiting at stop are closed without an answer.
  for (const Waiting& each : waiting) ::close(each.socket);
}

}  // namespace AudioServer
