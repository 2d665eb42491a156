// Another process that registers a service for the tests:
//   DNSServiceProbe <name> <port> <type>
// registers the service, says "registered <name>" on its standard output, and keeps it until
// its standard input ends (or it is killed, as a crash would end it). A line "exit" ends it at
// once without letting go of the service, as a program that exits with it standing.
#include <arpa/inet.h>
#include <dns_sd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Held for the life of the process, so that one that exits with the service standing has not
// lost it.
DNSServiceRef service = nullptr;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const uint16_t port = htons(uint16_t(std::atoi(argv[2])));
  if (DNSServiceRegister(&service, 0, 0, argv[1], argv[3], "local.", nullptr, port, 0, nullptr, nullptr,
                         nullptr) != kDNSServiceErr_NoError) {
    return 1;
  }
  std::printf("registered %s\n", argv[1]);
  std::fflush(stdout);
  char line[64];
  while (std::fgets(line, sizeof line, stdin)) {
    if (std::strcmp(line, "exit\n") == 0) return 0;
  }
  DNSServiceRefDeallocate(service);
  return 0;
}
