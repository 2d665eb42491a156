/*
 * Keeps the chosen output device as a UID and derives from it the device id, name, property list
 * and table selection index, all resolved against the device list this class inherits. Because
 * only the UID is stored, a selection survives a list refresh that gives devices new ids: the id
 * is looked up again on each read, and the default output device stands in while the UID is not
 * listed. Every change to the UID or to the list is wrapped in will/did-change notices for the
 * three derived keys, so observers of any of them refresh.
 */
#include "NQCoreAudioHALOutputDeviceController.h"

#include <Foundation/NSException.h>
#include <URequirements.h>

#include "NQCoreAudioObjectProperties.h"

OBJC_CLASS_DEFINE(NQCoreAudioHALOutputDeviceController)

namespace {

// The keys whose values follow from the selected UID. They are announced before and after each
// change, with the did-change notices sent in reverse order so that they close in the order
// opposite to how they opened.
NSString* const kOutputSelectionKeys[] = {NSSTR("selectedAudioDeviceName"), NSSTR("selectedAudioDeviceID"),
                                          NSSTR("selectedAudioDeviceProperties")};

}  // namespace

NSString* NQCoreAudioHALOutputDeviceController::selectedAudioDeviceUUID() {
  // With nothing stored, this stores the current default output's UID, so the first read fixes the
  // selection to whatever was the default at that moment.
  if (!mSelectedDeviceUUID) mSelectedDeviceUUID = RefPtr<NSString>(defaultAudioDeviceUUID());
  return mSelectedDeviceUUID.get();
}

void NQCoreAudioHALOutputDeviceController::setSelectedAudioDeviceUUID(NSString* uid) {
  for (NSString* key : kOutputSelectionKeys) willChangeValueForKey(key);
  // The UID is not checked against the list. A null UID makes the next selectedAudioDeviceUUID
  // read store the default again.
  mSelectedDeviceUUID = RefPtr<NSString>(uid);
  for (auto key = std::rbegin(kOutputSelectionKeys); key != std::rend(kOutputSelectionKeys); ++key)
    didChangeValueForKey(*key);
}

AudioObjectID NQCoreAudioHALOutputDeviceController::selectedAudioDeviceID() {
  // This reads the stored UID directly rather than through selectedAudioDeviceUUID, so it never
  // stores the default. A UID that no listed device has, for example one whose device was
  // unplugged, falls through to the default id.
  if (mSelectedDeviceUUID) {
    for (NSObject* object : *HALOutputDeviceProperties()) {
      auto* device = static_cast<NQCoreAudioHALOutputDevice*>(object);
      if (!device->audioDeviceUUID() ||
          !device->audioDeviceUUID()->isEqualToString(mSelectedDeviceUUID.get()))
        continue;
      const AudioObjectID selectedAudioDeviceID = device->audioDeviceID();
      // A listed device with an unknown id is reported and skipped, and the scan goes on.
      if (REQUIREMENT(selectedAudioDeviceID != kAudioObjectUnknown)) return selectedAudioDeviceID;
    }
  }
  return defaultAudioDeviceID();
}

void NQCoreAudioHALOutputDeviceController::setSelectedAudioDeviceID(AudioObjectID selectedAudioDeviceID) {
  if (!REQUIREMENT(selectedAudioDeviceID != kAudioObjectUnknown)) return;
  // Only an id in the cached list changes the selection. An id that is not listed is ignored, and
  // the previous UID stays.
  if (NQCoreAudioHALOutputDevice* device = cachedDeviceWithID(selectedAudioDeviceID))
    setSelectedAudioDeviceUUID(device->audioDeviceUUID());
}

NSString* NQCoreAudioHALOutputDeviceController::selectedAudioDeviceName() {
  // This uses the stored UID as it is. With nothing stored, the lookup gets null and returns an
  // empty string instead of the default device's name.
  return nameOfDeviceWithUUID(mSelectedDeviceUUID.get());
}

void NQCoreAudioHALOutputDeviceController::setSelectedAudioDeviceName(NSString*) {
  // The name is derived from the UID only. Setting it, for example through a bound control, raises
  // an exception instead of being ignored.
  NSException::raise_format(NSInvalidArgumentException, NSSTR("setSelectedAudioDeviceName: not allowed"));
}

NSArray* NQCoreAudioHALOutputDeviceController::selectedAudioDeviceProperties() {
  return NQCoreAudio::sObjectAddProperties(
      selectedAudioDeviceID(),
      NQCoreAudio::kObjectPropertiesIncludeMissing | NQCoreAudio::kObjectPropertiesIncludeFailed);
}

// Returns the selected UID's position in HALOutputDeviceUUIDS. For example, with UIDs [A, B, C]
// and B selected, it returns the set {1}. If the UID is not listed, it returns an empty set.
// Reading the UID here may store the default.
NSIndexSet* NQCoreAudioHALOutputDeviceController::selectionIndexes() {
  NSArray* uids = HALOutputDeviceUUIDS();
  NSString* selected = selectedAudioDeviceUUID();
  for (NSUInteger i = 0; uids && selected && i < uids->count(); ++i)
    if (static_cast<NSString*>(uids->objectAtIndex(i))->isEqualToString(selected))
      return NSIndexSet::indexSetWithIndex(i);
  return NSIndexSet::indexSet();
}

void NQCoreAudioHALOutputDeviceController::setSelectionIndexes(NSIndexSet* indexes) {
  NSArray* devicesUUIDS = HALOutputDeviceUUIDS();
  // Only the first index counts. An empty or null set gives NSNotFound, which fails the range
  // check below and leaves the selection unchanged.
  const NSUInteger indexOfSelectedUUID =
      indexes && indexes->count() ? indexes->firstIndex() : NSUInteger(NSNotFound);
  if (!devicesUUIDS || !REQUIREMENT(indexOfSelectedUUID < devicesUUIDS->count())) return;
  setSelectedAudioDeviceUUID(static_cast<NSString*>(devicesUUIDS->objectAtIndex(indexOfSelectedUUID)));
}

void NQCoreAudioHALOutputDeviceController::availableDevicesChangedSelf() {
  // The list's own refresh is wrapped so that the selection keys change with it. The UID is kept
  // through the refresh, so a device that comes back is selected again, and while it is away the
  // id reads as the default.
  for (NSString* key : kOutputSelectionKeys) willChangeValueForKey(key);
  super::availableDevicesChangedSelf();
  for (auto key = std::rbegin(kOutputSelectionKeys); key != std::rend(kOutputSelectionKeys); ++key)
    didChangeValueForKey(*key);
}
