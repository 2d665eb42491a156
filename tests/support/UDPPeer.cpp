// udp-peer: a UDP socket on the loopback address that a test drives line by line, as another
// user runs it, for the tests of whom a loopback UDP service serves. Each command gets one
// line in answer:
//   bind PORT        binds 127.0.0.1:PORT (0: any free port)   "bound <port>", "taken" or "error <why>"
//   send PORT HEX    sends the bytes to 127.0.0.1:PORT          "sent" or "error <why>"
//   count            reads every datagram waiting               "got <n>"
//   close            closes the socket                          "closed"
// It ends when its input does.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

sockaddr_in loopback(unsigned port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(uint16_t(port));
  return address;
}

std::string bindTo(int& fd, unsigned port) {
  if (fd >= 0) close(fd);
  fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_UDP);
  if (fd < 0) return std::string("error ") + strerror(errno);
  sockaddr_in address = loopback(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    close(fd);
    fd = -1;
    return error == EADDRINUSE ? "taken" : std::string("error ") + strerror(error);
  }
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return "bound " + std::to_string(ntohs(address.sin_port));
}

std::string sendTo(int fd, unsigned port, const std::string& hex) {
  std::vector<unsigned char> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
  const sockaddr_in address = loopback(port);
  if (sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&address),
             sizeof address) != ssize_t(bytes.size()))
    return std::string("error ") + strerror(errno);
  return "sent";
}

size_t drain(int fd) {
  size_t count = 0;
  unsigned char datagram[2048];
  while (fd >= 0 && recv(fd, datagram, sizeof datagram, 0) >= 0) ++count;
  return count;
}

}  // namespace

int main() {
  int fd = -1;
  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream words(line);
    std::string command, hex;
    unsigned port = 0;
    words >> command;
    std::string answer;
    if (command == "bind" && words >> port) {
      answer = bindTo(fd, port);
    } else if (command == "send" && words >> port >> hex) {
      answer = sendTo(fd, port, hex);
    } else if (command == "count") {
      answer = "got " + std::to_string(drain(fd));
    } else if (command == "close") {
      if (fd >= 0) close(fd);
      fd = -1;
      answer = "closed";
    } else {
      answer = "error unknown command";
    }
    std::cout << answer << std::endl;
  }
  if (fd >= 0) close(fd);
  return 0;
}
