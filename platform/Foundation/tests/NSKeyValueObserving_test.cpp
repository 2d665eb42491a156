/*
 * Tests key-value observing on a small Person model whose properties, read-only derived keys and
 * dependency lists are registered through the property macros. A Recorder observer turns each
 * notification into a "keyPath:old->new" string, and each test compares the recorded strings in
 * order. Every test observes the fixture's person, changes values either between will/did calls or
 * through setValue_forKey, and checks what was heard. Key paths such as "partner.firstName" must
 * follow whichever object the first key currently names. Observers removed or destroyed must not
 * be called again.
 */
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSKeyValueObserving.h>
#include <Foundation/NSNull.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

class Person : public NSObject {
  OBJC_CLASS_DECL(Person, NSObject)

 public:
  NSString* firstName() const { return mFirstName.get(); }
  void setFirstName(NSString* name) { mFirstName = RefPtr(name); }
  NSString* lastName() const { return mLastName.get(); }
  void setLastName(NSString* name) { mLastName = RefPtr(name); }
  // Built fresh on each call from both names, so it reads "Ada Byron" until a name changes; the
  // dependency declared below makes changes of firstName or lastName announce it.
  NSString* fullName() const {
    return NSString::stringWithFormat(NSSTR("%@ %@"), mFirstName.get(), mLastName.get());
  }
  Person* partner() const { return mPartner.get(); }
  void setPartner(Person* partner) { mPartner = RefPtr(partner); }
  // Nil when there is no partner, which the recorder prints as an empty string; it depends on the
  // path partner.firstName, so it is announced when the partner is replaced or renamed.
  NSString* partnerName() const { return mPartner ? mPartner->firstName() : nullptr; }

 private:
  RefPtr<NSString> mFirstName{NSSTR("Ada")};
  RefPtr<NSString> mLastName{NSSTR("Byron")};
  RefPtr<Person> mPartner;
};
OBJC_CLASS_DEFINE(Person)
NS_PROPERTIES(Person, NS_PROPERTY("firstName", &Person::firstName, &Person::setFirstName),
              NS_PROPERTY("lastName", &Person::lastName, &Person::setLastName),
              NS_READONLY_PROPERTY("fullName", &Person::fullName),
              NS_PROPERTY("partner", &Person::partner, &Person::setPartner),
              NS_READONLY_PROPERTY("partnerName", &Person::partnerName))
NS_DEPENDENT_KEYS(Person, "fullName", {"firstName", "lastName"})
NS_DEPENDENT_KEYS(Person, "partnerName", {"partner.firstName"})

// Records what it hears as "keyPath:old->new".
class Recorder : public NSObject {
 public:
  // Every entry gets a "prior " prefix when the change carries the is-prior key, then old and new
  // as text; any change whose kind is not a setting fails the test as it arrives.
  void observeValueForKeyPath_ofObject_change_context(NSString* keyPath, NSObject*, NSDictionary* change,
                                                      void* context) override {
    lastContext = context;
    std::string entry = keyPath->UTF8String();
    if (NSObject* prior = change->objectForKey(NSKeyValueChangeNotificationIsPriorKey)) {
      (void)prior;
      entry = "prior " + entry;
    }
    entry += ":" + text(change->objectForKey(NSKeyValueChangeOldKey)) + "->" +
             text(change->objectForKey(NSKeyValueChangeNewKey));
    EXPECT_EQ(static_cast<NSNumber*>(change->objectForKey(NSKeyValueChangeKindKey))->intValue(),
              int(NSKeyValueChangeSetting));
    heard.push_back(entry);
  }
  std::vector<std::string> heard;
  void* lastContext = nullptr;

 private:
  // An absent value (option not requested, or a prior notification's missing new value) prints as
  // "", and NSNull as "null"; for example a prior change of Bill gives "Bill->".
  static std::string text(NSObject* value) {
    if (!value) return "";
    if (value == NSNull::null()) return "null";
    return static_cast<NSString*>(value)->UTF8String();
  }
};

namespace {

const NSKeyValueObservingOptions kOldAndNew = NSKeyValueObservingOptionOld | NSKeyValueObservingOptionNew;

// Members are destroyed in reverse order, so the pool outlives the person and recorder it may hold
// autoreleased objects for.
struct Fixture : ::testing::Test {
  objc::AutoreleasePool pool;
  RefPtr<Person> person = adopt(Person::alloc());
  RefPtr<Recorder> recorder = adopt(new Recorder());
};

TEST_F(Fixture, WillAndDidBracketAChangeWithOldAndNewValues) {
  int context = 0;
  person->addObserver_forKeyPath_options_context(recorder.get(), NSSTR("firstName"), kOldAndNew, &context);
  // A plain setter call announces only because it is bracketed by will and did, which capture old
  // "Ada" and new "Grace".
  person->willChangeValueForKey(NSSTR("firstName"));
  person->setFirstName(NSSTR("Grace"));
  person->didChangeValueForKey(NSSTR("firstName"));
  // Setting through key-value coding announces itself.
  person->setValue_forKey(NSSTR("Ida"), NSSTR("firstName"));
  // lastName is not observed, so this adds nothing and exactly two entries are expected.
  person->setValue_forKey(NSSTR("Lovelace"), NSSTR("lastName"));
  EXPECT_EQ(recorder->heard, (std::vector<std::string>{"firstName:Ada->Grace", "firstName:Grace->Ida"}));
  // The context pointer given at registration comes back unchanged with each notification.
  EXPECT_EQ(recorder->lastContext, &context);
}

TEST_F(Fixture, DependentKeysAndKeyPathsAreAnnouncedByTheKeysTheyHangOn) {
  person->addObserver_forKeyPath_options_context(recorder.get(), NSSTR("fullName"), kOldAndNew, nullptr);
  // Only the new value is asked for here, so this path's entries have an empty old part.
  person->addObserver_forKeyPath_options_context(recorder.get(), NSSTR("partner.firstName"),
                                                 NSKeyValueObservingOptionNew, nullptr);
  // The lastName change reaches the fullName observer through the dependency: "Ada Byron->Ada
  // Lovelace".
  person->setValue_forKey(NSSTR("Lovelace"), NSSTR("lastName"));
  RefPtr<Person> partner = adopt(Person::alloc());
  partner->setFirstName(NSSTR("William"));
  // Replacing the partner changes the value at the end of partner.firstName, heard as "->William".
  person->setValue_forKey(partner.get(), NSSTR("partner"));
  EXPECT_EQ(recorder->heard,
            (std::vector<std::string>{"fullName:Ada Byron->Ada Lovelace", "partner.firstName:->William"}));
}

// A key path is told of changes along its whole length, and follows the objects its keys name:
// a partner replaced is no longer heard, the new one is.
TEST_F(Fixture, AKeyPathHearsTheObjectsAlongItAndFollowsThem) {
  RefPtr<Person> first = adopt(Person::alloc()), second = adopt(Person::alloc());
  first->setFirstName(NSSTR("William"));
  second->setFirstName(NSSTR("Charles"));
  person->setPartner(first.get());
  int context = 0;
  // Prior adds a notification before each change carrying only the old value.
  person->addObserver_forKeyPath_options_context(recorder.get(), NSSTR("partner.firstName"),
                                                 kOldAndNew | NSKeyValueObservingOptionPrior, &context);
  first->setValue_forKey(NSSTR("Bill"), NSSTR("firstName"));
  // Changing the partner moves the observation from first to second: old "Bill", new "Charles".
  person->setValue_forKey(second.get(), NSSTR("partner"));
  first->setValue_forKey(NSSTR("Will"), NSSTR("firstName"));  // no longer the partner
  second->setValue_forKey(NSSTR("Charlie"), NSSTR("firstName"));
  // With no partner the path's value is nil, reported as NSNull in the new value, hence
  // "Charlie->null".
  person->setValue_forKey(nullptr, NSSTR("partner"));
  // second is no longer on the path, so the expected list ends with the null entry.
  second->setValue_forKey(NSSTR("Chuck"), NSSTR("firstName"));
  EXPECT_EQ(recorder->heard, (std::vector<std::string>{
                                 "prior partner.firstName:William->", "partner.firstName:William->Bill",
                                 "prior partner.firstName:Bill->", "partner.firstName:Bill->Charles",
                                 "prior partner.firstName:Charles->", "partner.firstName:Charles->Charlie",
                                 "prior partner.firstName:Charlie->", "partner.firstName:Charlie->null"}));
  EXPECT_EQ(recorder->lastContext, &context);

  // Removed, the path leaves the objects along it.
  person->setValue_forKey(first.get(), NSSTR("partner"));
  recorder->heard.clear();
  person->removeObserver_forKeyPath(recorder.get(), NSSTR("partner.firstName"));
  // first is on the path again but the observer was removed, so nothing may be heard.
  first->setValue_forKey(NSSTR("Billy"), NSSTR("firstName"));
  EXPECT_TRUE(recorder->heard.empty());
}

// A key that depends on a key path is told when the path's last key changes on the object it
// names, and when that object is replaced.
TEST_F(Fixture, AKeyThatDependsOnAKeyPathIsToldAlongThePath) {
  RefPtr<Person> first = adopt(Person::alloc()), second = adopt(Person::alloc());
  first->setFirstName(NSSTR("William"));
  second->setFirstName(NSSTR("Charles"));
  person->setPartner(first.get());
  person->addObserver_forKeyPath_options_context(recorder.get(), NSSTR("partnerName"), kOldAndNew, nullptr);
  first->setValue_forKey(NSSTR("Bill"), NSSTR("firstName"));
  person->setValue_forKey(second.get(), NSSTR("partner"));
  // first is no longer the partner, so its rename must not announce partnerName.
  first->setValue_forKey(NSSTR("Will"), NSSTR("firstName"));
  second->setValue_forKey(NSSTR("Charlie"), NSSTR("firstName"));
  EXPECT_EQ(recorder->heard,
            (std::vector<std::string>{"partnerName:William->Bill", "partnerName:Bill->Charles",
                                      "partnerName:Charles->Charlie"}));
  person->removeObserver_forKeyPath(recorder.get(), NSSTR("partnerName"));
}

// An observer that goes while the objects along its path stay is forgotten along the path too.
TEST_F(Fixture, AnObserverOfAPathThatGoesIsNotCalledFromAlongIt) {
  RefPtr<Person> partner = adopt(Person::alloc());
  person->setPartner(partner.get());
  RefPtr<Recorder> shortLived = adopt(new Recorder());
  // Options 0 ask for neither old nor new values.
  person->addObserver_forKeyPath_options_context(shortLived.get(), NSSTR("partner.firstName"), 0, nullptr);
  // Drops the only reference to the observer while person and partner both stay alive; changes at
  // either end of the path must not call it.
  shortLived = nullptr;
  partner->setValue_forKey(NSSTR("Ida"), NSSTR("firstName"));  // would reach freed memory
  person->setValue_forKey(NSSTR("Grace"), NSSTR("firstName"));
  partner->setValue_forKey(NSSTR("Ada"), NSSTR("firstName"));
}

TEST_F(Fixture, OptionsShapeTheNotifications) {
  person->addObserver_forKeyPath_options_context(
      recorder.get(), NSSTR("firstName"),
      NSKeyValueObservingOptionInitial | NSKeyValueObservingOptionPrior | kOldAndNew, nullptr);
  person->setValue_forKey(NSSTR("Grace"), NSSTR("firstName"));
  EXPECT_EQ(recorder->heard,
            (std::vector<std::string>{"firstName:->Ada", "prior firstName:Ada->", "firstName:Ada->Grace"}));
}

TEST_F(Fixture, RemovedAndDestroyedObserversHearNothing) {
  person->addObserver_forKeyPath_options_context(recorder.get(), NSSTR("firstName"), 0, nullptr);
  person->removeObserver_forKeyPath(recorder.get(), NSSTR("firstName"));
  person->setValue_forKey(NSSTR("Grace"), NSSTR("firstName"));
  EXPECT_TRUE(recorder->heard.empty());

  RefPtr<Recorder> shortLived = adopt(new Recorder());
  person->addObserver_forKeyPath_options_context(shortLived.get(), NSSTR("firstName"), 0, nullptr);
  shortLived = nullptr;
  // The destroyed observer is still registered on person; this change must not reach it.
  person->setValue_forKey(NSSTR("Ida"), NSSTR("firstName"));  // would reach freed memory

  // Removing what was never added is reported.
  try {
    // The recorder was never added for lastName, so removal raises NSRangeException; FAIL runs
    // only if nothing is raised.
    person->removeObserver_forKeyPath(recorder.get(), NSSTR("lastName"));
    FAIL() << "no exception";
  } catch (const NSException::Raised& raised) {
    EXPECT_TRUE(raised.exception()->name()->isEqualToString(NSRangeException));
  }
}

}  // namespace
