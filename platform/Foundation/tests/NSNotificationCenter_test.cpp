/*
 * Tests the shared default notification center. Listener is registered with the selector "heard:",
 * which OBJC_METHODS maps to a member that records each notification's name. Observers can match
 * on name, on object or on both; they can be removed, and a selector the observer does not answer
 * is rejected. Listeners are freed while still registered as another thread posts, to show that a
 * freed observer is never called. Block observers run on their own operation queue while the post
 * waits. The center outlives each test, so the tests remove what they leave registered.
 */
#include <Foundation/NSException.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSOperation.h>
#include <RunLoopUntil.h>
#include <gtest/gtest.h>
#include <objc/MethodTable.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

class Listener : public NSObject {
  OBJC_CLASS_DECL(Listener, NSObject)

 public:
  // mDestroyed is set by the destructor, so this check fails if a post reaches a listener that has
  // already been destroyed.
  void heard(NSNotification* notification) {
    EXPECT_FALSE(mDestroyed);
    names.push_back(notification->name()->UTF8String());
  }
  ~Listener() override { mDestroyed = true; }
  std::vector<std::string> names;

 private:
  bool mDestroyed = false;
};
OBJC_CLASS_DEFINE(Listener)
OBJC_METHODS(Listener, OBJC_METHOD("heard:", &Listener::heard))

namespace {

// adopt takes over the reference from alloc, leaving the RefPtr as the only owner; when it goes
// away the listener is freed.
RefPtr<Listener> makeListener() { return adopt(Listener::alloc()); }

TEST(NotificationCenter, DeliversByNameAndObject) {
  objc::AutoreleasePool pool;
  NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
  RefPtr<Listener> anyName = makeListener(), oneName = makeListener(), oneObject = makeListener();
  RefPtr<NSObject> sender = adopt(new NSObject());
  // A null name matches any name, and a null object matches any sender. Tracing the three posts:
  // Changed from sender reaches all three listeners, Changed from nobody reaches only oneName, and
  // Other from sender reaches only anyName.
  center->addObserver_selector_name_object(anyName.get(), SELECTOR("heard:"), nullptr, sender.get());
  center->addObserver_selector_name_object(oneName.get(), SELECTOR("heard:"), NSSTR("Changed"), nullptr);
  center->addObserver_selector_name_object(oneObject.get(), SELECTOR("heard:"), NSSTR("Changed"),
                                           sender.get());
  center->postNotificationName_object(NSSTR("Changed"), sender.get());
  center->postNotificationName_object(NSSTR("Changed"), nullptr);
  center->postNotificationName_object(NSSTR("Other"), sender.get());
  EXPECT_EQ(anyName->names, (std::vector<std::string>{"Changed", "Other"}));
  EXPECT_EQ(oneName->names, (std::vector<std::string>{"Changed", "Changed"}));
  EXPECT_EQ(oneObject->names, (std::vector<std::string>{"Changed"}));
  // Once anyName and oneName are removed, the next Changed from sender reaches only oneObject,
  // whose count rises to 2 while the others stay at 2.
  center->removeObserver(anyName.get());
  center->removeObserver_name_object(oneName.get(), NSSTR("Changed"), nullptr);
  center->postNotificationName_object(NSSTR("Changed"), sender.get());
  EXPECT_EQ(anyName->names.size(), 2u);
  EXPECT_EQ(oneName->names.size(), 2u);
  EXPECT_EQ(oneObject->names.size(), 2u);
  center->removeObserver(oneObject.get());
}

TEST(NotificationCenter, RejectsASelectorTheObserverDoesNotAnswer) {
  RefPtr<Listener> listener = makeListener();
  EXPECT_THROW(NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(
                   listener.get(), SELECTOR("missing:"), NSSTR("X"), nullptr),
               NSException::Raised);
}

// Observers freed while other threads post (without removing themselves) are never called.
TEST(NotificationCenter, NeverReachesADestroyedObserver) {
  NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
  std::atomic<bool> stop{false};
  // Each post gets its own pool, so autoreleased objects do not pile up across the loop.
  std::thread poster([&] {
    while (!stop) {
      objc::AutoreleasePool pool;
      center->postNotificationName_object(NSSTR("Tick"), nullptr);
    }
  });
  // Each listener is freed at the end of its iteration while still registered, and the other
  // thread is posting during that time.
  for (int i = 0; i < 300; ++i) {
    RefPtr<Listener> listener = makeListener();
    center->addObserver_selector_name_object(listener.get(), SELECTOR("heard:"), NSSTR("Tick"), nullptr);
  }
  stop = true;
  poster.join();
  // After the poster stops, one post reaches the new listener exactly once.
  RefPtr<Listener> late = makeListener();
  center->addObserver_selector_name_object(late.get(), SELECTOR("heard:"), NSSTR("Tick"), nullptr);
  center->postNotificationName_object(NSSTR("Tick"), nullptr);
  EXPECT_EQ(late->names.size(), 1u);
  center->removeObserver(late.get());
}

TEST(NotificationCenter, RunsBlocksOnTheirQueueWhileThePostWaits) {
  NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
  RefPtr<NSOperationQueue> queue = adopt(NSOperationQueue::alloc()->init());
  std::thread::id ranOn;
  int calls = 0;
  // The returned object is the handle that removeObserver takes later.
  NSObject* observer = center->addObserverForName_object_queue_usingBlock(
      NSSTR("Work"), nullptr, queue.get(), [&](NSNotification*) {
        ranOn = std::this_thread::get_id();
        ++calls;
      });
  center->postNotificationName_object(NSSTR("Work"), nullptr);
  // A count of 1 right after the post shows that the post waited for the block, and the thread ID
  // shows the block ran on the queue's thread rather than on this one.
  EXPECT_EQ(calls, 1);  // the post waited for the block
  EXPECT_NE(ranOn, std::this_thread::get_id());
  center->removeObserver(observer);
  center->postNotificationName_object(NSSTR("Work"), nullptr);
  EXPECT_EQ(calls, 1);
}

}  // namespace
