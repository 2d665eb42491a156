// Messages on a connection to this process's notification socket, as any poster of this user
// can send them: each input is sent as one message, and a sentinel name posted after it shows
// that it has been taken in and handed to the observers of whatever name it spelled. An input
// the observer hangs up on (an empty one) is followed by a new connection.
#include <CFPlatform/CFDarwinNotify.h>
#include <dirent.h>
#include <notify.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzRoot.h"

namespace {

std::atomic<long> gSentinels{0};
int gSender = -1;
std::string gSocketPath;

// A connection of its own to this process's socket, made anew when the observer hung up.
bool sendMessage(const uint8_t* data, size_t size) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (gSocketPath.empty() || gSocketPath.size() >= sizeof address.sun_path) return false;
  gSocketPath.copy(address.sun_path, gSocketPath.size());
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (gSender < 0) {
      gSender = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
      if (connect(gSender, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
    }
    if (send(gSender, data, size, MSG_NOSIGNAL) >= 0) return true;
    close(gSender);
    gSender = -1;
  }
  return false;
}

// This process's socket in the registry folder.
std::string ownSocket() {
  const std::string prefix = std::to_string(getpid()) + "-";
  const std::string folder = _CFDarwinNotifyRegistryPath();
  std::string found;
  if (DIR* listing = opendir(folder.c_str())) {
    while (dirent* entry = readdir(listing))
      if (std::string(entry->d_name).rfind(prefix, 0) == 0) found = folder + "/" + entry->d_name;
    closedir(listing);
  }
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::privateRoot();
  dispatch_queue_t queue = dispatch_queue_create("fuzz notifications", DISPATCH_QUEUE_SERIAL);
  int token = 0;
  for (const char* name : {"com.example.fuzz", "com.example.fuzz.other", ""})
    if (*name) notify_register_dispatch(name, &token, queue, [](int) {});
  notify_register_dispatch("com.example.fuzz.sentinel", &token, queue, [](int) { ++gSentinels; });
  gSocketPath = ownSocket();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!sendMessage(data, size)) return 0;
  const long before = gSentinels;
  notify_post("com.example.fuzz.sentinel");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (gSentinels == before) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "the notification after the datagram never came\n");
      std::abort();
    }
    sched_yield();
  }
  return 0;
}
