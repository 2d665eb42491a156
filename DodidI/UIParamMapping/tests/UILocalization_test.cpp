/*
 * Tests the localization bookmarks controller and its editor array controller against a local feed
 * server. The fixture resets user defaults, points the feed host names at test hosts and starts
 * the feed server. It then wires a bookmarks controller to an empty array controller of presets
 * and to the shared language controller. Tests create a preset from the US English defaults, edit
 * preset code strings through the editor's table data source, pick remote presets from menu items,
 * and check when launching or refreshing fetches the feed. The fixture's destructor waits for
 * every outstanding feed request and clears shared state, so one test cannot affect the next.
 */
#include <AppKit/NSMenu.h>
#include <AppKit/NSTableColumn.h>
#include <AppKit/NSTableView.h>
#include <AtomFeedServer.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSIndexSet.h>
#include <Foundation/NSUserDefaults.h>
#include <RunLoopUntil.h>
#include <StringText.h>
#include <TemporaryRoot.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UBloggerFeedData.h"
#include "UILocalLanguageController.h"
#include "UILocalizationBookmarksController.h"
#include "UILocalizationEditorArrayController.h"

const char* g_CoreMachDebug_LogPrefix = "LocalizationTest";
const char* g_CoreMachDebug_LogFileName = "LocalizationTest.log";

using moxicam::test::atomEntry;
using moxicam::test::atomFeed;
using moxicam::test::feedServer;

namespace {

using moxicam::test::text;

// Builds a table column whose identifier picks the cell the editor answers: "propertyKeyPath" for
// a key, "propertyKeyValue" for its value.
RefPtr<NSTableColumn> column(NSString* identifier) {
  return adopt(static_cast<NSTableColumn*>(NSTableColumn::alloc())->initWithIdentifier(identifier));
}

// Returns the presetCodeString of the record at index as a std::string; the code holds key=value;
// pairs such as "b.title=Bee;".
std::string code(NSArray* records, NSUInteger index) {
  return text(
      static_cast<NSDictionary*>(records->objectAtIndex(index))->objectForKey(NSSTR("presetCodeString")));
}

}  // namespace

struct Localization : ::testing::Test {
  Localization() {
    // Clears saved defaults first, so presets or design names saved by an earlier test are not
    // read back.
    NSUserDefaults::resetStandardUserDefaults();
    // Feed URLs are built on these hosts; with the blogspot domain "moxi" below, requests go to
    // moxi.blog.example.test, as the redirect in the launch test shows.
    UBloggerFeedData::setDeploymentHosts(NSSTR("blog.example.test"), NSSTR("feeds.example.test"));
    // Called only so that the shared server exists before any controller makes a request.
    feedServer();
    presets = adopt(static_cast<NSArrayController*>(NSArrayController::alloc()->init()));
    // Gives the controllers an empty mutable array, so added presets land in it.
    presets->setContent(NSMutableArray::array());
    controller = adopt(
        static_cast<UILocalizationBookmarksController*>(UILocalizationBookmarksController::alloc()->init()));
    controller->setOutletArrayController(presets.get());
    controller->setOutletTarget(UILocalLanguageController::language());
    controller->setOutletLocalLanguageController(UILocalLanguageController::language());
    controller->setBlogspotDomain(NSSTR("moxi"));
    // The label is the request path the launch test answers: "/ridorurov2".
    controller->setBlogspotLabelPrimary(NSSTR("ridorurov2"));
    controller->setFeedburnerSameLabel(true);
  }
  ~Localization() override {
    // Fails the test if a request is still running after 30 seconds, so a late reply cannot land
    // in the next test.
    EXPECT_TRUE(ATOM_FEED_HTTP_GET::waitUntilAllRequestsEnded(std::chrono::seconds(30)));
    // The language controller is shared by all tests; clearing its settings drops strings a test
    // applied.
    UILocalLanguageController::language()->setSettingsDictionary(nullptr);
    NSUserDefaults::resetStandardUserDefaults();
  }

  // Wires a new editor to the same presets array and calls awakeFromNib itself, since no nib loads
  // it here.
  RefPtr<UILocalizationEditorArrayController> editor() {
    RefPtr<UILocalizationEditorArrayController> made =
        adopt(static_cast<UILocalizationEditorArrayController*>(
            UILocalizationEditorArrayController::alloc()->init()));
    made->setOutletArrayController(presets.get());
    made->awakeFromNib();
    return made;
  }
  // Replaces the whole selection with the given indexes; the editor shows the selected preset.
  void select(std::initializer_list<NSUInteger> indexes) {
    NSMutableIndexSet* set = NSMutableIndexSet::indexSet();
    for (NSUInteger index : indexes) set->addIndex(index);
    presets->setSelectionIndexes(set);
  }

  // Declared first, so it is destroyed after the pool and both controllers.
  moxicam::test::TemporaryRoot root;
  objc::AutoreleasePool pool;
  RefPtr<NSArrayController> presets;
  RefPtr<UILocalizationBookmarksController> controller;
};

TEST_F(Localization, AUSEnglishPresetListsEveryDefaultUnderTheLocalizedName) {
  UILocalLanguageController::registerDefaultValue_forStringWithID(NSSTR("Zoom"), NSSTR("test.loc.zoom"));
  // The preset is built from every registered default, including "Zoom" registered just above.
  controller->actionCreatePresetUsingUSEnglishDefaultsAsTemplate(nullptr);
  NSArray* records = controller->presetsArray();
  ASSERT_EQ(records->count(), 1u);
  EXPECT_EQ(text(static_cast<NSDictionary*>(records->firstObject())->objectForKey(NSSTR("presetNameString"))),
            "English (US)");
  EXPECT_NE(code(records, 0).find("test.loc.zoom=Zoom;"), std::string::npos);
  EXPECT_LT(code(records, 0).find("app.string.localization.usenglish=English (US);"),
            code(records, 0).find("test.loc.zoom=Zoom;"));
}

TEST_F(Localization, TheEditorShowsSortedRowsAndWritesEditsBack) {
  // The first preset has three keys in unsorted order; the second exists only so that a two-preset
  // selection can be tried later.
  controller->addNewPresetForScript_scriptName(NSSTR("b.title=Bee;A.title=Ay;c.title=Sea;"), NSSTR("Mine"));
  controller->addNewPresetForScript_scriptName(NSSTR("x=1;"), NSSTR("Other"));
  select({0});
  RefPtr<UILocalizationEditorArrayController> rows = editor();
  // One row per key=value; pair of the selected preset.
  ASSERT_EQ(rows->numberOfRowsInTableView(nullptr), 3);
  RefPtr<NSTableColumn> ids = column(NSSTR("propertyKeyPath"));
  RefPtr<NSTableColumn> texts = column(NSSTR("propertyKeyValue"));
  std::vector<std::string> order;
  for (NSInteger row = 0; row < 3; ++row)
    order.push_back(text(rows->tableView_objectValueForTableColumn_row(nullptr, ids.get(), row)));
  EXPECT_EQ(order, (std::vector<std::string>{"A.title", "b.title", "c.title"}));
  // Row 7 is past the three rows and reads as an empty string.
  EXPECT_EQ(text(rows->tableView_objectValueForTableColumn_row(nullptr, texts.get(), 7)), "");

  // Editing the key column is not recorded as a change, as the next check expects.
  rows->tableView_setObjectValue_forTableColumn_row(nullptr, NSSTR("renamed"), ids.get(), 0);
  EXPECT_FALSE(rows->arrangedObjectsDirty());
  rows->tableView_setObjectValue_forTableColumn_row(nullptr, NSSTR("Bienen"), texts.get(), 1);
  EXPECT_TRUE(rows->arrangedObjectsDirty());
  // Writes the edited values back into the preset's code string and clears the dirty flag.
  rows->updateValues(nullptr);
  EXPECT_NE(code(controller->presetsArray(), 0).find("b.title=Bienen;"), std::string::npos);
  EXPECT_FALSE(rows->arrangedObjectsDirty());

  rows->tableView_setObjectValue_forTableColumn_row(nullptr, NSSTR("Meer"), texts.get(), 2);
  // Drops the unsaved "Meer" edit: c.title keeps "Sea", and the earlier saved edit stays.
  rows->revertValues(nullptr);
  EXPECT_NE(code(controller->presetsArray(), 0).find("c.title=Sea;"), std::string::npos);
  EXPECT_NE(code(controller->presetsArray(), 0).find("b.title=Bienen;"), std::string::npos);

  // With two presets selected, the editor still reports three rows and holds no saved string.
  select({0, 1});
  EXPECT_EQ(rows->numberOfRowsInTableView(nullptr), 3);
  EXPECT_EQ(rows->arrangedObjectsStringValueSaved(), nullptr);
}

TEST_F(Localization, AMenuItemTheFeedNoLongerHasChangesNothing) {
  // Gives test.loc.mine the text "Mein Text" before any preset is applied.
  UILocalLanguageController::language()->setSettingsDictionary(
      NSDictionary::dictionaryWithObject_forKey(NSSTR("Mein Text"), NSSTR("test.loc.mine")));
  controller->applicationDidFinishLaunching(nullptr);
  ASSERT_NE(controller->localizationsAtomFeed(), nullptr);
  // Offers one design, "Deutsch", whose code sets test.loc.mine to "Deutsch".
  controller->localizationsAtomFeed()->setFeedDesignDictionary(NSDictionary::dictionaryWithObject_forKey(
      ATOM_FEED_ITEM::atomFeedItemWithTitle_content(NSSTR("Deutsch"), NSSTR("test.loc.mine=Deutsch;")),
      NSSTR("Deutsch")));
  RefPtr<NSMenuItem> stale =
      adopt(static_cast<NSMenuItem*>(NSMenuItem::alloc()->initWithTitle_action_keyEquivalent(
          NSSTR("Klingon"), nullptr, NSString::string())));
  // "Klingon" is not among the designs, so choosing it leaves the string unchanged.
  controller->actionSelectRemotePresetFromDynamicMenu(stale.get());
  EXPECT_EQ(text(UILocalLanguageController::stringWithID(NSSTR("test.loc.mine"))), "Mein Text");
  RefPtr<NSMenuItem> offered =
      adopt(static_cast<NSMenuItem*>(NSMenuItem::alloc()->initWithTitle_action_keyEquivalent(
          NSSTR("Deutsch"), nullptr, NSString::string())));
  controller->actionSelectRemotePresetFromDynamicMenu(offered.get());
  EXPECT_EQ(text(UILocalLanguageController::stringWithID(NSSTR("test.loc.mine"))), "Deutsch");
}

TEST_F(Localization, LaunchRefreshesOnlyWithDesignsAndTheRefreshActionFetches) {
  // The label path redirects to the feed query; the feed holds two entries, and they become the
  // two design names.
  feedServer().answer(
      "/ridorurov2", 302, "",
      {"Location: http://moxi.blog.example.test/feeds/posts/default/-/ridorurov2?max-results=1000"});
  feedServer().answer("/feeds/posts/default/-/ridorurov2?max-results=1000", 200,
                      atomFeed(atomEntry("Deutsch", "a=b;") + atomEntry("Français", "a=c;")));
  int before = feedServer().requestCount("/ridorurov2");
  // No designs are saved yet, so launching must not request the label path; the count stays at its
  // earlier value.
  controller->applicationDidFinishLaunching(nullptr);
  ASSERT_TRUE(ATOM_FEED_HTTP_GET::waitUntilAllRequestsEnded(std::chrono::seconds(30)));
  EXPECT_EQ(feedServer().requestCount("/ridorurov2"), before);

  // Only the refresh action fetches; the run loop turns until both design names have arrived.
  controller->actionRefreshDynamicMenuWithRemotePresets(nullptr);
  ASSERT_TRUE(moxicam::test::runLoopUntil([&] { return controller->designNames()->count() == 2; }));
  controller->applicationWillTerminate(nullptr);
  NSUserDefaults::resetStandardUserDefaults();

  // A second controller launched after the first has terminated and defaults were reset. It
  // already lists both designs at launch, and because it has designs, launching makes exactly one
  // request.
  RefPtr<UILocalizationBookmarksController> next = adopt(
      static_cast<UILocalizationBookmarksController*>(UILocalizationBookmarksController::alloc()->init()));
  next->setBlogspotDomain(NSSTR("moxi"));
  next->setBlogspotLabelPrimary(NSSTR("ridorurov2"));
  next->setFeedburnerSameLabel(true);
  int fetched = feedServer().requestCount("/ridorurov2");
  next->applicationDidFinishLaunching(nullptr);
  EXPECT_EQ(next->designNames()->count(), 2u);
  ASSERT_TRUE(ATOM_FEED_HTTP_GET::waitUntilAllRequestsEnded(std::chrono::seconds(30)));
  EXPECT_EQ(feedServer().requestCount("/ridorurov2"), fetched + 1);
}
