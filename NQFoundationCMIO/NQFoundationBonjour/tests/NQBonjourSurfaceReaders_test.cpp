/*
 * Tests the surface receiver and the surface resolver against the real Darwin notification center
 * and Bonjour. Receiver tests build records the way a resolved TXT record reads, load them into a
 * SurfaceReceiver and post the sender's notification names. They then poll until the owner's
 * callback has seen the expected surface ids; everyEarlierPostDelivered acts as a fence, so that
 * the absence of a report can be checked too. Resolver tests register services, browse with the
 * sSurfaceDiscoveredCallback_T adapter, spin this thread's run loop with runLoopUntil until the
 * expected events come, and cancel services to see their removal.
 */
#include <CFNetwork/CFNetServices.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NQBonjourIOSurfaceProtocol.h"
#include "NQBonjourSurfaceReceiver.h"
#include "NQBonjourSurfaceResolver.h"
#include "PollUntil.h"
#include "RunLoopUntil.h"
#include "TemporaryRoot.h"

namespace {

using namespace std::chrono_literals;
using moxicam::test::pollUntil;

// Maps each key to the raw bytes of its string as CFData, with no terminating zero, so "11" is
// stored as two bytes. The dictionary retains keys and data through the kCFType callbacks, so each
// loop's data reference can be dropped at the end of its iteration.
RefPtr<const __CFDictionary> recordWith(std::initializer_list<std::pair<CFStringRef, std::string>> values) {
  RefPtr<__CFDictionary> record = adopt(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                  &kCFTypeDictionaryValueCallBacks));
  for (const auto& [key, value] : values) {
    const RefPtr<const __CFData> data =
        adopt(CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(value.data()), CFIndex(value.size())));
    CFDictionarySetValue(record.get(), key, data.get());
  }
  return record;
}

// The buffer starts zeroed, so a null string gives an empty std::string.
std::string text(CFStringRef string) {
  char buffer[512] = {};
  if (string) CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8);
  return buffer;
}

// Posts on the Darwin center with no object and no user info, asking for immediate delivery;
// observers match on the name alone.
void post(const char* name) {
  const RefPtr<const __CFString> string =
      adopt(CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8));
  CFNotificationCenterPostNotification(CFNotificationCenterGetDarwinNotifyCenter(), string.get(), nullptr,
                                       nullptr, true);
}

// Delegate for a receiver: SurfaceReceived runs on the receiver's threads while the test thread
// polls count, so both take the lock.
struct Received {
  std::mutex lock;
  std::vector<uint32_t> ids;
  void SurfaceReceived(uint32_t id) {
    std::lock_guard<std::mutex> guard(lock);
    ids.push_back(id);
  }
  size_t count() {
    std::lock_guard<std::mutex> guard(lock);
    return ids.size();
  }
};

class ReaderTest : public ::testing::Test {
 protected:
  moxicam::test::TemporaryRoot mRoot;
};

// The observer pointer is the atomic counter that everyEarlierPostDelivered registers with the
// center.
void countCall(CFNotificationCenterRef, void* observer, CFNotificationName, const void*, CFDictionaryRef) {
  ++*static_cast<std::atomic<int>*>(observer);
}

// Posts a name of its own and waits until the notification center has delivered it: every
// name posted before has been delivered then too, as the center delivers in order.
bool everyEarlierPostDelivered() {
  // The counter lives on this stack frame, so the observer is removed before returning; no later
  // delivery can then touch it.
  std::atomic<int> calls{0};
  CFNotificationCenterRef center = CFNotificationCenterGetDarwinNotifyCenter();
  CFNotificationCenterAddObserver(center, &calls, countCall, CFSTR("com.example.sentinel"), nullptr,
                                  CFNotificationSuspensionBehaviorDeliverImmediately);
  post("com.example.sentinel");
  const bool delivered = pollUntil([&] { return calls > 0; });
  CFNotificationCenterRemoveEveryObserver(center, &calls);
  return delivered;
}

// A record for one sender: its names are sender + ".0" and sender + ".1", mapped to surfaces id0
// and id1. For example, ("com.example.stuck", "31", "32") gives stuck.0 → 31 and stuck.1 → 32.
RefPtr<const __CFDictionary> senderRecord(const std::string& sender, const std::string& id0,
                                          const std::string& id1) {
  return recordWith({{CFSTR("com.quillfen.time.0"), sender + ".0"},
                     {CFSTR("com.quillfen.time.1"), sender + ".1"},
                     {CFSTR("com.quillfen.frame.id.0"), id0},
                     {CFSTR("com.quillfen.frame.id.1"), id1}});
}

TEST_F(ReaderTest, ReceiverMapsEachNameToItsSurface) {
  const RefPtr<const __CFDictionary> record =
      recordWith({{CFSTR("com.quillfen.time.0"), "com.example.sender.0"},
                  {CFSTR("com.quillfen.time.1"), "com.example.sender.1"},
                  {CFSTR("com.quillfen.frame.id.0"), "11"},
                  {CFSTR("com.quillfen.frame.id.1"), "22"},
                  {CFSTR("com.quillfen.frame.width"), "1280"},
                  {CFSTR("com.quillfen.frame.height"), "720"},
                  {CFSTR("com.quillfen.frame.rate"), "0.00"}});
  Received received;
  {
    // Scoped so that the receiver is destroyed before the post after the block.
    NQBonjour::SurfaceReceiver receiver;
    ASSERT_TRUE(receiver.SetDictionaryDataFromNetService(record.get()));
    EXPECT_EQ(receiver.FrameWidth(), 1280);
    EXPECT_EQ(receiver.FrameHeight(), 720);
    EXPECT_EQ(receiver.Surface0(), 11u);
    EXPECT_EQ(receiver.Surface1(), 22u);
    ASSERT_TRUE(receiver.StartReceivingWithDelegate(received));
    // Name 1 stands for surface 22, the record's frame.id.1.
    post("com.example.sender.1");
    ASSERT_TRUE(pollUntil([&] { return received.count() == 1; }));
    // The sender's names compare without regard to case.
    post("COM.EXAMPLE.SENDER.0");
    post("com.example.sender.0");
    ASSERT_TRUE(pollUntil([&] { return received.count() == 2; }));
    EXPECT_EQ(received.ids[0], 22u);
    EXPECT_EQ(received.ids[1], 11u);
  }
  // A receiver that is gone hears nothing more.
  post("com.example.sender.0");
  // Without this fence the count could be read before the last post arrived, and the check would
  // pass whether or not the destroyed receiver still listened.
  ASSERT_TRUE(everyEarlierPostDelivered());
  EXPECT_EQ(received.count(), 2u);
}

// What one receiver's owner does with a surface id (a lookup that waits on a stopped sender)
// holds up no other receiver. Ids that come meanwhile wait, each once and in the order they
// came: a name posted over and over (anyone may post it) takes the place of no other.
TEST_F(ReaderTest, AReceiverHeldUpHoldsUpNoOther) {
  const RefPtr<const __CFDictionary> stuckRecord = senderRecord("com.example.stuck", "31", "32");
  const RefPtr<const __CFDictionary> liveRecord = senderRecord("com.example.live", "41", "42");
  std::mutex gate;
  // The test thread holds the gate, so the stuck receiver's callback blocks on it until it is
  // unlocked further down.
  std::unique_lock<std::mutex> holding(gate);
  std::atomic<int> stuckReports{0};
  std::vector<uint32_t> stuckIDs;
  Received live;
  {
    NQBonjour::SurfaceReceiver stuck, other;
    ASSERT_TRUE(stuck.SetDictionaryDataFromNetService(stuckRecord.get()));
    ASSERT_TRUE(other.SetDictionaryDataFromNetService(liveRecord.get()));
    ASSERT_TRUE(stuck.StartReceiving([&](uint32_t id) {
      // Only the callback writes stuckIDs; the test reads it once both receivers have stopped.
      stuckIDs.push_back(id);
      ++stuckReports;
      std::lock_guard<std::mutex> wait(gate);
    }));
    ASSERT_TRUE(other.StartReceivingWithDelegate(live));
    post("com.example.stuck.0");
    ASSERT_TRUE(pollUntil([&] { return stuckReports == 1; }));
    post("com.example.stuck.1");
    // While the callback is held, .1 and then five .0 posts arrive; the expected ids 31, 32, 31
    // show that the five collapse into one pending report, queued after 32.
    for (int i = 0; i < 5; ++i) post("com.example.stuck.0");
    post("com.example.live.1");
    post("com.example.live.0");
    // The other receiver reports while the first is still held (its newest id at least).
    EXPECT_TRUE(pollUntil([&] {
      std::lock_guard<std::mutex> guard(live.lock);
      // 41 is surface 0 of the live record, the last one posted, so it must arrive even though the
      // stuck receiver is still blocked.
      return !live.ids.empty() && live.ids.back() == 41;
    }));
    holding.unlock();
    // Each id that came while it was held, once.
    ASSERT_TRUE(pollUntil([&] { return stuckReports == 3; }));
    // Every post has been delivered before stopping, so an extra report would already have been
    // counted by the check below.
    ASSERT_TRUE(everyEarlierPostDelivered());
    other.StopReceiving();
    stuck.StopReceiving();
    EXPECT_EQ(stuckReports, 3);
  }
  EXPECT_EQ(stuckIDs, (std::vector<uint32_t>{31, 32, 31}));
  ASSERT_FALSE(live.ids.empty());
  EXPECT_EQ(live.ids.back(), 41u);
}

// Gives an empty string for an unnamed thread; names are cut to fit 31 characters.
std::string currentThreadName() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

// A frame's notification wakes one thread: once a surface is known, its reports run on the
// thread that delivers the notification. A surface's first report, where the owner may wait
// on the sender, runs elsewhere.
TEST_F(ReaderTest, ReportsOfAKnownSurfaceRunOnTheDeliveringThread) {
  const RefPtr<const __CFDictionary> record = senderRecord("com.example.thread", "51", "52");
  std::mutex lock;
  std::vector<std::pair<uint32_t, std::string>> reports;  // id, thread
  {
    NQBonjour::SurfaceReceiver receiver;
    ASSERT_TRUE(receiver.SetDictionaryDataFromNetService(record.get()));
    ASSERT_TRUE(receiver.StartReceiving([&](uint32_t id) {
      std::lock_guard<std::mutex> guard(lock);
      reports.push_back({id, currentThreadName()});
    }));
    const auto reported = [&](size_t count) {
      return pollUntil([&] {
        std::lock_guard<std::mutex> guard(lock);
        return reports.size() == count;
      });
    };
    // The sequence is 0, 0, 1, 1, 0: the first post of each name is that surface's first report,
    // and every later post is a report of a known surface.
    const char* names[] = {"com.example.thread.0", "com.example.thread.0", "com.example.thread.1",
                           "com.example.thread.1", "com.example.thread.0"};
    for (size_t i = 0; i < std::size(names); ++i) {
      post(names[i]);
      // Each report is awaited before the next post, so report i belongs to post i.
      ASSERT_TRUE(reported(i + 1)) << i;
    }
    receiver.StopReceiving();
  }
  // The thread name that the checks below expect for notification delivery; first reports must run
  // on another thread.
  const std::string delivering = "notify delivery";
  ASSERT_EQ(reports.size(), 5u);
  EXPECT_EQ(reports[0].first, 51u);
  EXPECT_NE(reports[0].second, delivering);
  EXPECT_EQ(reports[1], std::make_pair(51u, delivering));
  EXPECT_EQ(reports[2].first, 52u);
  EXPECT_NE(reports[2].second, delivering);
  EXPECT_EQ(reports[3], std::make_pair(52u, delivering));
  EXPECT_EQ(reports[4], std::make_pair(51u, delivering));
}

TEST_F(ReaderTest, ReceiverRefusesItsOwnProcessAndIncompleteRecords) {
  NQBonjour::SurfaceReceiver own;
  const RefPtr<const __CFDictionary> ownRecord =
      recordWith({{CFSTR("com.quillfen.time.0"), text(BonjourIOSurfaceProtocol_NotificationName0)},
                  {CFSTR("com.quillfen.time.1"), text(BonjourIOSurfaceProtocol_NotificationName1)},
                  {CFSTR("com.quillfen.frame.id.0"), "11"},
                  {CFSTR("com.quillfen.frame.id.1"), "22"}});
  // A record that names this process's own notification names is refused, and no surface is taken
  // from it.
  EXPECT_FALSE(own.SetDictionaryDataFromNetService(ownRecord.get()));
  EXPECT_EQ(own.Surface0(), 0u);

  // Without the second name the first subscription stays, and the record is refused.
  Received received;
  NQBonjour::SurfaceReceiver half;
  const RefPtr<const __CFDictionary> halfRecord = recordWith(
      {{CFSTR("com.quillfen.time.0"), "com.example.half.0"}, {CFSTR("com.quillfen.frame.id.0"), "5"}});
  EXPECT_FALSE(half.SetDictionaryDataFromNetService(halfRecord.get()));
  // The return value is not checked: the subscription to .0 left by the refused record is what is
  // under test.
  half.StartReceivingWithDelegate(received);
  post("com.example.half.0");
  ASSERT_TRUE(pollUntil([&] { return received.count() == 1; }));
  EXPECT_EQ(received.ids[0], 5u);
  // A null record is refused too.
  EXPECT_FALSE(half.SetDictionaryDataFromNetService(nullptr));
}

// Keeps, for each event, the flags, the sender's machine id read from the record, and whether a
// record came at all; removals come with none.
struct Discovered {
  std::mutex lock;
  std::vector<std::pair<CFOptionFlags, std::string>> events;  // flags, sender id or ""
  std::vector<bool> hadRecord;
  void DiscoveredService(CFOptionFlags flags, CFNetServiceRef, CFDictionaryRef record) {
    std::lock_guard<std::mutex> guard(lock);
    // CopyStringValueForKey returns a +1 string, hence adopt; no record gives null and then ""
    // through text.
    const RefPtr<const __CFString> sender = adopt(record ? NQBonjour::TXTDictionary::CopyStringValueForKey(
                                                               record, BonjourIOSurfaceProtocol_MachineIDKey)
                                                         : nullptr);
    events.push_back({flags, text(sender.get())});
    hadRecord.push_back(record != nullptr);
  }
  size_t count() {
    std::lock_guard<std::mutex> guard(lock);
    return events.size();
  }
};

// Registers a service whose record is built by the protocol's own encoder, with surfaces 1 and 2,
// so the resolver takes it as whole at once.
RefPtr<__CFNetService> publish(CFStringRef name) {
  RefPtr<__CFNetService> service =
      adopt(CFNetServiceCreate(nullptr, BonjourIOSurfaceProtocol_NetServiceDomain,
                               BonjourIOSurfaceProtocol_NetServiceType, name, 30100));
  const RefPtr<__CFDictionary> record = adopt(BonjourIOSurfaceProtocol_CopyDictionary(1, 2, 0.0));
  const RefPtr<const __CFData> txt = adopt(CFNetServiceCreateTXTDataWithDictionary(nullptr, record.get()));
  CFNetServiceSetTXTData(service.get(), txt.get());
  CFStreamError error{};
  // EXPECT rather than ASSERT: gtest's ASSERT macros return from the function, which is only
  // allowed in a function returning void.
  EXPECT_TRUE(CFNetServiceRegisterWithOptions(service.get(), 0, &error));
  return service;
}

TEST_F(ReaderTest, ResolverHandsOverRecordsAndDepartures) {
  const RefPtr<__CFNetService> published = publish(CFSTR("Studio alice.0"));
  Discovered discovered;
  NQBonjour::SurfaceResolver resolver;
  // The adapter casts the context back to Discovered and calls its DiscoveredService.
  ASSERT_TRUE(resolver.StartBrowsing(NQBonjour::sSurfaceDiscoveredCallback_T<Discovered>, &discovered));
  EXPECT_TRUE(resolver.IsBrowsing());
  // The browser runs on the run loop of the thread that started it, so this thread must spin its
  // own run loop for events to come.
  ASSERT_TRUE(moxicam::test::runLoopUntil([&] { return discovered.count() == 1; }));
  // Flags 0: an addition, not a removal.
  EXPECT_EQ(discovered.events[0].first, 0u);
  EXPECT_EQ(discovered.events[0].second, text(BonjourIOSurfaceProtocol_MachineIDValue));

  CFNetServiceCancel(published.get());
  ASSERT_TRUE(moxicam::test::runLoopUntil([&] { return discovered.count() == 2; }));
  EXPECT_EQ(discovered.events[1].first, CFOptionFlags(kCFNetServiceFlagRemove));
  // A removal comes with a null record.
  EXPECT_FALSE(discovered.hadRecord[1]);

  // Stopped from another thread, the browser leaves this thread's run loop: later services
  // reach nobody.
  std::thread([&] { resolver.StopBrowsing(); }).join();
  const RefPtr<__CFNetService> later = publish(CFSTR("Later bob.0"));
  // Spins 200 ms with a predicate that never holds, only to give a later service time to arrive;
  // the result is ignored.
  moxicam::test::runLoopUntil([] { return false; }, 200ms);
  EXPECT_EQ(discovered.count(), 2u);
  CFNetServiceCancel(later.get());
}

struct Records {
  std::mutex lock;
  std::vector<std::pair<CFOptionFlags, std::string>> events;  // flags, surface id 0 or "<none>"
  void DiscoveredService(CFOptionFlags flags, CFNetServiceRef, CFDictionaryRef record) {
    std::lock_guard<std::mutex> guard(lock);
    auto data = record
                    ? static_cast<CFDataRef>(CFDictionaryGetValue(record, CFSTR("com.quillfen.frame.id.0")))
                    : nullptr;
    events.push_back({flags, data ? std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(data)),
                                                size_t(CFDataGetLength(data)))
                                  : "<none>"});
  }
  // Returns a copy, so the caller can read it while the callback appends.
  std::vector<std::pair<CFOptionFlags, std::string>> seen() {
    std::lock_guard<std::mutex> guard(lock);
    return events;
  }
};

// Encodes the dictionary as TXT data and replaces the published record. The function returns void,
// so ASSERT may be used here.
void setRecord(CFNetServiceRef service, CFDictionaryRef record) {
  const RefPtr<const __CFData> txt = adopt(CFNetServiceCreateTXTDataWithDictionary(nullptr, record));
  ASSERT_TRUE(CFNetServiceSetTXTData(service, txt.get()));
}

// A service found before its sender wrote its record (or with only part of it) is not passed
// over: the owner hears of it once the record is whole, and of each later change of the
// record, and never of the record it could not use.
TEST_F(ReaderTest, ResolverWaitsForAWholeRecordAndFollowsItsChanges) {
  // Whole records with surfaces 7/8 and 9/10; the test tells them apart by id 0.
  const RefPtr<const __CFDictionary> whole = adopt(BonjourIOSurfaceProtocol_CopyDictionary(7, 8, 0.0));
  const RefPtr<const __CFDictionary> changed = adopt(BonjourIOSurfaceProtocol_CopyDictionary(9, 10, 0.0));
  // Only id 0, with no sender names: not ready.
  const RefPtr<const __CFDictionary> partial = recordWith({{CFSTR("com.quillfen.frame.id.0"), "3"}});
  struct Case {
    const char* what;
    CFDictionaryRef first;  // the record at registration; null: none
  } cases[] = {{"an empty record", nullptr}, {"a partial record", partial.get()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RefPtr<__CFNetService> published =
        adopt(CFNetServiceCreate(nullptr, BonjourIOSurfaceProtocol_NetServiceDomain,
                                 BonjourIOSurfaceProtocol_NetServiceType, CFSTR("Filling carol.0"), 30100));
    if (c.first) setRecord(published.get(), c.first);
    CFStreamError error{};
    ASSERT_TRUE(CFNetServiceRegisterWithOptions(published.get(), 0, &error));
    Records records;
    NQBonjour::SurfaceResolver resolver;
    ASSERT_TRUE(resolver.StartBrowsing(NQBonjour::sSurfaceDiscoveredCallback_T<Records>, &records));
    // Wait until the service was found and its record read as it stands (not ready): a
    // service of its own, registered after, is handed over behind it on the same queue.
    const RefPtr<__CFNetService> sentinel = publish(CFSTR("Sentinel dave.0"));
    ASSERT_TRUE(moxicam::test::runLoopUntil([&] { return records.seen().size() == 1; }));
    // The first event is the sentinel's, with id "1": the filling service was found earlier but
    // not handed on while its record was incomplete.
    EXPECT_EQ(records.seen()[0], std::make_pair(CFOptionFlags(0), std::string("1")));

    // Retries pick up the whole record, and it is handed on with id "7".
    setRecord(published.get(), whole.get());
    ASSERT_TRUE(moxicam::test::runLoopUntil([&] { return records.seen().size() == 2; }));
    // A changed whole record is handed on again, now with id "9".
    setRecord(published.get(), changed.get());
    ASSERT_TRUE(moxicam::test::runLoopUntil([&] { return records.seen().size() == 3; }));
    CFNetServiceCancel(published.get());
    ASSERT_TRUE(moxicam::test::runLoopUntil([&] { return records.seen().size() == 4; }));
    const auto seen = records.seen();
    EXPECT_EQ(seen[1], std::make_pair(CFOptionFlags(0), std::string("7")));
    EXPECT_EQ(seen[2], std::make_pair(CFOptionFlags(0), std::string("9")));
    EXPECT_EQ(seen[3], std::make_pair(CFOptionFlags(kCFNetServiceFlagRemove), std::string("<none>")));
    // Browsing stops first, so the sentinel's cancellation reaches no one and adds no event.
    resolver.StopBrowsing();
    CFNetServiceCancel(sentinel.get());
  }
}

}  // namespace
