/*
 * A registry of observers, each reached by selector or by block and matched by name and sender.
 * Registrations sit in a list guarded by a mutex. A post collects the matching ones under the
 * lock, then delivers outside it, checking each one again just before its turn. Observers may
 * therefore register, remove or post while being notified. Observers and sender filters are held
 * weakly, and a destroyed observer's registrations are pruned during the next post. A block
 * registration owns a BlockObserver token, which the caller passes to removeObserver.
 */
#include <Foundation/NSException.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSOperation.h>
#include <objc/PostAndWait.h>
#include <objc/WeakPtr.h>

#include <atomic>
#include <mutex>
#include <vector>

OBJC_CLASS_DEFINE(NSNotificationCenter)

namespace {

// The observer that a block registration answers: removing it removes the block.
class BlockObserver : public NSObject {
  OBJC_CLASS_DECL(BlockObserver, NSObject)
};
OBJC_CLASS_DEFINE_NO_FACTORY(BlockObserver)

struct Registration {
  // Unique, taken from an atomic counter. It identifies the registration again once the lock has
  // been released.
  uint64_t id;
  // The observer, or the block registration's own observer.
  WeakPtr<NSObject> observer;
  // Null for a block registration; that is how delivery tells the two kinds apart.
  SEL selector = nullptr;
  // Null matches every name.
  RefPtr<NSString> name;
  // Matched by identity; a filter object that is gone matches nothing any more.
  WeakPtr<NSObject> object;
  // True only when registered with a null object. It separates "any sender" from a filter whose
  // object has since gone and left the weak pointer empty.
  bool anyObject = true;
  // Block registrations keep their observer, block and queue until removed.
  RefPtr<NSObject> blockObserver;
  std::function<void(NSNotification*)> block;
  RefPtr<NSOperationQueue> queue;
};

std::atomic<uint64_t> nextRegistrationID{1};

// Compares pointers first, then contents. Two nulls are equal; a null and a string are not.
bool sameName(NSString* a, NSString* b) { return a == b || (a && b && a->isEqualToString(b)); }

// Runs the block on the queue and waits for it; an exception raised there is raised here.
void runOnQueueAndWait(NSOperationQueue* queue, const std::function<void(NSNotification*)>& block,
                       NSNotification* notification) {
  // Keeps the notification alive while the block runs on the other queue.
  RefPtr<NSNotification> retained{notification};
  objc::postAndWait([queue](std::function<void()> run) { queue->addOperationWithBlock(std::move(run)); },
                    [block, retained] { block(retained.get()); });
}

}  // namespace

struct NSNotificationCenter::Registrations {
  std::mutex lock;
  std::vector<Registration> list;

  // A linear search by id; the caller must hold the lock.
  bool isRegisteredLocked(uint64_t id) const {
    for (const Registration& registration : list) {
      if (registration.id == id) return true;
    }
    return false;
  }
};

NSNotificationCenter* NSNotificationCenter::defaultCenter() {
  // A function-local static, so the center is made once even when several threads ask first.
  static NSNotificationCenter* const center = [] {
    NSNotificationCenter* made = alloc();
    made->init();
    made->makeImmortal();
    return made;
  }();
  return center;
}

NSNotificationCenter::NSNotificationCenter() : mRegistrations(std::make_unique<Registrations>()) {}

NSNotificationCenter::~NSNotificationCenter() = default;

void NSNotificationCenter::addObserver_selector_name_object(NSObject* observer, SEL selector, NSString* name,
                                                            NSObject* object) {
  // A null observer is ignored. The selector is checked here, so a bad selector raises at
  // registration and not at post.
  if (!observer) return;
  if (!observer->respondsToSelector(selector)) {
    NSException::raise_format(
        NSInvalidArgumentException,
        NSSTR("-[NSNotificationCenter addObserver:selector:name:object:]: <%s %p> does not "
              "respond to %s"),
        observer->className(), static_cast<void*>(observer), sel_getName(selector));
  }
  // Positional fields: the object is kept weakly, and the last three nulls mark a selector
  // registration.
  Registration registration{nextRegistrationID++,
                            observer,
                            selector,
                            RefPtr(NSString::stringWithString(name)),
                            object,
                            object == nullptr,
                            nullptr,
                            nullptr,
                            nullptr};
  Registrations& all = registrations();
  std::lock_guard<std::mutex> guard(all.lock);
  all.list.push_back(std::move(registration));
}

NSObject* NSNotificationCenter::addObserverForName_object_queue_usingBlock(
    NSString* name, NSObject* object, NSOperationQueue* queue, std::function<void(NSNotification*)> block) {
  // The registration holds the token strongly, so its weak observer never empties before removal.
  // The caller gets a borrowed pointer to the same token.
  RefPtr<NSObject> observer = adopt(static_cast<NSObject*>(new BlockObserver()));
  Registration registration{nextRegistrationID++,
                            observer.get(),
                            nullptr,
                            RefPtr(NSString::stringWithString(name)),
                            object,
                            object == nullptr,
                            observer,
                            std::move(block),
                            RefPtr(queue)};
  Registrations& all = registrations();
  std::lock_guard<std::mutex> guard(all.lock);
  all.list.push_back(std::move(registration));
  return observer.get();
}

void NSNotificationCenter::postNotificationName_object(NSString* name, NSObject* object) {
  postNotificationName_object_userInfo(name, object, nullptr);
}

void NSNotificationCenter::postNotificationName_object_userInfo(NSString* name, NSObject* object,
                                                                NSDictionary* userInfo) {
  postNotification(NSNotification::notificationWithName_object_userInfo(name, object, userInfo));
}

void NSNotificationCenter::postNotification(NSNotification* notification) {
  if (!notification) return;
  struct Delivery {
    uint64_t id;
    RefPtr<NSObject> observer;
    SEL selector;
    std::function<void(NSNotification*)> block;
    RefPtr<NSOperationQueue> queue;
  };
  std::vector<Delivery> deliveries;
  Registrations& all = registrations();
  {
    std::lock_guard<std::mutex> guard(all.lock);
    for (auto it = all.list.begin(); it != all.list.end();) {
      // Locking the weak pointer into a strong one keeps the observer alive between matching and
      // delivery.
      RefPtr<NSObject> observer = it->observer.get();
      if (!observer) {
        it = all.list.erase(it);  // destroyed: forgotten
        continue;
      }
      bool nameMatches = !it->name || sameName(it->name.get(), notification->name());
      bool objectMatches = it->anyObject || it->object.refersTo(notification->object());
      if (nameMatches && objectMatches) {
        // The id, block and queue are copied so that delivery never touches the list after
        // unlocking.
        deliveries.push_back({it->id, std::move(observer), it->selector, it->block, it->queue});
      }
      ++it;
    }
  }
  for (const Delivery& delivery : deliveries) {
    {
      // An observer removed by an earlier one during this post hears nothing more.
      std::lock_guard<std::mutex> guard(all.lock);
      if (!all.isRegisteredLocked(delivery.id)) continue;
    }
    if (delivery.selector) {
      // Selector observers run synchronously on the posting thread.
      delivery.observer->performSelector_withObject(delivery.selector, notification);
    } else if (!delivery.queue || delivery.queue.get() == NSOperationQueue::currentQueue()) {
      delivery.block(notification);
    } else {
      runOnQueueAndWait(delivery.queue.get(), delivery.block, notification);
    }
  }
}

void NSNotificationCenter::removeObserver(NSObject* observer) {
  // Null name and object act as wildcards here, so every registration of the observer is removed.
  removeObserver_name_object(observer, nullptr, nullptr);
}

void NSNotificationCenter::removeObserver_name_object(NSObject* observer, NSString* name, NSObject* object) {
  if (!observer) return;
  std::vector<Registration> removed;  // released outside the lock: blocks may own objects
  Registrations& all = registrations();
  {
    std::lock_guard<std::mutex> guard(all.lock);
    for (auto it = all.list.begin(); it != all.list.end();) {
      // A null name or object matches anything. Removing (o, "A", null) removes o's registrations
      // for "A" under any sender filter. It leaves a registration with a null name, since a null
      // name and "A" do not compare equal.
      bool matches = it->observer.refersTo(observer) && (!name || sameName(it->name.get(), name)) &&
                     (!object || it->object.refersTo(object));
      if (matches) {
        removed.push_back(std::move(*it));
        it = all.list.erase(it);
      } else {
        ++it;
      }
    }
  }
}
