/*
 * Keeps every object record in a map keyed by id, guarded by one mutex. Ids come from a counter
 * that starts just after the system object's id and grows by one per object. addPlugIn makes the
 * plug-in object; the plug-in may then create objects under it, publish them or declare them dead,
 * and report property changes. Each such change, except create, advances the generation and wakes
 * every thread blocked in waitForChange. Readers take the same lock and return copies, so their
 * results stay usable after the lock is released.
 */
#include "backend/DALObjectRegistry.h"

namespace CMIODAL {

ObjectRegistry& ObjectRegistry::shared() {
  // Plug-ins may still publish from their own threads while the process exits.
  static ObjectRegistry* registry = new ObjectRegistry();
  return *registry;
}

// A plug-in is known while a plug-in-class record with its reference exists; this is a linear scan
// over all objects. A null plug-in never matches, so every call made with one is refused.
bool ObjectRegistry::knowsPlugInLocked(CMIOHardwarePlugInRef plugIn) const {
  if (!plugIn) return false;
  for (const auto& [id, record] : mObjects) {
    if (record.plugIn == plugIn && record.classID == kCMIOPlugInClassID) return true;
  }
  return false;
}

// Called with mLock held, so the counter change and the wake-up cannot interleave with a waiter
// checking its predicate.
void ObjectRegistry::changedLocked() {
  ++mGeneration;
  mChanged.notify_all();
}

CMIOObjectID ObjectRegistry::addPlugIn(CMIOHardwarePlugInRef plugIn) {
  std::lock_guard<std::mutex> guard(mLock);
  const CMIOObjectID id = mNextID++;
  // Adding the same plug-in twice makes two plug-in records, and removePlugIn drops both.
  mObjects[id] = ObjectRecord{id, kCMIOPlugInClassID, kCMIOObjectSystemObject, plugIn, true};
  changedLocked();
  return id;
}

void ObjectRegistry::removePlugIn(CMIOHardwarePlugInRef plugIn) {
  std::lock_guard<std::mutex> guard(mLock);
  // Erases every record of that plug-in, its plug-in object included. The generation advances even
  // when nothing matched.
  std::erase_if(mObjects, [&](const auto& entry) { return entry.second.plugIn == plugIn; });
  changedLocked();
}

OSStatus ObjectRegistry::create(CMIOHardwarePlugInRef plugIn, CMIOObjectID owner, CMIOClassID classID,
                                CMIOObjectID* objectID) {
  if (!objectID) return kCMIOHardwareIllegalOperationError;
  std::lock_guard<std::mutex> guard(mLock);
  if (!knowsPlugInLocked(plugIn)) return kCMIOHardwareIllegalOperationError;
  // The owner must be the system object or an object of the same plug-in; it need not be
  // published. For example, plug-in A creating under a device of plug-in B gets a bad-object
  // error.
  if (owner != kCMIOObjectSystemObject) {
    auto found = mObjects.find(owner);
    if (found == mObjects.end() || found->second.plugIn != plugIn) return kCMIOHardwareBadObjectError;
  }
  const CMIOObjectID id = mNextID++;
  // New objects start unpublished and the generation does not move, so neither published() nor
  // waiters see them until publishedAndDied marks them.
  mObjects[id] = ObjectRecord{id, classID, owner, plugIn, false};
  *objectID = id;
  return kCMIOHardwareNoError;
}

OSStatus ObjectRegistry::publishedAndDied(CMIOHardwarePlugInRef plugIn, CMIOObjectID owner,
                                          UInt32 publishedCount, const CMIOObjectID published[],
                                          UInt32 deadCount, const CMIOObjectID dead[]) {
  // A null array is allowed only with a count of 0.
  if ((publishedCount > 0 && !published) || (deadCount > 0 && !dead))
    return kCMIOHardwareIllegalOperationError;
  std::lock_guard<std::mutex> guard(mLock);
  if (!knowsPlugInLocked(plugIn)) return kCMIOHardwareIllegalOperationError;
  // Check every id first, so that a bad list changes nothing.
  auto belongs = [&](CMIOObjectID id) {
    auto found = mObjects.find(id);
    // An id belongs only if it is of this plug-in and its recorded owner equals the owner
    // argument. Publishing a device's stream with the system as owner therefore fails.
    return found != mObjects.end() && found->second.plugIn == plugIn && found->second.owner == owner;
  };
  for (UInt32 i = 0; i < publishedCount; ++i) {
    if (!belongs(published[i])) return kCMIOHardwareBadObjectError;
  }
  for (UInt32 i = 0; i < deadCount; ++i) {
    if (!belongs(dead[i])) return kCMIOHardwareBadObjectError;
  }
  // The indexing cannot insert records because belongs confirmed each id. Listing an id twice just
  // sets the flag twice.
  for (UInt32 i = 0; i < publishedCount; ++i) mObjects[published[i]].published = true;
  for (UInt32 i = 0; i < deadCount; ++i) {
    // A dead object takes the objects it owns with it.
    std::vector<CMIOObjectID> doomed{dead[i]};
    // Walks the ownership tree breadth-first, indexing doomed while it grows, so push_back
    // reallocating does not disturb the loop. For example, device 5 owning stream 7, which owns
    // object 9, yields [5, 7, 9]. Erasing an id already removed by an earlier dead entry does
    // nothing.
    for (size_t next = 0; next < doomed.size(); ++next) {
      for (const auto& [id, record] : mObjects) {
        if (record.owner == doomed[next] && record.plugIn == plugIn) doomed.push_back(id);
      }
    }
    for (CMIOObjectID id : doomed) {
      mObjects.erase(id);
      // Dropping the counts makes changesOf answer 0 for removed objects.
      mPropertyChanges.erase(id);
    }
  }
  // The generation advances even when both lists are empty.
  changedLocked();
  return kCMIOHardwareNoError;
}

OSStatus ObjectRegistry::propertiesChanged(CMIOHardwarePlugInRef plugIn, CMIOObjectID objectID, UInt32 count,
                                           const CMIOObjectPropertyAddress addresses[]) {
  if (count > 0 && !addresses) return kCMIOHardwareIllegalOperationError;
  std::lock_guard<std::mutex> guard(mLock);
  if (!knowsPlugInLocked(plugIn)) return kCMIOHardwareIllegalOperationError;
  auto found = mObjects.find(objectID);
  if (found == mObjects.end() || found->second.plugIn != plugIn) return kCMIOHardwareBadObjectError;
  // Adds the number of addresses, not the number of calls, and their contents are not read. For
  // example, calls with 3 and 2 addresses leave a count of 5. A count of 0 still advances the
  // generation.
  mPropertyChanges[objectID] += count;
  changedLocked();
  return kCMIOHardwareNoError;
}

std::optional<ObjectRecord> ObjectRegistry::find(CMIOObjectID objectID) const {
  std::lock_guard<std::mutex> guard(mLock);
  auto found = mObjects.find(objectID);
  if (found == mObjects.end()) return std::nullopt;
  return found->second;
}

std::vector<ObjectRecord> ObjectRegistry::published(CMIOObjectID owner, CMIOClassID classID) const {
  std::lock_guard<std::mutex> guard(mLock);
  std::vector<ObjectRecord> found;
  for (const auto& [id, record] : mObjects) {
    if (record.published && record.owner == owner && record.classID == classID) found.push_back(record);
  }
  return found;
}

uint64_t ObjectRegistry::changesOf(CMIOObjectID objectID) const {
  std::lock_guard<std::mutex> guard(mLock);
  auto found = mPropertyChanges.find(objectID);
  // Answers 0 both for unknown ids and for objects with no reported changes.
  return found == mPropertyChanges.end() ? 0 : found->second;
}

uint64_t ObjectRegistry::generation() const {
  std::lock_guard<std::mutex> guard(mLock);
  return mGeneration;
}

bool ObjectRegistry::waitForChange(uint64_t seen, std::chrono::milliseconds deadline) const {
  std::unique_lock<std::mutex> lock(mLock);
  // The predicate covers spurious wake-ups and changes made before the wait began. If the
  // generation already differs from seen, the call returns true at once; on timeout it returns the
  // predicate's value.
  return mChanged.wait_for(lock, deadline, [&] { return mGeneration != seen; });
}

}  // namespace CMIODAL
