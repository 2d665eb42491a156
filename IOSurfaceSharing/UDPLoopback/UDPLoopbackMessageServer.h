#pragma once
// The server side of the frame protocol. A client subscribes with a ping and is answered
// with an acknowledgement; from then on every frame cast reaches it for as long as its lease
// runs (1.25 s from its latest ping). The socket never blocks: each frame the frame thread
// reads every datagram waiting (up to a bound, so that a flood cannot hold the frame up) and
// casts one short datagram per client. Any local user can send to the port, so only a ping of
// exactly the size a client sends, from 127.0.0.1 and a port of the clients' range, counts;
// everything else is dropped unread. Any local user may also bind a port of that range and
// subscribe from it, so a client is served only while its port is held by sockets of the
// server's own user or root alone: a subscription from another user's socket is not answered,
// and a cast goes to no port that has changed hands since its client subscribed.
//
// The table of clients is small: one entry at most per port of the range, however many
// sockets ping the server, and a client whose lease has lapsed is dropped at the next cast
// (it is served again as soon as it pings again).
#include <cstddef>
#include <cstdint>
#include <map>

#include "CoreMachElapsedTime.h"
#include "UDPLoopBackMessageData.h"
#include "UDPLoopbackMessageProtocol.h"
#include "UDPNetworkPortOwners.h"
#include "UDPNetworkSocket.h"

class UDPLoopbackMessageServer {
 public:
  static constexpr double kClientLeaseSeconds = 1.25;
  // Far more than the subscribers of a frame send, and little enough to read within a frame.
  static constexpr size_t kMostDatagramsPerTurn = 512;

  struct UDPActiveClient {
    explicit UDPActiveClient(CoreMachElapsedTime::Clock clock) : mElapsedTime(clock) {}
    UDPNetwork::IPAddress mAddress;
    CoreMachElapsedTime mElapsedTime;  // since the latest ping
  };

  explicit UDPLoopbackMessageServer(uint16_t port = 0,
                                    CoreMachElapsedTime::Clock clock = CoreMachElapsedTime::HostTime_nsec)
      : mProtocol(port), mClock(clock) {}

  // Opens the socket on the listener port unless it is open; answers whether it is open.
  bool OpenServerSocket();
  // Closes the socket, takes the new port and opens it again.
  bool SetServerPortNumber(uint16_t port);
  uint16_t GetServerPortNumber() const { return mProtocol.GetServerListenerPort(); }
  bool IsServerSocketOpen() const { return mServerSocket.IsOpen(); }

  // Reads the datagrams waiting, at most kMostDatagramsPerTurn; answers how many were read. A
  // well-formed ping from a client's address that the server's user holds is acknowledged and
  // (re)starts its sender's lease; anything else is dropped.
  size_t HandleClientMessages();
  // Sends the message to every client within its lease whose port the server's user still
  // holds; answers how many got all of it.
  size_t BroadcastMessageToActiveClients(const UDPLoopBackMessageData& message);

  const std::map<uint64_t, UDPActiveClient>& GetActiveClients() const { return mActiveClients; }

 private:
  void HandlePing(const UDPNetwork::IPAddress& from);
  UDPNetwork::PortOwners ClientPortOwners() const;
  bool LeaseHolds(const UDPActiveClient& client) const;
  void RemoveLapsedClients();

  UDPLoopbackMessageProtocol mProtocol;
  CoreMachElapsedTime::Clock mClock;
  std::map<uint64_t, UDPActiveClient> mActiveClients;
  UDPNetwork::Socket mServerSocket;
};
