/*
 * Checks that CoreFoundation objects and Foundation objects are the same objects. Objects made
 * through either API report their Foundation class to NSObjectGetClass and isKindOfClass, are C++
 * instances of that class under dynamic_cast, and answer Foundation methods directly.
 * NSDynamicCast succeeds only along an object's real class chain. A `%@` in CoreFoundation's
 * formatter prints the Foundation description. Tests that use the Foundation convenience
 * constructors open an autorelease pool first.
 */
#include <Foundation/NSArray.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSIndexSet.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSSet.h>
#include <Foundation/NSString.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSValue.h>
#include <gtest/gtest.h>

namespace {

// Several expected classes are mutable subclasses, such as NSMutableData, NSMutableArray,
// NSMutableDictionary and NSMutableSet. An empty immutable object made through Foundation still
// reports that bridged mutable class, so the exact-class check must name it.
TEST(NSBridging, GivesCoreFoundationObjectsTheirFoundationClasses) {
  objc::AutoreleasePool pool;
  const struct {
    NSObject* object;
    Class cls;
  } cases[] = {
      {NSSTR("text"), NSString::class_()},
      {NSNumber::numberWithInt(1), NSNumber::class_()},
      {NSNumber::numberWithBool(true), NSNumber::class_()},
      {NSData::data(), NSMutableData::class_()},
      {NSDate::date(), NSDate::class_()},
      {NSArray::array(), NSMutableArray::class_()},
      {NSDictionary::dictionary(), NSMutableDictionary::class_()},
      {NSSet::set(), NSMutableSet::class_()},
      {NSURL::URLWithString(NSSTR("http://a/")), NSURL::class_()},
      {NSNull::null(), NSNull::class_()},
      {NSError::errorWithDomain_code_userInfo(NSCocoaErrorDomain, 1, nullptr), NSError::class_()},
      {NSIndexSet::indexSet(), NSIndexSet::class_()},
  };
  for (const auto& item : cases) {
    // Both checks are needed: the first compares the exact class, and the second accepts that
    // class anywhere in the object's chain.
    EXPECT_EQ(NSObjectGetClass(item.object), item.cls) << class_getName(item.cls);
    EXPECT_TRUE(item.object->isKindOfClass(item.cls)) << class_getName(item.cls);
    // Every bridged object must also count as an NSObject, the root that the Foundation methods
    // are declared on.
    EXPECT_TRUE(NSObjectIsKindOfClass(item.object, NSObject::class_()));
  }
  // A null object yields a null class and a false kind test, not a crash.
  EXPECT_EQ(NSObjectGetClass(nullptr), nullptr);
  EXPECT_FALSE(NSObjectIsKindOfClass(nullptr, NSObject::class_()));
}

// Whatever made it, a CoreFoundation object is an instance of its Foundation class in C++ too,
// so that calling a Foundation method on it is well defined (a vptr-checking build verifies
// every such call).
template <class T>
bool isInstanceInCpp(const NSObject* object) {
  // A null result means the C++ object does not hold a T, even if its class pointer says
  // otherwise.
  return dynamic_cast<const T*>(object) != nullptr;
}

// These objects come from CoreFoundation create functions rather than Foundation. A Create result
// already carries one reference, so it is adopted. The constant string, kCFBooleanTrue and kCFNull
// are wrapped by the RefPtr constructor, which takes a reference of its own.
TEST(NSBridging, CoreFoundationObjectsAreTheirFoundationClassesInCpp) {
  const double seconds = 1.5;
  const int number = 7;
  // The one CFSTR value serves as the element, key and value of the array, dictionary and set
  // below.
  const void* values[] = {CFSTR("value")};
  const UInt8 bytes[] = {1, 2, 3};
  const struct {
    const char* name;
    RefPtr<NSObject> object;
    bool (*isInstance)(const NSObject*);
  } cases[] = {
      {"constant string", RefPtr<NSObject>(bridge_cast<NSObject*>(CFSTR("constant"))),
       isInstanceInCpp<NSMutableString>},
      {"string",
       adopt(bridge_cast<NSObject*>(CFStringCreateWithCString(nullptr, "made", kCFStringEncodingUTF8))),
       isInstanceInCpp<NSMutableString>},
      {"mutable string", adopt(bridge_cast<NSObject*>(CFStringCreateMutable(nullptr, 0))),
       isInstanceInCpp<NSMutableString>},
      {"array", adopt(bridge_cast<NSObject*>(CFArrayCreate(nullptr, values, 1, &kCFTypeArrayCallBacks))),
       isInstanceInCpp<NSMutableArray>},
      {"dictionary",
       adopt(bridge_cast<NSObject*>(CFDictionaryCreate(
           nullptr, values, values, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks))),
       isInstanceInCpp<NSMutableDictionary>},
      {"set", adopt(bridge_cast<NSObject*>(CFSetCreate(nullptr, values, 1, &kCFTypeSetCallBacks))),
       isInstanceInCpp<NSMutableSet>},
      {"data", adopt(bridge_cast<NSObject*>(CFDataCreate(nullptr, bytes, sizeof bytes))),
       isInstanceInCpp<NSMutableData>},
      {"number", adopt(bridge_cast<NSObject*>(CFNumberCreate(nullptr, kCFNumberIntType, &number))),
       isInstanceInCpp<NSNumber>},
      {"boolean", RefPtr<NSObject>(bridge_cast<NSObject*>(kCFBooleanTrue)), isInstanceInCpp<NSNumber>},
      {"date", adopt(bridge_cast<NSObject*>(CFDateCreate(nullptr, seconds))), isInstanceInCpp<NSDate>},
      {"URL", adopt(bridge_cast<NSObject*>(CFURLCreateWithString(nullptr, CFSTR("http://a/b"), nullptr))),
       isInstanceInCpp<NSURL>},
      {"error", adopt(bridge_cast<NSObject*>(CFErrorCreate(nullptr, kCFErrorDomainPOSIX, 2, nullptr))),
       isInstanceInCpp<NSError>},
      {"null", RefPtr<NSObject>(bridge_cast<NSObject*>(kCFNull)), isInstanceInCpp<NSNull>},
  };
  for (const auto& item : cases) {
    // The assert stops the loop on a null object, so isInstance is never handed null.
    ASSERT_TRUE(item.object) << item.name;
    EXPECT_TRUE(item.isInstance(item.object.get())) << item.name;
  }
  // And a Foundation method on a CF object answers from the object itself.
  EXPECT_EQ(toNSString(CFSTR("four"))->length(), 4u);
  // cases[3] is the "array" entry built from one value, so a count of 1 must come from the CFArray
  // itself.
  EXPECT_EQ(bridge_cast<NSArray*>(cases[3].object.get())->count(), 1u);
}

TEST(NSBridging, CastsOnlyToWhatAnObjectIs) {
  objc::AutoreleasePool pool;
  NSObject* dictionary = NSDictionary::dictionary();
  // Casts follow the real class: a dictionary converts to NSDictionary only, and a string of
  // digits is still not an NSNumber.
  EXPECT_NE(NSDynamicCast<NSDictionary>(dictionary), nullptr);
  EXPECT_EQ(NSDynamicCast<NSArray>(dictionary), nullptr);
  EXPECT_EQ(NSDynamicCast<NSString>(dictionary), nullptr);
  EXPECT_EQ(NSDynamicCast<NSNumber>(NSSTR("1")), nullptr);
  EXPECT_NE(NSDynamicCast<NSString>(NSSTR("1")), nullptr);
  EXPECT_EQ(NSDynamicCast<NSString>(nullptr), nullptr);
  // A mutable index set is also an NSIndexSet, but a plain index set is not mutable, so the
  // downcast gives null.
  EXPECT_NE(NSDynamicCast<NSIndexSet>(NSMutableIndexSet::indexSet()), nullptr);
  EXPECT_EQ(NSDynamicCast<NSMutableIndexSet>(NSIndexSet::indexSet()), nullptr);
}

// %@ describes objects as Foundation does in every format of the process, CoreFoundation's too.
TEST(NSBridging, FormatsDescribeObjectsAsFoundationDoes) {
  // Only the pool is needed here; the formatted strings are adopted and released by RefPtr.
  objc::AutoreleasePool pool;
  const struct {
    NSObject* object;
    const char* text;
  } cases[] = {
      {NSNumber::numberWithInt(1), "1"},
      {NSNumber::numberWithDouble(2.5), "2.5"},
      {NSSTR("plain"), "plain"},
      {NSArray::arrayWithObject(NSSTR("a")), "(\n    a\n)"},
  };
  for (const auto& item : cases) {
    RefPtr<const __CFString> text =
        adopt(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%@"), item.object));
    char buffer[256];
    // CFStringGetCString returns false when the text plus its terminator does not fit the 256
    // bytes; the assert stops there rather than comparing a partial buffer.
    ASSERT_TRUE(CFStringGetCString(text.get(), buffer, sizeof buffer, kCFStringEncodingUTF8));
    EXPECT_STREQ(buffer, item.text);
  }
}

}  // namespace
