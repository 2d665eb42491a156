/*
 * Keeps a process-wide list of local event monitors and runs them over each event the backend
 * passes to runLocalEventMonitors. addLocalMonitorForEventsMatchingMask_handler wraps the mask and
 * handler in a LocalMonitor held by the shared list, and removeMonitor drops it again by pointer
 * identity; both take the list's mutex. Monitors run in the order they were added, and each sees
 * the event the previous one answered.
 */
#include <AppKit/NSEvent.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "backend/EventMonitors.h"

namespace {

class LocalMonitor : public NSObject {
 public:
  LocalMonitor(unsigned long long mask, std::function<NSEvent*(NSEvent*)> handler)
      : mask(mask), handler(std::move(handler)) {}
  unsigned long long mask;
  std::function<NSEvent*(NSEvent*)> handler;
};

struct Monitors {
  std::mutex lock;
  std::vector<RefPtr<LocalMonitor>> all;
};

Monitors& monitors() {
  // Allocated once and never deleted, so the list stays usable even while other static objects are
  // being destroyed.
  static Monitors* const shared = new Monitors;
  return *shared;
}

}  // namespace

NSObject* NSEvent::addLocalMonitorForEventsMatchingMask_handler(unsigned long long mask,
                                                                std::function<NSEvent*(NSEvent*)> handler) {
  // An empty handler makes no monitor, and the caller gets null.
  if (!handler) return nullptr;
  RefPtr<LocalMonitor> monitor = adopt(new LocalMonitor(mask, std::move(handler)));
  Monitors& shared = monitors();
  std::lock_guard<std::mutex> guard(shared.lock);
  shared.all.push_back(monitor);
  // The pointer is borrowed: the list holds the reference, so the monitor stays valid until
  // removeMonitor.
  return monitor.get();
}

void NSEvent::removeMonitor(NSObject* monitor) {
  Monitors& shared = monitors();
  // Declared before the guard, so it is destroyed after the lock is released; the monitor and its
  // handler's captures die outside the lock.
  RefPtr<LocalMonitor> removed;
  std::lock_guard<std::mutex> guard(shared.lock);
  auto found = std::find_if(shared.all.begin(), shared.all.end(),
                            [monitor](const RefPtr<LocalMonitor>& entry) { return entry.get() == monitor; });
  if (found == shared.all.end()) return;
  removed = std::move(*found);
  shared.all.erase(found);
}

namespace AppKitBackend {

RefPtr<NSEvent> runLocalEventMonitors(NSEvent* event) {
  std::vector<RefPtr<LocalMonitor>> current;
  {
    Monitors& shared = monitors();
    std::lock_guard<std::mutex> guard(shared.lock);
    // A snapshot taken under the lock, so handlers may add or remove monitors without deadlock; a
    // monitor removed during this run still sees the event.
    current = shared.all;
  }
  RefPtr<NSEvent> result(event);
  for (const RefPtr<LocalMonitor>& monitor : current) {
    // A handler that answers null swallows the event: later monitors are skipped and null is
    // returned.
    if (!result) break;
    // Tests the current event's type, so a handler that answers an event of another type changes
    // which later monitors match. A KeyDown (10) tests bit 1 << 10.
    if (!(monitor->mask & NSEventMaskFromType(result->type()))) continue;
    result = RefPtr<NSEvent>(monitor->handler(result.get()));
  }
  return result;
}

}  // namespace AppKitBackend
