/*
 * Implements bootstrap check-in and look-up on top of the socket names of ServiceNames.h and the
 * process's PortSpace. Check-in binds the name's listening socket first. Only once that socket is
 * held does it allocate a receive right, whose identity comes from the name and this process's
 * pid, and hand the listener and the bound name to that port. Look-up connects to the name's
 * socket and turns the connection into a send right, whose identity uses the pid of the server
 * found on that connection.
 */
#include <servers/bootstrap.h>
#include <unistd.h>

#include <cstdio>

#include "backend/PortSpace.h"
#include "backend/ServiceNames.h"

using namespace MachLayer;

// The only bootstrap port name both calls accept; any other bp is rejected as
// KERN_INVALID_ARGUMENT.
mach_port_t bootstrap_port = PortSpace::kBootstrapName;

namespace {

// How long a look-up waits for a service that does not take connections (its queue is full).
constexpr int kLookUpSeconds = 5;

}  // namespace

kern_return_t bootstrap_check_in(mach_port_t bp, const char* service_name, mach_port_t* sp) {
  if (bp != PortSpace::kBootstrapName || !sp) return KERN_INVALID_ARGUMENT;
  if (serviceEntry(service_name).empty()) return BOOTSTRAP_NOT_PRIVILEGED;
  int listener = -1;
  std::unique_ptr<ServiceName> bound;
  pid_t holder = 0;
  switch (bindService(service_name, listener, bound, holder)) {
    case BindResult::Bound:
      break;
    case BindResult::Active:
      // Said aloud: a second server of a name is a mistake someone needs to see.
      std::fprintf(stderr, "bootstrap_check_in: %s is served already by process %d\n", service_name,
                   int(holder));
      return BOOTSTRAP_SERVICE_ACTIVE;
    case BindResult::Failed:
      return BOOTSTRAP_NO_MEMORY;
  }
  PortSpace& space = PortSpace::shared();
  mach_port_name_t name;
  std::shared_ptr<ReceivePort> port;
  // On failure the listener is closed here, and `bound` goes out of scope, which per
  // ServiceNames.h removes the socket file, so a failed check-in leaves no name behind.
  if (kern_return_t status = space.allocateReceive(serviceIdentity(service_name, getpid()), &name, &port)) {
    close(listener);
    return status;
  }
  port->serve(listener, std::move(bound));
  *sp = name;
  return BOOTSTRAP_SUCCESS;
}

kern_return_t bootstrap_look_up(mach_port_t bp, const char* service_name, mach_port_t* sp) {
  if (bp != PortSpace::kBootstrapName || !sp) return KERN_INVALID_ARGUMENT;
  pid_t server = 0;
  const int fd = connectToService(service_name, kLookUpSeconds, server);
  if (fd < 0) return BOOTSTRAP_UNKNOWN_SERVICE;
  *sp = PortSpace::shared().insertSendConnection(fd, serviceIdentity(service_name, server));
  return BOOTSTRAP_SUCCESS;
}
