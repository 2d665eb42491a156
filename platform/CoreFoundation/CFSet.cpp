/*
 * Implements the CoreFoundation set functions on a `__CFSet`, which wraps a `DictionaryTable`
 * whose keys are the set's members and whose values are always null. Every public function first
 * resolves its reference through `checked`, or through `checkedMutable` for functions that change
 * the set. When that fails, the function returns null, zero, false or nothing. Creation picks the
 * callbacks and the mutable flag once. Copies take a copy of the source table. Lookups return the
 * member stored in the table, which may be a different object from the candidate that compared
 * equal to it.
 */
#include <CoreFoundation/CFSet.h>
#include <Foundation/NSSet.h>

#include <cstdio>
#include <string>

#include "backend/CFDictionaryTable.h"

using CFCollection::checked;
using CFCollection::checkedMutable;
using CFCollection::report;

// Standard callbacks: version 0, with retain, release, description, equality and hash taken from
// the generic type functions.
const CFSetCallBacks kCFTypeSetCallBacks = {
    0, CFCollection::retainType, CFCollection::releaseType, CFCopyDescription, CFEqual, CFHash};
// Same as the type callbacks, except that retaining goes through `retainStringCopy`.
const CFSetCallBacks kCFCopyStringSetCallBacks = {
    0, CFCollection::retainStringCopy, CFCollection::releaseType, CFCopyDescription, CFEqual, CFHash};

// A set is a table of keys whose values are unused.
struct __CFSet : NSMutableSet {
  // Starts with an empty table; the value callbacks stay default-constructed because table values
  // are never read.
  __CFSet(CFCollection::CallBacks callBacks, bool isMutable) : mTable(callBacks, {}), mMutable(isMutable) {}
  __CFSet(const CFCollection::DictionaryTable& table, bool isMutable) : mTable(table), mMutable(isMutable) {}

  // The type is registered once, on the first call, and the function-local static keeps that id
  // for later calls.
  static CFTypeID typeID() {
    static const CFTypeID id = _CFRuntimeRegisterClass("CFSet");
    return id;
  }
  static const char* typeName() { return "CFSet"; }

  unsigned long cfTypeID() const override { return typeID(); }
  bool isEqual(const NSObject* other) const override {
    // The `static_cast` is reached only after the type id matches, so the table comparison always
    // sees a `__CFSet`.
    return other && other->cfTypeID() == typeID() &&
           mTable.equals(static_cast<const __CFSet*>(other)->mTable);
  }
  // The hash is just the member count, so sets of the same size share a hash; it stays consistent
  // with `isEqual` as long as equal tables hold equal counts.
  unsigned long hash() const override { return mTable.count(); }
  const __CFString* copyDescription() const override {
    // `snprintf` cuts the header off at 127 characters; members are appended afterwards without a
    // limit, giving text such as "<CFSet 0x…>{type = immutable, count = 2, values = (\n\t0 :
    // a\n\t1 : b\n)}".
    char head[128];
    std::snprintf(head, sizeof head, "<CFSet %p>{type = %s, count = %zu, values = (\n",
                  static_cast<const void*>(this), mMutable ? "mutable" : "immutable", mTable.count());
    std::string text = head;
    for (size_t i = 0; i < mTable.count(); ++i) {
      // Each member is described through the key callbacks and numbered by its table position.
      text += "\t" + std::to_string(i) + " : " + mTable.keyCallBacks().describe(mTable.key(i)) + "\n";
    }
    text += ")}";
    return CFCollection::createString(text);
  }

  CFCollection::DictionaryTable mTable;
  bool mMutable;
};

CFTypeID CFSetGetTypeID(void) { return __CFSet::typeID(); }

CFSetRef CFSetCreate(CFAllocatorRef, const void** values, CFIndex numValues,
                     const CFSetCallBacks* callBacks) {
  // A negative count, or a null array with a positive count, is reported and yields null; zero
  // values with a null array makes an empty set.
  if (numValues < 0 || (numValues > 0 && !values)) {
    report("CFSetCreate", "%ld values at %p", static_cast<long>(numValues), static_cast<const void*>(values));
    return nullptr;
  }
  auto* set = new __CFSet(CFCollection::CallBacks::from(callBacks), false);
  for (CFIndex i = 0; i < numValues; ++i) {
    // Duplicates keep the first occurrence: the values {a, b, a} give a count of 2 that holds the
    // first a.
    if (!set->mTable.find(values[i])) set->mTable.add(values[i], nullptr);
  }
  return set;
}

CFSetRef CFSetCreateCopy(CFAllocatorRef, CFSetRef theSet) {
  const __CFSet* source = checked<__CFSet>(theSet, "CFSetCreateCopy");
  return source ? new __CFSet(source->mTable, false) : nullptr;
}

// The capacity argument is ignored and the table grows as needed.
CFMutableSetRef CFSetCreateMutable(CFAllocatorRef, CFIndex, const CFSetCallBacks* callBacks) {
  return new __CFSet(CFCollection::CallBacks::from(callBacks), true);
}

CFMutableSetRef CFSetCreateMutableCopy(CFAllocatorRef, CFIndex, CFSetRef theSet) {
  const __CFSet* source = checked<__CFSet>(theSet, "CFSetCreateMutableCopy");
  return source ? new __CFSet(source->mTable, true) : nullptr;
}

CFIndex CFSetGetCount(CFSetRef theSet) {
  const __CFSet* set = checked<__CFSet>(theSet, "CFSetGetCount");
  return set ? static_cast<CFIndex>(set->mTable.count()) : 0;
}

// The pointer handed back is the stored member, not the candidate, and `*value` is left untouched
// when nothing matches.
Boolean CFSetGetValueIfPresent(CFSetRef theSet, const void* candidate, const void** value) {
  const __CFSet* set = checked<__CFSet>(theSet, "CFSetGetValueIfPresent");
  if (!set) return false;
  std::optional<size_t> found = set->mTable.find(candidate);
  if (found && value) *value = set->mTable.key(*found);
  return found.has_value();
}

Boolean CFSetContainsValue(CFSetRef theSet, const void* value) {
  return CFSetGetValueIfPresent(theSet, value, nullptr);
}

const void* CFSetGetValue(CFSetRef theSet, const void* candidate) {
  const void* value = nullptr;
  // Null is returned both when the member is absent and when the set is invalid, so a stored null
  // member cannot be told apart here.
  return CFSetGetValueIfPresent(theSet, candidate, &value) ? value : nullptr;
}

void CFSetGetValues(CFSetRef theSet, const void** values) {
  const __CFSet* set = checked<__CFSet>(theSet, "CFSetGetValues");
  if (!set || !values) return;
  // The caller's array must have room for `CFSetGetCount` entries, which are filled in table index
  // order.
  for (size_t i = 0; i < set->mTable.count(); ++i) values[i] = set->mTable.key(i);
}

void CFSetApplyFunction(CFSetRef theSet, CFSetApplierFunction applier, void* context) {
  const __CFSet* set = checked<__CFSet>(theSet, "CFSetApplyFunction");
  if (!set || !applier) return;
  // The applier is called once per member, in table index order.
  for (size_t i = 0; i < set->mTable.count(); ++i) applier(set->mTable.key(i), context);
}

void CFSetAddValue(CFMutableSetRef theSet, const void* value) {
  __CFSet* set = checkedMutable<__CFSet>(theSet, "CFSetAddValue");
  // Adding an existing member does nothing, so the earlier object stays in the set.
  if (set && !set->mTable.find(value)) set->mTable.add(value, nullptr);
}

void CFSetSetValue(CFMutableSetRef theSet, const void* value) {
  __CFSet* set = checkedMutable<__CFSet>(theSet, "CFSetSetValue");
  if (!set) return;
  std::optional<size_t> found = set->mTable.find(value);
  if (found) {
    // Replaces the stored member with the new, equal value; a value not yet present is added
    // instead.
    set->mTable.setKey(*found, value);
  } else {
    set->mTable.add(value, nullptr);
  }
}

void CFSetRemoveValue(CFMutableSetRef theSet, const void* value) {
  __CFSet* set = checkedMutable<__CFSet>(theSet, "CFSetRemoveValue");
  if (!set) return;
  std::optional<size_t> found = set->mTable.find(value);
  // Removing an absent value does nothing.
  if (found) set->mTable.remove(*found);
}

void CFSetRemoveAllValues(CFMutableSetRef theSet) {
  __CFSet* set = checkedMutable<__CFSet>(theSet, "CFSetRemoveAllValues");
  if (set) set->mTable.removeAll();
}
