/*
 * Default behaviour of the persistence mixin. The key paths are read through key-value coding into
 * a dictionary, which is archived under the archive key and stored in user defaults under the
 * class's name, then read back the same way. Save and load each start from
 * persistentObjectKeyPathsOrNil, so only the key paths the class answers are ever written or
 * restored.
 */
#include "NSObject_PersistentObjectsController.h"

#include <Foundation/NSBridging.h>
#include <Foundation/NSData.h>
#include <Foundation/NSException.h>
#include <Foundation/NSUserDefaults.h>

#include "NSDictionary_PropertyListArchiving.h"

int import_NSObject_PersistentObjectsController() {
  import_NSDictionary_PropertyListArchiving();
  return 1;
}

namespace {

NSString* archiveKey() { return NSSTR("UPersistentObjectsController"); }

}  // namespace

NSObject* NSObject_PersistentObjectsController::persistentObject() const {
  // The cross-cast finds the NSObject beside the mixin; a class that does not also derive from
  // NSObject gets null here.
  return const_cast<NSObject*>(dynamic_cast<const NSObject*>(this));
}

NSArray* NSObject_PersistentObjectsController::persistentObjectKeyPathsOrNil() const {
  NSSet* keyPaths = persistentObjectKeyPaths();
  // Only a set counts, as on the platform: an array handed back in its place is refused.
  if (!keyPaths || !NSObjectIsKindOfClass(keyPaths, NSSet::class_())) return NSArray::array();
  return keyPaths->allObjects();
}

NSString* NSObject_PersistentObjectsController::persistenceObjectKey() {
  // The record key is the runtime class name, so all instances of one class share a single record.
  return NSString::stringWithUTF8String(persistentObject()->className());
}

NSDictionary* NSObject_PersistentObjectsController::persistentDictionaryWithValuesForKeyPaths(
    NSArray* keyPaths) {
  if (!keyPaths) return NSDictionary::dictionary();
  NSMutableDictionary* values = NSMutableDictionary::dictionary();
  NSObject* self = persistentObject();
  for (NSObject* item : *keyPaths) {
    NSString* keyPath = NSDynamicCast<NSString>(item);
    // Entries that are not strings are skipped rather than read.
    if (!keyPath) continue;
    try {
      if (NSObject* value = self->valueForKeyPath(keyPath)) values->setObject_forKey(value, keyPath);
    } catch (const NSException::Raised& raised) {
      NSLog(NSSTR("UPersistentObjectController::persistentDictionaryWithValuesForKeyPaths: exception:%@\n"),
            raised.exception());
    }
  }
  // An immutable copy is handed out, so later changes to the working dictionary cannot reach the
  // caller.
  return NSDictionary::dictionaryWithDictionary(values);
}

bool NSObject_PersistentObjectsController::setPersistentDictionary_withValuesForKeyPaths(
    NSDictionary* dictionary, NSArray* keyPaths) {
  if (!dictionary) return true;
  NSObject* self = persistentObject();
  bool allSet = true;
  for (NSObject* key : *dictionary) {
    NSString* keyPath = NSDynamicCast<NSString>(key);
    // With a null key-path array nothing is set and the answer stays true.
    if (!keyPath || !keyPaths || !keyPaths->containsObject(keyPath)) continue;
    try {
      self->setValue_forKeyPath(dictionary->objectForKey(keyPath), keyPath);
    } catch (const NSException::Raised& raised) {
      NSLog(
          NSSTR("UPersistentObjectController::setPersistentDictionary:withValuesForKeyPaths exception:%@\n"),
          raised.exception());
      // A failure is remembered but does not stop the remaining key paths.
      allSet = false;
    }
  }
  return allSet;
}

void NSObject_PersistentObjectsController::persistentObjectSaveData() {
  NSArray* keyPaths = persistentObjectKeyPathsOrNil();
  NSDictionary* values = persistentDictionaryWithValuesForKeyPaths(keyPaths);
  NSUserDefaults* defaults = NSUserDefaults::standardUserDefaults();
  if (!values || values->count() == 0) {
    // Nothing to keep: an older record would bring back values cleared since. An object that
    // keeps no key paths at all has cleared nothing, and leaves the record as it is.
    if (keyPaths->count() > 0 && defaults->objectForKey(persistenceObjectKey())) {
      defaults->removeObjectForKey(persistenceObjectKey());
      defaults->synchronize();
    }
    return;
  }
  NSData* data = NSDictionary_PropertyListArchiving::propertyListData(values, archiveKey());
  // When archiving gives no data, the old record is left untouched.
  if (!data) return;
  defaults->setObject_forKey(data, persistenceObjectKey());
  defaults->synchronize();
}

void NSObject_PersistentObjectsController::persistentObjectLoadData() {
  NSArray* keyPaths = persistentObjectKeyPathsOrNil();
  NSUserDefaults* defaults = NSUserDefaults::standardUserDefaults();
  NSString* key = persistenceObjectKey();
  NSObject* stored = defaults->objectForKey(key);
  if (!stored) return;
  // A stored value that is not data, or data that does not unarchive, leaves values null, and the
  // record is then discarded.
  auto* data = NSDynamicCast<NSData>(stored);
  RefPtr<NSDictionary> values =
      data ? adopt(NSDictionary_PropertyListArchiving::createDictionaryFromPropertyListData_withKey(
                 data, archiveKey()))
           : nullptr;
  // The set runs only when values were read, so a partial restore happens before a failed key path
  // marks the record unreadable.
  if (!values || !setPersistentDictionary_withValuesForKeyPaths(values.get(), keyPaths))
    defaults->discardUnreadableObjectForKey(key);
}
