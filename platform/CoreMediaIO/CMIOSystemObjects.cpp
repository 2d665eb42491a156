/*
 * Implements the private system hooks declared in CoreMediaIOHooks.h by forwarding each one to the
 * shared ObjectRegistry. Registry records are converted into the C struct CMIOSystemObject on the
 * way out. The hooks are registered with the platform's hook table during static initialisation,
 * through the sHooks initializer.
 */
#include <CFPlatform/CFPlatformHooks.h>

#include <algorithm>

#include "backend/CoreMediaIOHooks.h"
#include "backend/DALObjectRegistry.h"

namespace {

// Copies each field, so the C struct does not depend on ObjectRecord's layout; the bool becomes a
// Boolean.
CMIOSystemObject systemObject(const CMIODAL::ObjectRecord& record) {
  return CMIOSystemObject{record.objectID, record.classID, record.owner, record.plugIn, record.published};
}

}  // namespace

CMIOObjectID _CMIOSystemAddPlugIn(CMIOHardwarePlugInRef plugIn) {
  return CMIODAL::ObjectRegistry::shared().addPlugIn(plugIn);
}

void _CMIOSystemRemovePlugIn(CMIOHardwarePlugInRef plugIn) {
  CMIODAL::ObjectRegistry::shared().removePlugIn(plugIn);
}

Boolean _CMIOSystemGetObject(CMIOObjectID objectID, CMIOSystemObject* object) {
  const std::optional<CMIODAL::ObjectRecord> found = CMIODAL::ObjectRegistry::shared().find(objectID);
  // A null object pointer is allowed; the call then only answers whether the id exists.
  if (found && object) *object = systemObject(*found);
  return found.has_value();
}

UInt32 _CMIOSystemGetPublishedObjects(CMIOObjectID owner, CMIOClassID classID, UInt32 capacity,
                                      CMIOSystemObject objects[]) {
  const std::vector<CMIODAL::ObjectRecord> found =
      CMIODAL::ObjectRegistry::shared().published(owner, classID);
  // With a null array nothing is written, but the full count still comes back, so a caller can
  // size a buffer first. For example, 5 matches with capacity 3 write 3 records and return 5.
  const size_t written = objects ? std::min<size_t>(capacity, found.size()) : 0;
  for (size_t i = 0; i < written; ++i) objects[i] = systemObject(found[i]);
  return static_cast<UInt32>(found.size());
}

UInt64 _CMIOSystemGetPropertyChangeCount(CMIOObjectID objectID) {
  return CMIODAL::ObjectRegistry::shared().changesOf(objectID);
}

UInt64 _CMIOSystemGetGeneration(void) { return CMIODAL::ObjectRegistry::shared().generation(); }

Boolean _CMIOSystemWaitForChange(UInt64 seen, UInt32 milliseconds) {
  // A wait of 0 milliseconds still evaluates the registry's predicate, so it answers at once
  // whether the generation already differs from seen.
  return CMIODAL::ObjectRegistry::shared().waitForChange(seen, std::chrono::milliseconds(milliseconds));
}

namespace {
// The && chain short-circuits: if one registration returns false, the hooks after it are not
// registered. sHooks exists only to run this during static initialisation.
[[maybe_unused]] const bool sHooks =
    CFPlatform::registerHook("_CMIOSystemAddPlugIn", &_CMIOSystemAddPlugIn) &&
    CFPlatform::registerHook("_CMIOSystemRemovePlugIn", &_CMIOSystemRemovePlugIn) &&
    CFPlatform::registerHook("_CMIOSystemGetObject", &_CMIOSystemGetObject) &&
    CFPlatform::registerHook("_CMIOSystemGetPublishedObjects", &_CMIOSystemGetPublishedObjects) &&
    CFPlatform::registerHook("_CMIOSystemGetPropertyChangeCount", &_CMIOSystemGetPropertyChangeCount) &&
    CFPlatform::registerHook("_CMIOSystemGetGeneration", &_CMIOSystemGetGeneration) &&
    CFPlatform::registerHook("_CMIOSystemWaitForChange", &_CMIOSystemWaitForChange);
}  // namespace
