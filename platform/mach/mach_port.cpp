/*
 * Implements the mach_port_* calls for this process's own port space by checking the task and the
 * simple argument rules, then passing each call on to PortSpace::shared(). Every call except
 * _mach_port_copy_receive_descriptor rejects any task but PortSpace::kTaskName with
 * KERN_INVALID_TASK. The descriptor copy is also registered as a CFPlatform hook under its own
 * name during static initialization.
 */
#include <CFPlatform/CFPlatformHooks.h>
#include <fcntl.h>
#include <mach/mach_init.h>
#include <mach/mach_port.h>
#include <mach/notify.h>

#include "backend/MachPortHooks.h"
#include "backend/PortSpace.h"

using MachLayer::PortSpace;

// The one task name that isSelf accepts.
mach_port_t mach_task_self_ = PortSpace::kTaskName;

namespace {

bool isSelf(ipc_space_t task) { return task == PortSpace::kTaskName; }

}  // namespace

kern_return_t mach_port_allocate(ipc_space_t task, mach_port_right_t right, mach_port_name_t* name) {
  if (!isSelf(task)) return KERN_INVALID_TASK;
  if (!name) return KERN_INVALID_ARGUMENT;
  if (right != MACH_PORT_RIGHT_RECEIVE) return KERN_INVALID_VALUE;
  // Each new port gets a fresh identity from newPortIdentity, unlike bootstrap ports, whose
  // identity comes from the service name.
  return PortSpace::shared().allocateReceive(MachLayer::newPortIdentity(), name);
}

kern_return_t mach_port_deallocate(ipc_space_t task, mach_port_name_t name) {
  if (!isSelf(task)) return KERN_INVALID_TASK;
  // Null and dead names stand for no right, and dropping them does nothing.
  if (!MACH_PORT_VALID(name)) return KERN_SUCCESS;
  return PortSpace::shared().deallocate(name);
}

kern_return_t mach_port_destroy(ipc_space_t task, mach_port_name_t name) {
  if (!isSelf(task)) return KERN_INVALID_TASK;
  // As with deallocate, destroying a null or dead name succeeds and does nothing.
  if (!MACH_PORT_VALID(name)) return KERN_SUCCESS;
  return PortSpace::shared().destroy(name);
}

kern_return_t mach_port_mod_refs(ipc_space_t task, mach_port_name_t name, mach_port_right_t right,
                                 mach_port_delta_t delta) {
  if (!isSelf(task)) return KERN_INVALID_TASK;
  // Unlike deallocate and destroy, changing the references of a null or dead name is an error.
  if (!MACH_PORT_VALID(name)) return KERN_INVALID_NAME;
  return PortSpace::shared().modRefs(name, right, delta);
}

kern_return_t mach_port_get_refs(ipc_space_t task, mach_port_name_t name, mach_port_right_t right,
                                 mach_port_urefs_t* refs) {
  if (!isSelf(task)) return KERN_INVALID_TASK;
  // There is no name check here, so null and dead names are left for getRefs to answer.
  return PortSpace::shared().getRefs(name, right, refs);
}

kern_return_t mach_port_insert_right(ipc_space_t task, mach_port_name_t name, mach_port_t poly,
                                     mach_msg_type_name_t polyPoly) {
  if (!isSelf(task)) return KERN_INVALID_TASK;
  if (name != poly || (polyPoly != MACH_MSG_TYPE_MAKE_SEND && polyPoly != MACH_MSG_TYPE_COPY_SEND))
    return KERN_INVALID_VALUE;
  // Both accepted dispositions take the same path, adding a send right to the receive right under
  // `name`.
  return PortSpace::shared().insertSendRight(name);
}

kern_return_t mach_port_type(ipc_space_t task, mach_port_name_t name, mach_port_type_t* ptype) {
  if (!isSelf(task)) return KERN_INVALID_TASK;
  return PortSpace::shared().type(name, ptype);
}

kern_return_t mach_port_request_notification(ipc_space_t task, mach_port_name_t name, integer_t msgid,
                                             mach_port_urefs_t, mach_port_t notify,
                                             mach_msg_type_name_t notifyPoly, mach_port_t* previous) {
  if (!isSelf(task)) return KERN_INVALID_TASK;
  // Cleared before any check, so a caller sees MACH_PORT_NULL even when the request is rejected.
  if (previous) *previous = MACH_PORT_NULL;
  if (msgid != MACH_NOTIFY_DEAD_NAME) return KERN_INVALID_VALUE;
  // A null notify passes with any disposition, because it cancels the request instead of naming a
  // receiver.
  if (notify != MACH_PORT_NULL && notifyPoly != MACH_MSG_TYPE_MAKE_SEND_ONCE) return KERN_INVALID_VALUE;
  return PortSpace::shared().requestDeadName(name, notify);
}

int _mach_port_copy_receive_descriptor(mach_port_name_t name) {
  std::shared_ptr<MachLayer::ReceivePort> port = PortSpace::shared().receivePort(name);
  // The caller gets its own close-on-exec duplicate of the port's wait descriptor, so closing it
  // leaves the port untouched. The result is -1 for a name with no receive port or when fcntl
  // fails.
  return port ? fcntl(port->waitDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
}

namespace {
// The call runs during static initialization; the bool exists only to make it run.
[[maybe_unused]] const bool sReceiveDescriptorHook =
    CFPlatform::registerHook("_mach_port_copy_receive_descriptor", &_mach_port_copy_receive_descriptor);
}  // namespace
