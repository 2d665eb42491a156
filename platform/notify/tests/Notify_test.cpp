#include <CFPlatform/CFDarwinNotify.h>
#include <CFPlatform/CFPlatformRoot.h>
#include <CoreFoundation/CFNotificationCenter.h>
#include <CoreFoundation/CFString.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <notify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AnotherUser.h"
#include "ChildProcess.h"
#include "OwnRuntimeFolder.h"
#include "PollUntil.h"
#include "RunningChild.h"
#include "TemporaryRoot.h"
#include "ThreadsNamed.h"

namespace {

using namespace std::chrono_literals;
using moxicam::test::pollUntil;

std::vector<std::string> registryEntries() {
  std::vector<std::string> entries;
  if (DIR* folder = opendir(_CFDarwinNotifyRegistryPath())) {
    while (dirent* entry = readdir(folder))
      if (entry->d_name[0] != '.') entries.push_back(entry->d_name);
    closedir(folder);
  }
  return entries;
}

class NotifyTest : public ::testing::Test {
 protected:
  moxicam::test::TemporaryRoot mRoot;
  dispatch_queue_t mQueue = dispatch_queue_create("NotifyTest", DISPATCH_QUEUE_SERIAL);
  void TearDown() override {
    dispatch_sync(mQueue, [] {});
    dispatch_release(mQueue);
  }

  // Posts a name of its own and waits for its handler on the test's queue. Names reach this
  // process in the order they were posted and their handlers run in that order, so whatever
  // an earlier post was going to do has been done when it answers true.
  bool everyEarlierPostDelivered() {
    std::atomic<bool> arrived{false};
    int token = 0;
    if (notify_register_dispatch("com.example.sentinel", &token, mQueue, [&](int) { arrived = true; }) !=
        NOTIFY_STATUS_OK) {
      return false;
    }
    notify_post("com.example.sentinel");
    const bool delivered = pollUntil([&] { return arrived.load(); });
    notify_cancel(token);
    dispatch_sync(mQueue, [] {});
    return delivered;
  }
};

moxicam::test::ChildResult runProbe(const std::string& command, const std::string& name) {
  return moxicam::test::runChild(NOTIFY_PROBE, {command, name});
}

TEST_F(NotifyTest, PostReachesObserversOfThatNameOnly) {
  std::atomic<int> frames{0}, others{0};
  int frameToken = 0, otherToken = 0;
  ASSERT_EQ(notify_register_dispatch("com.example.frame", &frameToken, mQueue, [&](int) { ++frames; }),
            NOTIFY_STATUS_OK);
  ASSERT_EQ(notify_register_dispatch("com.example.other", &otherToken, mQueue, [&](int) { ++others; }),
            NOTIFY_STATUS_OK);
  EXPECT_NE(frameToken, otherToken);
  // One post after the other was delivered: posts that wait together are one delivery.
  ASSERT_EQ(notify_post("com.example.frame"), NOTIFY_STATUS_OK);
  EXPECT_TRUE(pollUntil([&] { return frames == 1; }));
  ASSERT_EQ(notify_post("com.example.frame"), NOTIFY_STATUS_OK);
  EXPECT_TRUE(pollUntil([&] { return frames == 2; }));
  ASSERT_TRUE(everyEarlierPostDelivered());
  EXPECT_EQ(others, 0);
  EXPECT_EQ(notify_cancel(frameToken), NOTIFY_STATUS_OK);
  EXPECT_EQ(notify_cancel(frameToken), NOTIFY_STATUS_INVALID_TOKEN);
  EXPECT_EQ(notify_cancel(otherToken), NOTIFY_STATUS_OK);
}

TEST_F(NotifyTest, PostFromAnotherProcessArrives) {
  std::atomic<int> received{0};
  int token = 0;
  ASSERT_EQ(notify_register_dispatch("com.example.across", &token, mQueue, [&](int) { ++received; }),
            NOTIFY_STATUS_OK);
  EXPECT_EQ(runProbe("post", "com.example.across").exitCode, 0);
  EXPECT_TRUE(pollUntil([&] { return received == 1; }));
  notify_cancel(token);
}

// The poster keeps its list of observers between posts: one that comes after a post gets the
// posts that follow it.
TEST_F(NotifyTest, ObserversThatComeAfterAPostGetTheNextPosts) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(notify_post("com.example.later"), NOTIFY_STATUS_OK);
    moxicam::test::RunningChild child(NOTIFY_PROBE, {"await", "com.example.later"});
    ASSERT_EQ(child.nextLine().value_or(""), "ready");
    EXPECT_EQ(notify_post("com.example.later"), NOTIFY_STATUS_OK);
    EXPECT_EQ(child.wait(), 0);
  }
}

TEST_F(NotifyTest, CheckTellsWhetherPostedSinceLastCheck) {
  int token = 0, check = -1;
  ASSERT_EQ(notify_register_check("com.example.check", &token), NOTIFY_STATUS_OK);
  EXPECT_EQ(notify_check(token, &check), NOTIFY_STATUS_OK);
  EXPECT_EQ(check, 1);
  EXPECT_EQ(notify_check(token, &check), NOTIFY_STATUS_OK);
  EXPECT_EQ(check, 0);
  notify_post("com.example.check");
  EXPECT_TRUE(pollUntil([&] {
    notify_check(token, &check);
    return check == 1;
  }));
  EXPECT_EQ(notify_check(token + 1000, &check), NOTIFY_STATUS_INVALID_TOKEN);
  notify_cancel(token);
}

TEST_F(NotifyTest, RefusesBadNamesAndRequests) {
  int token = 0;
  EXPECT_EQ(notify_post(nullptr), NOTIFY_STATUS_INVALID_NAME);
  EXPECT_EQ(notify_post(""), NOTIFY_STATUS_INVALID_NAME);
  EXPECT_EQ(notify_post(std::string(2000, 'x').c_str()), NOTIFY_STATUS_INVALID_NAME);
  EXPECT_EQ(notify_register_check(nullptr, &token), NOTIFY_STATUS_INVALID_NAME);
  EXPECT_EQ(notify_register_check("com.example.x", nullptr), NOTIFY_STATUS_INVALID_REQUEST);
  EXPECT_EQ(notify_register_dispatch("com.example.x", &token, nullptr, [](int) {}),
            NOTIFY_STATUS_INVALID_REQUEST);
  // Posting with nobody listening is fine.
  EXPECT_EQ(notify_post("com.example.nobody"), NOTIFY_STATUS_OK);
}

TEST_F(NotifyTest, DeadObserversSocketIsRemovedByTheNextPost) {
  moxicam::test::RunningChild child(NOTIFY_PROBE, {"observe", "com.example.dead"});
  ASSERT_TRUE(child.started());
  ASSERT_EQ(child.wait(), 0);
  std::string prefix = std::to_string(child.pid()) + "-";
  auto hasChildEntry = [&] {
    for (const auto& entry : registryEntries())
      if (entry.rfind(prefix, 0) == 0) return true;
    return false;
  };
  ASSERT_TRUE(hasChildEntry());
  EXPECT_EQ(notify_post("com.example.dead"), NOTIFY_STATUS_OK);
  EXPECT_FALSE(hasChildEntry());
}

struct CenterObserver {
  std::atomic<int> calls{0};
  std::string lastName;
  std::atomic<bool> slow{false};
  std::atomic<bool> inCallback{false};
};

void centerCallback(CFNotificationCenterRef, void* observer, CFNotificationName name, const void* object,
                    CFDictionaryRef userInfo) {
  auto* seen = static_cast<CenterObserver*>(observer);
  seen->inCallback = true;
  char buffer[256] = {};
  CFStringGetCString(name, buffer, sizeof buffer, kCFStringEncodingUTF8);
  seen->lastName = buffer;
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(userInfo, nullptr);
  if (seen->slow) std::this_thread::sleep_for(200ms);
  ++seen->calls;
  seen->inCallback = false;
}

// The center's counterpart of everyEarlierPostDelivered: its callbacks run in posting order too.
bool everyEarlierCenterPostDelivered(CFNotificationCenterRef center) {
  CenterObserver sentinel;
  CFNotificationCenterAddObserver(center, &sentinel, centerCallback, CFSTR("com.example.center.sentinel"),
                                  nullptr, CFNotificationSuspensionBehaviorDrop);
  CFNotificationCenterPostNotification(center, CFSTR("com.example.center.sentinel"), nullptr, nullptr, true);
  const bool delivered = pollUntil([&] { return sentinel.calls > 0; });
  CFNotificationCenterRemoveEveryObserver(center, &sentinel);
  return delivered;
}

TEST_F(NotifyTest, DarwinCenterDeliversNamesUntilTheObserverIsRemoved) {
  CFNotificationCenterRef center = CFNotificationCenterGetDarwinNotifyCenter();
  ASSERT_NE(center, nullptr);
  EXPECT_EQ(CFGetTypeID(center), CFNotificationCenterGetTypeID());
  CenterObserver observer;
  CFStringRef name = CFSTR("com.example.center.0");
  CFNotificationCenterAddObserver(center, &observer, centerCallback, name, nullptr,
                                  CFNotificationSuspensionBehaviorDrop);
  CFNotificationCenterPostNotification(center, name, nullptr, nullptr, true);
  ASSERT_TRUE(pollUntil([&] { return observer.calls == 1; }));
  EXPECT_EQ(observer.lastName, "com.example.center.0");

  // Removal waits for a callback that is running, so the observer may go right after it.
  observer.slow = true;
  CFNotificationCenterPostNotification(center, name, nullptr, nullptr, true);
  ASSERT_TRUE(pollUntil([&] { return observer.inCallback.load(); }));
  CFNotificationCenterRemoveObserver(center, &observer, name, nullptr);
  EXPECT_FALSE(observer.inCallback);
  int callsAfterRemoval = observer.calls;
  CFNotificationCenterPostNotification(center, name, nullptr, nullptr, true);
  ASSERT_TRUE(everyEarlierCenterPostDelivered(center));
  EXPECT_EQ(observer.calls, callsAfterRemoval);
}

// A callback may remove observers, itself among them, without waiting for itself; an observer
// it removes gets no call for the name being delivered.
TEST_F(NotifyTest, DarwinCenterCallbackMayRemoveObserversOfItsName) {
  struct Remover {
    CenterObserver* other;
    std::atomic<int> calls{0};
  };
  CFNotificationCenterRef center = CFNotificationCenterGetDarwinNotifyCenter();
  CFStringRef name = CFSTR("com.example.center.remove");
  CenterObserver other;
  Remover remover{&other};
  CFNotificationCenterAddObserver(
      center, &remover,
      [](CFNotificationCenterRef center, void* observer, CFNotificationName, const void*, CFDictionaryRef) {
        auto* self = static_cast<Remover*>(observer);
        CFNotificationCenterRemoveEveryObserver(center, self);
        CFNotificationCenterRemoveEveryObserver(center, self->other);
        ++self->calls;
      },
      name, nullptr, CFNotificationSuspensionBehaviorDrop);
  CFNotificationCenterAddObserver(center, &other, centerCallback, name, nullptr,
                                  CFNotificationSuspensionBehaviorDrop);
  CFNotificationCenterPostNotification(center, name, nullptr, nullptr, true);
  ASSERT_TRUE(pollUntil([&] { return remover.calls == 1; }));
  CFNotificationCenterPostNotification(center, name, nullptr, nullptr, true);
  ASSERT_TRUE(everyEarlierCenterPostDelivered(center));
  EXPECT_EQ(remover.calls, 1);
  EXPECT_EQ(other.calls, 0);
}

TEST_F(NotifyTest, DarwinCenterRemoveEveryObserverForgetsAllItsNames) {
  CFNotificationCenterRef center = CFNotificationCenterGetDarwinNotifyCenter();
  CenterObserver observer;
  CFNotificationCenterAddObserver(center, &observer, centerCallback, CFSTR("com.example.a"), nullptr,
                                  CFNotificationSuspensionBehaviorDrop);
  CFNotificationCenterAddObserver(center, &observer, centerCallback, CFSTR("com.example.b"), nullptr,
                                  CFNotificationSuspensionBehaviorDrop);
  CFNotificationCenterRemoveEveryObserver(center, &observer);
  CFNotificationCenterPostNotification(center, CFSTR("com.example.a"), nullptr, nullptr, true);
  CFNotificationCenterPostNotification(center, CFSTR("com.example.b"), nullptr, nullptr, true);
  ASSERT_TRUE(everyEarlierCenterPostDelivered(center));
  EXPECT_EQ(observer.calls, 0);
}

// Posts of one name that wait while the observer is busy are one delivery, however many.
TEST_F(NotifyTest, PostsOfANameWhileTheObserverIsBusyAreOneDelivery) {
  struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false, open = false;
  } gate;
  CFNotificationCenterRef center = CFNotificationCenterGetDarwinNotifyCenter();
  // The center calls its observers on the bus's receiving thread: a callback that waits holds
  // every delivery up.
  CFNotificationCenterAddObserver(
      center, &gate,
      [](CFNotificationCenterRef, void* observer, CFNotificationName, const void*, CFDictionaryRef) {
        auto* self = static_cast<Gate*>(observer);
        std::unique_lock<std::mutex> hold(self->lock);
        self->entered = true;
        self->changed.notify_all();
        self->changed.wait(hold, [&] { return self->open; });
      },
      CFSTR("com.example.gate"), nullptr, CFNotificationSuspensionBehaviorDrop);
  CenterObserver flooded;
  CFNotificationCenterAddObserver(center, &flooded, centerCallback, CFSTR("com.example.flood"), nullptr,
                                  CFNotificationSuspensionBehaviorDrop);
  CFNotificationCenterPostNotification(center, CFSTR("com.example.gate"), nullptr, nullptr, true);
  {
    std::unique_lock<std::mutex> hold(gate.lock);
    ASSERT_TRUE(gate.changed.wait_for(hold, 20s, [&] { return gate.entered; }));
  }
  // As many as an observer's queue surely holds.
  for (int i = 0; i < 10; ++i)
    CFNotificationCenterPostNotification(center, CFSTR("com.example.flood"), nullptr, nullptr, true);
  {
    std::lock_guard<std::mutex> hold(gate.lock);
    gate.open = true;
  }
  gate.changed.notify_all();
  ASSERT_TRUE(everyEarlierCenterPostDelivered(center));
  EXPECT_EQ(flooded.calls, 1);
  CFNotificationCenterRemoveEveryObserver(center, &flooded);
  CFNotificationCenterRemoveEveryObserver(center, &gate);
}

// A process of this user that posts as fast as the bus takes its posts, one name over and
// over or many in turn, to an observer that has work to do for each (as a camera host has for
// a frame), costs another poster none of its posts: while the flood goes on, they all arrive,
// in the order they were posted.
TEST_F(NotifyTest, AFloodingPosterCostsAnotherPosterNoneOfItsPosts) {
  struct Deliveries {
    std::mutex lock;
    std::vector<std::string> calm;
    size_t flooded = 0;
  };
  const auto record = [](CFNotificationCenterRef, void* observer, CFNotificationName name, const void*,
                         CFDictionaryRef) {
    auto* deliveries = static_cast<Deliveries*>(observer);
    char text[256] = {};
    CFStringGetCString(name, text, sizeof text, kCFStringEncodingUTF8);
    std::lock_guard<std::mutex> hold(deliveries->lock);
    if (std::string(text).rfind("com.example.calm.", 0) == 0) {
      deliveries->calm.push_back(text);
      return;
    }
    ++deliveries->flooded;
    std::this_thread::sleep_for(500us);
  };
  const auto observe = [&](Deliveries& deliveries, const std::string& name) {
    CFStringRef string = CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8);
    CFNotificationCenterAddObserver(CFNotificationCenterGetDarwinNotifyCenter(), &deliveries, record, string,
                                    nullptr, CFNotificationSuspensionBehaviorDrop);
    CFRelease(string);
  };
  constexpr int kCalmPosts = 8;
  const std::pair<const char*, int> floods[] = {{"one name", 1}, {"many names", 16}};
  for (const auto& [flood, names] : floods) {
    SCOPED_TRACE(flood);
    Deliveries deliveries;
    for (int name = 0; name < names; ++name) observe(deliveries, "com.example.flood." + std::to_string(name));
    std::vector<std::string> expected;
    for (int post = 0; post < kCalmPosts; ++post) {
      expected.push_back("com.example.calm." + std::to_string(post));
      observe(deliveries, expected.back());
    }
    moxicam::test::RunningChild flooder(NOTIFY_PROBE, {"flood", "com.example.flood", std::to_string(names)},
                                        {}, moxicam::test::RunningChild::Input::Open);
    ASSERT_TRUE(pollUntil([&] {
      std::lock_guard<std::mutex> hold(deliveries.lock);
      return deliveries.flooded >= 50;
    })) << "the flood does not arrive";
    for (const std::string& name : expected) {
      CFStringRef string = CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8);
      CFNotificationCenterPostNotification(CFNotificationCenterGetDarwinNotifyCenter(), string, nullptr,
                                           nullptr, true);
      CFRelease(string);
    }
    EXPECT_TRUE(pollUntil([&] {
      std::lock_guard<std::mutex> hold(deliveries.lock);
      return deliveries.calm.size() >= expected.size();
    }));
    EXPECT_TRUE(flooder.isRunning());
    EXPECT_TRUE(flooder.finish());
    CFNotificationCenterRemoveEveryObserver(CFNotificationCenterGetDarwinNotifyCenter(), &deliveries);
    EXPECT_EQ(deliveries.calm, expected);
  }
}

// Another user's posts never reach this user's observers, even where the sockets' modes would
// let anyone write to them.
TEST_F(NotifyTest, AnotherUsersPostsDoNotArrive) {
  moxicam::test::letOtherUsersThrough(mRoot);
  MOXICAM_SKIP_WITHOUT_OTHER_USER(
      moxicam::test::whyOtherUserCannotRun(NOTIFY_PROBE, {"post", "com.example.probe"}));
  const mode_t previous = umask(0);
  std::atomic<int> received{0};
  int token = 0;
  const uint32_t registered =
      notify_register_dispatch("com.example.guarded", &token, mQueue, [&](int) { ++received; });
  umask(previous);
  ASSERT_EQ(registered, NOTIFY_STATUS_OK);
  const std::map<std::string, std::string> strangersHome = {{"HOME", moxicam::test::otherUsersHome(mRoot)}};
  auto stranger = moxicam::test::runChild(
      moxicam::test::kSwitchUser, moxicam::test::asOtherUser(NOTIFY_PROBE, {"post", "com.example.guarded"}),
      strangersHome);
  EXPECT_EQ(stranger.exitCode, 0) << stranger.err;
  // Nor do datagrams that reach an observer's socket around the folder (were it open).
  std::string socket;
  for (const auto& entry : registryEntries())
    if (entry.rfind(std::to_string(getpid()) + "-", 0) == 0)
      socket = std::string(_CFDarwinNotifyRegistryPath()) + "/" + entry;
  ASSERT_FALSE(socket.empty());
  const std::string folder = _CFDarwinNotifyRegistryPath();
  for (std::filesystem::path open = folder; open.string().size() > mRoot.home().size();
       open = open.parent_path())
    ASSERT_EQ(chmod(open.c_str(), 0711), 0);
  auto around = moxicam::test::runChild(
      moxicam::test::kSwitchUser,
      moxicam::test::asOtherUser(NOTIFY_PROBE, {"send", socket, "com.example.guarded"}), strangersHome);
  for (std::filesystem::path open = folder; open.string().size() > mRoot.home().size();
       open = open.parent_path())
    ASSERT_EQ(chmod(open.c_str(), 0700), 0);
  EXPECT_EQ(around.exitCode, 0) << around.err;
  ASSERT_TRUE(everyEarlierPostDelivered());
  EXPECT_EQ(received, 0);
  // This user's own posts still arrive.
  EXPECT_EQ(runProbe("post", "com.example.guarded").exitCode, 0);
  EXPECT_TRUE(pollUntil([&] { return received == 1; }));
  notify_cancel(token);
}

// Another user cannot make this user's registry folder first: where the user has no runtime
// folder of its own it lies in the user's home, not in the runtime folder shared between users,
// and what the other user makes there (as earlier versions let it) keeps no post out.
TEST(NotifyAcrossUsers, AFolderAnotherUserMadeUnderThisUsersNameKeepsNoPostOut) {
  moxicam::test::TemporaryRoot root;
  moxicam::test::letOtherUsersThrough(root);
  MOXICAM_SKIP_WITHOUT_OTHER_USER(moxicam::test::whyNoOtherUser());
  const std::string runtime = CFPlatform::runtimePath();
  std::filesystem::create_directories(runtime);
  ASSERT_EQ(chmod(runtime.c_str(), 01777), 0);
  ASSERT_EQ(moxicam::test::runChild(
                moxicam::test::kSwitchUser,
                moxicam::test::asOtherUser("/bin/mkdir", {runtime + "/notify." + std::to_string(geteuid())}))
                .exitCode,
            0);
  // Nor can it make anything where the user's registry lies.
  EXPECT_NE(
      moxicam::test::runChild(moxicam::test::kSwitchUser,
                              moxicam::test::asOtherUser("/bin/mkdir", {"-p", _CFDarwinNotifyRegistryPath()}))
          .exitCode,
      0);
  for (bool ownRuntime : {false, true}) {
    SCOPED_TRACE(ownRuntime ? "own runtime folder" : "home folder");
    std::unique_ptr<moxicam::test::OwnRuntimeFolder> own;
    if (ownRuntime) own = std::make_unique<moxicam::test::OwnRuntimeFolder>(root);
    int token = 0;
    ASSERT_EQ(notify_register_check("com.example.squatted", &token), NOTIFY_STATUS_OK);
    int check = 0;
    notify_check(token, &check);  // the first check always answers 1
    EXPECT_EQ(runProbe("post", "com.example.squatted").exitCode, 0);
    EXPECT_TRUE(pollUntil([&] {
      notify_check(token, &check);
      return check == 1;
    }));
    notify_cancel(token);
    EXPECT_NE(std::string(_CFDarwinNotifyRegistryPath()).rfind(runtime, 0), 0u);
  }
}

// The bus has one receiving thread whatever roots the process has listened in, so names
// posted one after another are delivered one after another.
TEST(NotifyBus, KeepsOneDeliveryThreadAcrossRoots) {
  for (int round = 0; round < 3; ++round) {
    moxicam::test::TemporaryRoot root;
    int token = 0;
    ASSERT_EQ(notify_register_check("com.example.roots", &token), NOTIFY_STATUS_OK);
    notify_cancel(token);
  }
  EXPECT_EQ(moxicam::test::threadsNamed("notify delivery"), 1);
}

}  // namespace
