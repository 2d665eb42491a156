#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSKeyValueObserving.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSSet.h>
#include <Foundation/NSValue.h>
#include <objc/ClassMethods.h>
#include <objc/FoundationCategories.h>
#include <objc/SideTable.h>
#include <objc/WeakPtr.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "backend/FoundationSupport.h"

NSString* const NSKeyValueChangeKindKey = NSSTR("kind");
NSString* const NSKeyValueChangeNewKey = NSSTR("new");
NSString* const NSKeyValueChangeOldKey = NSSTR("old");
NSString* const NSKeyValueChangeNotificationIsPriorKey = NSSTR("notificationIsPrior");

namespace {

std::string rootKeyOf(const std::string& keyPath) { return keyPath.substr(0, keyPath.find('.')); }

// The key path after its first key; empty for a single key.
std::string restOf(const std::string& keyPath) {
  const size_t dot = keyPath.find('.');
  return dot == std::string::npos ? std::string() : keyPath.substr(dot + 1);
}

struct DependentKeys {
  std::mutex lock;
  std::unordered_map<Class, std::map<std::string, std::vector<std::string>>> byClass;
};

DependentKeys& dependentKeys() {
  static DependentKeys* keys = new DependentKeys();  // lives past every static destructor
  return *keys;
}

NSDictionary* changeDictionary(NSKeyValueObservingOptions options, NSObject* oldValue, NSObject* newValue,
                               bool prior);

void notify(NSObject* observer, NSString* keyPath, NSObject* object, NSDictionary* change, void* context) {
  observer->observeValueForKeyPath_ofObject_change_context(keyPath, object, change, context);
}

// Follows the part of an observed key path that lies past its first key: observes the rest of
// the path on the object the first key names now, and tells the observer of a change there as
// a change of the whole path on the observed object. Moved to the new object when the first key
// announces a change.
class KeyPathForwarder : public NSObject {
 public:
  KeyPathForwarder(NSObject* owner, std::string rootKey, std::string rest, NSObject* observer,
                   NSString* keyPath, NSKeyValueObservingOptions options, void* context)
      : mOwner(owner),
        mRootKey(std::move(rootKey)),
        mRest(NSString::stringWithUTF8String(rest.c_str())),
        mObserver(observer),
        mKeyPath(keyPath),
        mOptions(options),
        mContext(context) {}
  ~KeyPathForwarder() override { detach(); }

  // Observes the rest of the path on what the first key names now, if that changed.
  void follow() {
    RefPtr<NSObject> owner = mOwner.get();
    RefPtr<NSObject> target;
    try {
      if (owner) target = RefPtr(owner->valueForKey(NSString::stringWithUTF8String(mRootKey.c_str())));
    } catch (const NSException::Raised&) {
      // A key the object does not have names nothing to follow.
    }
    std::lock_guard<std::mutex> guard(mLock);
    if (target ? mTarget.refersTo(target.get()) : !mTarget.get()) return;
    detachLocked();
    if (!target) return;
    target->addObserver_forKeyPath_options_context(this, mRest.get(), NSKeyValueObservingOptionPrior,
                                                   nullptr);
    mTarget = target.get();
  }

  void observeValueForKeyPath_ofObject_change_context(NSString*, NSObject*, NSDictionary* change,
                                                      void*) override {
    RefPtr<NSObject> owner = mOwner.get();
    RefPtr<NSObject> observer = mObserver.get();
    if (!owner || !observer) return;
    const bool prior = change->objectForKey(NSKeyValueChangeNotificationIsPriorKey) != nullptr;
    if (prior) {
      RefPtr<NSObject> oldValue;
      if (mOptions & NSKeyValueObservingOptionOld) oldValue = RefPtr(owner->valueForKeyPath(mKeyPath.get()));
      if (mOptions & NSKeyValueObservingOptionPrior)
        notify(observer.get(), mKeyPath.get(), owner.get(),
               changeDictionary(mOptions, oldValue.get(), nullptr, true), mContext);
      std::lock_guard<std::mutex> guard(mLock);
      mPending[std::this_thread::get_id()].push_back(oldValue);
      return;
    }
    RefPtr<NSObject> oldValue;
    {
      std::lock_guard<std::mutex> guard(mLock);
      auto stack = mPending.find(std::this_thread::get_id());
      if (stack != mPending.end()) {
        oldValue = stack->second.back();
        stack->second.pop_back();
        if (stack->second.empty()) mPending.erase(stack);
      }
    }
    NSObject* newValue =
        (mOptions & NSKeyValueObservingOptionNew) ? owner->valueForKeyPath(mKeyPath.get()) : nullptr;
    notify(observer.get(), mKeyPath.get(), owner.get(),
           changeDictionary(mOptions, oldValue.get(), newValue, false), mContext);
  }

 private:
  void detach() {
    std::lock_guard<std::mutex> guard(mLock);
    detachLocked();
  }
  void detachLocked() {
    RefPtr<NSObject> target = mTarget.get();
    mTarget = nullptr;
    if (!target) return;
    try {
      target->removeObserver_forKeyPath(this, mRest.get());
    } catch (const NSException::Raised&) {
      // The object had let the observation go already.
    }
  }

  WeakPtr<NSObject> mOwner;
  const std::string mRootKey;
  const RefPtr<NSString> mRest;
  WeakPtr<NSObject> mObserver;
  const RefPtr<NSString> mKeyPath;
  const NSKeyValueObservingOptions mOptions;
  void* const mContext;
  std::mutex mLock;
  WeakPtr<NSObject> mTarget;
  std::map<std::thread::id, std::vector<RefPtr<NSObject>>> mPending;
};

struct Observation {
  uint64_t id;
  WeakPtr<NSObject> observer;
  RefPtr<NSString> keyPath;
  // The keys of the observed object whose announcements reach this observation: the first key
  // of the path and every key that affects it, directly or through other dependent keys.
  std::set<std::string> announcingKeys;
  NSKeyValueObservingOptions options;
  void* context;
  // The parts of the path, and of the key paths that affect its first key, that lie past a
  // first key: each followed on the object its first key names.
  std::vector<RefPtr<KeyPathForwarder>> forwarders;
};

// The observations of one observed object, and the changes announced on it and not yet done.
struct ObservationList : objc::AttachedState {
  struct Pending {
    uint64_t observationID;
    RefPtr<NSObject> oldValue;
  };
  using ChangeKey = std::pair<std::thread::id, std::string>;

  std::mutex lock;
  std::vector<Observation> observations;
  // Nested will/did pairs of one key on one thread stack up.
  std::map<ChangeKey, std::vector<std::vector<Pending>>> pending;
};

const int kObservationListKey = 0;

std::atomic<uint64_t> nextObservationID{1};

// What announces changes of a key path: the keys of the observed object (the first key of the
// path and every key that affects it, directly or through other dependent keys), and the parts
// of those key paths past their first key, as (first key, rest) pairs.
struct Announcers {
  std::set<std::string> keys;
  std::set<std::pair<std::string, std::string>> nested;
};

Announcers announcersFor(Class cls, const std::string& keyPath) {
  Announcers announcers;
  announcers.keys.insert(rootKeyOf(keyPath));
  if (!restOf(keyPath).empty()) announcers.nested.insert({rootKeyOf(keyPath), restOf(keyPath)});
  std::vector<std::string> toVisit{rootKeyOf(keyPath)};
  while (!toVisit.empty()) {
    std::string key = toVisit.back();
    toVisit.pop_back();
    NSSet* affecting = objc::classMethods<NSObject>(cls).keyPathsForValuesAffectingValueForKey(
        cls, NSString::stringWithUTF8String(key.c_str()));
    if (!affecting) continue;
    for (NSObject* path : *affecting) {
      const std::string text = Foundation::utf8(static_cast<NSString*>(path));
      if (!restOf(text).empty()) announcers.nested.insert({rootKeyOf(text), restOf(text)});
      if (announcers.keys.insert(rootKeyOf(text)).second) toVisit.push_back(rootKeyOf(text));
    }
  }
  return announcers;
}

NSDictionary* changeDictionary(NSKeyValueObservingOptions options, NSObject* oldValue, NSObject* newValue,
                               bool prior) {
  NSMutableDictionary* change = NSMutableDictionary::dictionary();
  change->setObject_forKey(NSNumber::numberWithUnsignedLong(NSKeyValueChangeSetting),
                           NSKeyValueChangeKindKey);
  if (options & NSKeyValueObservingOptionOld) {
    change->setObject_forKey(oldValue ? oldValue : NSNull::null(), NSKeyValueChangeOldKey);
  }
  if (!prior && (options & NSKeyValueObservingOptionNew)) {
    change->setObject_forKey(newValue ? newValue : NSNull::null(), NSKeyValueChangeNewKey);
  }
  if (prior) change->setObject_forKey(NSNumber::numberWithBool(true), NSKeyValueChangeNotificationIsPriorKey);
  return change;
}

// A copy of what one delivery needs, taken under the lock and used outside it.
struct Delivery {
  uint64_t id;
  RefPtr<NSObject> observer;
  RefPtr<NSString> keyPath;
  NSKeyValueObservingOptions options;
  void* context;
  // What follows the objects the observation's keys name, to be moved to their new values.
  std::vector<RefPtr<KeyPathForwarder>> followers;
};

// The live observations announced by `key`; moves those whose observer is gone to `gone`, to
// end outside the lock (their forwarders leave the objects they observe).
std::vector<Delivery> deliveriesLocked(ObservationList& list, const std::string& key,
                                       std::vector<Observation>* gone) {
  std::vector<Delivery> deliveries;
  auto& observations = list.observations;
  for (auto it = observations.begin(); it != observations.end();) {
    RefPtr<NSObject> observer = it->observer.get();
    if (!observer) {
      gone->push_back(std::move(*it));
      it = observations.erase(it);
      continue;
    }
    if (it->announcingKeys.count(key)) {
      Delivery delivery{it->id, std::move(observer), it->keyPath, it->options, it->context, {}};
      // A key that affects the first key of a path may have changed what that key names (a
      // derived key over an outlet): every forwarder looks again; one whose object stayed keeps it.
      delivery.followers = it->forwarders;
      deliveries.push_back(std::move(delivery));
    }
    ++it;
  }
  return deliveries;
}

class KeyValueObserving final : public objc::KeyValueObservingCategory {
 public:
  void addObserver(NSObject* self, NSObject* observer, NSString* keyPath, unsigned long options,
                   void* context) override {
    if (!observer || !keyPath) return;
    RefPtr<NSString> path{NSString::stringWithString(keyPath)};
    const Announcers announcers = announcersFor(self->classObject(), Foundation::utf8(keyPath));
    Observation observation{nextObservationID++, observer, path, announcers.keys, options, context, {}};
    for (const auto& [root, rest] : announcers.nested) {
      observation.forwarders.push_back(
          adopt(new KeyPathForwarder(self, root, rest, observer, path.get(), options, context)));
    }
    const std::vector<RefPtr<KeyPathForwarder>> forwarders = observation.forwarders;
    auto& list = objc::attachedStateOf<ObservationList>(self, &kObservationListKey);
    {
      std::lock_guard<std::mutex> guard(list.lock);
      list.observations.push_back(std::move(observation));
    }
    for (const RefPtr<KeyPathForwarder>& forwarder : forwarders) forwarder->follow();
    if (options & NSKeyValueObservingOptionInitial) {
      NSObject* value =
          (options & NSKeyValueObservingOptionNew) ? self->valueForKeyPath(path.get()) : nullptr;
      notify(observer, path.get(), self,
             changeDictionary(options & ~NSKeyValueObservingOptionOld, nullptr, value, false), context);
    }
  }

  void removeObserver(NSObject* self, NSObject* observer, NSString* keyPath) override {
    if (auto* list = static_cast<ObservationList*>(objc::attachedState(self, &kObservationListKey))) {
      std::optional<Observation> removed;
      {
        std::lock_guard<std::mutex> guard(list->lock);
        auto& observations = list->observations;
        // The latest registration goes first, as the platform does.
        for (auto it = observations.rbegin(); it != observations.rend(); ++it) {
          if (it->observer.refersTo(observer) && it->keyPath->isEqualToString(keyPath)) {
            removed = std::move(*it);
            observations.erase(std::next(it).base());
            break;
          }
        }
      }
      if (removed) return;
    }
    NSException::raise_format(
        NSRangeException,
        NSSTR("Cannot remove an observer <%s %p> for the key path \"%@\" from <%s %p> because "
              "it is not registered as an observer."),
        observer ? observer->className() : "nil", static_cast<void*>(observer), keyPath, self->className(),
        static_cast<void*>(self));
  }

  void willChangeValueForKey(NSObject* self, NSString* key) override {
    auto* list = static_cast<ObservationList*>(objc::attachedState(self, &kObservationListKey));
    if (!list || !key) return;
    std::string name = Foundation::utf8(key);
    std::vector<Delivery> deliveries;
    std::vector<Observation> gone;
    {
      std::lock_guard<std::mutex> guard(list->lock);
      deliveries = deliveriesLocked(*list, name, &gone);
    }
    std::vector<ObservationList::Pending> frame;
    for (const Delivery& delivery : deliveries) {
      RefPtr<NSObject> oldValue;
      if (delivery.options & NSKeyValueObservingOptionOld)
        oldValue = RefPtr(self->valueForKeyPath(delivery.keyPath.get()));
      if (delivery.options & NSKeyValueObservingOptionPrior) {
        notify(delivery.observer.get(), delivery.keyPath.get(), self,
               changeDictionary(delivery.options, oldValue.get(), nullptr, true), delivery.context);
      }
      frame.push_back({delivery.id, oldValue});
    }
    std::lock_guard<std::mutex> guard(list->lock);
    list->pending[{std::this_thread::get_id(), name}].push_back(std::move(frame));
  }

  void didChangeValueForKey(NSObject* self, NSString* key) override {
    auto* list = static_cast<ObservationList*>(objc::attachedState(self, &kObservationListKey));
    if (!list || !key) return;
    std::string name = Foundation::utf8(key);
    std::vector<Delivery> deliveries;
    std::vector<Observation> gone;
    std::vector<ObservationList::Pending> frame;
    bool announced = false;
    {
      std::lock_guard<std::mutex> guard(list->lock);
      auto stack = list->pending.find({std::this_thread::get_id(), name});
      if (stack != list->pending.end()) {
        frame = std::move(stack->second.back());
        stack->second.pop_back();
        if (stack->second.empty()) list->pending.erase(stack);
        announced = true;
      }
      deliveries = deliveriesLocked(*list, name, &gone);
    }
    // The rest of a path follows the object its first key names now.
    for (const Delivery& delivery : deliveries)
      for (const RefPtr<KeyPathForwarder>& follower : delivery.followers) follower->follow();
    for (const Delivery& delivery : deliveries) {
      RefPtr<NSObject> oldValue;
      if (announced) {
        // Observers added between will and did heard nothing of the change's start: skip them.
        auto pending = std::find_if(frame.begin(), frame.end(), [&](const ObservationList::Pending& p) {
          return p.observationID == delivery.id;
        });
        if (pending == frame.end()) continue;
        oldValue = pending->oldValue;
      }
      NSObject* newValue = (delivery.options & NSKeyValueObservingOptionNew)
                               ? self->valueForKeyPath(delivery.keyPath.get())
                               : nullptr;
      notify(delivery.observer.get(), delivery.keyPath.get(), self,
             changeDictionary(delivery.options, oldValue.get(), newValue, false), delivery.context);
    }
  }

  NSSet* keyPathsForValuesAffectingValueForKey(Class cls, NSString* key) override {
    std::string name = Foundation::utf8(key);
    NSMutableSet* keyPaths = nullptr;
    DependentKeys& registry = dependentKeys();
    std::lock_guard<std::mutex> guard(registry.lock);
    for (; cls; cls = cls->superclass) {
      auto table = registry.byClass.find(cls);
      if (table == registry.byClass.end()) continue;
      auto found = table->second.find(name);
      if (found == table->second.end()) continue;
      if (!keyPaths) keyPaths = NSMutableSet::set();
      for (const std::string& path : found->second)
        keyPaths->addObject(NSString::stringWithUTF8String(path.c_str()));
    }
    return keyPaths;
  }
};

[[maybe_unused]] const bool keyValueObservingInstalled = [] {
  static KeyValueObserving observing;
  objc::installKeyValueObserving(&observing);
  return true;
}();

}  // namespace

bool NSKeyValueRegisterDependentKeys(Class cls, const char* key,
                                     std::initializer_list<const char*> affectingKeyPaths) {
  DependentKeys& registry = dependentKeys();
  std::lock_guard<std::mutex> guard(registry.lock);
  auto& paths = registry.byClass[cls][key];
  for (const char* path : affectingKeyPaths) paths.emplace_back(path);
  return true;
}
