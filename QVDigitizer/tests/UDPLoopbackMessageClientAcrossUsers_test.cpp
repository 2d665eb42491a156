// The digitizer's frame client takes frames from its own user's server only: another user
// (nobody) that binds the server's port while the application is not running, and casts
// from it, puts no surface id into the digitizer. Run as root, the test starts the other user's
// socket with the UDP peer program.
#include <PollUntil.h>
#include <UDPMessageHex.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AnotherUser.h"
#include "RunningChild.h"
#include "TestServer.h"
#include "UDPLoopbackMessageClientBuffer.h"

namespace {

using moxicam::test::hex;
using moxicam::test::RunningChild;
using Messages = std::vector<UDPLoopbackMessageClientBuffer::message_t>;

constexpr uint16_t kListener = 30100;

TEST(UDPLoopbackMessageClientAcrossUsers, TakesNoFrameFromAServerPortOfAnotherUser) {
  MOXICAM_SKIP_WITHOUT_OTHER_USER(moxicam::test::whyOtherUserCannotRun(UDP_PEER, {}));
  RunningChild stranger(moxicam::test::kSwitchUser, moxicam::test::asOtherUser(UDP_PEER), {},
                        RunningChild::Input::Open);
  ASSERT_EQ(stranger.ask("bind 30100"), "bound 30100");
  UDPLoopbackMessageClientBuffer client(kListener);
  ASSERT_TRUE(client.ConnectToServerWithFirstAvailableSocketInPortRange());
  const std::string clientPort = std::to_string(client.GetClientIPAddress().m_port);

  const UDPLoopBackMessageData ack(MessageType_ServerAck, 0, 0, UDPLoopBackMessageData::kServerAckText);
  const UDPLoopBackMessageData cast(MessageType_ServerDataCast, 0x66, 6,
                                    UDPLoopBackMessageData::kServerDataCastText);
  ASSERT_EQ(stranger.ask("send " + clientPort + " " + hex(ack)), "sent");
  ASSERT_EQ(stranger.ask("send " + clientPort + " " + hex(cast)), "sent");
  // Loopback hands a datagram over as it is sent: both wait at the client now.
  Messages messages;
  EXPECT_FALSE(client.GetNewMessages(messages));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(client.GetServerAckIPAddress().m_port, 0);

  // The port in the user's own hands: the same client takes the same datagram.
  ASSERT_EQ(stranger.ask("close"), "closed");
  moxicam::test::TestServer server(kListener);
  ASSERT_TRUE(server.opened);
  ASSERT_TRUE(server.cast(client.GetClientIPAddress(), 0x77, 7));
  ASSERT_TRUE(moxicam::test::pollUntil([&] { return client.GetNewMessages(messages); }));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message.GetSurfaceID(), 0x77u);
}

}  // namespace
