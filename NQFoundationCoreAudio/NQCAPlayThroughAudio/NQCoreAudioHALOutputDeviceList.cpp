/*
 * Keeps one process-wide array of device objects, built from the system's device ids with each UID
 * kept only once and replaced whenever a hardware listener sees the device set change. After each
 * replacement the listener posts a notification on the main queue. Each list instance takes a
 * snapshot of that array when it is made and again on every notification, and it rebuilds all its
 * derived arrays (names, UIDs, input and output ids and their labels) from that one snapshot
 * inside will/did-change notices for every list key. The listener is installed once, the first
 * time any instance is initialised. Lookups by UID or by id scan the instance's snapshot.
 */
#include "NQCoreAudioHALOutputDeviceList.h"

#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSValue.h>
#include <URequirements.h>
#include <dispatch/dispatch.h>
#include <objc/ClassLock.h>
#include <objc/MethodTable.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "NQCoreAudioProperties.h"

NSString* const NQCoreAudioHALOutputDeviceList_ChangeNotification =
    NSSTR("NQCoreAudioHALOutputDeviceList_ChangeNotification");

OBJC_CLASS_DEFINE(NQCoreAudioHALOutputDeviceList)
OBJC_METHODS(NQCoreAudioHALOutputDeviceList,
             OBJC_METHOD("_availableDevicesChangedNotification:",
                         &NQCoreAudioHALOutputDeviceList::_availableDevicesChangedNotification))

namespace {

// The cache, read and replaced inside the class's monitor.
NSArray* sCachedDevices = nullptr;

// Every key whose value comes from the snapshot. They are announced around each refresh, with the
// did-change notices sent in reverse order.
NSString* const kListKeys[] = {NSSTR("HALOutputDeviceProperties"), NSSTR("HALOutputDeviceUUIDS"),
                               NSSTR("HALOutputDeviceNames"),      NSSTR("availableInputDevices"),
                               NSSTR("availableOutputDevices"),    NSSTR("availableInputDeviceNames"),
                               NSSTR("availableOutputDeviceNames")};

// The cache is rebuilt in the listener call itself, and only the notification is moved to the main
// queue. As a result, observers refreshing on the main thread read a cache that is already
// current. Other property ids are only logged.
OSStatus sAudioHardwarePropertyListener(AudioHardwarePropertyID inPropertyID, void*) {
  NSLog(NSSTR("sAudioHardwarePropertyListener inPropertyID=%08lx\n"), (unsigned long)inPropertyID);
  if (inPropertyID != kAudioHardwarePropertyDevices) return noErr;
  NQCoreAudioHALOutputDeviceList::updateCachedHALOutputDevicePropertiesDictionary();
  dispatch_async(dispatch_get_main_queue(), [] {
    NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
        NQCoreAudioHALOutputDeviceList_ChangeNotification, nullptr, NSDictionary::dictionary());
  });
  return noErr;
}

void RemoveHardwareListener() {
  // Registered with atexit so the listener is removed at process exit.
  AudioHardwareRemovePropertyListener(kAudioObjectPropertySelectorWildcard, sAudioHardwarePropertyListener);
}

}  // namespace

void NQCoreAudioHALOutputDeviceList::initializeClassOnce() {
  static std::once_flag once;
  // The listener is installed once per process, however many lists are made. If adding it fails,
  // the failure is reported and the exit hook is still registered.
  std::call_once(once, [] {
    const OSStatus addPropertyListenerStatus = AudioHardwareAddPropertyListener(
        kAudioObjectPropertySelectorWildcard, sAudioHardwarePropertyListener, nullptr);
    REQUIRED_COREAUDIO(addPropertyListenerStatus);
    atexit(RemoveHardwareListener);
  });
}

NSArray* NQCoreAudioHALOutputDeviceList::globalHardwarePropertyDeviceIDs() {
  std::vector<UInt32> ids;
  const OSStatus status = NQCoreAudio::ObjectGetScopedPropertyVector(
      kAudioObjectSystemObject, kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal, ids);
  NSMutableArray* numbers = NSMutableArray::array();
  // A failed query and an empty device list both give an empty array, so callers simply iterate
  // over nothing.
  if (status != noErr || !REQUIREMENT(ids.size() > 0)) return numbers;
  for (UInt32 id : ids) numbers->addObject(NSNumber::numberWithUnsignedInt(id));
  return numbers;
}

NSArray* NQCoreAudioHALOutputDeviceList::newHALOutputDevices() {
  NSMutableArray* devices = NSMutableArray::array();
  NSMutableArray* uids = NSMutableArray::array();
  NSArray* ids = globalHardwarePropertyDeviceIDs();
  REQUIREMENT(ids->count() > 0);
  for (NSObject* number : *ids) {
    auto* device = NQCoreAudioHALOutputDevice::outputDeviceWithAudioDeviceID(
        static_cast<NSNumber*>(number)->unsignedIntValue());
    NSString* uid = device->audioDeviceUUID();
    // Devices with no UID, or with a UID an earlier device already had, are left out, and the
    // first device with a given UID wins. This makes UIDs unique across the cache.
    if (!uid || uid->length() == 0 || uids->containsObject(uid)) continue;
    uids->addObject(uid);
    devices->addObject(device);
  }
  // copy returns an owned reference. The cache holds it, and
  // updateCachedHALOutputDevicePropertiesDictionary releases it when the cache is replaced.
  return devices->copy();
}

NSArray* NQCoreAudioHALOutputDeviceList::cachedHALOutputDevices() {
  // The cache is built lazily under the class lock on first use. Callers get their own
  // autoreleased array, so a later replacement of the cache does not change arrays already handed
  // out.
  OBJC_SYNCHRONIZED(class_()) {
    if (!sCachedDevices) sCachedDevices = newHALOutputDevices();
    return NSArray::arrayWithArray(sCachedDevices);
  }
  return nullptr;
}

NSDictionary* NQCoreAudioHALOutputDeviceList::cachedHALOutputDevicePropertiesDictionary() {
  NSMutableDictionary* dictionary = NSMutableDictionary::dictionary();
  for (NSObject* object : *cachedHALOutputDevices()) {
    auto* device = static_cast<NQCoreAudioHALOutputDevice*>(object);
    // Keyed by UID. Because newHALOutputDevices drops repeated UIDs, each cached device gets its
    // own entry.
    dictionary->setObject_forKey(device, device->audioDeviceUUID());
  }
  return dictionary;
}

void NQCoreAudioHALOutputDeviceList::updateCachedHALOutputDevicePropertiesDictionary() {
  // The pool drains the temporary objects made while building the list, which matters when this
  // runs from the listener outside any other pool.
  objc::AutoreleasePool pool;
  // The new list is built outside the lock so that the hardware queries do not hold it. Only the
  // release and the swap happen under the lock.
  NSArray* devices = newHALOutputDevices();
  OBJC_SYNCHRONIZED(class_()) {
    if (sCachedDevices) objc_release(sCachedDevices);
    sCachedDevices = devices;
  }
}

AudioObjectID NQCoreAudioHALOutputDeviceList::defaultAudioDeviceID() {
  AudioObjectID theDefaultOutputDeviceID = kAudioObjectUnknown;
  // The query's status is not checked. A failure leaves the id as unknown, which the requirement
  // then reports and returns.
  NQCoreAudio::ObjectGetGlobalProperty(kAudioObjectSystemObject, kAudioHardwarePropertyDefaultOutputDevice,
                                       theDefaultOutputDeviceID);
  REQUIREMENT(theDefaultOutputDeviceID != kAudioObjectUnknown);
  return theDefaultOutputDeviceID;
}

NSString* NQCoreAudioHALOutputDeviceList::defaultAudioDeviceName() {
  return NQCoreAudioHALOutputDevice::audioDeviceNameFromAudioDeviceID(defaultAudioDeviceID());
}

NSString* NQCoreAudioHALOutputDeviceList::defaultAudioDeviceUUID() {
  return NQCoreAudioHALOutputDevice::audioDeviceUUIDFromAudioDeviceID(defaultAudioDeviceID());
}

bool NQCoreAudioHALOutputDeviceList::isValidInputDeviceID(AudioObjectID deviceID) {
  return NQCoreAudioHALOutputDevice::isValidInputDeviceID(deviceID);
}

bool NQCoreAudioHALOutputDeviceList::isValidOutputDeviceID(AudioObjectID deviceID) {
  return NQCoreAudioHALOutputDevice::isValidOutputDeviceID(deviceID);
}

NSObject* NQCoreAudioHALOutputDeviceList::init() {
  initializeClassOnce();
  // Order matters: the listener is installed first, then the snapshot is taken and the derived
  // arrays are filled, and only then does the instance observe changes.
  mCachedHALOutputs = RefPtr<NSArray>(cachedHALOutputDevices());
  updateHALOutputDeviceNamesAndUUIDS();
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(
      this, SELECTOR("_availableDevicesChangedNotification:"),
      NQCoreAudioHALOutputDeviceList_ChangeNotification, nullptr);
  return this;
}

NQCoreAudioHALOutputDeviceList::~NQCoreAudioHALOutputDeviceList() {
  // Removing the observer keeps later change notifications from reaching a freed object.
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void NQCoreAudioHALOutputDeviceList::awakeFromNib() { availableDevicesChangedSelf(); }

void NQCoreAudioHALOutputDeviceList::_availableDevicesChangedNotification(NSNotification*) {
  availableDevicesChangedSelf();
}

void NQCoreAudioHALOutputDeviceList::availableDevicesChangedSelf() {
  for (NSString* key : kListKeys) willChangeValueForKey(key);
  // By the time the notification arrives, the listener has already replaced the class cache, so
  // this snapshot includes the change.
  mCachedHALOutputs = RefPtr<NSArray>(cachedHALOutputDevices());
  updateHALOutputDeviceNamesAndUUIDS();
  for (auto key = std::rbegin(kListKeys); key != std::rend(kListKeys); ++key) didChangeValueForKey(*key);
}

NSArray* NQCoreAudioHALOutputDeviceList::HALOutputDeviceProperties() const {
  // Before init has taken a snapshot, lookups read the class cache instead.
  return mCachedHALOutputs ? mCachedHALOutputs.get() : cachedHALOutputDevices();
}

void NQCoreAudioHALOutputDeviceList::updateHALOutputDeviceNamesAndUUIDS() {
  NSMutableArray* names = NSMutableArray::array();
  NSMutableArray* uids = NSMutableArray::array();
  NSMutableArray* inputIDs = NSMutableArray::array();
  NSMutableArray* inputNames = NSMutableArray::array();
  NSMutableArray* outputIDs = NSMutableArray::array();
  NSMutableArray* outputNames = NSMutableArray::array();
  // All six arrays come from one snapshot and are replaced together. A device with both inputs and
  // outputs appears in both id lists, labelled IN in one and OUT in the other.
  for (NSObject* object : *HALOutputDeviceProperties()) {
    auto* device = static_cast<NQCoreAudioHALOutputDevice*>(object);
    const AudioObjectID deviceID = device->audioDeviceID();
    if (NSString* name = device->audioDeviceName()) names->addObject(name);
    if (NSString* uid = device->audioDeviceUUID()) uids->addObject(uid);
    if (device->hasAvailableInputs()) {
      inputIDs->addObject(NSNumber::numberWithUnsignedInt(deviceID));
      inputNames->addObject(_uniqueAudioDeviceNameFromAudioDeviceID_isInputDevice(deviceID, true));
    }
    if (device->hasAvailableOutputs()) {
      outputIDs->addObject(NSNumber::numberWithUnsignedInt(deviceID));
      outputNames->addObject(_uniqueAudioDeviceNameFromAudioDeviceID_isInputDevice(deviceID, false));
    }
  }
  // adopt takes the reference returned by copy without adding another one.
  mHALOutputDeviceNames = adopt(names->copy());
  mHALOutputDeviceUUIDS = adopt(uids->copy());
  mAvailableInputDevices = adopt(inputIDs->copy());
  mAvailableInputDeviceNames = adopt(inputNames->copy());
  mAvailableOutputDevices = adopt(outputIDs->copy());
  mAvailableOutputDeviceNames = adopt(outputNames->copy());
}

NSArray* NQCoreAudioHALOutputDeviceList::availableInputDeviceObjects() const {
  NSMutableArray* devices = NSMutableArray::array();
  // Filtered again from the snapshot on each call. The result is not stored.
  for (NSObject* object : *HALOutputDeviceProperties())
    if (static_cast<NQCoreAudioHALOutputDevice*>(object)->hasAvailableInputs()) devices->addObject(object);
  return devices;
}

NSArray* NQCoreAudioHALOutputDeviceList::availableOutputDeviceObjects() const {
  NSMutableArray* devices = NSMutableArray::array();
  for (NSObject* object : *HALOutputDeviceProperties())
    if (static_cast<NQCoreAudioHALOutputDevice*>(object)->hasAvailableOutputs()) devices->addObject(object);
  return devices;
}

NSString* NQCoreAudioHALOutputDeviceList::audioDeviceNameFromAudioDeviceID_isInputDevice(
    AudioObjectID deviceID, bool) const {
  // The input flag is not used here. An id of zero gives the name shown for no device.
  if (deviceID == kAudioObjectUnknown) return NQCoreAudioHALOutputDevice::kUnknownDeviceName;
  return NQCoreAudioHALOutputDevice::audioDeviceNameFromAudioDeviceID(deviceID);
}

NSString* NQCoreAudioHALOutputDeviceList::_uniqueAudioDeviceNameFromAudioDeviceID_isInputDevice(
    AudioObjectID deviceID, bool isInput) const {
  if (deviceID == kAudioObjectUnknown) return NQCoreAudioHALOutputDevice::kUnknownDeviceName;
  // The name is read live and the id is printed in hex. For example, id 42 labelled as an output
  // gives "Speaker [OUT:2A]", and id 5 prints as "05".
  return NSString::stringWithFormat(NSSTR("%@ [%@:%02X]"),
                                    NQCoreAudioHALOutputDevice::audioDeviceNameFromAudioDeviceID(deviceID),
                                    isInput ? NSSTR("IN") : NSSTR("OUT"), unsigned(deviceID));
}

NSString* NQCoreAudioHALOutputDeviceList::nameOfDeviceWithUUID(NSString* uid) const {
  for (NSObject* object : *HALOutputDeviceProperties()) {
    auto* device = static_cast<NQCoreAudioHALOutputDevice*>(object);
    // A null UID, or one not in the snapshot, ends in the empty string below. The name is read
    // from the device each time.
    if (uid && device->audioDeviceUUID() && device->audioDeviceUUID()->isEqualToString(uid))
      return device->audioDeviceName();
  }
  return NSSTR("");
}

NQCoreAudioHALOutputDevice* NQCoreAudioHALOutputDeviceList::cachedDeviceWithID(AudioObjectID deviceID) const {
  for (NSObject* object : *HALOutputDeviceProperties()) {
    auto* device = static_cast<NQCoreAudioHALOutputDevice*>(object);
    // Ids are compared as they are, so an id taken from before a refresh that renumbered the
    // devices finds nothing and returns null.
    if (device->audioDeviceID() == deviceID) return device;
  }
  return nullptr;
}
