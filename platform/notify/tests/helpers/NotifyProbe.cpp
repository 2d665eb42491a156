// Another process on the notification bus, for the tests:
//   NotifyProbe post <name>      posts the name; exits 0 when the post went out
//   NotifyProbe observe <name>   becomes an observer of the name, then ends at once without
//                                any clean-up at exit, as a crash would; exits 0 when it was
//                                an observer
//   NotifyProbe await <name>     becomes an observer of the name, prints "ready", and exits 0
//                                once the name is posted (1 when it is not within 20 seconds)
//   NotifyProbe send <socket> <name>
//                                sends the name straight to an observer's socket, around the
//                                bus; exits 0 when it reached the socket (an observer may hang
//                                up before the name goes)
//   NotifyProbe flood <name> <count>
//                                posts <name>.0 to <name>.<count - 1> in turn, as fast as the bus
//                                takes them, until its standard input ends; prints "flooding"
//                                once its first post went out; exits 0
#include <notify.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool inputEnded() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  return poll(&input, 1, 0) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "send") == 0) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::strlen(argv[2]) >= sizeof address.sun_path) return 2;
    std::strcpy(address.sun_path, argv[2]);
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 1;
    send(fd, argv[3], std::strlen(argv[3]), MSG_NOSIGNAL);
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "flood") == 0) {
    const long count = std::atol(argv[3]);
    if (count < 1) return 2;
    for (long post = 0;; ++post) {
      notify_post((std::string(argv[2]) + "." + std::to_string(post % count)).c_str());
      if (post == 0) {
        std::printf("flooding\n");
        std::fflush(stdout);
      }
      // Its parent's end is the end of its input.
      if (post % 256 == 0 && inputEnded()) return 0;
    }
  }
  if (argc != 3) return 2;
  if (std::strcmp(argv[1], "post") == 0) return notify_post(argv[2]) == NOTIFY_STATUS_OK ? 0 : 1;
  if (std::strcmp(argv[1], "observe") == 0) {
    int token = 0;
    _exit(notify_register_check(argv[2], &token) == NOTIFY_STATUS_OK ? 0 : 1);
  }
  if (std::strcmp(argv[1], "await") == 0) {
    int token = 0, check = 0;
    if (notify_register_check(argv[2], &token) != NOTIFY_STATUS_OK) return 1;
    notify_check(token, &check);  // the first check always answers 1
    std::printf("ready\n");
    std::fflush(stdout);
    for (int waited = 0; waited < 20000; ++waited) {
      if (notify_check(token, &check) == NOTIFY_STATUS_OK && check) return 0;
      usleep(1000);
    }
    return 1;
  }
  return 2;
}
