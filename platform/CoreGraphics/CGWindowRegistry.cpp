/*
 * Keeps a process-wide list, guarded by one mutex, of the windows this process registers itself,
 * front-most first. Adding takes the next id from a counter and inserts at the front, ordering
 * front moves an entry to index 0, updating replaces an entry's fields by id, and removing erases
 * it. readRegisteredWindows copies every entry into a WindowRecord stamped with this process's pid
 * and name.
 */
#include "backend/CGWindowRegistry.h"

#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "backend/CGWindowRecord.h"

namespace {

struct RegisteredWindow {
  CGWindowID number;
  CGWindowRegistryWindow window;
};

struct Registry {
  std::mutex lock;
  CGWindowID lastID = kCGNullWindowID;
  std::vector<RegisteredWindow> windows;  // front-most first

  std::vector<RegisteredWindow>::iterator find(CGWindowID windowID) {
    return std::find_if(windows.begin(), windows.end(),
                        [windowID](const RegisteredWindow& entry) { return entry.number == windowID; });
  }
};

Registry& registry() {
  // Allocated and never destroyed, so calls made while other statics are being torn down still
  // find it.
  static Registry* theRegistry = new Registry();
  return *theRegistry;
}

}  // namespace

CGWindowID CGWindowRegistryAddWindow(const CGWindowRegistryWindow& window) {
  Registry& windows = registry();
  std::lock_guard guard(windows.lock);
  // lastID starts at kCGNullWindowID (0), so the first id is 1; ids of removed windows are not
  // handed out again.
  CGWindowID windowID = ++windows.lastID;
  windows.windows.insert(windows.windows.begin(), RegisteredWindow{windowID, window});
  return windowID;
}

bool CGWindowRegistryUpdateWindow(CGWindowID windowID, const CGWindowRegistryWindow& window) {
  Registry& windows = registry();
  std::lock_guard guard(windows.lock);
  auto entry = windows.find(windowID);
  if (entry == windows.windows.end()) return false;
  entry->window = window;
  return true;
}

bool CGWindowRegistryOrderFront(CGWindowID windowID) {
  Registry& windows = registry();
  std::lock_guard guard(windows.lock);
  auto entry = windows.find(windowID);
  if (entry == windows.windows.end()) return false;
  // Rotating [begin, entry, entry + 1) brings the entry to the front and keeps the others in
  // order: [A, B, C] with C becomes [C, A, B].
  std::rotate(windows.windows.begin(), entry, entry + 1);
  return true;
}

void CGWindowRegistryRemoveWindow(CGWindowID windowID) {
  Registry& windows = registry();
  std::lock_guard guard(windows.lock);
  auto entry = windows.find(windowID);
  // An unknown id is ignored.
  if (entry != windows.windows.end()) windows.windows.erase(entry);
}

namespace CGWindowServer {

std::vector<WindowRecord> readRegisteredWindows() {
  // The pid and process name are looked up before the lock is taken.
  const pid_t ownPID = getpid();
  const std::string ownName = processName(ownPID);
  Registry& windows = registry();
  std::lock_guard guard(windows.lock);
  std::vector<WindowRecord> records;
  records.reserve(windows.windows.size());
  for (const RegisteredWindow& entry : windows.windows) {
    WindowRecord record;
    record.number = entry.number;
    record.name = entry.window.name;
    record.ownerPID = ownPID;
    // An empty process name leaves ownerName unset.
    if (!ownName.empty()) record.ownerName = ownName;
    record.bounds = entry.window.bounds;
    record.onScreen = entry.window.onScreen;
    record.layer = entry.window.layer;
    record.alpha = entry.window.alpha;
    record.sharingState = entry.window.sharingState;
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace CGWindowServer
