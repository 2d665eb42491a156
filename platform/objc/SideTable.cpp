/*
 * Keeps extra per-object state outside the object: one shared weak box and any number of keyed
 * attached states, all in one process-wide map under one lock. An object's side-table flag is set
 * whenever an entry is made for it, so attachedState and objc_clearSideTable can skip the lock for
 * objects that never had one. WeakBox reads take the same lock, so a weak load either retains a
 * live object or sees the null that clearing leaves. objc_clearSideTable moves the entry out,
 * nulls the weak box for every holder of it and then destroys the attached state.
 */
#include <objc/NSObject.h>
#include <objc/SideTable.h>

#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

// Reaches NSObject's mHasSideTableEntry flag, which records that an entry may exist for the
// object.
struct objc_object_side_table_access {
  static std::atomic<bool>& flag(const NSObject* object) { return object->mHasSideTableEntry; }
};

namespace objc {

// The only shown code that sets or clears the object pointer inside a WeakBox.
struct SideTableAccess {
  static void clear(WeakBox& box) { box.mObject = nullptr; }
  static void set(WeakBox& box, const NSObject* object) { box.mObject = object; }
};

namespace {

// The weak box is shared, so holders keep it after the entry is gone; attached states are owned
// here, keyed by the address the caller gives.
struct Entry {
  std::shared_ptr<WeakBox> weak;
  std::map<const void*, std::unique_ptr<AttachedState>> attached;
};

// One lock for every object's entry: a weak load and the clearing at deallocation must not
// interleave, and both are short.
struct SideTable {
  std::mutex lock;
  std::unordered_map<const NSObject*, Entry> entries;
};

SideTable& sideTable() {
  static SideTable* table = new SideTable();  // lives past every static destructor
  return *table;
}

// The caller must hold the table lock. The flag is set before the entry exists, and the map
// creates an empty entry on first use.
Entry& entryLocked(SideTable& table, const NSObject* object) {
  objc_object_side_table_access::flag(object).store(true, std::memory_order_release);
  return table.entries[object];
}

}  // namespace

// Answers a retained pointer, or null once the box was cleared or tryRetain refuses the object.
NSObject* WeakBox::retainObject() const {
  std::lock_guard<std::mutex> guard(sideTable().lock);
  if (!mObject || !mObject->tryRetain()) return nullptr;
  return const_cast<NSObject*>(mObject);
}

const NSObject* WeakBox::address() const {
  std::lock_guard<std::mutex> guard(sideTable().lock);
  return mObject;
}

// One box per object: a second call for the same object answers the same shared pointer; a null
// object gives null.
std::shared_ptr<WeakBox> weakBox(const NSObject* object) {
  if (!object) return nullptr;
  SideTable& table = sideTable();
  std::lock_guard<std::mutex> guard(table.lock);
  Entry& entry = entryLocked(table, object);
  if (!entry.weak) {
    entry.weak = std::make_shared<WeakBox>();
    SideTableAccess::set(*entry.weak, object);
  }
  return entry.weak;
}

// A cleared flag means no entry exists, so most objects answer null without taking the lock.
AttachedState* attachedState(const NSObject* object, const void* key) {
  if (!object || !objc_object_side_table_access::flag(object).load(std::memory_order_acquire)) return nullptr;
  SideTable& table = sideTable();
  std::lock_guard<std::mutex> guard(table.lock);
  auto found = table.entries.find(object);
  if (found == table.entries.end()) return nullptr;
  auto state = found->second.attached.find(key);
  return state == found->second.attached.end() ? nullptr : state->second.get();
}

// The first state attached under a key wins: when the slot is taken, the given state is dropped
// and the existing one answered.
AttachedState* attachState(const NSObject* object, const void* key, std::unique_ptr<AttachedState> state) {
  if (!object) return nullptr;
  SideTable& table = sideTable();
  std::lock_guard<std::mutex> guard(table.lock);
  auto& slot = entryLocked(table, object).attached[key];
  if (!slot) slot = std::move(state);
  return slot.get();
}

}  // namespace objc

void objc_clearSideTable(const NSObject* object) {
  // Exchanging to false both tests and resets the flag, so a second call for the same object
  // returns here at once.
  if (!objc_object_side_table_access::flag(object).exchange(false, std::memory_order_acq_rel)) return;
  objc::SideTable& table = objc::sideTable();
  objc::Entry entry;
  {
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.entries.find(object);
    if (found == table.entries.end()) return;
    entry = std::move(found->second);
    table.entries.erase(found);
    // Holders of the weak box now read null, and their retainObject answers null.
    if (entry.weak) objc::SideTableAccess::clear(*entry.weak);
  }
  // Attached state is destroyed outside the lock: its destructor may reach other objects'
  // side tables (an observation taking itself off the object it observed).
  entry.attached.clear();
}
