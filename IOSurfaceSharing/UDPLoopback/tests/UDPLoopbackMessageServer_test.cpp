// The frame server: subscriptions, acknowledgements, casts within the lease, what it drops,
// who may subscribe and a port it cannot have. Time is driven by hand.
#include "UDPLoopbackMessageServer.h"

#include <UDPTestClient.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

using UDPNetwork::IPAddress;
using UDPNetwork::Socket;

constexpr uint16_t kListener = 30100;
constexpr uint64_t kMillisecond = 1000000;

std::atomic<uint64_t> sNow{1000 * kMillisecond};
uint64_t manualClock() { return sNow.load(); }

using Client = moxicam::test::UDPTestClient;
using Datagram = moxicam::test::UDPDatagram;

IPAddress at(uint16_t port, uint32_t address = IPAddress::kLoopbackAddress) {
  return Client::at(port, address);
}

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.OpenServerSocket()); }
  // Reads the datagrams sent so far, in order.
  void serve(size_t datagrams) {
    size_t read = 0;
    ASSERT_TRUE(moxicam::test::pollUntil([&] {
      read += server.HandleClientMessages();
      return read >= datagrams;
    })) << read
        << " of " << datagrams << " datagrams";
  }
  void subscribe(Client& client) {
    ASSERT_TRUE(client.ping(at(kListener)));
    serve(1);
    const Datagram ack = client.next();
    ASSERT_EQ(ack.size, 57u);
    EXPECT_TRUE(ack.message.HasMessageID());
    EXPECT_EQ(ack.message.GetMessageType(), MessageType_ServerAck);
    EXPECT_EQ(ack.message.GetSurfaceID(), 0u);
    EXPECT_EQ(ack.message.GetSurfaceTime(), 0u);
    EXPECT_STREQ(ack.message.GetText(), UDPLoopBackMessageData::kServerAckText);
  }
  size_t cast(uint32_t surfaceID, uint64_t time) {
    return server.BroadcastMessageToActiveClients(UDPLoopBackMessageData(
        MessageType_ServerDataCast, surfaceID, time, UDPLoopBackMessageData::kServerDataCastText));
  }

  UDPLoopbackMessageServer server{kListener, manualClock};
};

TEST_F(ServerTest, SubscriberGetsFramesForItsLeaseAndAgainAfterPinging) {
  Client client(30101);
  ASSERT_TRUE(client.opened);
  subscribe(client);
  const uint64_t subscribed = sNow;

  struct Step {
    uint64_t after;  // since the subscription
    bool served;
  } steps[] = {
      {0, true}, {1249 * kMillisecond, true}, {1250 * kMillisecond, false}, {5000 * kMillisecond, false}};
  Client sentinel(30102);
  for (const Step& step : steps) {
    sNow = subscribed + step.after;
    subscribe(sentinel);  // keeps a client served, so that every cast shows when it arrived
    EXPECT_EQ(cast(0x1234, 77), step.served ? 2u : 1u) << step.after;
    ASSERT_EQ(sentinel.next().size, 62u);
    if (step.served) {
      const Datagram frame = client.next();
      ASSERT_EQ(frame.size, 62u);
      EXPECT_EQ(frame.message.GetMessageType(), MessageType_ServerDataCast);
      EXPECT_EQ(frame.message.GetSurfaceID(), 0x1234u);
      EXPECT_EQ(frame.message.GetSurfaceTime(), 77u);
    } else {
      EXPECT_EQ(client.waiting(), 0u) << step.after;
    }
  }
  // Pinging again serves the client at once.
  subscribe(client);
  EXPECT_EQ(cast(0x1235, 78), 2u);
  EXPECT_EQ(client.next().message.GetSurfaceID(), 0x1235u);
}

TEST_F(ServerTest, DatagramsThatAreNoSubscriptionAreDropped) {
  Client stranger(30103), sentinel(30104);
  struct Case {
    const char* name;
    UDPLoopBackMessageData message;
  } cases[] = {
      {"zeroed", UDPLoopBackMessageData()},
      {"type 0", UDPLoopBackMessageData(MessageType(0), 0, 0, "x")},
      {"ack", UDPLoopBackMessageData(MessageType_ServerAck, 0, 0, UDPLoopBackMessageData::kServerAckText)},
      {"cast",
       UDPLoopBackMessageData(MessageType_ServerDataCast, 9, 9, UDPLoopBackMessageData::kServerDataCastText)},
  };
  for (const Case& c : cases) ASSERT_TRUE(stranger.send(c.message, at(kListener))) << c.name;
  // A ping whose magic is wrong, and pings of other sizes or texts than a client sends.
  UDPLoopBackMessageData wrongMagic(MessageType_ClientPing, 0, 0, UDPLoopBackMessageData::kClientPingText);
  static_cast<unsigned char*>(wrongMagic.receiveMessageData())[0] = 'Q';
  ASSERT_TRUE(stranger.send(wrongMagic, at(kListener)));
  const UDPLoopBackMessageData ping(MessageType_ClientPing, 0, 0, UDPLoopBackMessageData::kClientPingText);
  const size_t cut[] = {6, UDPLoopBackMessageData::kHeaderSize, ping.sendMessageDataSize() - 1};
  for (size_t size : cut)
    ASSERT_TRUE(stranger.socket.Send(at(kListener), ping.sendMessageData(), size)) << size;
  const UDPLoopBackMessageData otherText(MessageType_ClientPing, 0, 0, "MessageType_ClientPong");
  ASSERT_TRUE(stranger.send(otherText, at(kListener)));
  serve(9);
  subscribe(sentinel);
  EXPECT_EQ(stranger.waiting(), 0u);
  EXPECT_EQ(server.GetActiveClients().size(), 1u);
  EXPECT_EQ(cast(1, 1), 1u);
}

// Anyone on the machine can send to the port: a flood of junk ahead of a subscription holds
// it up by no frame, as each turn reads everything waiting.
TEST_F(ServerTest, ASubscriberBehindAFloodOfJunkGetsTheNextFrame) {
  Client flooder(30109), subscriber(30110);
  const UDPLoopBackMessageData junk(MessageType(7), 0, 0, "junk");
  constexpr size_t kJunk = 200;
  for (size_t i = 0; i < kJunk; ++i) ASSERT_TRUE(flooder.send(junk, at(kListener))) << i;
  ASSERT_TRUE(subscriber.ping(at(kListener)));
  // Loopback hands datagrams over as they are sent, so one turn finds them all; a turn per
  // datagram would take as many turns as there is junk.
  size_t read = 0, turnsThatRead = 0;
  ASSERT_TRUE(moxicam::test::pollUntil([&] {
    const size_t now = server.HandleClientMessages();
    read += now;
    turnsThatRead += now > 0;
    return server.GetActiveClients().size() == 1;
  }));
  EXPECT_EQ(read, kJunk + 1);
  EXPECT_LT(turnsThatRead, 10u);
  EXPECT_EQ(cast(3, 3), 1u);
  EXPECT_EQ(subscriber.next().size, 57u);
  EXPECT_EQ(subscriber.next().message.GetSurfaceID(), 3u);
}

TEST_F(ServerTest, OneEntryPerAddressAndPort) {
  Client first(30105), second(30106);
  subscribe(first);
  subscribe(first);
  EXPECT_EQ(server.GetActiveClients().size(), 1u);
  subscribe(second);
  EXPECT_EQ(server.GetActiveClients().size(), 2u);
  EXPECT_EQ(cast(5, 5), 2u);
  EXPECT_EQ(first.next().size, 62u);
  EXPECT_EQ(second.next().size, 62u);
  EXPECT_EQ(first.waiting(), 0u) << "one cast per frame, however often it pinged";
}

// Only the machine itself reaches the server: it listens on 127.0.0.1 alone, so a datagram
// to another address of the machine finds nobody.
TEST_F(ServerTest, ListensOnTheLoopbackAddressOnly) {
  Client elsewhere(30107), sentinel(30108);
  ASSERT_TRUE(elsewhere.ping(at(kListener, 0x7F000002)));
  subscribe(sentinel);
  EXPECT_EQ(elsewhere.waiting(), 0u);
  EXPECT_EQ(server.GetActiveClients().size(), 1u);
}

// Only a client of the range, on 127.0.0.1, subscribes: however many other sockets of the
// machine ping the server, and however often, they take no place in its table, and every
// port of the range is served beside them. A lapsed entry goes at the next cast.
TEST_F(ServerTest, OnlyThePortsOfTheClientRangeSubscribe) {
  std::vector<std::unique_ptr<Client>> strangers;
  for (uint16_t port = 31100; port < 31164; ++port) strangers.push_back(std::make_unique<Client>(port));
  strangers.push_back(std::make_unique<Client>(kListener - 1));
  strangers.push_back(std::make_unique<Client>(kListener + UDPLoopbackMessageProtocol::kClientPortCount + 1));
  // A port of the range, but on another loopback address.
  const int elsewhere = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in bound{};
  bound.sin_family = AF_INET;
  bound.sin_addr.s_addr = htonl(0x7F000002);
  bound.sin_port = htons(kListener + 1);
  ASSERT_EQ(bind(elsewhere, reinterpret_cast<const sockaddr*>(&bound), sizeof bound), 0);
  sockaddr_in listener = bound;
  listener.sin_addr.s_addr = htonl(IPAddress::kLoopbackAddress);
  listener.sin_port = htons(kListener);
  std::vector<std::unique_ptr<Client>> clients;
  for (uint16_t port = kListener + 1; port <= kListener + UDPLoopbackMessageProtocol::kClientPortCount;
       ++port)
    clients.push_back(std::make_unique<Client>(port));

  const UDPLoopBackMessageData ping(MessageType_ClientPing, 0, 0, UDPLoopBackMessageData::kClientPingText);
  for (int round = 0; round < 2; ++round) {
    for (auto& stranger : strangers) ASSERT_TRUE(stranger->opened && stranger->ping(at(kListener)));
    ASSERT_EQ(sendto(elsewhere, ping.sendMessageData(), ping.sendMessageDataSize(), 0,
                     reinterpret_cast<const sockaddr*>(&listener), sizeof listener),
              ssize_t(ping.sendMessageDataSize()));
  }
  for (auto& client : clients) ASSERT_TRUE(client->opened && client->ping(at(kListener)));
  serve(2 * (strangers.size() + 1) + clients.size());
  EXPECT_EQ(server.GetActiveClients().size(), clients.size());

  // The clients get their acknowledgement and the frame; the strangers neither.
  EXPECT_EQ(cast(1, 1), clients.size());
  for (auto& client : clients) {
    EXPECT_EQ(client->next().size, 57u);
    EXPECT_EQ(client->next().size, 62u);
  }
  for (auto& stranger : strangers) EXPECT_EQ(stranger->waiting(), 0u);
  char answer[128];
  EXPECT_LT(recv(elsewhere, answer, sizeof answer, MSG_DONTWAIT), 0);
  close(elsewhere);

  // Once the leases lapse, the entries go; a client that pings again is served at once.
  sNow += 2000 * kMillisecond;
  subscribe(*clients.front());
  EXPECT_EQ(cast(2, 2), 1u);
  EXPECT_EQ(server.GetActiveClients().size(), 1u);
}

TEST(ServerPort, TakenPortOpensOnceItIsFree) {
  Socket holder;
  ASSERT_TRUE(holder.Open(kListener, true));
  UDPLoopbackMessageServer server(kListener, manualClock);
  EXPECT_FALSE(server.OpenServerSocket());
  EXPECT_EQ(server.HandleClientMessages(), 0u);
  EXPECT_EQ(server.BroadcastMessageToActiveClients(UDPLoopBackMessageData()), 0u);
  holder.Close();
  EXPECT_TRUE(server.OpenServerSocket());
  EXPECT_TRUE(server.IsServerSocketOpen());

  // A new port moves the socket.
  EXPECT_TRUE(server.SetServerPortNumber(30200));
  EXPECT_EQ(server.GetServerPortNumber(), 30200);
  Socket oldPort, newPort;
  EXPECT_TRUE(oldPort.Open(kListener, true)) << "the old port is free again";
  EXPECT_FALSE(newPort.Open(30200, true));
}

}  // namespace
