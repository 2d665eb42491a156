#pragma once
// Where the bootstrap service keeps its names: each checked-in service is a listening
// SOCK_SEQPACKET socket file in a folder that belongs to the serving user alone (mode 0700;
// where it lies, CFPlatformUserFolder.h tells), so that no other user can take a name, reach a
// service or plant a server of their own. Processes of one system root meet there, those of
// another root (a parallel test run) never do. Both ends check the other's credentials as
// well: a server takes connections of its own user and root only, a client talks to a server
// of its own user or root only.
#include <sys/socket.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

namespace MachLayer {

// The folder of this user's names under the current runtime folder (see CFPlatformUserFolder.h).
std::string serviceFolderPath();
// The file that stands for a service in that folder; empty for a name that is empty or
// longer than the platform's names.
std::string serviceEntry(const char* serviceName);

// A bound name: the socket file goes when the object does, or when the process that bound it
// exits (a process that ends cleanly leaves no name behind), unless another server has taken
// the name since.
class ServiceName {
 public:
  ServiceName(int folder, std::string entry, dev_t device, ino_t inode);
  ~ServiceName();
  ServiceName(const ServiceName&) = delete;
  ServiceName& operator=(const ServiceName&) = delete;

  // The socket file and its folder, held open for as long as the name or its removal at exit
  // needs them.
  struct Binding;

 private:
  const std::shared_ptr<const Binding> mBinding;
};

enum class BindResult { Bound, Active, Failed };
// Binds a listening socket to the name in this user's folder (made when missing). Active with
// the holder's pid (0 when it cannot be told) when a live server has the name; a name left by
// a server that is gone is taken over. Failed, said on stderr, when the folder is not this
// user's alone or the socket cannot be had.
BindResult bindService(const char* serviceName, int& listener, std::unique_ptr<ServiceName>& name,
                       pid_t& holder);

// A connection to the server of the name in this user's folder, waiting at most the given
// seconds for a server that does not take connections; -1 when there is none or it is not
// this user's or root's (said on stderr).
int connectToService(const char* serviceName, int patienceSeconds, pid_t& server);

// True for a peer this user's services and clients deal with: the same user, or root.
bool trustedPeer(int connection, pid_t* pid = nullptr);

// The identity of the port of a service checked in by a process (PortSpace.h).
uint64_t serviceIdentity(const char* serviceName, pid_t server);

}  // namespace MachLayer
