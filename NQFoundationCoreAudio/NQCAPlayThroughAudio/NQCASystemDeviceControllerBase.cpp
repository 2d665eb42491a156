#include "NQCASystemDeviceControllerBase.h"

#include <Foundation/NSException.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSKeyValueObserving.h>
#include <URequirements.h>
#include <dispatch/dispatch.h>
#include <objc/MethodTable.h>

#include "NQCASystemDeviceDescription.h"
#include "NQCoreAudioProperties.h"

using DeviceController = NQCASystemDeviceControllerBase;

OBJC_CLASS_DEFINE(NQCASystemDeviceControllerBase)
OBJC_METHODS(NQCASystemDeviceControllerBase,
             OBJC_METHOD("availableDevicesChangedNotification:",
                         &DeviceController::availableDevicesChangedNotification))
NS_PROPERTIES(NQCASystemDeviceControllerBase,
              NS_PROPERTY("outletSystemDevicesAvailableController",
                          &DeviceController::systemDevicesAvailableController,
                          &DeviceController::setOutletSystemDevicesAvailableController),
              NS_PROPERTY("delegate", &DeviceController::delegate, &DeviceController::setDelegate),
              NS_PROPERTY("showInputDevices", &DeviceController::showInputDevices,
                          &DeviceController::setShowInputDevices),
              NS_PROPERTY("selectedDeviceID", &DeviceController::selectedDeviceID,
                          &DeviceController::setSelectedDeviceID),
              NS_READONLY_PROPERTY("availableDeviceObjects", &DeviceController::availableDeviceObjects),
              NS_READONLY_PROPERTY("availableDeviceNames", &DeviceController::availableDeviceNames),
              NS_PROPERTY("selectedDeviceObject", &DeviceController::selectedDeviceObject,
                          &DeviceController::setSelectedDeviceObject),
              NS_PROPERTY("selectedDeviceIndex", &DeviceController::selectedDeviceIndex,
                          &DeviceController::setSelectedDeviceIndex),
              NS_PROPERTY("selectionIndexes", &DeviceController::selectionIndexes,
                          &DeviceController::setSelectionIndexes),
              NS_PROPERTY("selectedDeviceName", &DeviceController::selectedDeviceName,
                          &DeviceController::setSelectedAudioDeviceName),
              NS_READONLY_PROPERTY("selectedDeviceOwnedObjects",
                                   &DeviceController::selectedDeviceOwnedObjects),
              NS_READONLY_PROPERTY("selectedDeviceProperties", &DeviceController::selectedDeviceProperties),
              NS_READONLY_PROPERTY("selectedObjectProperties", &DeviceController::selectedObjectProperties),
              NS_PROPERTY("showPropertiesNotFound", &DeviceController::showPropertiesNotFound,
                          &DeviceController::setShowPropertiesNotFound),
              NS_PROPERTY("selectedObjectIndexSet", &DeviceController::selectedObjectIndex,
                          &DeviceController::setSelectedObjectIndex),
              NS_PROPERTY("selectedObjectIndex", &DeviceController::selectedObjectIndex,
                          &DeviceController::setSelectedObjectIndex))
NS_DEPENDENT_KEYS(NQCASystemDeviceControllerBase, "selectedDeviceName",
                  {"selectedDeviceIndex", "availableDeviceObjects", "selectedDeviceObject",
                   "selectedDeviceID"})
// The position of the selection in the list moves with the selection: a menu bound to it shows a
// device chosen by code (a saved name restored) as well as one chosen through it.
NS_DEPENDENT_KEYS(NQCASystemDeviceControllerBase, "selectedDeviceIndex", {"selectedDeviceObject"})
NS_DEPENDENT_KEYS(NQCASystemDeviceControllerBase, "selectedDeviceOutputStreams",
                  {"selectedDeviceIndex", "availableDeviceObjects", "selectedDeviceObject",
                   "selectedDeviceID", "selectedDeviceName"})
NS_DEPENDENT_KEYS(NQCASystemDeviceControllerBase, "selectedDeviceProperties",
                  {"selectedDeviceIndex", "showPropertiesNotFound"})
NS_DEPENDENT_KEYS(NQCASystemDeviceControllerBase, "selectedObjectProperties",
                  {"selectedDeviceIndex", "showPropertiesNotFound", "selectedObjectIndexSet",
                   "selectedObjectIndex", "selectedObject"})

namespace {

// Every key that can read differently once the device list is reloaded, announced together around
// the reload.
NSString* const kDeviceListKeys[] = {NSSTR("availableDeviceObjects"),     NSSTR("availableDeviceNames"),
                                     NSSTR("selectedDeviceObject"),       NSSTR("selectedDeviceIndex"),
                                     NSSTR("selectedDeviceName"),         NSSTR("selectedDeviceOwnedObjects"),
                                     NSSTR("selectedDeviceAudioStreams"), NSSTR("selectedDeviceProperties"),
                                     NSSTR("selectedObjectProperties"),   NSSTR("showPropertiesNotFound"),
                                     NSSTR("selectedObjectIndexSet")};

// The keys that read from mSystemDeviceSelected, announced around each change of the selection.
NSString* const kSelectionKeys[] = {NSSTR("selectedDeviceObject"),       NSSTR("selectedDeviceName"),
                                    NSSTR("selectedDeviceOwnedObjects"), NSSTR("selectedDeviceAudioStreams"),
                                    NSSTR("selectedDeviceProperties"),   NSSTR("selectedObjectProperties"),
                                    NSSTR("selectedObjectIndexSet"),     NSSTR("showPropertiesNotFound")};

// Wraps a change in will/did notifications for every key: all willChange calls come first, then
// the change, then didChange in reverse order, so each key's pair nests inside the pairs of the
// keys listed before it.
template <class Keys, class Change>
void Announce(NSObject* object, const Keys& keys, Change change) {
  for (NSString* key : keys) object->willChangeValueForKey(key);
  change();
  for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) object->didChangeValueForKey(*key);
}

}  // namespace

// Starts with an empty list, not null, so count() and objectAtIndex() lookups work before the
// first reload.
NSObject* NQCASystemDeviceControllerBase::init() {
  mAvailableDeviceObjects = RefPtr<NSArray>(NSArray::array());
  return super::init();
}

NQCASystemDeviceControllerBase::~NQCASystemDeviceControllerBase() = default;

// Subscribing waits for the nib to connect the devices-available outlet; with no outlet the
// subscription step does nothing.
void NQCASystemDeviceControllerBase::awakeFromNib() {
  reestablishSubscriptionToAvailableSystemDevicesControllerNow();
}

// The outlet is a weak pointer; the returned pointer is null once the controller is gone.
NQCASystemDevicesAvailableController* NQCASystemDeviceControllerBase::systemDevicesAvailableController()
    const {
  return mOutletSystemDevicesAvailableController.get().get();
}

void NQCASystemDeviceControllerBase::setOutletSystemDevicesAvailableController(
    NQCASystemDevicesAvailableController* controller) {
  mOutletSystemDevicesAvailableController = controller;
}

NSObject* NQCASystemDeviceControllerBase::delegate() const { return mDelegate.get().get(); }

void NQCASystemDeviceControllerBase::setDelegate(NSObject* delegate) { mDelegate = delegate; }

// The caller's holder keeps the delegate alive while it is being called, since mDelegate is weak;
// an object that does not implement the delegate interface yields null.
NQCASystemDeviceControllerDelegate* NQCASystemDeviceControllerBase::delegateInterface(
    RefPtr<NSObject>& holder) const {
  holder = mDelegate.get();
  return dynamic_cast<NQCASystemDeviceControllerDelegate*>(holder.get());
}

// A null number means output devices.
void NQCASystemDeviceControllerBase::setShowInputDevices(NSNumber* showInputDevices) {
  mShowInputDevices = showInputDevices && showInputDevices->boolValue();
  // Only after a first list load has the subscription been made for the old side; it is redone on
  // the main queue later, with the selection announced again.
  if (mfObjectInitialized) {
    mfObjectInitialized = false;
    reestablishSubscriptionToAvailableSystemDevicesControllerAsync_resetSelectedDevice(true, true);
  }
  availableDevicesChangedNotification(nullptr);
  // The first device is where a side starts, not a choice.
  mSelectingStandIn = true;
  // Index 0 is the first device of the reloaded list; an empty list makes this a selection of
  // kAudioObjectUnknown.
  setSelectedDeviceIndex(0);
  mSelectingStandIn = false;
}

NSNumber* NQCASystemDeviceControllerBase::showInputDevices() const {
  return NSNumber::numberWithBool(mShowInputDevices);
}

// Repeating the current ID still updates the chosen name, but sends no notifications.
void NQCASystemDeviceControllerBase::setSelectedDeviceID(AudioDeviceID deviceID) {
  // A selection made here is a choice, unless the list made it for a device that went.
  if (!mSelectingStandIn) {
    NQCASystemDevicesAvailableController* available = systemDevicesAvailableController();
    NSString* name =
        available && deviceID != kAudioObjectUnknown
            ? available->audioDeviceNameFromAudioDeviceID_isInputDevice(deviceID, mShowInputDevices)
            : nullptr;
    // The name is copied so a later change to the caller's string does not change the choice. No
    // controller, or kAudioObjectUnknown, clears the choice.
    mChosenDeviceName = RefPtr<NSString>(name ? NSString::stringWithString(name) : nullptr);
  }
  if (deviceID == mSystemDeviceSelected) return;
  resetSelectedDeviceID(deviceID);
}

void NQCASystemDeviceControllerBase::selectStandIn(AudioDeviceID deviceID) {
  mSelectingStandIn = true;
  setSelectedDeviceID(deviceID);
  mSelectingStandIn = false;
}

// Finds the chosen name in the current list, searched as an input or an output name to match this
// side; kAudioObjectUnknown when nothing is chosen, there is no controller, or the name is not
// listed.
AudioDeviceID NQCASystemDeviceControllerBase::chosenDeviceIDListed() const {
  NQCASystemDevicesAvailableController* available = systemDevicesAvailableController();
  NSString* chosen = mChosenDeviceName.get();
  if (!available || !chosen) return kAudioObjectUnknown;
  return mShowInputDevices ? available->inputDeviceIDFromDevicePresetName(chosen)
                           : available->defaultOutputDeviceIDFromDevicePresetName(chosen);
}

// The name is kept even when its device is missing now, so a later list change can select it; a
// null name is ignored and leaves the earlier choice.
void NQCASystemDeviceControllerBase::chooseDeviceNamed(NSString* name) {
  if (!name) return;
  mChosenDeviceName = RefPtr<NSString>(NSString::stringWithString(name));
  if (const AudioDeviceID chosen = chosenDeviceIDListed(); chosen != kAudioObjectUnknown)
    selectStandIn(chosen);
}

// Falls back to the selected device's name when nothing has been chosen.
NSString* NQCASystemDeviceControllerBase::chosenDeviceName() const {
  if (NSString* chosen = mChosenDeviceName.get()) return chosen;
  return selectedDeviceName();
}

// Runs even when the ID has not changed, so observers, the listener and the delegate can be
// refreshed for the same device.
void NQCASystemDeviceControllerBase::resetSelectedDeviceID(AudioDeviceID deviceID) {
  Announce(this, kSelectionKeys, [&] { mSystemDeviceSelected = deviceID; });
  startListeningToConfigurationChangesForDeviceID(deviceID);
  RefPtr<NSObject> holder;
  // The delegate is told after the listener has moved, so it sees the new selection in place.
  if (auto* told = delegateInterface(holder)) told->systemDeviceControllerSelectedDeviceChanged(this);
}

// Re-announces the current selection and re-attaches its listener.
void NQCASystemDeviceControllerBase::resetSelectedDeviceIDWithoutChangingSelection() {
  resetSelectedDeviceID(mSystemDeviceSelected);
}

// Runs on each list change from the devices-available controller, and also when a side is
// switched.
void NQCASystemDeviceControllerBase::availableDevicesChangedNotification(NSObject*) {
  NQCASystemDevicesAvailableController* available = systemDevicesAvailableController();
  Announce(this, kDeviceListKeys, [&] {
    mfObjectInitialized = true;
    // Whether the current selection is in the list, worked out before anything below changes it.
    const bool listed =
        available && (mShowInputDevices ? available->isValidInputDeviceID(mSystemDeviceSelected)
                                        : available->isValidOutputDeviceID(mSystemDeviceSelected));
    // The chosen device, back (its server restarted, it was plugged in again), is selected
    // again; while it is away another device stands in, and the choice stays.
    if (const AudioDeviceID chosen = chosenDeviceIDListed(); chosen != kAudioObjectUnknown)
      selectStandIn(chosen);
    else if (!listed)
      selectStandIn(mShowInputDevices ? NQCoreAudio::GetDefaultInputDevice()
                                      : NQCoreAudio::GetDefaultOutputDevice());
    mAvailableDeviceObjects = RefPtr<NSArray>(enumerateCurrentAvailableDeviceObjects());
  });
  // selectedDeviceObject falls back to the first entry, so this branch is taken only when that
  // entry is not a device object or the list is empty; the owned-object index then goes back to 0.
  if (!selectedDeviceObject()) {
    if (mAvailableDeviceObjects->count() > 0) {
      auto* first = dynamic_cast<NQCoreAudioHALOutputDevice*>(mAvailableDeviceObjects->objectAtIndex(0));
      if (first) selectStandIn(first->audioDeviceID());
    }
    mSelectedObject = 0;
  }
  // Only a change of the selection asks for a rebuild; the list alone is news.
  RefPtr<NSObject> holder;
  // This goes to the delegate even when the selection did not change.
  if (auto* told = delegateInterface(holder)) told->systemDeviceControllerAvailableDevicesChanged(this);
}

// Both sides take the same path; the reload reads mShowInputDevices and ignores the array passed
// in.
void NQCASystemDeviceControllerBase::systemDevicesAvailableController_changedInputDevices(
    NQCASystemDevicesAvailableController*, NSArray*) {
  availableDevicesChangedNotification(nullptr);
}

void NQCASystemDeviceControllerBase::systemDevicesAvailableController_changedOutputDevices(
    NQCASystemDevicesAvailableController*, NSArray*) {
  availableDevicesChangedNotification(nullptr);
}

// Never null: no controller, a null list and an empty list all give an empty array.
NSArray* NQCASystemDeviceControllerBase::enumerateCurrentAvailableDeviceObjects() const {
  NQCASystemDevicesAvailableController* available = systemDevicesAvailableController();
  NSArray* devices = nullptr;
  if (available)
    devices = mShowInputDevices ? available->availableInputDeviceObjects()
                                : available->availableOutputDeviceObjects();
  return devices && devices->count() > 0 ? devices : NSArray::array();
}

// Unsubscribing first keeps one subscription per controller, even after showInputDevices has
// flipped.
void NQCASystemDeviceControllerBase::reestablishSubscriptionToAvailableSystemDevicesControllerNow() {
  NQCASystemDevicesAvailableController* available = systemDevicesAvailableController();
  if (!available) return;
  available->actionUnsubscribeToAvailableDeviceChanges(this);
  if (mShowInputDevices)
    available->actionSubscribeToAvailableInputDeviceChanges(this);
  else
    available->actionSubscribeToAvailableOutputDeviceChanges(this);
}

// With async, the work waits for the main queue, and a controller freed in the meantime is skipped
// through the weak pointer.
void NQCASystemDeviceControllerBase::
    reestablishSubscriptionToAvailableSystemDevicesControllerAsync_resetSelectedDevice(
        bool async, bool resetSelectedDevice) {
  auto reestablish = [](NQCASystemDeviceControllerBase* self, bool reset) {
    self->reestablishSubscriptionToAvailableSystemDevicesControllerNow();
    if (reset) self->resetSelectedDeviceIDWithoutChangingSelection();
  };
  if (!async) {
    reestablish(this, resetSelectedDevice);
    return;
  }
  WeakPtr<NQCASystemDeviceControllerBase> weakSelf(this);
  dispatch_async(dispatch_get_main_queue(), [weakSelf, reestablish, resetSelectedDevice] {
    if (RefPtr<NQCASystemDeviceControllerBase> self = weakSelf.get())
      reestablish(self.get(), resetSelectedDevice);
  });
}

// Listens on the input or the output scope to match this side.
void NQCASystemDeviceControllerBase::startListeningToConfigurationChangesForDeviceID(AudioDeviceID deviceID) {
  // A selection of no device watches nothing, not the device selected before.
  mSystemDeviceSelectedListener.EndListeningIfListening();
  if (deviceID == kAudioObjectUnknown) return;
  WeakPtr<NQCASystemDeviceControllerBase> weakSelf(this);
  // The callback may run on another thread; it only posts to the main queue, where a weak pointer
  // keeps a freed controller from being reached.
  mSystemDeviceSelectedListener.BeginListening(
      deviceID, mShowInputDevices ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput,
      [weakSelf](AudioDeviceID changedDeviceID) {
        dispatch_async(dispatch_get_main_queue(), [weakSelf, changedDeviceID] {
          if (RefPtr<NQCASystemDeviceControllerBase> self = weakSelf.get())
            self->selectedDeviceConfigurationChanged(changedDeviceID);
        });
      });
}

// Forwards a configuration change of the watched device to the delegate, if it implements the
// interface.
void NQCASystemDeviceControllerBase::selectedDeviceConfigurationChanged(AudioDeviceID deviceID) {
  RefPtr<NSObject> holder;
  if (auto* told = delegateInterface(holder))
    told->systemDeviceControllerSelectedDeviceConfigurationChanged_audioDeviceID(this, deviceID);
}

// Entries that are not device objects are skipped. A missing ID gives the count: with three
// devices listed and none matching, 3.
NSUInteger NQCASystemDeviceControllerBase::indexOfAudioDeviceID(AudioDeviceID deviceID) const {
  const NSUInteger count = mAvailableDeviceObjects->count();
  for (NSUInteger i = 0; i < count; ++i) {
    auto* device = dynamic_cast<NQCoreAudioHALOutputDevice*>(mAvailableDeviceObjects->objectAtIndex(i));
    if (device && device->audioDeviceID() == deviceID) return i;
  }
  return count;
}

// An index out of range fails the requirement and gives kAudioObjectUnknown, which selects no
// device; an entry that is not a device object does the same.
AudioDeviceID NQCASystemDeviceControllerBase::audioDeviceIDWithIndex(NSUInteger indexOfAudioDeviceID) const {
  if (!REQUIREMENT(mAvailableDeviceObjects->count() > indexOfAudioDeviceID)) return kAudioObjectUnknown;
  auto* device =
      dynamic_cast<NQCoreAudioHALOutputDevice*>(mAvailableDeviceObjects->objectAtIndex(indexOfAudioDeviceID));
  return device ? device->audioDeviceID() : kAudioObjectUnknown;
}

// An ID not in the list gives the first entry, not null; null comes only from an empty list or an
// entry that is not a device object.
NQCoreAudioHALOutputDevice* NQCASystemDeviceControllerBase::deviceObjectWithAudioDeviceID(
    AudioDeviceID deviceID) const {
  const NSUInteger count = mAvailableDeviceObjects->count();
  if (count == 0) return nullptr;
  NSUInteger index = indexOfAudioDeviceID(deviceID);
  if (index >= count) index = 0;
  return dynamic_cast<NQCoreAudioHALOutputDevice*>(mAvailableDeviceObjects->objectAtIndex(index));
}

NQCoreAudioHALOutputDevice* NQCASystemDeviceControllerBase::selectedDeviceObject() const {
  return deviceObjectWithAudioDeviceID(mSystemDeviceSelected);
}

// Objects that are not device objects leave the selection as it is.
void NQCASystemDeviceControllerBase::setSelectedDeviceObject(NSObject* object) {
  if (auto* device = dynamic_cast<NQCoreAudioHALOutputDevice*>(object))
    setSelectedDeviceID(device->audioDeviceID());
}

NSUInteger NQCASystemDeviceControllerBase::selectedDeviceIndex() const {
  return indexOfAudioDeviceID(mSystemDeviceSelected);
}

// The index goes through the ID so that index and ID selections take one path and update the
// chosen name alike.
void NQCASystemDeviceControllerBase::setSelectedDeviceIndex(NSUInteger index) {
  setSelectedDeviceID(audioDeviceIDWithIndex(index));
}

// A selection that is not listed gives an index set holding the count, one past the last entry.
NSIndexSet* NQCASystemDeviceControllerBase::selectionIndexes() const {
  return NSIndexSet::indexSetWithIndex(selectedDeviceIndex());
}

// A null or empty set selects no device and clears the chosen name.
void NQCASystemDeviceControllerBase::setSelectionIndexes(NSIndexSet* indexes) {
  const NSUInteger indexOfSelectedDeviceID = indexes ? indexes->firstIndex() : NSUInteger(NSNotFound);
  if (!REQUIREMENT(indexOfSelectedDeviceID != NSUInteger(NSNotFound))) {
    setSelectedDeviceID(kAudioObjectUnknown);
    return;
  }
  setSelectedDeviceID(audioDeviceIDWithIndex(indexOfSelectedDeviceID));
}

NSString* NQCASystemDeviceControllerBase::selectedDeviceName() const {
  NQCASystemDevicesAvailableController* available = systemDevicesAvailableController();
  return available ? available->audioDeviceNameFromAudioDeviceID_isInputDevice(mSystemDeviceSelected,
                                                                               mShowInputDevices)
                   : nullptr;
}

// The key is published as writable only so that a write through key-value coding fails loudly; the
// name follows the selected device instead.
void NQCASystemDeviceControllerBase::setSelectedAudioDeviceName(NSString*) {
  NSException::raise_format(NSInvalidArgumentException, NSSTR("setSelectedAudioDeviceName: not allowed"));
}

// Unique names in list order; entries that are not device objects leave no name, so positions can
// differ from availableDeviceObjects.
NSArray* NQCASystemDeviceControllerBase::availableDeviceNames() const {
  NSMutableArray* names = NSMutableArray::array();
  for (NSObject* object : *mAvailableDeviceObjects)
    if (auto* device = dynamic_cast<NQCoreAudioHALOutputDevice*>(object))
      names->addObject(device->uniqueAudioDeviceName());
  return names;
}

void NQCASystemDeviceControllerBase::setShowPropertiesNotFound(bool show) { mShowPropertiesNotFound = show; }

NSArray* NQCASystemDeviceControllerBase::selectedDeviceProperties() const {
  return NQCASystemDeviceDescription::devicePropertiesForDeviceID_includeAll(mSystemDeviceSelected,
                                                                             mShowPropertiesNotFound);
}

NSArray* NQCASystemDeviceControllerBase::selectedDeviceOwnedObjects() const {
  return NQCASystemDeviceDescription::deviceOwnedObjectsForDeviceID(mSystemDeviceSelected);
}

// mSelectedObject picks which owned object of the selected device is described.
NSArray* NQCASystemDeviceControllerBase::selectedObjectProperties() const {
  return NQCASystemDeviceDescription::propertiesForAudioObjectID_includeAll(
      NQCASystemDeviceDescription::device_ownedObjectAtIndex(mSystemDeviceSelected, mSelectedObject),
      mShowPropertiesNotFound);
}

// Serves both selectedObjectIndexSet and selectedObjectIndex; a null or empty set selects owned
// object 0 and is still stored.
void NQCASystemDeviceControllerBase::setSelectedObjectIndex(NSIndexSet* indexes) {
  willChangeValueForKey(NSSTR("selectedObjectProperties"));
  mSelectedObject = indexes && indexes->count() ? indexes->firstIndex() : 0;
  mSelectedObjectIndexSet = RefPtr<NSIndexSet>(indexes);
  didChangeValueForKey(NSSTR("selectedObjectProperties"));
}

NSString* NQCASystemDeviceControllerBase::description() const {
  return NSString::stringWithFormat(NSSTR("%@ selectedDeviceName:%@"),
                                    NSString::stringWithUTF8String(class_getName(classObject())),
                                    selectedDeviceName());
}

// Follows the Core Foundation create rule: the caller releases the copy.
const __CFString* NQCASystemDeviceControllerBase::copyDescription() const {
  return CFStringCreateCopy(nullptr, bridge_cast<CFStringRef>(description()));
}

// Logs the data-source code when it is one of the two named here, otherwise prints it as
// hexadecimal.
void NQCASystemDeviceControllerBase::notificationOfDataSourceChanged_dataSourceID(NSObject*,
                                                                                  UInt32 dataSourceID) {
  if (dataSourceID == FOUR_CHAR_CODE("hdpn"))
    NSLog(NSSTR("Headphones"));
  else if (dataSourceID == FOUR_CHAR_CODE("ispk"))
    NSLog(NSSTR("Internal Speaker"));
  else
    NSLog(NSSTR("data source: %04x"), unsigned(dataSourceID));
}
