/*
 * Routes the three calls by which a plug-in reports back to the system to the one shared
 * CMIODAL::ObjectRegistry. These calls create an object id, publish and retire objects, and
 * announce property changes. Every argument goes through unchanged, and the registry's status is
 * returned as is, so all checks and bookkeeping live in the registry.
 */
#include <CoreMediaIO/CMIOHardwarePlugIn.h>

#include "backend/DALObjectRegistry.h"

OSStatus CMIOObjectCreate(CMIOHardwarePlugInRef owningPlugIn, CMIOObjectID owningObjectID,
                          CMIOClassID classID, CMIOObjectID* objectID) {
  return CMIODAL::ObjectRegistry::shared().create(owningPlugIn, owningObjectID, classID, objectID);
}

OSStatus CMIOObjectsPublishedAndDied(CMIOHardwarePlugInRef owningPlugIn, CMIOObjectID owningObjectID,
                                     UInt32 numberPublishedCMIOObjects,
                                     const CMIOObjectID publishedCMIOObjects[], UInt32 numberDeadCMIOObjects,
                                     const CMIOObjectID deadCMIOObjects[]) {
  // Each count gives the length of the array that follows it, and both lists go in one call.
  return CMIODAL::ObjectRegistry::shared().publishedAndDied(owningPlugIn, owningObjectID,
                                                            numberPublishedCMIOObjects, publishedCMIOObjects,
                                                            numberDeadCMIOObjects, deadCMIOObjects);
}

OSStatus CMIOObjectPropertiesChanged(CMIOHardwarePlugInRef owningPlugIn, CMIOObjectID objectID,
                                     UInt32 numberAddresses, const CMIOObjectPropertyAddress addresses[]) {
  return CMIODAL::ObjectRegistry::shared().propertiesChanged(owningPlugIn, objectID, numberAddresses,
                                                             addresses);
}
