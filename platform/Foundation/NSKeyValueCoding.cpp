/*
 * Gives every NSObject key-value coding through a KeyValueCoding category installed at static
 * initialization, and keeps the per-class property tables that NS_PROPERTIES fills. When a key is
 * read, CF dictionaries answer their entry, and CF arrays answer the key's value for each element.
 * Other objects look up a property through NSKeyValueFindProperty, which walks up the class chain;
 * if nothing is found, valueForUndefinedKey raises. Key paths are split at the first dot and the
 * rest is resolved on the first key's value. The NSKeyValueBoxing helpers raise the errors for
 * null and wrongly typed values.
 */
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFDictionary.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSException.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSNull.h>
#include <objc/FoundationCategories.h>

#include <map>
#include <mutex>
#include <unordered_map>

#include "backend/FoundationSupport.h"

NSString* const NSUnknownKeyException = NSSTR("NSUnknownKeyException");

namespace {

// One mutex guards both registration and lookup across all classes.
struct PropertyTables {
  std::mutex lock;
  std::unordered_map<Class, std::map<std::string, NSKeyValueProperty, std::less<>>> byClass;
};

PropertyTables& propertyTables() {
  static PropertyTables* tables = new PropertyTables();  // lives past every static destructor
  return *tables;
}

// The test uses the CF type ID, so any object bridged to CFDictionary or CFArray takes the
// container paths below.
bool isDictionary(const NSObject* object) { return object->cfTypeID() == CFDictionaryGetTypeID(); }
bool isArray(const NSObject* object) { return object->cfTypeID() == CFArrayGetTypeID(); }

// The key before the first "." and the rest; the rest is empty for a plain key.
std::pair<std::string, std::string> splitKeyPath(const std::string& keyPath) {
  // For example, "a.b.c" splits into {"a", "b.c"}, "a" into {"a", ""}, and ".x" into {"", "x"}.
  size_t dot = keyPath.find('.');
  if (dot == std::string::npos) return {keyPath, {}};
  return {keyPath.substr(0, dot), keyPath.substr(dot + 1)};
}

NSString* makeString(const std::string& value) { return NSString::stringWithUTF8String(value.c_str()); }

class KeyValueCoding final : public objc::KeyValueCodingCategory {
 public:
  // A null key goes to valueForUndefinedKey, which raises. A dictionary answers its entry,
  // borrowed, or null when the key is missing.
  NSObject* valueForKey(NSObject* self, NSString* key) override {
    if (!key) return self->valueForUndefinedKey(key);
    if (isDictionary(self)) {
      return static_cast<NSObject*>(
          const_cast<void*>(CFDictionaryGetValue(bridge_cast<CFDictionaryRef>(self), key)));
    }
    if (isArray(self)) return valuesOfElements(self, key);
    if (const NSKeyValueProperty* property =
            NSKeyValueFindProperty(self->classObject(), Foundation::utf8(key))) {
      return property->get(self);
    }
    return self->valueForUndefinedKey(key);
  }

  // A dictionary is written through as mutable, and a null value removes the entry. A null key, an
  // unknown key, or a read-only property (one with no set) all go to setValue_forUndefinedKey.
  void setValue_forKey(NSObject* self, NSObject* value, NSString* key) override {
    if (key && isDictionary(self)) {
      auto dictionary = bridge_cast<CFMutableDictionaryRef>(self);
      if (value) {
        CFDictionarySetValue(dictionary, key, value);
      } else {
        CFDictionaryRemoveValue(dictionary, key);
      }
      return;
    }
    const NSKeyValueProperty* property =
        key ? NSKeyValueFindProperty(self->classObject(), Foundation::utf8(key)) : nullptr;
    if (!property || !property->set) {
      self->setValue_forUndefinedKey(value, key);
      return;
    }
    // Setting through the table notifies observers, as the platform's generated setters do.
    self->willChangeValueForKey(key);
    // If the setter throws, didChange still runs so the pending change recorded by willChange is
    // closed, and then the exception is rethrown.
    try {
      property->set(self, value);
    } catch (...) {
      self->didChangeValueForKey(key);
      throw;
    }
    self->didChangeValueForKey(key);
  }

  // "a.b" reads "a", then "b" on that value. A null intermediate value gives null rather than
  // raising. A plain key passes the original string to valueForKey.
  NSObject* valueForKeyPath(NSObject* self, NSString* keyPath) override {
    auto [first, rest] = splitKeyPath(Foundation::utf8(keyPath));
    if (rest.empty()) return self->valueForKey(keyPath);
    NSObject* value = self->valueForKey(makeString(first));
    return value ? value->valueForKeyPath(makeString(rest)) : nullptr;
  }

  void setValue_forKeyPath(NSObject* self, NSObject* value, NSString* keyPath) override {
    auto [first, rest] = splitKeyPath(Foundation::utf8(keyPath));
    if (rest.empty()) {
      self->setValue_forKey(value, keyPath);
      return;
    }
    // The target is held by a RefPtr so it stays alive while the rest of the path is set on it. A
    // null intermediate value means nothing is set, and no error is raised.
    RefPtr<NSObject> target{self->valueForKey(makeString(first))};
    if (target) target->setValue_forKeyPath(value, makeString(rest));
  }

  NSObject* valueForUndefinedKey(NSObject* self, NSString* key) override {
    NSException::raise_format(NSUnknownKeyException,
                              NSSTR("[<%s %p> valueForUndefinedKey:]: this class is not key value "
                                    "coding-compliant for the key %@."),
                              self->className(), static_cast<void*>(self), key);
  }

  void setValue_forUndefinedKey(NSObject* self, NSObject*, NSString* key) override {
    NSException::raise_format(NSUnknownKeyException,
                              NSSTR("[<%s %p> setValue:forUndefinedKey:]: this class is not key value "
                                    "coding-compliant for the key %@."),
                              self->className(), static_cast<void*>(self), key);
  }

 private:
  // An array answers the array of its elements' values, NSNull standing for null.
  static NSObject* valuesOfElements(NSObject* self, NSString* key) {
    // The result has exactly as many entries as the array. For example, [a, b] where b's value for
    // the key is null gives [value of a, NSNull].
    auto* array = static_cast<NSArray*>(self);
    NSMutableArray* values = NSMutableArray::arrayWithCapacity(array->count());
    for (NSObject* element : *array) {
      NSObject* value = element ? element->valueForKey(key) : nullptr;
      values->addObject(value ? value : NSNull::null());
    }
    return values;
  }
};

[[maybe_unused]] const bool keyValueCodingInstalled = [] {
  static KeyValueCoding coding;
  objc::installKeyValueCoding(&coding);
  return true;
}();

}  // namespace

// A key registered again for the same class replaces the earlier entry. The function returns true
// so NS_PROPERTIES can use it to initialize a static.
bool NSKeyValueRegisterProperties(Class cls, std::initializer_list<NSKeyValueProperty> properties) {
  PropertyTables& tables = propertyTables();
  std::lock_guard<std::mutex> guard(tables.lock);
  auto& table = tables.byClass[cls];
  for (const NSKeyValueProperty& property : properties) table[property.key] = property;
  return true;
}

// The nearest class wins, so a subclass's entry for a key shadows its superclass's entry. Classes
// without a table are skipped.
const NSKeyValueProperty* NSKeyValueFindProperty(Class cls, const std::string& key) {
  PropertyTables& tables = propertyTables();
  std::lock_guard<std::mutex> guard(tables.lock);
  for (; cls; cls = cls->superclass) {
    auto table = tables.byClass.find(cls);
    if (table == tables.byClass.end()) continue;
    auto found = table->second.find(key);
    // Entries are never removed, so the pointer stays valid after the lock is left.
    if (found != table->second.end()) return &found->second;
  }
  return nullptr;
}

void NSKeyValueBoxing::raiseNilValue(NSObject* self, const std::string& key) {
  NSException::raise_format(
      NSInvalidArgumentException,
      NSSTR("[<%s %p> setNilValueForKey]: could not set nil as the value for the key %s."), self->className(),
      static_cast<void*>(self), key.c_str());
}

void NSKeyValueBoxing::raiseWrongType(NSObject* self, const std::string& key, const char* expected) {
  NSException::raise_format(NSInvalidArgumentException,
                            NSSTR("[<%s %p> setValue:forKey:]: the value for the key %s is not %s."),
                            self->className(), static_cast<void*>(self), key.c_str(), expected);
}

// Both raise functions do not return, so any value this returns is a non-null NSNumber.
NSNumber* NSKeyValueBoxing::numberOrRaise(NSObject* self, const std::string& key, NSObject* value) {
  if (!value) raiseNilValue(self, key);
  auto* number = NSDynamicCast<NSNumber>(value);
  if (!number) raiseWrongType(self, key, "a number");
  return number;
}

// Unlike numberOrRaise, a null value raises as the wrong type rather than as nil. The header's SEL
// unbox calls this only for non-null values.
NSString* NSKeyValueBoxing::stringOrRaise(NSObject* self, const std::string& key, NSObject* value) {
  auto* string = NSDynamicCast<NSString>(value);
  if (!string) raiseWrongType(self, key, "a string");
  return string;
}
