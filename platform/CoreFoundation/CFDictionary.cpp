/*
 * Implements CFDictionary as __CFDictionary, which wraps a CFCollection::DictionaryTable holding
 * the key and value callbacks and the entries in index order. Each public function validates the
 * reference with checked or checkedMutable, then works on the table through find, add, setValue
 * and remove, falling back to 0, false or doing nothing when validation fails. Mutable and
 * immutable dictionaries share this one type. mMutable records which one was created and shows up
 * in the description.
 */
#include <CoreFoundation/CFDictionary.h>
#include <Foundation/NSDictionary.h>

#include <cstdio>
#include <string>

#include "backend/CFDictionaryTable.h"

using CFCollection::checked;
using CFCollection::checkedMutable;
using CFCollection::report;

// The standard callbacks: retain and release go through CFCollection, while describe, equality and
// hash use the generic CF functions.
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {
    0, CFCollection::retainType, CFCollection::releaseType, CFCopyDescription, CFEqual, CFHash};
// Same as the type key callbacks except that keys enter through CFCollection::retainStringCopy.
const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks = {
    0, CFCollection::retainStringCopy, CFCollection::releaseType, CFCopyDescription, CFEqual, CFHash};
// Has no hash entry, because values are only ever compared for equality, as in
// CFDictionaryGetCountOfValue.
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {
    0, CFCollection::retainType, CFCollection::releaseType, CFCopyDescription, CFEqual};

struct __CFDictionary : NSMutableDictionary {
  __CFDictionary(CFCollection::CallBacks keyCallBacks, CFCollection::CallBacks valueCallBacks, bool isMutable)
      : mTable(keyCallBacks, valueCallBacks), mMutable(isMutable) {}
  // Used by both copy functions. The new dictionary takes over the source's table along with its
  // callbacks, so it compares keys the same way.
  __CFDictionary(const CFCollection::DictionaryTable& table, bool isMutable)
      : mTable(table), mMutable(isMutable) {}

  static CFTypeID typeID() {
    static const CFTypeID id = _CFRuntimeRegisterClass("CFDictionary");
    return id;
  }
  static const char* typeName() { return "CFDictionary"; }

  unsigned long cfTypeID() const override { return typeID(); }
  bool isEqual(const NSObject* other) const override {
    return other && other->cfTypeID() == typeID() &&
           mTable.equals(static_cast<const __CFDictionary*>(other)->mTable);
  }
  // Uses the count alone, so equal dictionaries hash alike. Unequal dictionaries of the same size
  // collide.
  unsigned long hash() const override { return mTable.count(); }
  const __CFString* copyDescription() const override {
    char head[128];
    std::snprintf(head, sizeof head, "<CFDictionary %p>{type = %s, count = %zu, entries =>\n",
                  static_cast<const void*>(this), mMutable ? "mutable" : "immutable", mTable.count());
    std::string text = head;
    // Lists entries in table index order, each described by its own callbacks.
    for (size_t i = 0; i < mTable.count(); ++i) {
      text += "\t" + std::to_string(i) + " : " + mTable.keyCallBacks().describe(mTable.key(i)) + " = " +
              mTable.valueCallBacks().describe(mTable.value(i)) + "\n";
    }
    text += "}";
    return CFCollection::createString(text);
  }

  CFCollection::DictionaryTable mTable;
  bool mMutable;
};

CFTypeID CFDictionaryGetTypeID(void) { return __CFDictionary::typeID(); }

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values, CFIndex numValues,
                                   const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks) {
  // Rejects a negative count, or missing arrays when the count is positive. A count of 0 accepts
  // null arrays.
  if (numValues < 0 || (numValues > 0 && (!keys || !values))) {
    report("CFDictionaryCreate", "%ld entries from keys %p and values %p", static_cast<long>(numValues),
           static_cast<const void*>(keys), static_cast<const void*>(values));
    return nullptr;
  }
  auto* dictionary = new __CFDictionary(CFCollection::CallBacks::from(keyCallBacks),
                                        CFCollection::CallBacks::from(valueCallBacks), false);
  // With duplicate keys the later value wins. Example: keys {a, a} with values {1, 2} give one
  // entry, a = 2.
  for (CFIndex i = 0; i < numValues; ++i) {
    std::optional<size_t> found = dictionary->mTable.find(keys[i]);
    if (found) {
      dictionary->mTable.setValue(*found, values[i]);
    } else {
      dictionary->mTable.add(keys[i], values[i]);
    }
  }
  return dictionary;
}

CFDictionaryRef CFDictionaryCreateCopy(CFAllocatorRef, CFDictionaryRef theDict) {
  const __CFDictionary* source = checked<__CFDictionary>(theDict, "CFDictionaryCreateCopy");
  return source ? new __CFDictionary(source->mTable, false) : nullptr;
}

// The capacity argument is ignored.
CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks) {
  return new __CFDictionary(CFCollection::CallBacks::from(keyCallBacks),
                            CFCollection::CallBacks::from(valueCallBacks), true);
}

CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef, CFIndex, CFDictionaryRef theDict) {
  const __CFDictionary* source = checked<__CFDictionary>(theDict, "CFDictionaryCreateMutableCopy");
  return source ? new __CFDictionary(source->mTable, true) : nullptr;
}

CFIndex CFDictionaryGetCount(CFDictionaryRef theDict) {
  const __CFDictionary* dictionary = checked<__CFDictionary>(theDict, "CFDictionaryGetCount");
  return dictionary ? static_cast<CFIndex>(dictionary->mTable.count()) : 0;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef theDict, const void* key) {
  const __CFDictionary* dictionary = checked<__CFDictionary>(theDict, "CFDictionaryContainsKey");
  return dictionary && dictionary->mTable.find(key).has_value();
}

// Keys are unique in the table, so the answer is only ever 0 or 1.
CFIndex CFDictionaryGetCountOfKey(CFDictionaryRef theDict, const void* key) {
  return CFDictionaryContainsKey(theDict, key) ? 1 : 0;
}

// A linear scan using the value callbacks' equality. Example: {a=1, b=1, c=2} searched for 1 gives
// 2.
CFIndex CFDictionaryGetCountOfValue(CFDictionaryRef theDict, const void* value) {
  const __CFDictionary* dictionary = checked<__CFDictionary>(theDict, "CFDictionaryGetCountOfValue");
  if (!dictionary) return 0;
  const CFCollection::DictionaryTable& table = dictionary->mTable;
  CFIndex count = 0;
  for (size_t i = 0; i < table.count(); ++i) {
    if (table.valueCallBacks().equalValues(table.value(i), value)) ++count;
  }
  return count;
}

Boolean CFDictionaryContainsValue(CFDictionaryRef theDict, const void* value) {
  return CFDictionaryGetCountOfValue(theDict, value) > 0;
}

// The value out-pointer is optional. With null it still reports whether the key is present.
Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef theDict, const void* key, const void** value) {
  const __CFDictionary* dictionary = checked<__CFDictionary>(theDict, "CFDictionaryGetValueIfPresent");
  if (!dictionary) return false;
  std::optional<size_t> found = dictionary->mTable.find(key);
  if (found && value) *value = dictionary->mTable.value(*found);
  return found.has_value();
}

// A missing key and a key whose stored value is null both give null, so callers needing the
// difference use CFDictionaryGetValueIfPresent.
const void* CFDictionaryGetValue(CFDictionaryRef theDict, const void* key) {
  const void* value = nullptr;
  return CFDictionaryGetValueIfPresent(theDict, key, &value) ? value : nullptr;
}

// Each non-null array must hold at least CFDictionaryGetCount entries. Both are filled in the same
// index order, so keys[i] pairs with values[i].
void CFDictionaryGetKeysAndValues(CFDictionaryRef theDict, const void** keys, const void** values) {
  const __CFDictionary* dictionary = checked<__CFDictionary>(theDict, "CFDictionaryGetKeysAndValues");
  if (!dictionary) return;
  for (size_t i = 0; i < dictionary->mTable.count(); ++i) {
    if (keys) keys[i] = dictionary->mTable.key(i);
    if (values) values[i] = dictionary->mTable.value(i);
  }
}

void CFDictionaryApplyFunction(CFDictionaryRef theDict, CFDictionaryApplierFunction applier, void* context) {
  const __CFDictionary* dictionary = checked<__CFDictionary>(theDict, "CFDictionaryApplyFunction");
  if (!dictionary || !applier) return;
  // The bound is read at every step, so an applier that removes entries ends the walk early
  // instead of reading past the table.
  for (size_t i = 0; i < dictionary->mTable.count(); ++i) {
    applier(dictionary->mTable.key(i), dictionary->mTable.value(i), context);
  }
}

// Does nothing when the key already exists, keeping the old value. CFDictionarySetValue replaces
// it instead.
void CFDictionaryAddValue(CFMutableDictionaryRef theDict, const void* key, const void* value) {
  __CFDictionary* dictionary = checkedMutable<__CFDictionary>(theDict, "CFDictionaryAddValue");
  if (dictionary && !dictionary->mTable.find(key)) dictionary->mTable.add(key, value);
}

void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void* key, const void* value) {
  __CFDictionary* dictionary = checkedMutable<__CFDictionary>(theDict, "CFDictionarySetValue");
  if (!dictionary) return;
  std::optional<size_t> found = dictionary->mTable.find(key);
  if (found) {
    dictionary->mTable.setValue(*found, value);
  } else {
    dictionary->mTable.add(key, value);
  }
}

// Changes only an existing entry and never adds one.
void CFDictionaryReplaceValue(CFMutableDictionaryRef theDict, const void* key, const void* value) {
  __CFDictionary* dictionary = checkedMutable<__CFDictionary>(theDict, "CFDictionaryReplaceValue");
  if (!dictionary) return;
  std::optional<size_t> found = dictionary->mTable.find(key);
  if (found) dictionary->mTable.setValue(*found, value);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef theDict, const void* key) {
  __CFDictionary* dictionary = checkedMutable<__CFDictionary>(theDict, "CFDictionaryRemoveValue");
  if (!dictionary) return;
  std::optional<size_t> found = dictionary->mTable.find(key);
  // Removing an absent key does nothing.
  if (found) dictionary->mTable.remove(*found);
}

void CFDictionaryRemoveAllValues(CFMutableDictionaryRef theDict) {
  __CFDictionary* dictionary = checkedMutable<__CFDictionary>(theDict, "CFDictionaryRemoveAllValues");
  if (dictionary) dictionary->mTable.removeAll();
}
