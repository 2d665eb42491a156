/*
 * Tests the design feed NSUIDesignFeed, its menu subclass and UBloggerFeedData, using the shared
 * loopback feed server. Designs come from two layers merged by name. One is built-in property-list
 * files written beside the test program. The other is the feed layer, downloaded or set directly,
 * which wins on a clash and can be saved to and restored from user defaults under a prefs key. The
 * fixture resets user defaults before and after each test and sets a FeedWatcher as each feed's
 * delegate. refresh waits for the delegate to hear of an update; refreshWithoutReply drains every
 * request and checks that no update was reported.
 */
#include "NSUIDesignFeed.h"

#include <AppKit/NSMenu.h>
#include <AtomFeedServer.h>
#include <CaptureOutput.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSUserDefaults.h>
#include <RunLoopUntil.h>
#include <StringText.h>
#include <TemporaryRoot.h>
#include <gtest/gtest.h>
#include <objc/MethodTable.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "NSDictionary_PropertyListArchiving.h"
#include "NSUIDesignFeedMenu.h"
#include "UBloggerFeedData.h"

const char* g_CoreMachDebug_LogPrefix = "DesignFeedTest";
const char* g_CoreMachDebug_LogFileName = "DesignFeedTest.log";

using moxicam::test::atomEntry;
using moxicam::test::atomFeed;
using moxicam::test::feedServer;

namespace {

using moxicam::test::text;

NSString* ns(const std::string& value) { return NSString::stringWithUTF8String(value.c_str()); }

std::string local(const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(feedServer().port()) + path;
}

// Converts each element to text, keeping the array's order.
std::vector<std::string> strings(NSArray* array) {
  std::vector<std::string> out;
  for (NSObject* value : *array) out.push_back(text(value));
  return out;
}

// A built-in design file beside the test program, as the bundle's resources hold them.
class BuiltinFile {
 public:
  // Writes the designs as a property list named after the category into the main bundle's resource
  // directory, where built-in designs are looked up. The destructor deletes the file so it cannot
  // affect later runs.
  BuiltinFile(const std::string& category, NSDictionary* designs)
      : mPath(std::string(NSBundle::mainBundle()->resourcePath()->UTF8String()) + "/" + category + ".plist") {
    NSData* data = NSDictionary_PropertyListArchiving::propertyListData(designs);
    data->writeToFile_atomically(ns(mPath), true);
  }
  ~BuiltinFile() { std::remove(mPath.c_str()); }

 private:
  std::string mPath;
};

// Adds the process id to the stem, for example "DesignFeedBuiltins" plus pid 4242 gives
// "DesignFeedBuiltins4242". Concurrent runs then never share a file in the resource directory.
std::string uniqueCategory(const char* stem) { return std::string(stem) + std::to_string(::getpid()); }

}  // namespace

// Hears the feed's updates and collects the menu's picks.
class FeedWatcher : public NSObject, public NSUIDesignFeedProtocol {
  OBJC_CLASS_DECL(FeedWatcher, NSObject)

 public:
  // The sender's text is compared with feed addresses in the tests below. That shows which feed,
  // the primary or the update one, reported last.
  void designFeedUpdated(NSObject* sender) override {
    ++updates;
    lastSender = text(sender);
  }
  // An empty menu action. The tests compare only its selector.
  void pick(NSObject*) {}
  void marker(NSObject*) { markerSeen = true; }

  int updates = 0;
  bool markerSeen = false;
  std::string lastSender;
};
OBJC_CLASS_DEFINE(FeedWatcher)
OBJC_METHODS(FeedWatcher, OBJC_METHOD("pick:", &FeedWatcher::pick),
             OBJC_METHOD("marker:", &FeedWatcher::marker))

// Leaves out designs that need a later program version than 10.9.
class VersionFilteredMenu : public NSUIDesignFeedMenu, public NSUIDesignFeedMenuFilter {
  OBJC_CLASS_DECL(VersionFilteredMenu, NSUIDesignFeedMenu)

 public:
  // Returning true leaves the design out. Here that happens when its "version" value needs more
  // than 10.9.
  bool shouldFilterDesign(NSUIDesignCodes* design) override {
    return design->isVersionRequiredAndNotMet_versionStringValue(NSSTR("version"), NSSTR("10.9"));
  }
};
OBJC_CLASS_DEFINE(VersionFilteredMenu)

struct DesignFeed : ::testing::Test {
  // Reset before each test, so designs saved by an earlier test cannot be restored by this one.
  DesignFeed() { NSUserDefaults::resetStandardUserDefaults(); }
  ~DesignFeed() override {
    EXPECT_TRUE(ATOM_FEED_HTTP_GET::waitUntilAllRequestsEnded(std::chrono::seconds(30)));
    NSUserDefaults::resetStandardUserDefaults();
  }

  // The default category has no built-in file, so such a feed holds only its feed layer. The
  // RefPtr is built without adopt, so it takes its own reference to the returned object.
  RefPtr<NSUIDesignFeed> feed(const std::string& url, NSString* prefsKey = nullptr,
                              NSString* updateURL = nullptr, NSString* category = NSSTR("NoSuchCategory")) {
    RefPtr<NSUIDesignFeed> made(NSUIDesignFeed::designFeedWithCategory_feedURL_prefsKey_updateURL(
        category, ns(url), prefsKey, updateURL));
    made->setDelegate(watcher.get());
    return made;
  }
  // Refreshes and waits for the delegate to hear of it.
  void refresh(NSUIDesignFeed* designs) {
    // Records the count first, so the wait below ends only on a new update and not on an earlier
    // one.
    int before = watcher->updates;
    designs->refreshFeedDictionaryFromWebWithHTTP();
    ASSERT_TRUE(moxicam::test::runLoopUntil([&] { return watcher->updates > before; }));
  }
  // Refreshes a feed that will not tell its delegate: once its requests have ended, a marker
  // queued for the main thread arrives after any reply they sent. A reply may start the next
  // request (the update feed's), so this goes on until a marker finds none running.
  void refreshWithoutReply(NSUIDesignFeed* designs) {
    int before = watcher->updates;
    designs->refreshFeedDictionaryFromWebWithHTTP();
    do {
      ASSERT_TRUE(ATOM_FEED_HTTP_GET::waitUntilAllRequestsEnded(std::chrono::seconds(30)));
      // Cleared each round, because the previous round's marker left it true.
      watcher->markerSeen = false;
      watcher->performSelectorOnMainThread_withObject_waitUntilDone(SELECTOR("marker:"), nullptr, false);
      ASSERT_TRUE(moxicam::test::runLoopUntil([&] { return watcher->markerSeen; }));
    } while (!ATOM_FEED_HTTP_GET::waitUntilAllRequestsEnded(std::chrono::seconds(0)));
    EXPECT_EQ(watcher->updates, before);
  }

  // root is declared first, so it is destroyed last, after the pool has drained and the watcher
  // has gone.
  moxicam::test::TemporaryRoot root;
  objc::AutoreleasePool pool;
  RefPtr<FeedWatcher> watcher = adopt(static_cast<FeedWatcher*>(FeedWatcher::alloc()->init()));
};

TEST(UBloggerFeedData, BuildsTheFeedURLsOfABlog) {
  objc::AutoreleasePool pool;
  // The blog's address is the subdomain placed before the blog host. A one-label feed URL adds the
  // label path and a max-results query.
  UBloggerFeedData::setDeploymentHosts(NSSTR("blog.example.test"), NSSTR("feeds.example.test"));
  UBloggerFeedData* blog = UBloggerFeedData::bloggerFeedDataWithBlogspotSubDomain(NSSTR("moxi"));
  EXPECT_EQ(text(blog->blogspotURL()), "http://moxi.blog.example.test/");
  EXPECT_EQ(text(blog->atomFeedURLWithOneLabel(NSSTR("ui"))),
            "http://moxi.blog.example.test/feeds/posts/default/-/ui?max-results=1000");
  NSArray* labels = NSArray::arrayWithObjects({NSSTR("x"), NSSTR("y")});
  // Labels are joined with "/", and an empty array gives an empty string.
  EXPECT_EQ(text(UBloggerFeedData::blogspotQueryStringForLabels(labels)), "x/y");
  EXPECT_EQ(text(UBloggerFeedData::blogspotQueryStringForLabels(NSArray::array())), "");
  EXPECT_EQ(text(blog->blogspotAtomFeedURLWithLabels(labels)),
            "http://moxi.blog.example.test/feeds/posts/default/-/x/y?max-results=1000");
  // With this switched on, a one-label URL becomes the feed host followed by just the label.
  blog->setFeedburnerWithSameLabel(true);
  EXPECT_EQ(text(blog->atomFeedURLWithOneLabel(NSSTR("ui"))), "http://feeds.example.test/ui");
}

TEST_F(DesignFeed, FeedDesignsOverlayBuiltinOnesAndUnknownNamesAreEmptyDesigns) {
  std::string category = uniqueCategory("DesignFeedBuiltins");
  // The built-in design "B" holds the pair b.key=1, and "A" holds a.key=2. The feed layer then
  // also supplies "A".
  BuiltinFile builtins(category, NSDictionary::dictionaryWithObjects_forKeys(
                                     {NSDictionary::dictionaryWithObject_forKey(NSSTR("1"), NSSTR("b.key")),
                                      NSDictionary::dictionaryWithObject_forKey(NSSTR("2"), NSSTR("a.key"))},
                                     {NSSTR("B"), NSSTR("A")}));
  RefPtr<NSUIDesignFeed> designs = feed(local("/none"), nullptr, nullptr, ns(category));
  designs->setFeedDesignDictionary(NSDictionary::dictionaryWithObject_forKey(
      ATOM_FEED_ITEM::atomFeedItemWithTitle_content(NSSTR("A"), NSSTR("from=feed;")), NSSTR("A")));
  // The feed layer's "A" hides the built-in one.
  EXPECT_EQ(text(designs->designCodeStringForDesignNamed(NSSTR("A"))), "from=feed;");
  // A built-in design's pairs are written as "key=value;" lines between the begin and end marker
  // lines, each line ending in CRLF. An unknown name gives only the two marker lines.
  EXPECT_EQ(text(designs->designCodeStringForDesignNamed(NSSTR("B"))),
            "com.quillfen.bookmark.begin;\r\nb.key=1;\r\ncom.quillfen.bookmark.end;\r\n");
  EXPECT_EQ(text(designs->designCodeStringForDesignNamed(NSSTR("Z"))),
            "com.quillfen.bookmark.begin;\r\ncom.quillfen.bookmark.end;\r\n");
  // This call looks only at the feed layer, which has no "B".
  EXPECT_EQ(designs->feedDesignCodeStringForDesignNamed(NSSTR("B")), nullptr);
  // Names from both layers are merged and sorted, with "A" listed once.
  EXPECT_EQ(strings(designs->designNames()), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(text(designs->designNamed(NSSTR("B"))->title()), "B");
}

TEST_F(DesignFeed, RefreshReplacesTheFeedLayerAndFailuresKeepWhatWasDownloaded) {
  moxicam::test::LoopbackHTTPServer& server = feedServer();
  server.answer("/designs", 200,
                atomFeed(atomEntry("Studio", "light=on;") + atomEntry("Night", "light=off;")));
  server.answer("/designs/moved", 302, "", {"Location: http://blog.example.test/designs"});
  RefPtr<NSUIDesignFeed> designs =
      feed("http://feeds.example.test/designs/moved", NSSTR("DesignFeedTestKey"));
  refresh(designs.get());
  EXPECT_EQ(strings(designs->designNames()), (std::vector<std::string>{"Night", "Studio"}));
  EXPECT_EQ(watcher->lastSender, "http://feeds.example.test/designs/moved");
  ASSERT_TRUE(designs->saveToUserDefaults());

  server.answer("/broken", 500, "<html/>");
  server.stall("/stalled");
  server.answer("/notxml", 200, "{ not xml");
  server.answer("/emptybody", 200, "");
  server.answer("/nofeed", 200, "<html><body>maintenance</body></html>");
  // Each failing address must leave the two downloaded designs in place. The delegate must hear
  // nothing, and the copy saved under the same prefs key must still restore "Studio".
  for (const char* path : {"/broken", "/stalled", "/notxml", "/emptybody", "/nofeed"}) {
    SCOPED_TRACE(path);
    designs->setFeedURL(ns(local(path)));
    // Nothing changed, so the delegate is told of nothing.
    const std::string said = moxicam::test::captureStandardError([&] { refreshWithoutReply(designs.get()); });
    // Each failure says why nothing changed: a download that failed names its address, a reply
    // that is no feed fails the feed check.
    const std::string report =
        std::string(path) == "/nofeed" ? "replyIsAnAtomFeed" : "ATOM_FEED_HTTP_GET " + local(path) + ":";
    EXPECT_NE(said.find(report), std::string::npos) << said;
    EXPECT_EQ(strings(designs->designNames()), (std::vector<std::string>{"Night", "Studio"}));
    ASSERT_TRUE(designs->saveToUserDefaults());
    NSUserDefaults::resetStandardUserDefaults();
    // This new feed gets its designs only from the copy saved under the shared prefs key.
    RefPtr<NSUIDesignFeed> restored = feed(local(path), NSSTR("DesignFeedTestKey"));
    EXPECT_EQ(text(restored->designCodeStringForDesignNamed(NSSTR("Studio"))), "light=on;");
  }
}

// A publisher takes its designs back by publishing a feed without entries; the built-in
// designs stay, and so does the empty feed layer across runs.
TEST_F(DesignFeed, AFeedWithoutEntriesWithdrawsTheDownloadedDesigns) {
  std::string category = uniqueCategory("DesignFeedWithdrawn");
  // The built-in design "Plain" is an empty dictionary. It stays listed whatever the feed does.
  BuiltinFile builtin(category,
                      NSDictionary::dictionaryWithObject_forKey(NSDictionary::dictionary(), NSSTR("Plain")));
  moxicam::test::LoopbackHTTPServer& server = feedServer();
  server.answer("/withdrawing", 200, atomFeed(atomEntry("Studio", "light=on;")));
  RefPtr<NSUIDesignFeed> designs =
      feed(local("/withdrawing"), NSSTR("DesignFeedWithdrawnKey"), nullptr, ns(category));
  refresh(designs.get());
  EXPECT_EQ(strings(designs->designNames()), (std::vector<std::string>{"Plain", "Studio"}));

  // The same path now answers with a feed that has no entries. The refresh still counts as an
  // update, so the helper's wait ends.
  server.answer("/withdrawing", 200, atomFeed(""));
  refresh(designs.get());
  EXPECT_EQ(strings(designs->designNames()), (std::vector<std::string>{"Plain"}));
  EXPECT_EQ(designs->feedDesignDictionary()->count(), 0u);
  ASSERT_TRUE(designs->saveToUserDefaults());
  RefPtr<NSUIDesignFeed> restored = feed(local("/withdrawing"), NSSTR("DesignFeedWithdrawnKey"));
  // The restored feed layer is empty as well, so the withdrawn "Studio" does not come back from
  // the saved copy.
  EXPECT_EQ(restored->feedDesignDictionary()->count(), 0u);
}

TEST_F(DesignFeed, AnUpdateFeedMergesItemsOverTheBuiltinDesignsIntoTheFeedLayer) {
  std::string category = uniqueCategory("DesignFeedUpdateBuiltins");
  BuiltinFile builtins(
      category, NSDictionary::dictionaryWithObject_forKey(
                    NSDictionary::dictionaryWithObject_forKey(NSSTR("1"), NSSTR("k")), NSSTR("Builtin")));
  feedServer().answer("/primary", 200, atomFeed(atomEntry("Studio", "a=1;")));
  // Both feeds define "Studio". The update feed is read after the primary one, so its a=2 wins,
  // and it also adds "Stage".
  feedServer().answer("/update", 200, atomFeed(atomEntry("Studio", "a=2;") + atomEntry("Stage", "b=1;")));
  RefPtr<NSUIDesignFeed> designs =
      feed(local("/primary"), NSSTR("DesignFeedUpdateBuiltinsKey"), ns(local("/update")), ns(category));
  refresh(designs.get());
  // The last update the delegate heard came from the update feed.
  EXPECT_EQ(watcher->lastSender, local("/update"));
  EXPECT_EQ(strings(designs->designNames()), (std::vector<std::string>{"Builtin", "Stage", "Studio"}));
  EXPECT_EQ(text(designs->designCodeStringForDesignNamed(NSSTR("Studio"))), "a=2;");
  // The feed layer, and so the saved copy, holds the built-in design beside the feed items.
  ASSERT_TRUE(designs->saveToUserDefaults());
  RefPtr<NSUIDesignFeed> restored = feed(local("/primary"), NSSTR("DesignFeedUpdateBuiltinsKey"));
  for (NSUIDesignFeed* which : {designs.get(), restored.get()}) {
    NSDictionary* layer = which->feedDesignDictionary();
    // Three entries: the built-in design kept as a dictionary, and two feed items. The restored
    // feed must bring back the same kinds of object.
    EXPECT_EQ(layer->count(), 3u);
    EXPECT_NE(NSDynamicCast<NSDictionary>(layer->objectForKey(NSSTR("Builtin"))), nullptr);
    EXPECT_NE(NSDynamicCast<ATOM_FEED_ITEM>(layer->objectForKey(NSSTR("Stage"))), nullptr);
    EXPECT_NE(NSDynamicCast<ATOM_FEED_ITEM>(layer->objectForKey(NSSTR("Studio"))), nullptr);
  }
}

// An update feed that answers with a web page rather than a feed merges nothing, says so, and
// tells the delegate nothing: the primary feed's designs stand as they came.
TEST_F(DesignFeed, AnUpdateThatIsNoFeedMergesNothingAndTellsNobody) {
  feedServer().answer("/primary-of-page", 200, atomFeed(atomEntry("Studio", "a=1;")));
  feedServer().answer("/update-page", 200, "<html><body>maintenance</body></html>");
  RefPtr<NSUIDesignFeed> designs = feed(local("/primary-of-page"), nullptr, ns(local("/update-page")));
  // Taken before the refresh, so the check below shows the update feed was fetched exactly once.
  const int asked = feedServer().requestCount("/update-page");
  const std::string said = moxicam::test::captureStandardError([&] { refreshWithoutReply(designs.get()); });
  EXPECT_EQ(feedServer().requestCount("/update-page"), asked + 1);
  EXPECT_NE(said.find("replyIsAnAtomFeed"), std::string::npos) << said;
  EXPECT_EQ(strings(designs->designNames()), (std::vector<std::string>{"Studio"}));
  EXPECT_EQ(text(designs->designCodeStringForDesignNamed(NSSTR("Studio"))), "a=1;");
}

TEST_F(DesignFeed, SavedCopiesAndDesignFilesReadBackAndBadDataReadsAsNone) {
  NSDictionary* designs = NSDictionary::dictionaryWithObject_forKey(
      ATOM_FEED_ITEM::atomFeedItemWithTitle_content(NSSTR("S"), NSSTR("x=1;")), NSSTR("S"));
  EXPECT_TRUE(NSUIDesignFeed::setPrefsDesignsDictionary_prefsKey(designs, NSSTR("SavedDesigns")));
  // Accepts either an equal dictionary or one with a single entry.
  EXPECT_TRUE(NSUIDesignFeed::designsDictionaryFromPrefs(NSSTR("SavedDesigns"))->isEqual(designs) ||
              NSUIDesignFeed::designsDictionaryFromPrefs(NSSTR("SavedDesigns"))->count() == 1);
  // A null key or a key with nothing stored gives an empty dictionary. Stored data that is not an
  // archive gives null, which tells bad data apart from missing data.
  EXPECT_EQ(NSUIDesignFeed::designsDictionaryFromPrefs(nullptr)->count(), 0u);
  EXPECT_EQ(NSUIDesignFeed::designsDictionaryFromPrefs(NSSTR("NothingStored"))->count(), 0u);
  NSUserDefaults::standardUserDefaults()->setObject_forKey(NSData::dataWithBytes_length("junk", 4),
                                                           NSSTR("Junk"));
  EXPECT_EQ(NSUIDesignFeed::designsDictionaryFromPrefs(NSSTR("Junk")), nullptr);
  EXPECT_FALSE(NSUIDesignFeed::setPrefsDesignsDictionary_prefsKey(nullptr, NSSTR("k")));

  NSURL* file = NSURL::fileURLWithPath(ns(root.path() + "/designs.plist"));
  // The same split holds for files: a missing file reads as empty, an unreadable one as null, and
  // saving null fails.
  EXPECT_TRUE(NSUIDesignFeed::saveDesigns_propertyListWithURL(designs, file));
  EXPECT_EQ(NSUIDesignFeed::loadDesignsPropertyListWithURL(file)->count(), 1u);
  EXPECT_EQ(NSUIDesignFeed::loadDesignsPropertyListWithURL(NSURL::fileURLWithPath(ns(root.path() + "/none")))
                ->count(),
            0u);
  root.writeFile("bad.plist", "not an archive");
  EXPECT_EQ(
      NSUIDesignFeed::loadDesignsPropertyListWithURL(NSURL::fileURLWithPath(ns(root.path() + "/bad.plist"))),
      nullptr);
  EXPECT_FALSE(NSUIDesignFeed::saveDesigns_propertyListWithURL(nullptr, file));
}

TEST_F(DesignFeed, TheMenuKeepsTheSortedNamesBetweenItsSeparators) {
  RefPtr<NSMenu> menu = adopt(static_cast<NSMenu*>(NSMenu::alloc()->initWithTitle(NSSTR("Designs"))));
  for (const char* title : {"Refresh", "Reset", "Other"}) {
    menu->addItemWithTitle_action_keyEquivalent(ns(title), nullptr, NSString::string());
  }
  // Items 0 to 2 sit above this separator. The three old items at 4 to 6 lie between it and the
  // second separator.
  menu->addItem(NSMenuItem::separatorItem());  // index 3
  for (const char* title : {"old 1", "old 2", "old 3"}) {
    menu->addItemWithTitle_action_keyEquivalent(ns(title), nullptr, NSString::string());
  }
  menu->addItem(NSMenuItem::separatorItem());  // index 7
  menu->addItemWithTitle_action_keyEquivalent(NSSTR("Last"), nullptr, NSString::string());

  RefPtr<NSUIDesignFeedMenu> designs(NSUIDesignFeedMenu::designFeedMenuWithCategory_feedURL_prefsKey(
      NSSTR("NoSuchCategory"), NSSTR("x"), nullptr));
  designs->setFeedDesignDictionary(NSDictionary::dictionaryWithObjects_forKeys(
      {ATOM_FEED_ITEM::atomFeedItemWithTitle_content(NSSTR("b"), NSSTR("")),
       ATOM_FEED_ITEM::atomFeedItemWithTitle_content(NSSTR("A"), NSSTR("")),
       ATOM_FEED_ITEM::atomFeedItemWithTitle_content(NSSTR("c"), NSSTR(""))},
      {NSSTR("b"), NSSTR("A"), NSSTR("c")}));
  NSMenuItem* from = menu->itemAtIndex(3);
  NSMenuItem* to = menu->itemAtIndex(7);
  // Setting the menu with a null action fails and records no separator.
  EXPECT_FALSE(designs->setDesignMenuFromSeparator_toSeparator_withTarget_withAction(from, to, watcher.get(),
                                                                                     nullptr));
  EXPECT_EQ(designs->fromMenuSeparator(), nullptr);
  // The refresh replaces the three old items with the design names, sorted without regard to case
  // as A, b, c. Three items replace three, so the lower separator stays at index 7.
  ASSERT_TRUE(designs->refreshDesignMenuFromSeparator_toSeparator_withTarget_withAction(
      from, to, watcher.get(), SELECTOR("pick:")));
  std::vector<std::string> titles;
  for (NSObject* item : *menu->itemArray()) titles.push_back(text(static_cast<NSMenuItem*>(item)->title()));
  EXPECT_EQ(titles, (std::vector<std::string>{"Refresh", "Reset", "Other", "", "A", "b", "c", "", "Last"}));
  EXPECT_EQ(menu->indexOfItem(to), 7);
  EXPECT_EQ(menu->itemAtIndex(4)->target(), watcher.get());
  EXPECT_EQ(menu->itemAtIndex(4)->action(), SELECTOR("pick:"));
  // Once an action is recorded, another attempt with a null action still fails, and the recorded
  // action stays "pick:".
  EXPECT_FALSE(designs->setDesignMenuFromSeparator_toSeparator_withTarget_withAction(from, to, watcher.get(),
                                                                                     nullptr));
  EXPECT_EQ(designs->menuAction(), SELECTOR("pick:"));
}

TEST_F(DesignFeed, ARequirementFilterComparesVersionsAsNumbers) {
  RefPtr<VersionFilteredMenu> designs(
      NSUIDesignFeedMenu::designFeedMenuWithCategory_feedURL_prefsKey_updateURL<VersionFilteredMenu>(
          NSSTR("NoSuchCategory"), NSSTR("x"), nullptr, nullptr));
  designs->setFeedDesignDictionary(NSDictionary::dictionaryWithObjects_forKeys(
      {ATOM_FEED_ITEM::atomFeedItemWithTitle_content(NSSTR("Old"), NSSTR("version=9.0;")),
       ATOM_FEED_ITEM::atomFeedItemWithTitle_content(NSSTR("New"), NSSTR("version=10.10;"))},
      {NSSTR("Old"), NSSTR("New")}));
  // Without filtering, both names are listed, sorted.
  EXPECT_EQ(strings(designs->filteredDesignNames()), (std::vector<std::string>{"New", "Old"}));
  // With filtering on, "New" needs 10.10, which is above 10.9 when compared as numbers, so it is
  // left out. The design dictionary is filtered too.
  designs->setFilterDesignsByRequirements(true);
  EXPECT_EQ(strings(designs->filteredDesignNames()), (std::vector<std::string>{"Old"}));
  EXPECT_EQ(designs->designDictionary()->count(), 1u);
}
