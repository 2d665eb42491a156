// The frame server serves its own user only: another user (nobody) that binds a port of the
// clients' range, and subscribes from it, gets neither the acknowledgement nor a frame, even on
// a port that a client of the user held a moment ago. Run as root, the tests start the other
// user's socket with the UDP peer program.
#include <UDPMessageHex.h>
#include <UDPTestClient.h>
#include <gtest/gtest.h>

#include <string>

#include "AnotherUser.h"
#include "RunningChild.h"
#include "UDPLoopbackMessageServer.h"

namespace {

using moxicam::test::hex;
using moxicam::test::RunningChild;
using Client = moxicam::test::UDPTestClient;

constexpr uint16_t kListener = 30100;

uint64_t sNow = 1000000000;
uint64_t manualClock() { return sNow; }

const std::string kPing =
    hex(UDPLoopBackMessageData(MessageType_ClientPing, 0, 0, UDPLoopBackMessageData::kClientPingText));

class ServerAcrossUsers : public testing::Test {
 protected:
  void SetUp() override {
    MOXICAM_SKIP_WITHOUT_OTHER_USER(moxicam::test::whyOtherUserCannotRun(UDP_PEER, {}));
    ASSERT_TRUE(server.OpenServerSocket());
    ASSERT_TRUE(stranger.started());
  }
  // Reads the datagrams sent so far.
  void serve(size_t datagrams) {
    size_t read = 0;
    ASSERT_TRUE(moxicam::test::pollUntil([&] {
      read += server.HandleClientMessages();
      return read >= datagrams;
    })) << read
        << " of " << datagrams << " datagrams";
  }
  size_t cast(uint32_t surfaceID) {
    return server.BroadcastMessageToActiveClients(UDPLoopBackMessageData(
        MessageType_ServerDataCast, surfaceID, 1, UDPLoopBackMessageData::kServerDataCastText));
  }

  UDPLoopbackMessageServer server{kListener, manualClock};
  RunningChild stranger{
      moxicam::test::kSwitchUser, moxicam::test::asOtherUser(UDP_PEER), {}, RunningChild::Input::Open};
};

TEST_F(ServerAcrossUsers, AnotherUsersSubscriptionIsNotAnswered) {
  ASSERT_EQ(stranger.ask("bind 30101"), "bound 30101");
  ASSERT_EQ(stranger.ask("send 30100 " + kPing), "sent");
  Client own(30102);
  ASSERT_TRUE(own.ping(Client::at(kListener)));
  serve(2);
  ASSERT_EQ(server.GetActiveClients().size(), 1u);
  EXPECT_EQ(cast(7), 1u);
  EXPECT_EQ(own.next().size, 57u);
  EXPECT_EQ(own.next().message.GetSurfaceID(), 7u);
  // Loopback hands a datagram over as it is sent: what was sent to the stranger has come.
  EXPECT_EQ(stranger.ask("count"), "got 0");
}

TEST_F(ServerAcrossUsers, NoFrameGoesToAPortThatChangedHandsWithinItsLease) {
  auto own = std::make_unique<Client>(30101);
  Client sentinel(30102);
  ASSERT_TRUE(own->ping(Client::at(kListener)));
  ASSERT_TRUE(sentinel.ping(Client::at(kListener)));
  serve(2);
  ASSERT_EQ(server.GetActiveClients().size(), 2u);
  own.reset();
  ASSERT_EQ(stranger.ask("bind 30101"), "bound 30101");
  // The clock stands still: the lease of the client that held the port still runs.
  EXPECT_EQ(cast(8), 1u);
  EXPECT_EQ(sentinel.next().size, 57u);
  EXPECT_EQ(sentinel.next().message.GetSurfaceID(), 8u);
  EXPECT_EQ(stranger.ask("count"), "got 0");
  EXPECT_EQ(server.GetActiveClients().size(), 1u);
}

}  // namespace
