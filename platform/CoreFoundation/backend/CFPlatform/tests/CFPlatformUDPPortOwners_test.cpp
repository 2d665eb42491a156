// Who holds a loopback UDP port: the sockets a datagram to 127.0.0.1 would reach, and their
// owners, from each of the two sources; and the rule that a port is a user's own. Every socket
// takes a port the system picks, so that tests running beside these never meet them.
#include <CFPlatform/CFPlatformUDPPortOwners.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "AnotherUser.h"
#include "RunningChild.h"
#include "backend/CFUDPPortOwnerSources.h"

namespace {

using CFPlatform::UDPPortOwner;

// Each source comes with a label for failure messages; Either is listed too, so the combined path
// is checked alongside the two it chooses between.
struct Source {
  const char* name;
  CFUDPPortOwnerSource source;
};
const Source kSources[] = {{"diagnostics", CFUDPPortOwnerSource::Diagnostics},
                           {"table", CFUDPPortOwnerSource::Table},
                           {"either", CFUDPPortOwnerSource::Either}};

// Gives room for 8 owners; the count answered may be larger than the room, so the test asks that
// it is at most 8 here. A negative answer is a failure and leaves an empty list.
std::vector<UDPPortOwner> ownersFrom(CFUDPPortOwnerSource source, uint16_t first, uint32_t count) {
  std::vector<UDPPortOwner> owners(8);
  const long found =
      CFCopyLoopbackUDPPortOwnersFrom(source, first, count, owners.data(), long(owners.size()));
  EXPECT_GE(found, 0);
  EXPECT_LE(found, 8);
  owners.resize(size_t(std::max(found, 0l)));
  return owners;
}

class Socket {
 public:
  // SOCK_CLOEXEC keeps these sockets out of the child processes that other tests start.
  Socket(int family, int type) : mFD(socket(family, type | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (mFD >= 0) close(mFD);
  }
  bool ok() const { return mFD >= 0; }
  int fd() const { return mFD; }
  // Binds to `address` on a port the system picks; answers the port, 0 when it failed.
  uint16_t bindTo(const char* address, bool onlyIPv6 = false) {
    if (!ok()) return 0;
    sockaddr_storage storage{};
    socklen_t length;
    if (std::string(address).find(':') == std::string::npos) {
      auto* in = reinterpret_cast<sockaddr_in*>(&storage);
      in->sin_family = AF_INET;
      if (inet_pton(AF_INET, address, &in->sin_addr) != 1) return 0;
      length = sizeof(sockaddr_in);
    } else {
      const int only = onlyIPv6;
      // IPV6_V6ONLY must be set before bind; left off, an IPv6 socket bound to "::" also takes
      // IPv4 datagrams on its port.
      setsockopt(mFD, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
      auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
      in6->sin6_family = AF_INET6;
      if (inet_pton(AF_INET6, address, &in6->sin6_addr) != 1) return 0;
      length = sizeof(sockaddr_in6);
    }
    if (bind(mFD, reinterpret_cast<sockaddr*>(&storage), length) != 0) return 0;
    // Binding asks for port 0, so the system picks one; getsockname reads back which.
    getsockname(mFD, reinterpret_cast<sockaddr*>(&storage), &length);
    return storage.ss_family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in*>(&storage)->sin_port)
                                        : ntohs(reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
  }

 private:
  int mFD;
};

// IPv6 counts as usable only when a datagram socket can bind to ::1; otherwise the IPv6 cases are
// skipped.
bool hasIPv6() {
  Socket probe(AF_INET6, SOCK_DGRAM);
  return probe.bindTo("::1") != 0;
}

TEST(CFPlatformUDPPortOwners, ListsTheSocketsThatTakeLoopbackDatagrams) {
  struct Case {
    const char* name;
    int family, type;
    const char* address;
    bool onlyIPv6;
    bool connected;
    bool listed;
    bool listedByTable;  // the table cannot tell an IPv6 socket that refuses IPv4
  };
  const Case cases[] = {
      {"127.0.0.1", AF_INET, SOCK_DGRAM, "127.0.0.1", false, false, true, true},
      {"every IPv4 address", AF_INET, SOCK_DGRAM, "0.0.0.0", false, false, true, true},
      {"connected", AF_INET, SOCK_DGRAM, "127.0.0.1", false, true, true, true},
      {"another loopback address", AF_INET, SOCK_DGRAM, "127.0.0.2", false, false, false, false},
      {"TCP", AF_INET, SOCK_STREAM, "127.0.0.1", false, false, false, false},
      {"every address, IPv4 too", AF_INET6, SOCK_DGRAM, "::", false, false, true, true},
      {"every IPv6 address only", AF_INET6, SOCK_DGRAM, "::", true, false, false, true},
      {"127.0.0.1 as IPv6", AF_INET6, SOCK_DGRAM, "::ffff:127.0.0.1", false, false, true, true},
      {"::1", AF_INET6, SOCK_DGRAM, "::1", false, false, false, false},
  };
  const bool ipv6 = hasIPv6();
  for (const Case& c : cases) {
    if (c.family == AF_INET6 && !ipv6) continue;
    Socket socket(c.family, c.type);
    const uint16_t port = socket.bindTo(c.address, c.onlyIPv6);
    ASSERT_NE(port, 0) << c.name;
    if (c.connected) {
      sockaddr_in peer{};
      peer.sin_family = AF_INET;
      peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      peer.sin_port = htons(9);
      ASSERT_EQ(connect(socket.fd(), reinterpret_cast<sockaddr*>(&peer), sizeof peer), 0) << c.name;
    }
    for (const Source& source : kSources) {
      // The two sources differ only for the IPv6-only socket on "::", which only the table lists.
      const bool listed = source.source == CFUDPPortOwnerSource::Table ? c.listedByTable : c.listed;
      const std::vector<UDPPortOwner> owners = ownersFrom(source.source, port, 1);
      ASSERT_EQ(owners.size(), listed ? 1u : 0u) << c.name << " from the " << source.name;
      if (listed) {
        EXPECT_EQ(owners[0].port, port) << c.name << " from the " << source.name;
        // The owner reported is the user id the socket was made under, the effective one of this
        // process.
        EXPECT_EQ(owners[0].owner, geteuid()) << c.name << " from the " << source.name;
      }
    }
  }
}

TEST(CFPlatformUDPPortOwners, ListsOnlyTheRangeAskedAndSaysHowManyDidNotFit) {
  Socket first(AF_INET, SOCK_DGRAM), second(AF_INET, SOCK_DGRAM);
  // SO_REUSEADDR is set on both sockets before either binds, letting the second bind to the very
  // port the first was given.
  const int reuse = 1;
  setsockopt(first.fd(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  setsockopt(second.fd(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  const uint16_t port = first.bindTo("127.0.0.1");
  ASSERT_NE(port, 0);
  sockaddr_in same{};
  same.sin_family = AF_INET;
  same.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  same.sin_port = htons(port);
  ASSERT_EQ(bind(second.fd(), reinterpret_cast<sockaddr*>(&same), sizeof same), 0);

  // Both sockets are on port. Asking from port-1 for 2 ports covers port and finds 2; asking from
  // port-1 for 1 port or from port+1 for 30 ports finds none; a count of 0 covers nothing.
  struct Range {
    uint16_t first;
    uint32_t count;
    size_t sockets;
  } ranges[] = {{port, 1, 2},
                {uint16_t(port - 1), 2, 2},
                {uint16_t(port - 1), 1, 0},
                {uint16_t(port + 1), 30, 0},
                {port, 0, 0}};
  for (const Source& source : kSources)
    for (const Range& range : ranges)
      EXPECT_EQ(ownersFrom(source.source, range.first, range.count).size(), range.sockets)
          << source.name << " from " << range.first << ", " << range.count << " ports";

  UDPPortOwner one[1] = {};
  // With room for one owner and two sockets on the port, the answer is 2, the number found, while
  // only one entry is filled.
  EXPECT_EQ(_CFPlatformCopyLoopbackUDPPortOwners(port, 1, one, 1), 2);
  EXPECT_EQ(one[0].port, port);
  // Asking from port-3 for 7 ports covers port, so both sockets are in the list this convenience
  // form answers.
  const auto all = CFPlatform::loopbackUDPPortOwners(uint16_t(port - 3), 7);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 2u);
}

TEST(CFPlatformUDPPortOwners, APortIsTheUsersOwnOnlyWhenEverySocketOnItIsTheUsersOrRoots) {
  // Only sockets on the asked port count: an empty list is not the user's own, root (uid 0) counts
  // as the user, and a stranger on another port does not matter.
  const uid_t user = 1000, stranger = 65534;
  struct Case {
    const char* name;
    std::vector<UDPPortOwner> owners;
    bool own;
  } cases[] = {
      {"no socket", {}, false},
      {"the user's", {{30101, user}}, true},
      {"root's", {{30101, 0}}, true},
      {"the user's and another user's", {{30101, user}, {30101, stranger}}, false},
      {"another user's on another port", {{30101, user}, {30102, stranger}}, true},
      {"another user's only", {{30101, stranger}}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CFPlatform::heldOnlyByUserOrRoot(c.owners, 30101, user), c.own) << c.name;
}

TEST(CFPlatformUDPPortOwners, TellsThePortOfAnotherUser) {
  // Skipped when no other user can run a child here.
  MOXICAM_SKIP_WITHOUT_OTHER_USER(moxicam::test::whyOtherUserCannotRun(UDP_PEER, {}));
  moxicam::test::RunningChild stranger(moxicam::test::kSwitchUser, moxicam::test::asOtherUser(UDP_PEER), {},
                                       moxicam::test::RunningChild::Input::Open);
  // The child answers "bound " followed by the port it was given; the port is read from the sixth
  // character on.
  const std::string bound = stranger.ask("bind 0").value_or("");
  ASSERT_EQ(bound.rfind("bound ", 0), 0u) << bound;
  const uint16_t port = uint16_t(std::stoul(bound.substr(6)));
  for (const Source& source : kSources) {
    const std::vector<UDPPortOwner> owners = ownersFrom(source.source, port, 1);
    ASSERT_EQ(owners.size(), 1u) << source.name;
    EXPECT_EQ(owners[0].owner, moxicam::test::otherUserID()) << source.name;
    // A port held only by another user is not this process's user's own.
    EXPECT_FALSE(CFPlatform::heldOnlyByUserOrRoot(owners, port, geteuid())) << source.name;
  }
}

}  // namespace
