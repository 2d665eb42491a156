/*
 * Tests the Atom feed parser ATOM_FEED, its items and the background downloader
 * ATOM_FEED_HTTP_GET. They run against a loopback HTTP server shared by the whole test program.
 * Parsing tests build XML with the atomFeed and atomEntry helpers and feed it in directly.
 * Download tests first register fixed answers or stalls for paths on the server. The fixture's
 * destructor waits for every background request to end, so none outlives its test. FeedReceiver
 * records replies delivered through the Objective-C style selector table.
 */
#include "ATOM_FEED.h"

#include <AtomFeedServer.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSException.h>
#include <Foundation/NSThread.h>
#include <RunLoopUntil.h>
#include <StringText.h>
#include <gtest/gtest.h>
#include <objc/MethodTable.h>

#include <string>
#include <vector>

#include "ATOM_FEED_HTTP_GET.h"
#include "NSDictionary_PropertyListArchiving.h"

const char* g_CoreMachDebug_LogPrefix = "ATOMFeedTest";
const char* g_CoreMachDebug_LogFileName = "ATOMFeedTest.log";

using moxicam::test::atomEntry;
using moxicam::test::atomFeed;
using moxicam::test::feedServer;

namespace {

using moxicam::test::text;

// Copies the bytes with an explicit length, so the data is not cut short at a zero byte.
NSData* data(const std::string& bytes) { return NSData::dataWithBytes_length(bytes.data(), bytes.size()); }

// Builds a feed with no URL and hands it the XML with exceptions off. A parse failure then leaves
// an empty feed instead of throwing, and the success flag is ignored.
RefPtr<ATOM_FEED> parsed(const std::string& xml) {
  RefPtr<ATOM_FEED> feed = adopt(static_cast<ATOM_FEED*>(ATOM_FEED::alloc())->initWithURL(nullptr));
  feed->setFeedData_throwingExceptions(data(xml), false);
  return feed;
}

NSString* url(const std::string& address) { return NSString::stringWithUTF8String(address.c_str()); }

// Puts the path after the loopback host and the port the shared server is listening on.
std::string local(const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(feedServer().port()) + path;
}

}  // namespace

// Counts the replies it gets and keeps the last request.
class FeedReceiver : public NSObject {
  OBJC_CLASS_DECL(FeedReceiver, NSObject)

 public:
  // Registered below as "feedArrived:". It records the calling thread so tests can check that
  // replies arrive on the main thread. It retains the request so its feed can still be read after
  // the reply.
  void feedArrived(ATOM_FEED_HTTP_GET* request) {
    ++replies;
    onMainThread = NSThread::isMainThread();
    last = RefPtr<ATOM_FEED_HTTP_GET>(request);
  }
  void marker(NSObject*) { markerSeen = true; }

  int replies = 0;
  bool onMainThread = false;
  bool markerSeen = false;
  RefPtr<ATOM_FEED_HTTP_GET> last;
};
OBJC_CLASS_DEFINE(FeedReceiver)
OBJC_METHODS(FeedReceiver, OBJC_METHOD("feedArrived:", &FeedReceiver::feedArrived),
             OBJC_METHOD("marker:", &FeedReceiver::marker))

struct AtomFeed : ::testing::Test {
  // Waits up to 30 seconds for all background requests. Because this is an EXPECT, a request that
  // never ends fails this test instead of running into the next one.
  ~AtomFeed() override {
    EXPECT_TRUE(ATOM_FEED_HTTP_GET::waitUntilAllRequestsEnded(std::chrono::seconds(30)));
  }

  // Lets every reply already queued for the main thread arrive: a marker queued after the
  // requests have ended arrives after them.
  void deliverQueuedReplies(FeedReceiver* receiver) {
    ASSERT_TRUE(ATOM_FEED_HTTP_GET::waitUntilAllRequestsEnded(std::chrono::seconds(30)));
    // The false argument only queues the marker, so the run loop below must turn until the main
    // thread handles it.
    receiver->performSelectorOnMainThread_withObject_waitUntilDone(SELECTOR("marker:"), nullptr, false);
    ASSERT_TRUE(moxicam::test::runLoopUntil([&] { return receiver->markerSeen; }));
  }

  // Declared last among the members, so it is destroyed after the destructor body has waited for
  // the requests. Objects autoreleased by replies are therefore still alive while that wait runs.
  objc::AutoreleasePool pool;
};

TEST_F(AtomFeed, EntriesByTitleAndInDocumentOrder) {
  // Two entries share the title "A", and the one later in the document, "third", replaces the
  // other in the by-title dictionary. Four entries therefore give three keys.
  RefPtr<ATOM_FEED> feed = parsed(atomFeed(atomEntry("A", "first") + atomEntry("B", "second") +
                                           atomEntry("A", "third") + atomEntry("Rock &amp; Roll", "x")));
  NSDictionary* entries = feed->feedEntries();
  ASSERT_EQ(entries->count(), 3u);
  EXPECT_EQ(text(static_cast<ATOM_FEED_ITEM*>(entries->objectForKey(NSSTR("A")))->content()), "third");
  // The whole title, entity and all.
  EXPECT_NE(entries->objectForKey(NSSTR("Rock & Roll")), nullptr);
  // newsItems keeps every entry, duplicates included, in document order.
  NSArray* items = feed->newsItems();
  ASSERT_EQ(items->count(), 4u);
  std::vector<std::string> contents;
  for (NSObject* item : *items) contents.push_back(text(static_cast<ATOM_FEED_ITEM*>(item)->content()));
  EXPECT_EQ(contents, (std::vector<std::string>{"first", "second", "third", "x"}));
  EXPECT_EQ(text(feed->titleText()), "Designs");
}

// The first entry has no title and the second has no content, so only the third counts. The second
// parse is well-formed XML but not Atom: it still has a document, yet yields no entries.
TEST_F(AtomFeed, EntriesWithoutTitleOrContentAreLeftOut) {
  RefPtr<ATOM_FEED> feed = parsed(
      atomFeed("<entry><content>c</content></entry><entry><title>T</title></entry>" + atomEntry("K", "k")));
  EXPECT_EQ(feed->feedEntries()->count(), 1u);
  EXPECT_EQ(feed->newsItems()->count(), 1u);
  RefPtr<ATOM_FEED> noFeed = parsed("<rss><channel/></rss>");
  EXPECT_TRUE(noFeed->hasDocument());
  EXPECT_EQ(noFeed->feedEntries()->count(), 0u);
  EXPECT_EQ(noFeed->newsItems()->count(), 0u);
}

TEST_F(AtomFeed, BreakTagsAndNonBreakingSpacesBecomePlainText) {
  RefPtr<ATOM_FEED> feed =
      parsed(atomFeed(atomEntry("E", "one&amp;nbsp;two&lt;BR /&gt;three<br />four&amp;NBSP;<BR/>five")));
  auto* item = static_cast<ATOM_FEED_ITEM*>(feed->feedEntries()->objectForKey(NSSTR("E")));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(text(item->content()), "one two\nthree\r\nfour \r\nfive");
  EXPECT_EQ(text(ATOM_FEED::stringWith_BR_ElementsConvertedTo_CRLF(NSSTR("a<Br>b&NbSp;c<br />d"))),
            "a\nb c\nd");
  // A null string passes through as null.
  EXPECT_EQ(ATOM_FEED::stringWith_BR_ElementsConvertedTo_CRLF(nullptr), nullptr);
}

TEST_F(AtomFeed, DataThatIsNotXMLFailsTheParse) {
  RefPtr<ATOM_FEED> feed = adopt(static_cast<ATOM_FEED*>(ATOM_FEED::alloc())->initWithURL(nullptr));
  // With exceptions off, data that is not XML simply returns false. Null data returns false even
  // with exceptions on.
  EXPECT_FALSE(feed->setFeedData_throwingExceptions(data("this is { not xml"), false));
  EXPECT_FALSE(feed->setFeedData_throwingExceptions(nullptr, true));
  try {
    // The unclosed element is not well-formed, so with exceptions on the parser raises. Reaching
    // FAIL means nothing was raised.
    feed->setFeedData_throwingExceptions(data("<unclosed>"), true);
    FAIL() << "no exception";
  } catch (const NSException::Raised& raised) {
    EXPECT_EQ(text(raised.exception()->name()), "ATOM_FEED::XMLParseFailed");
    EXPECT_EQ(text(raised.exception()->reason()), "The XML parser could not parse the RSS data.");
  }
}

TEST_F(AtomFeed, ItemsKeepMarkersForMissingTextsThroughAnArchive) {
  // Null title and content are replaced by marker texts. The description reports 15 characters,
  // which is the length of "<empty content>".
  ATOM_FEED_ITEM* item = ATOM_FEED_ITEM::atomFeedItemWithTitle_content(nullptr, nullptr);
  EXPECT_EQ(text(item->title()), "<empty title>");
  EXPECT_EQ(text(item->content()), "<empty content>");
  EXPECT_EQ(text(NSString::stringWithFormat(NSSTR("%@"), item)),
            "<ATOM_FEED_ITEM <empty title> content:15 characters>");
  NSDictionary* designs = NSDictionary::dictionaryWithObject_forKey(item, NSSTR("d"));
  // Archives the item inside a dictionary under key "k" and reads it back under the same key. The
  // markers must survive the round trip rather than turning back into nulls.
  NSData* archived = NSDictionary_PropertyListArchiving::propertyListData(designs, NSSTR("k"));
  ASSERT_NE(archived, nullptr);
  auto* back = static_cast<ATOM_FEED_ITEM*>(
      NSDictionary_PropertyListArchiving::dictionaryWithPropertyListData_andKey(archived, NSSTR("k"))
          ->objectForKey(NSSTR("d")));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(text(back->title()), "<empty title>");
  EXPECT_EQ(text(back->content()), "<empty content>");
}

TEST_F(AtomFeed, DownloadsGiveTheirResultOrException) {
  moxicam::test::LoopbackHTTPServer& server = feedServer();
  server.answer("/feed", 200, atomFeed(atomEntry("Studio", "a=1;")));
  server.answer("/moved", 302, "", {"Location: http://blog.example.test/feed"});
  server.answer("/error", 500, "<html>broken</html>");
  server.stall("/stall");
  server.answer("/notxml", 200, "just some text, { not a feed");
  server.answer("/nothing", 200, "");
  // This body is one byte longer than 16 MiB, and the case for it below expects the download to
  // fail.
  server.answer("/huge", 200, std::string((16u << 20) + 1, 'x'));
  // Counts requests made before this test, because the server is shared and other tests also fetch
  // "/feed".
  const int feedRequestsBefore = server.requestCount("/feed");
  struct Case {
    std::string address;
    std::string exception;  // empty: the feed parses
    std::string reason;     // checked when not empty
  };
  // Two cases succeed: the direct feed and the redirect, whose target is the "/feed" path. The
  // other cases cover an HTTP error, a stall, a body that is not XML, an empty body, an oversized
  // body and a refused port.
  const Case cases[] = {
      {local("/feed"), "", ""},
      {"http://feeds.example.test/moved", "", ""},
      {local("/error"), "ATOM_FEED::DownloadFailed", "HTTP 500"},
      {local("/stall"), "ATOM_FEED::DownloadFailed", ""},
      {local("/notxml"), "ATOM_FEED::XMLParseFailed", ""},
      {local("/nothing"), "ATOM_FEED::NoData", "Unknown error."},
      {local("/huge"), "ATOM_FEED::DownloadFailed", ""},
      {"http://127.0.0.1:1/refused", "ATOM_FEED::DownloadFailed", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    ATOM_FEED* feed = ATOM_FEED::feedWithURL(NSURL::URLWithString(url(c.address)));
    std::string raised;
    std::string reason;
    bool parsed = false;
    try {
      parsed = feed->readRemoteData();
    } catch (const NSException::Raised& exception) {
      raised = text(exception.exception()->name());
      reason = text(exception.exception()->reason());
    }
    EXPECT_EQ(raised, c.exception);
    if (!c.reason.empty()) {
      EXPECT_EQ(reason, c.reason);
    }
    if (c.exception.empty()) {
      EXPECT_TRUE(parsed);
      EXPECT_EQ(feed->feedEntries()->count(), 1u);
    } else {
      // For each failing address, a fresh feed with exceptions off must return false instead of
      // raising.
      ATOM_FEED* quiet = ATOM_FEED::feedWithURL(NSURL::URLWithString(url(c.address)));
      EXPECT_FALSE(quiet->readRemoteDataThrowingExceptions(false));
    }
  }
  // The result is 2 because "/feed" is reached twice: once by the first case and once through the
  // redirect. Only failing cases are retried quietly, so neither success adds a request.
  EXPECT_EQ(server.requestCount("/feed") - feedRequestsBefore, 2);
}

TEST_F(AtomFeed, BackgroundRequestsReplyOnceOnTheMainThreadOnlyWhenNothingRaised) {
  feedServer().answer("/bg/feed", 200, atomFeed(atomEntry("One", "1")));
  feedServer().answer("/bg/broken", 500, "");
  RefPtr<FeedReceiver> receiver = adopt(static_cast<FeedReceiver*>(FeedReceiver::alloc()->init()));
  // Neither the 500 reply nor the address that cannot be parsed may produce a reply. Draining the
  // main queue then shows that replies is still 0.
  ATOM_FEED_HTTP_GET::backgroundGet_replyTarget_replyAction(url(local("/bg/broken")), receiver.get(),
                                                            SELECTOR("feedArrived:"));
  ATOM_FEED_HTTP_GET::backgroundGet_replyTarget_replyAction(url("not a url at all"), receiver.get(),
                                                            SELECTOR("feedArrived:"));
  deliverQueuedReplies(receiver.get());
  EXPECT_EQ(receiver->replies, 0);

  ATOM_FEED_HTTP_GET::backgroundGet_replyTarget_replyAction(url(local("/bg/feed")), receiver.get(),
                                                            SELECTOR("feedArrived:"));
  ASSERT_TRUE(moxicam::test::runLoopUntil([&] { return receiver->replies > 0; }));
  // The earlier drain left markerSeen true. Without this reset, the next wait would end at once,
  // before later replies were flushed.
  receiver->markerSeen = false;
  deliverQueuedReplies(receiver.get());
  // Exactly one reply arrives after the drain, so the successful request replied only once.
  EXPECT_EQ(receiver->replies, 1);
  EXPECT_TRUE(receiver->onMainThread);
  ASSERT_TRUE(receiver->last && receiver->last->atomFeed());
  EXPECT_EQ(receiver->last->atomFeed()->feedEntries()->count(), 1u);
}

TEST_F(AtomFeed, ATargetThatGoesBeforeTheReplyGetsNone) {
  feedServer().answer("/gone/feed", 200, atomFeed(atomEntry("One", "1")));
  RefPtr<FeedReceiver> stays = adopt(static_cast<FeedReceiver*>(FeedReceiver::alloc()->init()));
  {
    RefPtr<FeedReceiver> leaves = adopt(static_cast<FeedReceiver*>(FeedReceiver::alloc()->init()));
    // The block ends right after the request starts, releasing this fixture's reference to the
    // target before the reply can be delivered.
    ATOM_FEED_HTTP_GET::backgroundGet_replyTarget_replyAction(url(local("/gone/feed")), leaves.get(),
                                                              SELECTOR("feedArrived:"));
  }
  // stays is never a target. Here it only carries the marker that flushes the main queue.
  deliverQueuedReplies(stays.get());
  EXPECT_EQ(stays->replies, 0);
}
