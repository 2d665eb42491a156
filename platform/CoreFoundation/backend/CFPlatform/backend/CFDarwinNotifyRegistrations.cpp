// Darwin notification registrations: tokens matched by name against what the bus receives.
#include <CFPlatform/CFDarwinNotify.h>

#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backend/CFDarwinNotifyBus.h"

namespace {

// Names are measured with strlen, so a name of exactly 1024 bytes passes validName and one of 1025
// is refused with kStatusInvalidName.
constexpr size_t kLargestName = 1024;

// The codes every function here answers; kStatusFailed comes from the bus, when it cannot listen
// or cannot post.
enum : uint32_t {
  kStatusOK = 0,
  kStatusInvalidName = 1,
  kStatusInvalidToken = 2,
  kStatusInvalidRequest = 6,
  kStatusFailed = 1000000,
};

// Each registration is held through a shared_ptr, so Cancel can move it out of the table and still
// release its queue after letting go of the lock.
struct Registration {
  std::string name;
  dispatch_queue_t queue = nullptr;  // retained; null for a direct or a checked token
  std::function<void(int)> handler;  // null for a token that is only checked
  bool posted = true;                // the first check answers 1
};

struct Registrations {
  std::mutex lock;
  // An ordered map, so deliver visits the registrations of a name in ascending token order, which
  // is the order they were registered in.
  std::map<int, std::shared_ptr<Registration>> byToken;
  // Starts at 1 and grows by one per registration, so 0 in runningToken can stand for no direct
  // handler running.
  int nextToken = 1;
  // The direct handler running on the receiving thread, if any; cancelling it waits.
  int runningToken = 0;
  std::condition_variable handlerReturned;
};

// Set on the bus's receiving thread: a cancel there comes from a direct handler, or between
// two, and never waits.
thread_local bool tReceiving = false;

Registrations& registrations() {
  // Never destroyed: the bus's thread may deliver while the process exits.
  static Registrations* table = new Registrations();
  return *table;
}

// The bus's receiving callback, given the name of each notification it takes in. Under the lock it
// marks every registration of the name as posted and dispatches queue handlers asynchronously. It
// only collects the direct tokens, calling them after the lock is let go, so that a handler may
// register or cancel without deadlocking on the table's mutex.
void deliver(const std::string& name) {
  tReceiving = true;
  Registrations& table = registrations();
  std::vector<int> direct;
  {
    std::lock_guard<std::mutex> guard(table.lock);
    for (auto& [token, registration] : table.byToken) {
      if (registration->name != name) continue;
      registration->posted = true;
      if (!registration->handler) continue;
      if (!registration->queue) {
        direct.push_back(token);
        continue;
      }
      int delivered = token;
      // The block gets its own copy of the handler, so it does not depend on the registration
      // outliving a Cancel that comes before the queue runs it.
      std::function<void(int)> handler = registration->handler;
      dispatch_async(registration->queue, [handler, delivered] { handler(delivered); });
    }
  }
  // Each direct token is looked up again under the lock, since a handler called earlier in this
  // loop may have cancelled it.
  for (int token : direct) {
    std::function<void(int)> handler;
    {
      std::lock_guard<std::mutex> guard(table.lock);
      auto found = table.byToken.find(token);
      // Cancelled by an earlier handler of this name.
      if (found == table.byToken.end()) continue;
      handler = found->second->handler;
      // Set under the same lock as the lookup, so a Cancel on another thread either erases the
      // token before this point, and the handler is skipped, or waits until it returns.
      table.runningToken = token;
    }
    handler(token);
    {
      std::lock_guard<std::mutex> guard(table.lock);
      table.runningToken = 0;
    }
    // Wakes every Cancel waiting on this token; each one checks runningToken again under the lock.
    table.handlerReturned.notify_all();
  }
}

// deliver is handed to the shared bus as the function it calls with each name it receives.
CFDarwinNotify::NotifyBus& bus() { return CFDarwinNotify::NotifyBus::shared(deliver); }

bool validName(const char* name) { return name && *name && strlen(name) <= kLargestName; }

uint32_t addRegistration(const char* name, int* out_token, dispatch_queue_t queue,
                         std::function<void(int)> handler) {
  if (!validName(name)) return kStatusInvalidName;
  if (!out_token) return kStatusInvalidRequest;
  // The bus must be listening before any token is handed out; when it cannot, nothing is stored
  // and out_token is left untouched.
  if (!bus().listen()) return kStatusFailed;
  auto registration = std::make_shared<Registration>();
  registration->name = name;
  registration->queue = queue;
  registration->handler = std::move(handler);
  Registrations& table = registrations();
  std::lock_guard<std::mutex> guard(table.lock);
  // The queue is retained once per registration and released by Cancel.
  if (queue) dispatch_retain(queue);
  *out_token = table.nextToken++;
  table.byToken[*out_token] = std::move(registration);
  return kStatusOK;
}

}  // namespace

uint32_t _CFDarwinNotifyPost(const char* name) {
  if (!validName(name)) return kStatusInvalidName;
  return bus().post(name) ? kStatusOK : kStatusFailed;
}

uint32_t _CFDarwinNotifyRegisterDispatch(const char* name, int* out_token, dispatch_queue_t queue,
                                         std::function<void(int)> handler) {
  // A dispatch registration needs both a queue and a handler; a missing one is an invalid request,
  // not an invalid name.
  if (!queue || !handler) return kStatusInvalidRequest;
  return addRegistration(name, out_token, queue, std::move(handler));
}

uint32_t _CFDarwinNotifyRegisterDirect(const char* name, int* out_token, std::function<void(int)> handler) {
  if (!handler) return kStatusInvalidRequest;
  return addRegistration(name, out_token, nullptr, std::move(handler));
}

// With no handler, deliver only sets the registration's posted flag, which _CFDarwinNotifyCheck
// reads.
uint32_t _CFDarwinNotifyRegisterCheck(const char* name, int* out_token) {
  return addRegistration(name, out_token, nullptr, nullptr);
}

// Answers whether the name was posted since the last check, then clears the flag. For example:
// register, then check gives 1 (posted starts true), a second check gives 0, and after a post of
// the name the next check gives 1 again.
uint32_t _CFDarwinNotifyCheck(int token, int* check) {
  if (!check) return kStatusInvalidRequest;
  Registrations& table = registrations();
  std::lock_guard<std::mutex> guard(table.lock);
  auto found = table.byToken.find(token);
  if (found == table.byToken.end()) return kStatusInvalidToken;
  *check = found->second->posted ? 1 : 0;
  found->second->posted = false;
  return kStatusOK;
}

uint32_t _CFDarwinNotifyCancel(int token) {
  std::shared_ptr<Registration> removed;
  {
    Registrations& table = registrations();
    std::unique_lock<std::mutex> guard(table.lock);
    auto found = table.byToken.find(token);
    if (found == table.byToken.end()) return kStatusInvalidToken;
    removed = std::move(found->second);
    table.byToken.erase(found);
    // The registration is already erased, so deliver cannot start its handler again; off the
    // receiving thread, this waits for a direct handler of this token that is running now to
    // return.
    if (!tReceiving) table.handlerReturned.wait(guard, [&] { return table.runningToken != token; });
  }
  // Released outside the lock, once the token can no longer be found by deliver.
  if (removed->queue) dispatch_release(removed->queue);
  return kStatusOK;
}

const char* _CFDarwinNotifyRegistryPath(void) {
  // One string per thread, so the pointer returned stays valid until the same thread calls again.
  thread_local std::string path;
  path = CFDarwinNotify::NotifyBus::registryFolder();
  return path.c_str();
}
