/*
 * Wraps Mach port names in reference-counted objects, with at most one live object per name, kept
 * in a process-wide table that does not retain them. An object either owns a fresh receive right
 * plus a send right under the same name, which it destroys on invalidation, or wraps a name the
 * caller already holds. A wrapped name with no receive right is registered with a shared watcher
 * thread, and that name's dead-name notification invalidates its object. A run loop source waits
 * on the name's receive descriptor; when it reads ready, one message is received and handed to the
 * callout. Invalidation happens once and ends with the invalidation callback.
 */
#include <CoreFoundation/CFMachPort.h>
#include <mach/backend/MachPortHooks.h>
#include <mach/mach.h>
#include <objc/RefPtr.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "backend/CFRunLoopObject.h"

struct __CFMachPort : NSObject {
  static CFTypeID typeID() {
    static const CFTypeID id = _CFRuntimeRegisterClass("CFMachPort");
    return id;
  }
  unsigned long cfTypeID() const override { return typeID(); }

  mach_port_t port = MACH_PORT_NULL;
  CFMachPortCallBack callout = nullptr;
  CFMachPortContext context{};
  bool ownsRights = false;  // made by CFMachPortCreate
  // Set only when a dead-name request was registered for port, so that invalidation cancels it.
  bool watchesDeath = false;

  // Guards valid, invalidation and source; it is not held while the callout or the invalidation
  // callback runs.
  std::mutex lock;
  // Goes from true to false once, in CFMachPortInvalidate; nothing sets it back.
  bool valid = true;
  CFMachPortInvalidationCallBack invalidation = nullptr;
  // Not retained: the source holds this object, and clears the pointer when it goes.
  CFRunLoopSourceRef source = nullptr;
  // Receive descriptor for the name, fetched by the first run loop source and reused by later
  // ones; closed only in the destructor.
  int waitDescriptor = -1;

  void receiveOne();

 protected:
  ~__CFMachPort() override;
};

namespace {

// One object per name: the table does not retain them, each takes itself out as it goes.
std::mutex& tableLock() {
  // The lock and the table are allocated once and never freed, so they outlive static destructors
  // and the watcher thread can still use them at exit.
  static std::mutex* lock = new std::mutex();
  return *lock;
}

std::map<mach_port_t, __CFMachPort*>& table() {
  static auto* ports = new std::map<mach_port_t, __CFMachPort*>();
  return *ports;
}

// Erases the entry only if it still points at this object. After invalidation a new object can
// take the same name, and the old object's later destructor must not drop it.
void forget(__CFMachPort* port) {
  std::lock_guard<std::mutex> guard(tableLock());
  auto found = table().find(port->port);
  if (found != table().end() && found->second == port) table().erase(found);
}

// The answer to a port's death: one thread receives the dead-name notifications of every
// port of a send right and invalidates the port's object.
class DeadNameWatch {
 public:
  static DeadNameWatch& shared() {
    // Never destroyed: its thread waits until the process ends.
    static DeadNameWatch* watch = new DeadNameWatch();
    return *watch;
  }

  bool watch(mach_port_t name) {
    // With no notify port the name goes unwatched and false is returned.
    if (mNotifyPort == MACH_PORT_NULL) return false;
    return mach_port_request_notification(mach_task_self(), name, MACH_NOTIFY_DEAD_NAME, 0, mNotifyPort,
                                          MACH_MSG_TYPE_MAKE_SEND_ONCE, nullptr) == KERN_SUCCESS;
  }

  void unwatch(mach_port_t name) {
    // Registering a null notify port cancels the earlier dead-name request for name.
    mach_port_request_notification(mach_task_self(), name, MACH_NOTIFY_DEAD_NAME, 0, MACH_PORT_NULL,
                                   MACH_MSG_TYPE_MAKE_SEND_ONCE, nullptr);
  }

 private:
  DeadNameWatch() {
    // If this allocation fails no thread starts, and every later watch returns false.
    if (mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &mNotifyPort) != KERN_SUCCESS) {
      mNotifyPort = MACH_PORT_NULL;
      return;
    }
    std::thread([notifyPort = mNotifyPort] { run(notifyPort); }).detach();
  }

  static void run(mach_port_t notifyPort) {
    pthread_setname_np(pthread_self(), "CFMachPort.dead");
    for (;;) {
      union {
        mach_dead_name_notification_t deadName;
        uint8_t bytes[256];
      } notice{};
      const mach_msg_return_t received = mach_msg(&notice.deadName.not_header, MACH_RCV_MSG, 0, sizeof notice,
                                                  notifyPort, 0, MACH_PORT_NULL);
      // A too-large message keeps the thread running; any other receive failure ends it.
      if (received == MACH_RCV_TOO_LARGE) continue;
      if (received != MACH_MSG_SUCCESS) return;
      if (notice.deadName.not_header.msgh_id != MACH_NOTIFY_DEAD_NAME) {
        // Other notifications are destroyed so that rights they carry are released.
        mach_msg_destroy(&notice.deadName.not_header);
        continue;
      }
      const mach_port_t name = notice.deadName.not_port;
      __CFMachPort* dead = nullptr;
      {
        std::lock_guard<std::mutex> guard(tableLock());
        auto found = table().find(name);
        // tryRetain fails for an object whose last reference is gone and whose destructor may be
        // waiting on tableLock in forget; such an object is left alone.
        if (found != table().end() && found->second->tryRetain()) dead = found->second;
      }
      // The reference of the dead name that came with the notification, dropped first so that
      // whoever hears of the death finds only the references it holds.
      mach_port_deallocate(mach_task_self(), name);
      if (dead) {
        // Called after tableLock is dropped, since CFMachPortInvalidate calls forget, which takes
        // it.
        CFMachPortInvalidate(dead);
        dead->release();
      }
    }
  }

  mach_port_t mNotifyPort = MACH_PORT_NULL;
};

const void* retainPort(const void* info) {
  static_cast<const __CFMachPort*>(info)->retain();
  return info;
}

// Release callback of the source context: clearing port->source lets CFMachPortCreateRunLoopSource
// make a fresh source next time.
void releasePort(const void* info) {
  auto* port = static_cast<__CFMachPort*>(const_cast<void*>(info));
  {
    std::lock_guard<std::mutex> guard(port->lock);
    port->source = nullptr;
  }
  port->release();
}

void portReady(void* info, uint32_t) { static_cast<__CFMachPort*>(info)->receiveOne(); }

// Copies the caller's context and retains its info through the context's retain callback; the
// destructor gives it back through release. The table is not touched here.
__CFMachPort* makePort(mach_port_t name, CFMachPortCallBack callout, const CFMachPortContext* context) {
  auto* port = new __CFMachPort();
  port->port = name;
  port->callout = callout;
  if (context) {
    port->context = *context;
    if (context->retain && context->info)
      port->context.info = const_cast<void*>(context->retain(context->info));
  }
  return port;
}

}  // namespace

__CFMachPort::~__CFMachPort() {
  // Runs first so that the watcher thread can no longer find this object under tableLock.
  forget(this);
  if (waitDescriptor >= 0) close(waitDescriptor);
  if (context.release && context.info) context.release(context.info);
}

void __CFMachPort::receiveOne() {
  {
    std::lock_guard<std::mutex> guard(lock);
    // An invalidated port receives nothing, even if the run loop still calls in.
    if (!valid) return;
  }
  alignas(8) uint8_t small[1024];
  std::vector<uint8_t> large;
  auto* message = reinterpret_cast<mach_msg_header_t*>(small);
  mach_msg_size_t room = sizeof small;
  mach_msg_return_t received;
  // With MACH_RCV_LARGE a message too big for room stays queued and msgh_size reports its size, so
  // the buffer grows and the receive is tried again. For example, a 3000-byte message fails
  // against the 1024-byte stack buffer, then arrives in a 3000-byte vector.
  for (;;) {
    // The zero timeout makes this a poll: if the message is already gone, the call times out and
    // nothing happens.
    received =
        mach_msg(message, MACH_RCV_MSG | MACH_RCV_TIMEOUT | MACH_RCV_LARGE, 0, room, port, 0, MACH_PORT_NULL);
    if (received != MACH_RCV_TOO_LARGE) break;
    room = message->msgh_size;
    large.assign(room, 0);
    message = reinterpret_cast<mach_msg_header_t*>(large.data());
  }
  // The buffer lives only until this method returns; with no callout the message is destroyed so
  // that the rights or memory it carries are freed.
  if (received == MACH_MSG_SUCCESS) {
    if (callout)
      callout(this, message, message->msgh_size, context.info);
    else
      mach_msg_destroy(message);
  } else if (received == MACH_RCV_PORT_DIED || received == MACH_RCV_INVALID_NAME) {
    CFMachPortInvalidate(this);
  }
}

CFTypeID CFMachPortGetTypeID(void) { return __CFMachPort::typeID(); }

CFMachPortRef CFMachPortCreate(CFAllocatorRef, CFMachPortCallBack callout, CFMachPortContext* context,
                               Boolean* shouldFreeInfo) {
  // Starts true so the caller keeps its info on failure; it turns false only once the object has
  // taken the info.
  if (shouldFreeInfo) *shouldFreeInfo = true;
  mach_port_t name = MACH_PORT_NULL;
  if (mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &name) != KERN_SUCCESS) return nullptr;
  // Adds a send right under the receive right's name, so one name both receives and sends.
  mach_port_insert_right(mach_task_self(), name, name, MACH_MSG_TYPE_MAKE_SEND);
  __CFMachPort* port = makePort(name, callout, context);
  port->ownsRights = true;
  {
    std::lock_guard<std::mutex> guard(tableLock());
    table()[name] = port;
  }
  if (shouldFreeInfo) *shouldFreeInfo = false;
  return port;
}

CFMachPortRef CFMachPortCreateWithPort(CFAllocatorRef, mach_port_t portNum, CFMachPortCallBack callout,
                                       CFMachPortContext* context, Boolean* shouldFreeInfo) {
  if (shouldFreeInfo) *shouldFreeInfo = true;
  mach_port_type_t type = 0;
  if (mach_port_type(mach_task_self(), portNum, &type) != KERN_SUCCESS || type == MACH_PORT_TYPE_NONE)
    return nullptr;
  __CFMachPort* port;
  {
    std::lock_guard<std::mutex> guard(tableLock());
    auto found = table().find(portNum);
    // An existing valid object comes back with one more reference. The callout and context are
    // ignored, and shouldFreeInfo stays true, so the caller knows its info was not taken.
    if (found != table().end() && CFMachPortIsValid(found->second) && found->second->tryRetain())
      return found->second;
    // Made under tableLock, so two callers racing on one name share a single object.
    port = makePort(portNum, callout, context);
    table()[portNum] = port;
  }
  if (shouldFreeInfo) *shouldFreeInfo = false;
  // A port reached through a send right dies with its receiver; a name that is dead already
  // is told at once.
  if (!(type & MACH_PORT_TYPE_RECEIVE) && (type & (MACH_PORT_TYPE_SEND | MACH_PORT_TYPE_DEAD_NAME)))
    port->watchesDeath = DeadNameWatch::shared().watch(portNum);
  return port;
}

mach_port_t CFMachPortGetPort(CFMachPortRef port) { return port ? port->port : MACH_PORT_NULL; }

void CFMachPortGetContext(CFMachPortRef port, CFMachPortContext* context) {
  if (port && context) *context = port->context;
}

void CFMachPortInvalidate(CFMachPortRef port) {
  if (!port) return;
  RefPtr<__CFMachPort> keep(port);  // the callback may let the last reference go
  CFRunLoopSourceRef source;
  CFMachPortInvalidationCallBack invalidation;
  {
    std::lock_guard<std::mutex> guard(port->lock);
    // Only the first call gets past here; later and concurrent calls return.
    if (!port->valid) return;
    port->valid = false;
    source = port->source;
    // Retained so the source outlives the lock. It is invalidated only after the lock is dropped,
    // because releasePort takes port->lock.
    if (source) source->retain();
    invalidation = port->invalidation;
  }
  forget(port);
  if (port->watchesDeath) DeadNameWatch::shared().unwatch(port->port);
  if (source) {
    CFRunLoopSourceInvalidate(source);
    source->release();
  }
  // Only names made by CFMachPortCreate lose their rights; wrapped names stay with the caller.
  if (port->ownsRights) mach_port_destroy(mach_task_self(), port->port);
  if (invalidation) invalidation(port, port->context.info);
}

Boolean CFMachPortIsValid(CFMachPortRef port) {
  if (!port) return false;
  std::lock_guard<std::mutex> guard(port->lock);
  return port->valid;
}

CFMachPortInvalidationCallBack CFMachPortGetInvalidationCallBack(CFMachPortRef port) {
  if (!port) return nullptr;
  std::lock_guard<std::mutex> guard(port->lock);
  return port->invalidation;
}

void CFMachPortSetInvalidationCallBack(CFMachPortRef port, CFMachPortInvalidationCallBack callout) {
  if (!port) return;
  bool invalid;
  {
    std::lock_guard<std::mutex> guard(port->lock);
    port->invalidation = callout;
    invalid = !port->valid;
  }
  // A callback set on a port that is already invalid runs at once, outside the lock.
  if (invalid && callout) callout(port, port->context.info);
}

CFRunLoopSourceRef CFMachPortCreateRunLoopSource(CFAllocatorRef, CFMachPortRef port, CFIndex order) {
  if (!port) return nullptr;
  std::lock_guard<std::mutex> guard(port->lock);
  if (!port->valid) return nullptr;
  // A port has at most one source; a later call shares it with one more reference.
  if (port->source) {
    port->source->retain();
    return port->source;
  }
  if (port->waitDescriptor < 0) port->waitDescriptor = _mach_port_copy_receive_descriptor(port->port);
  // If the descriptor fetch fails, null is returned and the next call tries again.
  if (port->waitDescriptor < 0) return nullptr;
  CFRunLoopSourceContext context{};
  context.info = port;
  context.retain = retainPort;
  context.release = releasePort;
  CFRunLoopSourceRef source = CFRunLoopSourceCreate(nullptr, order, &context);
  source->descriptor = port->waitDescriptor;
  source->events = EPOLLIN;
  // portReady runs receiveOne when the descriptor reports EPOLLIN.
  source->descriptorReady = portReady;
  port->source = source;
  return source;
}
