/*
 * Filter declares a property table with NS_PROPERTIES. The table holds a double and a bool scalar,
 * a string, a selector, a read-only long, and two outlets: one in a retaining RefPtr and one in a
 * WeakPtr. Through it, key-value coding boxes scalars as NSNumber and selectors as strings. It
 * follows key paths through objects, dictionaries and arrays, leaves weak outlets unretained, and
 * raises named exceptions for unknown or read-only keys and mismatched types.
 */
#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSNull.h>
#include <gtest/gtest.h>
#include <objc/WeakPtr.h>

#include <string>

class Filter : public NSObject {
  OBJC_CLASS_DECL(Filter, NSObject)

 public:
  double threshold() const { return mThreshold; }
  void setThreshold(double value) { mThreshold = value; }
  bool mirrored() const { return mMirrored; }
  void setMirrored(bool value) { mMirrored = value; }
  NSString* name() const { return mName.get(); }
  void setName(NSString* name) { mName = RefPtr(name); }
  SEL action() const { return mAction; }
  void setAction(SEL action) { mAction = action; }
  // The value is fixed at 7 and has no setter, so it is registered read-only.
  long number() const { return 7; }

  RefPtr<Filter> mChild;
  // Not retained, so it reads null once the target is freed.
  WeakPtr<NSObject> mDelegate;

 private:
  double mThreshold = 0.25;
  bool mMirrored = false;
  RefPtr<NSString> mName;
  SEL mAction = nullptr;
};
OBJC_CLASS_DEFINE(Filter)
NS_PROPERTIES(Filter, NS_PROPERTY("threshold", &Filter::threshold, &Filter::setThreshold),
              NS_PROPERTY("mirrored", &Filter::mirrored, &Filter::setMirrored),
              NS_PROPERTY("name", &Filter::name, &Filter::setName),
              NS_PROPERTY("action", &Filter::action, &Filter::setAction),
              NS_READONLY_PROPERTY("number", &Filter::number), NS_OUTLET("child", &Filter::mChild),
              NS_OUTLET("delegate", &Filter::mDelegate))

namespace {

RefPtr<Filter> makeFilter() {
  // adopt keeps alloc's reference, and init sets up the object before use.
  RefPtr<Filter> filter = adopt(Filter::alloc());
  filter->init();
  return filter;
}

// Returns the name of the NSException the body raised, or "none" when the body returns normally.
// Other exception types pass through.
std::string exceptionName(const std::function<void()>& body) {
  try {
    body();
  } catch (const NSException::Raised& raised) {
    return raised.exception()->name()->UTF8String();
  }
  return "none";
}

TEST(KeyValueCoding, BoxesAndUnboxesPropertiesOfTheTable) {
  objc::AutoreleasePool pool;
  RefPtr<Filter> filter = makeFilter();
  EXPECT_DOUBLE_EQ(static_cast<NSNumber*>(filter->valueForKey(NSSTR("threshold")))->doubleValue(), 0.25);
  filter->setValue_forKey(NSNumber::numberWithDouble(0.75), NSSTR("threshold"));
  filter->setValue_forKey(NSNumber::numberWithBool(true), NSSTR("mirrored"));
  filter->setValue_forKey(NSSTR("Key"), NSSTR("name"));
  // A selector property is set from its name as a string and reads back as a string.
  filter->setValue_forKey(NSSTR("installSender:"), NSSTR("action"));
  EXPECT_DOUBLE_EQ(filter->threshold(), 0.75);
  EXPECT_TRUE(filter->mirrored());
  EXPECT_TRUE(filter->name()->isEqualToString(NSSTR("Key")));
  EXPECT_EQ(filter->action(), SELECTOR("installSender:"));
  EXPECT_TRUE(
      static_cast<NSString*>(filter->valueForKey(NSSTR("action")))->isEqualToString(NSSTR("installSender:")));
  EXPECT_EQ(static_cast<NSNumber*>(filter->valueForKey(NSSTR("number")))->longValue(), 7);
}

TEST(KeyValueCoding, FollowsKeyPathsThroughObjectsAndDictionaries) {
  objc::AutoreleasePool pool;
  RefPtr<Filter> filter = makeFilter();
  // The temporary filter's RefPtr dies at the end of this statement, so the child survives only
  // because the outlet retains it.
  filter->setValue_forKey(makeFilter().get(), NSSTR("child"));
  // The integer 3 is converted to the double property.
  filter->setValue_forKeyPath(NSNumber::numberWithInt(3), NSSTR("child.threshold"));
  EXPECT_DOUBLE_EQ(filter->mChild->threshold(), 3);
  EXPECT_DOUBLE_EQ(static_cast<NSNumber*>(filter->valueForKeyPath(NSSTR("child.threshold")))->doubleValue(),
                   3);

  NSMutableDictionary* settings = NSMutableDictionary::dictionary();
  // On a dictionary the key is a dictionary key. Setting null under it removes the entry, which
  // leaves a count of 0.
  settings->setValue_forKeyPath(filter.get(), NSSTR("filter"));
  EXPECT_EQ(settings->valueForKeyPath(NSSTR("filter.child")), filter->mChild.get());
  settings->setValue_forKey(nullptr, NSSTR("filter"));
  EXPECT_EQ(settings->count(), 0u);
  // A null link ends the path with null.
  filter->mChild = nullptr;
  EXPECT_EQ(filter->valueForKeyPath(NSSTR("child.threshold")), nullptr);

  RefPtr<Filter> first = makeFilter(), second = makeFilter();
  second->setName(NSSTR("second"));
  // valueForKey on an array maps the key over the elements. The first filter has no name, so
  // NSNull holds its place and the positions still line up.
  NSArray* names = static_cast<NSArray*>(
      NSArray::arrayWithObjects({first.get(), second.get()})->valueForKey(NSSTR("name")));
  ASSERT_EQ(names->count(), 2u);
  EXPECT_EQ(names->objectAtIndex(0), NSNull::null());
  EXPECT_TRUE(static_cast<NSString*>(names->objectAtIndex(1))->isEqualToString(NSSTR("second")));
}

TEST(KeyValueCoding, OutletsInWeakMembersAreNotRetained) {
  objc::AutoreleasePool pool;
  RefPtr<Filter> filter = makeFilter();
  RefPtr<Filter> delegate = makeFilter();
  filter->setValue_forKey(delegate.get(), NSSTR("delegate"));
  // The weak outlet added no reference, so the count is still only the test's own.
  EXPECT_EQ(delegate->retainCount(), 1);
  EXPECT_EQ(filter->valueForKey(NSSTR("delegate")), delegate.get());
  delegate = nullptr;
  EXPECT_EQ(filter->valueForKey(NSSTR("delegate")), nullptr);
}

TEST(KeyValueCoding, ReportsWhatItCannotDo) {
  objc::AutoreleasePool pool;
  RefPtr<Filter> filter = makeFilter();
  struct Case {
    const char* what;
    std::function<void()> body;
    const char* exception;
  } cases[] = {
      {"read an unknown key", [&] { filter->valueForKey(NSSTR("colour")); }, "NSUnknownKeyException"},
      {"set an unknown key", [&] { filter->setValue_forKey(NSSTR("x"), NSSTR("colour")); },
       "NSUnknownKeyException"},
      {"set a read-only key", [&] { filter->setValue_forKey(NSSTR("x"), NSSTR("number")); },
       "NSUnknownKeyException"},
      {"set null on a scalar", [&] { filter->setValue_forKey(nullptr, NSSTR("threshold")); },
       "NSInvalidArgumentException"},
      {"set a string on a scalar", [&] { filter->setValue_forKey(NSSTR("1"), NSSTR("threshold")); },
       "NSInvalidArgumentException"},
      {"set a number on a string",
       [&] { filter->setValue_forKey(NSNumber::numberWithInt(1), NSSTR("name")); },
       "NSInvalidArgumentException"},
  };
  for (const Case& c : cases) EXPECT_EQ(exceptionName(c.body), c.exception) << c.what;
  // Each failed set left the threshold at its initial 0.25.
  EXPECT_DOUBLE_EQ(filter->threshold(), 0.25);
}

}  // namespace
