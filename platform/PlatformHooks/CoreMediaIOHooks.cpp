/*
 * CoreMediaIO system entry points, each forwarding its arguments unchanged and in order to the
 * function that CFPlatform::hook returns for the entry point's address, its own name and
 * CMIOObjectCreate, which all seven calls share.
 */
#include <CFPlatform/CFPlatformHooks.h>
#include <CoreMediaIO/backend/CoreMediaIOHooks.h>

CMIOObjectID _CMIOSystemAddPlugIn(CMIOHardwarePlugInRef plugIn) {
  return CFPlatform::hook(&_CMIOSystemAddPlugIn, "_CMIOSystemAddPlugIn", &CMIOObjectCreate)(plugIn);
}

void _CMIOSystemRemovePlugIn(CMIOHardwarePlugInRef plugIn) {
  CFPlatform::hook(&_CMIOSystemRemovePlugIn, "_CMIOSystemRemovePlugIn", &CMIOObjectCreate)(plugIn);
}

Boolean _CMIOSystemGetObject(CMIOObjectID objectID, CMIOSystemObject* object) {
  return CFPlatform::hook(&_CMIOSystemGetObject, "_CMIOSystemGetObject", &CMIOObjectCreate)(objectID, object);
}

// The capacity and the objects array go through as given, so how many objects are filled is
// whatever the hooked function returns.
UInt32 _CMIOSystemGetPublishedObjects(CMIOObjectID owner, CMIOClassID classID, UInt32 capacity,
                                      CMIOSystemObject objects[]) {
  return CFPlatform::hook(&_CMIOSystemGetPublishedObjects, "_CMIOSystemGetPublishedObjects",
                          &CMIOObjectCreate)(owner, classID, capacity, objects);
}

UInt64 _CMIOSystemGetPropertyChangeCount(CMIOObjectID objectID) {
  return CFPlatform::hook(&_CMIOSystemGetPropertyChangeCount, "_CMIOSystemGetPropertyChangeCount",
                          &CMIOObjectCreate)(objectID);
}

// Takes no arguments, so the hooked function is called with none.
UInt64 _CMIOSystemGetGeneration(void) {
  return CFPlatform::hook(&_CMIOSystemGetGeneration, "_CMIOSystemGetGeneration", &CMIOObjectCreate)();
}

// The generation seen and the wait in milliseconds go through in that order.
Boolean _CMIOSystemWaitForChange(UInt64 seen, UInt32 milliseconds) {
  return CFPlatform::hook(&_CMIOSystemWaitForChange, "_CMIOSystemWaitForChange", &CMIOObjectCreate)(
      seen, milliseconds);
}
