/*
 * Tests how objects keep chosen key paths in standard user defaults. Saving reads each listed key
 * path, leaves out nil values and failing paths, and writes the rest as a property-list archive.
 * The archive goes under persistenceObjectKey, which is the class name unless overridden. Loading
 * sets back only the key paths still listed. An unreadable defaults file is kept aside at the next
 * save. The shared controller loads registered objects at will-finish-launching and saves them at
 * will-terminate. An object registered after launch is loaded at once.
 */
#include "UPersistentObjectsController.h"

#include <Foundation/NSApplicationLifecycle.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSUserDefaults.h>
#include <Foundation/NSValue.h>
#include <TemporaryRoot.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "NSDictionary_PropertyListArchiving.h"

const char* g_CoreMachDebug_LogPrefix = "UPersistentObjectsControllerTest";
const char* g_CoreMachDebug_LogFileName = "UPersistentObjectsControllerTest.log";

// A controller with a few settings of different kinds; each object says which it keeps.
class Settings : public NSObject, public NSObject_PersistentObjectsController {
  OBJC_CLASS_DECL(Settings, NSObject)

 public:
  // Returns whatever was assigned, even something that is not a set or is nil, so the tests can
  // see how the key paths are checked.
  NSSet* persistentObjectKeyPaths() const override { return mKeyPaths.get(); }
  // With no key set, the protocol's own key is used. The tests read that key back as the class
  // name "Settings".
  NSString* persistenceObjectKey() override {
    return mKey ? mKey.get() : NSObject_PersistentObjectsController::persistenceObjectKey();
  }
  double level() const { return mLevel; }
  void setLevel(double level) { mLevel = level; }

  RefPtr<NSSet> mKeyPaths;
  RefPtr<NSString> mKey;
  RefPtr<NSNumber> mA;
  RefPtr<NSString> mB;
  // Starts as an empty mutable dictionary, so the key path "inner.volume" has somewhere to be
  // written and read.
  RefPtr<NSMutableDictionary> mInner{NSMutableDictionary::dictionary()};
  // A scalar property whose starting value 0.5 shows when a restored value is refused.
  double mLevel = 0.5;
};
OBJC_CLASS_DEFINE(Settings)
NS_PROPERTIES(Settings, NS_OUTLET("a", &Settings::mA), NS_OUTLET("b", &Settings::mB),
              NS_OUTLET("inner", &Settings::mInner),
              NS_PROPERTY("level", &Settings::level, &Settings::setLevel))

// Fails whenever it is asked to load or save.
class BrokenSettings : public Settings {
  OBJC_CLASS_DECL(BrokenSettings, Settings)

 public:
  // Both hooks raise, so the controller test can check that the other objects are still loaded and
  // saved.
  void persistentObjectLoadData() override {
    NSException::raise_format(NSGenericException, NSSTR("cannot load"));
  }
  void persistentObjectSaveData() override {
    NSException::raise_format(NSGenericException, NSSTR("cannot save"));
  }
};
OBJC_CLASS_DEFINE(BrokenSettings)

namespace {

NSSet* keyPaths(std::initializer_list<NSObject*> paths) { return NSSet::setWithObjects(paths); }

struct Persistence : ::testing::Test {
  // Standard defaults are shared across the process, so they are reset before and after each test.
  Persistence() { NSUserDefaults::resetStandardUserDefaults(); }
  ~Persistence() override { NSUserDefaults::resetStandardUserDefaults(); }

  RefPtr<Settings> settings(NSSet* paths, NSString* key = nullptr) {
    RefPtr<Settings> made = adopt(static_cast<Settings*>(Settings::alloc()->init()));
    made->mKeyPaths = RefPtr(paths);
    made->mKey = RefPtr(key);
    return made;
  }
  // The record saved under the key, read back.
  NSDictionary* record(NSString* key) {
    // Unarchived with the same archive key that storeRecord uses to write a record.
    NSData* data = NSUserDefaults::standardUserDefaults()->dataForKey(key);
    return NSDictionary_PropertyListArchiving::dictionaryWithPropertyListData_andKey(
        data, NSSTR("UPersistentObjectsController"));
  }
  void storeRecord(NSString* key, NSDictionary* values) {
    NSUserDefaults::standardUserDefaults()->setObject_forKey(
        NSDictionary_PropertyListArchiving::propertyListData(values, NSSTR("UPersistentObjectsController")),
        key);
  }

  moxicam::test::TemporaryRoot root;
  objc::AutoreleasePool pool;
};

TEST_F(Persistence, SavesTheNonNilValuesUnderTheClassName) {
  RefPtr<Settings> object = settings(keyPaths({NSSTR("a"), NSSTR("b"), NSSTR("inner.volume")}));
  object->mA = RefPtr(NSNumber::numberWithInt(5));
  object->mInner->setObject_forKey(NSNumber::numberWithDouble(0.25), NSSTR("volume"));
  // b is nil, so the record holds only a and the flattened path "inner.volume".
  object->persistentObjectSaveData();

  NSDictionary* saved = record(NSSTR("Settings"));
  ASSERT_NE(saved, nullptr);
  EXPECT_TRUE(saved->isEqualToDictionary(NSDictionary::dictionaryWithObjects_forKeys(
      {NSNumber::numberWithInt(5), NSNumber::numberWithDouble(0.25)}, {NSSTR("a"), NSSTR("inner.volume")})));

  RefPtr<Settings> restored = settings(keyPaths({NSSTR("a"), NSSTR("b"), NSSTR("inner.volume")}));
  restored->persistentObjectLoadData();
  EXPECT_EQ(restored->mA->intValue(), 5);
  // b was never saved, so loading leaves it nil.
  EXPECT_EQ(restored->mB.get(), nullptr);
  EXPECT_TRUE(restored->mInner->objectForKey(NSSTR("volume"))->isEqual(NSNumber::numberWithDouble(0.25)));
}

TEST_F(Persistence, LoadsOnlyTheKeyPathsTheClassStillLists) {
  // The record has keys the class no longer lists. Only "a" is loaded, and "b" and
  // "droppedLongAgo" are ignored.
  storeRecord(NSSTR("Settings"), NSDictionary::dictionaryWithObjects_forKeys(
                                     {NSNumber::numberWithInt(7), NSSTR("old"), NSNumber::numberWithInt(1)},
                                     {NSSTR("a"), NSSTR("b"), NSSTR("droppedLongAgo")}));
  RefPtr<Settings> object = settings(keyPaths({NSSTR("a")}));
  object->persistentObjectLoadData();
  EXPECT_EQ(object->mA->intValue(), 7);
  EXPECT_EQ(object->mB.get(), nullptr);
}

TEST_F(Persistence, KeyPathsThatAreNotASetKeepNothing) {
  // An array bridged as a set is not accepted, so the checked key paths come out as an empty set.
  RefPtr<Settings> object = settings(bridge_cast<NSSet*>(NSArray::arrayWithObject(NSSTR("a"))));
  object->mA = RefPtr(NSNumber::numberWithInt(5));
  EXPECT_EQ(object->persistentObjectKeyPathsOrNil()->count(), 0u);
  object->persistentObjectSaveData();
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->objectForKey(NSSTR("Settings")), nullptr);

  // Neither saving nor loading touches a record made when the class still listed its key paths.
  storeRecord(NSSTR("Settings"),
              NSDictionary::dictionaryWithObject_forKey(NSNumber::numberWithInt(8), NSSTR("a")));
  // Saving with no key paths neither removes nor rewrites an existing record.
  object->persistentObjectSaveData();
  NSDictionary* kept = record(NSSTR("Settings"));
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(kept->objectForKey(NSSTR("a"))->isEqual(NSNumber::numberWithInt(8)));
  object->persistentObjectLoadData();
  // Loading with no key paths leaves a at the value it already had.
  EXPECT_EQ(object->mA->intValue(), 5);

  RefPtr<Settings> none = settings(nullptr);
  // Nil key paths also give an empty set, not nil.
  EXPECT_NE(none->persistentObjectKeyPathsOrNil(), nullptr);
  EXPECT_EQ(none->persistentObjectKeyPathsOrNil()->count(), 0u);
}

TEST_F(Persistence, AClearedSettingDoesNotComeBack) {
  RefPtr<Settings> object = settings(keyPaths({NSSTR("a")}));
  object->mA = RefPtr(NSNumber::numberWithInt(5));
  object->persistentObjectSaveData();
  object->mA = nullptr;
  // Every listed value is now nil, so the save removes the record entirely instead of writing an
  // empty one.
  object->persistentObjectSaveData();
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->objectForKey(NSSTR("Settings")), nullptr);

  RefPtr<Settings> restored = settings(keyPaths({NSSTR("a")}));
  restored->persistentObjectLoadData();
  EXPECT_EQ(restored->mA.get(), nullptr);
}

TEST_F(Persistence, AKeyPathThatRaisesCostsOnlyItself) {
  RefPtr<Settings> object = settings(keyPaths({NSSTR("a"), NSSTR("noSuchKey"), NSSTR("level")}));
  object->mA = RefPtr(NSNumber::numberWithInt(3));
  // noSuchKey raises on read and is left out. "level" holds 0.5 and is saved alongside a, so the
  // record has two entries.
  object->persistentObjectSaveData();
  NSDictionary* saved = record(NSSTR("Settings"));
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->count(), 2u);
  EXPECT_EQ(saved->objectForKey(NSSTR("noSuchKey")), nullptr);

  // A value of the wrong kind, an unknown key and a good one: only the good one is set.
  storeRecord(NSSTR("Settings"), NSDictionary::dictionaryWithObjects_forKeys(
                                     {NSSTR("loud"), NSNumber::numberWithInt(1), NSNumber::numberWithInt(9)},
                                     {NSSTR("level"), NSSTR("noSuchKey"), NSSTR("a")}));
  RefPtr<Settings> restored = settings(keyPaths({NSSTR("a"), NSSTR("noSuchKey"), NSSTR("level")}));
  // "loud" is a string, so the double property refuses it and level stays 0.5. noSuchKey is
  // skipped, and a becomes 9.
  restored->persistentObjectLoadData();
  EXPECT_EQ(restored->mA->intValue(), 9);
  EXPECT_EQ(restored->mLevel, 0.5);
}

TEST_F(Persistence, AnUnreadableRecordLeavesTheObjectAsBuilt) {
  const char* garbage = "not an archive";
  // 14 is the length of the text, so the stored bytes are not an archive.
  NSUserDefaults::standardUserDefaults()->setObject_forKey(NSData::dataWithBytes_length(garbage, 14),
                                                           NSSTR("Settings"));
  RefPtr<Settings> object = settings(keyPaths({NSSTR("a")}));
  // Nothing can be read, so the object keeps its built state.
  object->persistentObjectLoadData();
  EXPECT_EQ(object->mA.get(), nullptr);

  storeRecord(NSSTR("Elsewhere"),
              NSDictionary::dictionaryWithObject_forKey(NSNumber::numberWithInt(4), NSSTR("a")));
  RefPtr<Settings> keyed = settings(keyPaths({NSSTR("a")}), NSSTR("Elsewhere"));
  // An overriding key makes the load read the record stored under "Elsewhere".
  keyed->persistentObjectLoadData();
  EXPECT_EQ(keyed->mA->intValue(), 4);
}

// A record of the wrong type (a string where the archive should be, bytes that are no archive,
// a value that its key path refuses) restores what it can, and the defaults file it came from is
// kept aside as it was at the next save, while the other settings stay and are written anew.
TEST_F(Persistence, AnUnreadableRecordKeepsTheDefaultsFileAside) {
  NSDictionary* wrongType = NSDictionary::dictionaryWithObjects_forKeys(
      {NSNumber::numberWithInt(9), NSNumber::numberWithInt(3)}, {NSSTR("a"), NSSTR("b")});
  const struct {
    const char* what;
    NSObject* stored;
    // a's value after loading. Case three restores a as 9, while its b, a number, is refused by
    // the string property.
    int restoredA;  // 0: none
  } cases[] = {
      {"a string", NSSTR("Settings"), 0},
      {"bytes that are no archive", NSData::dataWithBytes_length("not an archive", 14), 0},
      {"a string saved as a number",
       NSDictionary_PropertyListArchiving::propertyListData(wrongType, NSSTR("UPersistentObjectsController")),
       9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The path is taken before the reset, and the reset makes the next standardUserDefaults read
    // the file written below.
    const std::string path = NSUserDefaults::standardUserDefaults()->path();
    NSUserDefaults::resetStandardUserDefaults();
    // A leftover from the last case would hide whether this case's save kept the file aside.
    std::remove((path + ".unreadable").c_str());
    NSDictionary* file = NSDictionary::dictionaryWithObjects_forKeys({c.stored, NSSTR("kept")},
                                                                     {NSSTR("Settings"), NSSTR("Other")});
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(file->writeToFile_atomically(NSString::stringWithUTF8String(path.c_str()), true));
    const std::string written = moxicam::test::readFile(path);

    RefPtr<Settings> object = settings(keyPaths({NSSTR("a"), NSSTR("b")}));
    object->persistentObjectLoadData();
    EXPECT_EQ(object->mA ? object->mA->intValue() : 0, c.restoredA);
    EXPECT_EQ(object->mB.get(), nullptr);

    NSUserDefaults* defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_TRUE(
        NSDynamicCast<NSString>(defaults->objectForKey(NSSTR("Other")))->isEqualToString(NSSTR("kept")));
    // This save copies the file as it was written into path + ".unreadable" and then writes a new
    // file.
    object->persistentObjectSaveData();
    EXPECT_TRUE(defaults->synchronize());
    EXPECT_EQ(moxicam::test::readFile(path + ".unreadable"), written);
    NSDictionary* saved =
        NSDictionary::dictionaryWithContentsOfFile(NSString::stringWithUTF8String(path.c_str()));
    ASSERT_NE(saved, nullptr);
    EXPECT_NE(saved->objectForKey(NSSTR("Other")), nullptr);
    // In the first two cases nothing was restored, so every value is nil and no record is written.
    EXPECT_EQ(saved->objectForKey(NSSTR("Settings")) != nullptr, c.restoredA != 0);
  }
}

struct Controller : Persistence {
  // The controller is shared and outlives each test, so its object set and launched flag are
  // reset.
  Controller() {
    controller = UPersistentObjectsController::sharedPersistentObjectsController();
    controller->setObjects(NSMutableSet::set());
    controller->setWasLaunched(false);
  }
  // Posts the notification the controller listens for, which makes it load every registered
  // object.
  void launch() {
    NSNotificationCenter::defaultCenter()->postNotificationName_object(
        NSApplicationWillFinishLaunchingNotification, nullptr);
  }
  void terminate() {
    NSNotificationCenter::defaultCenter()->postNotificationName_object(NSApplicationWillTerminateNotification,
                                                                       nullptr);
  }
  UPersistentObjectsController* controller = nullptr;
};

TEST_F(Controller, IsOneSharedInstance) {
  EXPECT_EQ(UPersistentObjectsController::sharedPersistentObjectsController(), controller);
  EXPECT_EQ(UPersistentObjectsController::alloc()->init(), controller);
}

TEST_F(Controller, RegistersOnlyObjectsThatTakePartAndEachOnce) {
  RefPtr<NSObject> plain = adopt(NSObject::alloc()->init());
  RefPtr<Settings> object = settings(keyPaths({NSSTR("a")}));
  // A plain object does not take part, and nil is ignored.
  controller->registerPersistentObject(plain.get());
  controller->registerPersistentObject(nullptr);
  controller->registerPersistentObject(object.get());
  // Registering the same object twice keeps one entry.
  controller->registerPersistentObject(object.get());
  EXPECT_EQ(controller->objects()->count(), 1u);
  EXPECT_TRUE(controller->objects()->containsObject(object.get()));
}

TEST_F(Controller, RestoresAtLaunchAndSavesAtTerminationEvenPastAFailingObject) {
  storeRecord(NSSTR("First"),
              NSDictionary::dictionaryWithObject_forKey(NSNumber::numberWithInt(1), NSSTR("a")));
  storeRecord(NSSTR("Second"),
              NSDictionary::dictionaryWithObject_forKey(NSNumber::numberWithInt(2), NSSTR("a")));
  RefPtr<Settings> first = settings(keyPaths({NSSTR("a")}), NSSTR("First"));
  RefPtr<Settings> second = settings(keyPaths({NSSTR("a")}), NSSTR("Second"));
  RefPtr<Settings> broken = adopt(static_cast<Settings*>(BrokenSettings::alloc()->init()));
  broken->mKeyPaths = RefPtr(keyPaths({NSSTR("a")}));
  // The failing object sits between the other two, so the second is still handled after the first
  // fails.
  for (Settings* object : {first.get(), broken.get(), second.get()})
    controller->registerPersistentObject(object);

  launch();
  EXPECT_TRUE(controller->wasLaunched());
  ASSERT_TRUE(first->mA && second->mA);
  EXPECT_EQ(first->mA->intValue(), 1);
  EXPECT_EQ(second->mA->intValue(), 2);

  first->mA = RefPtr(NSNumber::numberWithInt(10));
  second->mA = RefPtr(NSNumber::numberWithInt(20));
  // The termination notification saves each object's current values under its own key.
  terminate();
  EXPECT_EQ(record(NSSTR("First"))->objectForKey(NSSTR("a"))->isEqual(NSNumber::numberWithInt(10)), true);
  EXPECT_EQ(record(NSSTR("Second"))->objectForKey(NSSTR("a"))->isEqual(NSNumber::numberWithInt(20)), true);
}

TEST_F(Controller, AnObjectRegisteredAfterLaunchIsRestoredAtOnceAndSavedAtTermination) {
  storeRecord(NSSTR("Late"), NSDictionary::dictionaryWithObject_forKey(NSSTR("restored"), NSSTR("b")));
  launch();
  RefPtr<Settings> late = settings(keyPaths({NSSTR("b")}), NSSTR("Late"));
  // After launch, registering loads the record straight away.
  controller->registerPersistentObject(late.get());
  ASSERT_TRUE(late->mB);
  EXPECT_STREQ(late->mB->UTF8String(), "restored");

  // Registering again does not load over the values it has now.
  late->mB = RefPtr(NSSTR("changed"));
  // The object is already registered, so nothing is loaded over its changed value.
  controller->registerPersistentObject(late.get());
  EXPECT_STREQ(late->mB->UTF8String(), "changed");

  terminate();
  EXPECT_TRUE(record(NSSTR("Late"))->objectForKey(NSSTR("b"))->isEqual(NSSTR("changed")));
}

}  // namespace
