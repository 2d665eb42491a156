/*
 * Serves frame messages to subscribed clients over loopback UDP. The socket opens on the
 * protocol's listener port. Each turn, HandleClientMessages reads a bounded number of datagrams
 * and acknowledges each well-formed ping from the client port range whose port the user's own
 * sockets hold; the ack starts or renews that client's lease. BroadcastMessageToActiveClients
 * drops clients whose lease has lapsed or whose port changed hands, then sends the message to the
 * rest. Clients are keyed by their address-and-port id.
 */
#include "UDPLoopbackMessageServer.h"

#include <cstring>
#include <optional>

#include "UDPNetworkPortOwners.h"

bool UDPLoopbackMessageServer::OpenServerSocket() {
  // An open socket is kept as it is, so this can be called on every frame.
  if (mServerSocket.IsOpen()) return true;
  return mServerSocket.Open(mProtocol.GetServerListenerPort(), true);
}

bool UDPLoopbackMessageServer::SetServerPortNumber(uint16_t port) {
  // Closes first, so a new port always gets a fresh socket.
  mServerSocket.Close();
  mProtocol.SetServerListenerPort(port);
  return OpenServerSocket();
}

namespace {

// A subscription as a client sends it: the header, the ping's text and its NUL, nothing more.
bool IsWellFormedPing(const UDPLoopBackMessageData& message, size_t size) {
  static const UDPLoopBackMessageData ping(MessageType_ClientPing, 0, 0,
                                           UDPLoopBackMessageData::kClientPingText);
  // The size must match the ping's send size exactly; a datagram with extra trailing bytes is
  // rejected.
  return size == ping.sendMessageDataSize() && message.HasMessageID() &&
         message.GetMessageType() == MessageType_ClientPing &&
         std::strcmp(message.GetText(), UDPLoopBackMessageData::kClientPingText) == 0;
}

}  // namespace

size_t UDPLoopbackMessageServer::HandleClientMessages() {
  size_t read = 0;
  // Read once a turn, at its first subscription, so that a flood of pings costs one look-up.
  std::optional<UDPNetwork::PortOwners> owners;
  while (read < kMostDatagramsPerTurn) {
    UDPLoopBackMessageData message;
    UDPNetwork::IPAddress from;
    const size_t size =
        mServerSocket.Receive(from, message.receiveMessageData(), message.receiveMessageDataSize());
    // A receive of 0 bytes ends the turn.
    if (size == 0) break;
    // Rejected datagrams count too, so junk also uses up the turn's budget.
    ++read;
    if (!IsWellFormedPing(message, size) || !mProtocol.IsClientAddress(from)) continue;
    if (!owners) owners.emplace(ClientPortOwners());
    if (owners->IsOwnPort(from.m_port)) HandlePing(from);
  }
  return read;
}

void UDPLoopbackMessageServer::HandlePing(const UDPNetwork::IPAddress& from) {
  const uint64_t key = from.GetAddressPortUniqueID();
  auto client = mActiveClients.find(key);
  // A new address gets its own entry, which uses the server's clock.
  if (client == mActiveClients.end()) client = mActiveClients.emplace(key, UDPActiveClient(mClock)).first;
  const UDPLoopBackMessageData ack(MessageType_ServerAck, 0, 0, UDPLoopBackMessageData::kServerAckText);
  mServerSocket.Send(from, ack.sendMessageData(), ack.sendMessageDataSize());
  // Each ping stores the address again and restarts the timer, so a client that keeps pinging
  // keeps its lease.
  client->second.mAddress = from;
  client->second.mElapsedTime.Start();
}

size_t UDPLoopbackMessageServer::BroadcastMessageToActiveClients(const UDPLoopBackMessageData& message) {
  RemoveLapsedClients();
  // With no clients left, the port-owner look-up is skipped.
  if (mActiveClients.empty()) return 0;
  // A port may change hands within its client's lease: each cast goes only where the user's own
  // sockets still hold it.
  const UDPNetwork::PortOwners owners = ClientPortOwners();
  std::erase_if(mActiveClients,
                [&owners](const auto& entry) { return !owners.IsOwnPort(entry.second.mAddress.m_port); });
  size_t sent = 0;
  for (const auto& [key, client] : mActiveClients)
    if (mServerSocket.Send(client.mAddress, message.sendMessageData(), message.sendMessageDataSize())) ++sent;
  return sent;
}

UDPNetwork::PortOwners UDPLoopbackMessageServer::ClientPortOwners() const {
  return UDPNetwork::PortOwners(mProtocol.GetClientFirstPort(), UDPLoopbackMessageProtocol::kClientPortCount);
}

bool UDPLoopbackMessageServer::LeaseHolds(const UDPActiveClient& client) const {
  // The lease ends exactly at kClientLeaseSeconds, because the test is strictly less than.
  return client.mElapsedTime.Elapsed_sec() < kClientLeaseSeconds;
}

void UDPLoopbackMessageServer::RemoveLapsedClients() {
  std::erase_if(mActiveClients, [this](const auto& entry) { return !LeaseHolds(entry.second); });
}
