// The datagram of the frame protocol, byte for byte, and the port plan.
#include "UDPLoopBackMessageData.h"

#include <gtest/gtest.h>

#include <cstring>

#include "UDPLoopbackMessageProtocol.h"

namespace {

// Each datagram is the 22-byte header, the text, then one NUL: a 22-character text gives 22 + 22 +
// 1 = 45 bytes.
TEST(UDPLoopBackMessageData, EachMessageIsSentWithItsTextAndNothingAfter) {
  struct Case {
    MessageType type;
    const char* text;
    size_t size;
  } cases[] = {
      {MessageType_ClientPing, UDPLoopBackMessageData::kClientPingText, 45},
      {MessageType_ServerAck, UDPLoopBackMessageData::kServerAckText, 57},
      {MessageType_ServerDataCast, UDPLoopBackMessageData::kServerDataCastText, 62},
  };
  for (const Case& c : cases) {
    const UDPLoopBackMessageData message(c.type, 0, 0, c.text);
    EXPECT_EQ(message.sendMessageDataSize(), c.size) << c.text;
    const auto* bytes = static_cast<const unsigned char*>(message.sendMessageData());
    // The last byte sent is the text's NUL, so no byte follows it.
    EXPECT_EQ(bytes[c.size - 1], 0) << c.text;
    EXPECT_EQ(memcmp(bytes + 22, c.text, strlen(c.text)), 0) << c.text;
  }
}

// Header layout: four fixed bytes, the type as 16 bits at 4, the surface id widened to 64 bits at
// 6, the time at 14, all little-endian.
TEST(UDPLoopBackMessageData, FieldsStandWhereReadersLookForThem) {
  const UDPLoopBackMessageData message(MessageType_ServerDataCast, 0xA1B2C3D4, 0x0102030405060708ull,
                                       UDPLoopBackMessageData::kServerDataCastText);
  const auto* bytes = static_cast<const unsigned char*>(message.sendMessageData());
  const unsigned char expected[22] = {'P',  'I',  'y', 'b', 3, 0, 0xD4, 0xC3,
                                      0xB2, 0xA1, 0,   0,   0, 0,  // the 32-bit id, zero above
                                      8,    7,    6,   5,   4, 3, 2,    1};
  EXPECT_EQ(memcmp(bytes, expected, sizeof expected), 0);
  // The description prints id and time in hex without leading zeros, so 0x0102030405060708 reads
  // 102030405060708.
  EXPECT_EQ(
      message.description(),
      "messageID:62794950 messageType:3 a1b2c3d4 102030405060708 from server:MessageType_ServerDataCast.");
}

TEST(UDPLoopBackMessageData, ZeroedRecordAndOverlongText) {
  const UDPLoopBackMessageData empty;
  EXPECT_FALSE(empty.HasMessageID());
  EXPECT_EQ(empty.GetMessageType(), 0);
  // A default record has no text, so it sends the 22-byte header and a lone NUL: 23 bytes.
  EXPECT_EQ(empty.sendMessageDataSize(), 23u);

  // A text longer than the field is cut so that the datagram ends in its NUL within 78 bytes.
  const std::string longText(100, 'x');
  // 100 characters are cut to 55, so 22 + 55 + 1 = 78 bytes.
  const UDPLoopBackMessageData message(MessageType_ClientPing, 0, 0, longText.c_str());
  EXPECT_EQ(message.sendMessageDataSize(), 78u);
  EXPECT_EQ(strlen(message.GetText()), 55u);
  EXPECT_EQ(UDPLoopBackMessageData::receiveMessageDataSize(), 77u);
}

// Client ports run from listener + 1 to listener + 30 in uint16_t arithmetic: 65530 + 30 = 65560
// wraps to 24, while 65505 + 30 ends exactly at 65535.
TEST(UDPLoopbackMessageProtocol, ClientPortsFollowTheListenerIn16Bits) {
  struct Case {
    uint16_t listener, first, last;
  } cases[] = {{30100, 30101, 30130}, {65530, 65531, 24}, {65505, 65506, 65535}, {0, 1, 30}};
  for (const Case& c : cases) {
    const UDPLoopbackMessageProtocol protocol(c.listener);
    EXPECT_EQ(protocol.GetClientFirstPort(), c.first) << c.listener;
    EXPECT_EQ(protocol.GetClientLastPort(), c.last) << c.listener;
    EXPECT_EQ(protocol.GetServerIPAddress().GetAddressString(true),
              "127.0.0.1:" + std::to_string(c.listener));
    // The range and no more, on 127.0.0.1 only.
    const uint32_t loopback = UDPNetwork::IPAddress::kLoopbackAddress;
    EXPECT_TRUE(protocol.IsClientAddress({loopback, c.first})) << c.listener;
    EXPECT_TRUE(protocol.IsClientAddress({loopback, c.last})) << c.listener;
    // The casts wrap the neighbours too, so for the range ending at 65535 the port past it is 0.
    EXPECT_FALSE(protocol.IsClientAddress({loopback, uint16_t(c.first - 1)})) << c.listener;
    EXPECT_FALSE(protocol.IsClientAddress({loopback, uint16_t(c.last + 1)})) << c.listener;
    // kLoopbackAddress + 1 is the next loopback address, which is refused even with a port of the
    // range.
    EXPECT_FALSE(protocol.IsClientAddress({loopback + 1, c.first})) << c.listener;
  }
}

}  // namespace
