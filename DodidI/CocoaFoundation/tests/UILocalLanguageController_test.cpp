/*
 * Tests the shared language table. It looks a text up by id, first in the current settings
 * dictionary and then in the registered US English defaults. Replacing the dictionary announces
 * each changed root key to key-value observers, between a will-change and a did-change
 * notification. Controls bound to the table give their nib text as the default for their id and
 * then follow whichever dictionary is set. Every test uses the one shared instance, and the
 * fixture clears its dictionary afterwards. Default registrations stay for the whole process, so
 * ids that must be new are made unique per run.
 */
#include "UILocalLanguageController.h"

#include <AppKit/NSButton.h>
#include <AppKit/NSMenu.h>
#include <AppKit/NSTextField.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSKeyValueObserving.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSValue.h>
#include <StringText.h>
#include <TemporaryRoot.h>
#include <gtest/gtest.h>
#include <objc/MethodTable.h>

#include <algorithm>
#include <string>
#include <vector>

#include "UILocalLanguageNSMenuItem.h"
#include "UILocalLanguageNSSegmentedControl.h"
#include "UILocalLanguageStringID.h"

const char* g_CoreMachDebug_LogPrefix = "UILocalLanguageControllerTest";
const char* g_CoreMachDebug_LogFileName = "UILocalLanguageControllerTest.log";

namespace {

// Static registrations, each made before any test runs. The second one backs the checks that a
// static default outranks later ones and serves as a fallback.
const UILocalLanguageStringID sUSEnglish("app.string.localization.usenglish", "English (US)");
const UILocalLanguageStringID sStatic("test.static.title", "Static text");

using moxicam::test::text;

// Always the one shared table, so anything a test leaves on it reaches the next test unless the
// fixture undoes it.
UILocalLanguageController* table() { return UILocalLanguageController::language(); }

// Values pair with keys by position, so the two brace lists must be the same length.
NSDictionary* dictionary(std::initializer_list<NSObject*> values, std::initializer_list<NSObject*> keys) {
  return NSDictionary::dictionaryWithObjects_forKeys(values, keys);
}

}  // namespace

// Writes down, in order, the key-value changes it hears (before and after) and the table's
// two notifications.
class ChangeLog : public NSObject {
  OBJC_CLASS_DECL(ChangeLog, NSObject)

 public:
  // The observers are added with the prior option, so each change arrives twice. The first arrival
  // carries the is-prior key and is logged as "will", the second as "did".
  void observeValueForKeyPath_ofObject_change_context(NSString* keyPath, NSObject*, NSDictionary* change,
                                                      void*) override {
    bool prior = change && change->objectForKey(NSKeyValueChangeNotificationIsPriorKey);
    entries.push_back((prior ? "will " : "did ") + text(keyPath));
  }
  void willChange(NSNotification*) { entries.push_back("WillChangeLanguage"); }
  void didChange(NSNotification*) { entries.push_back("DidChangeLanguage"); }

  // Kept in arrival order. The tests sort only those runs whose order between keys is not fixed.
  std::vector<std::string> entries;
};
// Registers the two handlers under the selectors that the test hands to the notification center.
OBJC_CLASS_DEFINE(ChangeLog)
OBJC_METHODS(ChangeLog, OBJC_METHOD("willChange:", &ChangeLog::willChange),
             OBJC_METHOD("didChange:", &ChangeLog::didChange))

struct LanguageTable : ::testing::Test {
  // Clearing the dictionary drops any user layer, so the next test sees only the defaults.
  ~LanguageTable() override { table()->setSettingsDictionary(nullptr); }
  moxicam::test::TemporaryRoot root;
  objc::AutoreleasePool pool;
};

TEST_F(LanguageTable, FallsBackFromTheUserLayerToTheUSEnglishDefaults) {
  // With no dictionary set, the lookup falls through to the registered default.
  EXPECT_EQ(text(UILocalLanguageStringWithID(sUSEnglish)), "English (US)");
  table()->setSettingsDictionary(
      dictionary({NSSTR("Englisch (USA)")}, {NSSTR("app.string.localization.usenglish")}));
  // The user layer wins over the default for the same id.
  EXPECT_EQ(text(UILocalLanguageStringWithID(sUSEnglish)), "Englisch (USA)");
  // An id the dictionary lacks still falls back to its static default.
  EXPECT_EQ(text(UILocalLanguageController::stringWithID(NSSTR("test.static.title"))), "Static text");
  // Resetting to US English drops the user layer, so the default shows again.
  table()->actionResetLanguageToDefaultUSEnglishLocalization(nullptr);
  EXPECT_EQ(text(UILocalLanguageStringWithID(sUSEnglish)), "English (US)");
  // An id with neither a value nor a default gives nil, which text() shows as "(nil)".
  EXPECT_EQ(text(UILocalLanguageController::stringWithID(NSSTR("test.nobody.has.this"))), "(nil)");
}

TEST_F(LanguageTable, FirstDefaultWinsAndAStaticRegistrationOutranksLaterOnes) {
  // The first call registers "one" as the default, because the id had none.
  EXPECT_EQ(
      text(UILocalLanguageController::stringWithID_defaultValue(NSSTR("test.first.wins"), NSSTR("one"))),
      "one");
  // The id already has a default, so "two" is neither registered nor returned.
  EXPECT_EQ(
      text(UILocalLanguageController::stringWithID_defaultValue(NSSTR("test.first.wins"), NSSTR("two"))),
      "one");
  // Refused because the id already has a default from its static registration.
  EXPECT_FALSE(UILocalLanguageController::registerDefaultValue_forStringWithID(NSSTR("other"),
                                                                               NSSTR("test.static.title")));
  // A nil default is refused.
  EXPECT_FALSE(
      UILocalLanguageController::registerDefaultValue_forStringWithID(nullptr, NSSTR("test.nil.default")));
  // An id no earlier run of this test registered (tests may run repeatedly in one process).
  static int runs = 0;
  // Counting runs gives each repeat an id that has never been registered, so the registration must
  // succeed.
  NSString* fresh = NSString::stringWithFormat(NSSTR("test.fresh.default.%d"), ++runs);
  EXPECT_TRUE(UILocalLanguageController::registerDefaultValue_forStringWithID(NSSTR("x"), fresh));
}

TEST_F(LanguageTable, ChangeAnnouncesEachRootKeyOnceBetweenWillAndDidNotifications) {
  // The old dictionary holds root key "d". The new one holds only root key "a", through both a.b
  // and a.c.
  table()->setSettingsDictionary(dictionary({NSSTR("old")}, {NSSTR("d.e")}));
  RefPtr<ChangeLog> log = adopt(static_cast<ChangeLog*>(ChangeLog::alloc()->init()));
  for (const char* path : {"a.b", "d.e", "x.y"}) {
    table()->addObserver_forKeyPath_options_context(log.get(), NSString::stringWithUTF8String(path),
                                                    NSKeyValueObservingOptionPrior, nullptr);
  }
  NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
  center->addObserver_selector_name_object(log.get(), SELECTOR("willChange:"),
                                           UILocalLanguageControllerWillChangeLanguage, table());
  center->addObserver_selector_name_object(log.get(), SELECTOR("didChange:"),
                                           UILocalLanguageControllerDidChangeLanguage, table());

  // Root "a" is announced once even though two keys under it change, and "d" is announced because
  // it is removed. "x" is in neither dictionary, so the x.y observer hears nothing. That gives six
  // entries: two wills, WillChangeLanguage, two dids, DidChangeLanguage.
  EXPECT_TRUE(
      table()->setSettingsDictionary(dictionary({NSSTR("1"), NSSTR("2")}, {NSSTR("a.b"), NSSTR("a.c")})));
  std::vector<std::string> entries = log->entries;
  ASSERT_EQ(entries.size(), 6u);
  // The order between the two root keys is not fixed, so entries 0–1 and 3–4 are sorted. The
  // notifications must sit at places 2 and 5.
  std::sort(entries.begin(), entries.begin() + 2);
  std::sort(entries.begin() + 3, entries.begin() + 5);
  EXPECT_EQ(entries, (std::vector<std::string>{"will a.b", "will d.e", "WillChangeLanguage", "did a.b",
                                               "did d.e", "DidChangeLanguage"}));

  log->entries.clear();
  // Setting nil empties the current dictionary, and the change still ends with the did-change
  // notification.
  EXPECT_TRUE(table()->setSettingsDictionary(nullptr));
  EXPECT_EQ(table()->current()->count(), 0u);
  EXPECT_EQ(log->entries.back(), "DidChangeLanguage");
  // The table outlives the log, so every observation and notification registration is removed
  // before the log goes.
  for (const char* path : {"a.b", "d.e", "x.y"}) {
    table()->removeObserver_forKeyPath(log.get(), NSString::stringWithUTF8String(path));
  }
  center->removeObserver(log.get());
}

TEST_F(LanguageTable, KeyPathsReachOnlyTheTablesReadableProperties) {
  table()->setSettingsDictionary(dictionary({NSSTR("t")}, {NSSTR("k.t")}));
  // persistentSettings is a readable property and gives the current dictionary.
  NSObject* settings = table()->valueForKeyPath(NSSTR("persistentSettings"));
  ASSERT_NE(settings, nullptr);
  EXPECT_TRUE(settings->isEqual(table()->current()));
  // Not a text, so no text.
  EXPECT_EQ(UILocalLanguageController::stringWithID(NSSTR("persistentSettings")), nullptr);
  // rfind with position 0 checks only for a prefix, so any name after "UI for " passes.
  EXPECT_EQ(text(UILocalLanguageController::stringWithID(NSSTR("currentSettingsDictionaryName")))
                .rfind("UI for ", 0),
            0u);
  // Ids that name other methods of the object run nothing and are plain missing texts.
  for (const char* id : {"dealloc", "retainCount", "init", "hash", "autorelease",
                         "actionResetLanguageToDefaultUSEnglishLocalization:"}) {
    // Each of these names a method of the table. A lookup must return nil rather than call the
    // method.
    EXPECT_EQ(UILocalLanguageController::stringWithID(NSString::stringWithUTF8String(id)), nullptr) << id;
  }
  // A dotted id from the dictionary is still found, after the property names above.
  EXPECT_EQ(text(UILocalLanguageController::stringWithID(NSSTR("k.t"))), "t");
}

TEST_F(LanguageTable, ValueForKeyIsNilAndRecordedUndefinedKeysAnswerADiagnostic) {
  // valueForKey answers nil for any key but records the key it was asked for.
  EXPECT_EQ(table()->valueForKey(NSSTR("anything")), nullptr);
  EXPECT_TRUE(table()->requestedKeyPaths()->containsObject(NSSTR("anything")));
  // An undefined key gives back a diagnostic string made of the selector name and the key.
  EXPECT_EQ(text(table()->valueForUndefinedKey(NSSTR("zz"))), "valueForUndefinedKey:zz");
  // The root key is the part before the first dot, and the selector is the part after the last
  // dot. With no dot, the whole key is both.
  EXPECT_EQ(text(UILocalLanguageController::rootKeyForKeyPath(NSSTR("a.b.c"))), "a");
  EXPECT_EQ(text(UILocalLanguageController::selectorFromKeyPath(NSSTR("a.b.c"))), "c");
  EXPECT_EQ(text(UILocalLanguageController::selectorFromKeyPath(NSSTR("plain"))), "plain");
}

TEST_F(LanguageTable, BoundTextsCaptureTheirNibTextAndFollowTheLanguage) {
  RefPtr<NSTextField> field =
      adopt(static_cast<NSTextField*>(NSTextField::alloc()->initWithFrame(NSMakeRect(0, 0, 80, 20))));
  field->setStringValue(NSSTR("Volume"));
  // Binding registers the field's current text, "Volume", as the default for the id, because the
  // id has none yet.
  field->bind_toObject_withKeyPath_options(NSSTR("stringValue"), table(),
                                           NSSTR("test.bind.volume.stringValue"), nullptr);
  RefPtr<NSButton> button =
      adopt(static_cast<NSButton*>(NSButton::alloc()->initWithFrame(NSMakeRect(0, 0, 80, 20))));
  button->setTitle(NSSTR("Apply"));
  button->bind_toObject_withKeyPath_options(NSSTR("title"), table(), NSSTR("test.bind.apply.z"), nullptr);
  // A scalar property named by the key path is no text: the title is taken instead.
  RefPtr<NSButton> state =
      adopt(static_cast<NSButton*>(NSButton::alloc()->initWithFrame(NSMakeRect(0, 0, 80, 20))));
  state->setTitle(NSSTR("Mute"));
  // The key path ends in "state", which names a scalar property on a button, so the title "Mute"
  // is taken instead.
  state->bind_toObject_withKeyPath_options(NSSTR("title"), table(), NSSTR("test.bind.mute.state"), nullptr);

  // The ids now answer the texts the controls had when they were bound.
  EXPECT_EQ(text(UILocalLanguageController::stringWithID(NSSTR("test.bind.volume.stringValue"))), "Volume");
  EXPECT_EQ(text(UILocalLanguageController::stringWithID(NSSTR("test.bind.apply.z"))), "Apply");
  EXPECT_EQ(text(field->stringValue()), "Volume");

  // Both bound controls take the new language's texts at once.
  table()->setSettingsDictionary(
      dictionary({NSSTR("Lautstärke"), NSSTR("Anwenden")},
                 {NSSTR("test.bind.volume.stringValue"), NSSTR("test.bind.apply.z")}));
  EXPECT_EQ(text(field->stringValue()), "Lautstärke");
  EXPECT_EQ(text(button->title()), "Anwenden");
  // Clearing the dictionary brings back the captured nib texts as defaults.
  table()->setSettingsDictionary(nullptr);
  EXPECT_EQ(text(field->stringValue()), "Volume");
  EXPECT_EQ(text(button->title()), "Apply");
  // Each control is unbound before it is released, because the table keeps running after the test.
  field->unbind(NSSTR("stringValue"));
  button->unbind(NSSTR("title"));
  state->unbind(NSSTR("title"));
}

TEST_F(LanguageTable, SegmentLabelsRegisterTheirNibLabelAndFollowTheLanguage) {
  RefPtr<UILocalLanguageNSSegmentedControl> segments = adopt(static_cast<UILocalLanguageNSSegmentedControl*>(
      UILocalLanguageNSSegmentedControl::alloc()->initWithFrame(NSMakeRect(0, 0, 90, 20))));
  segments->setSegmentCount(3);
  segments->setLabel_forSegment(NSSTR("Left"), 0);
  segments->setLabel_forSegment(NSSTR("Right"), 2);
  // awakeFromNib registers the labels that were set. Segment 1 has no label.
  segments->awakeFromNib();
  // The segment number is read from the key path. Index 3 is past the count of 3, so the answer is
  // -1.
  EXPECT_EQ(segments->isLocalizedSegmentLabelWithKeyPath(NSSTR("view.segment.2.label")), 2);
  EXPECT_EQ(segments->isLocalizedSegmentLabelWithKeyPath(NSSTR("view.segment.3.label")), -1);

  // Binding under a segment's key path registers that segment's label, "Right", as the default.
  segments->bind_toObject_withKeyPath_options(NSSTR("test.seg.segment.2.label"), table(),
                                              NSSTR("test.seg.segment.2.label"), nullptr);
  EXPECT_EQ(text(UILocalLanguageController::stringWithID(NSSTR("test.seg.segment.2.label"))), "Right");
  EXPECT_EQ(text(segments->labelForSegment(2)), "Right");
  table()->setSettingsDictionary(dictionary({NSSTR("Rechts")}, {NSSTR("test.seg.segment.2.label")}));
  EXPECT_EQ(text(segments->labelForSegment(2)), "Rechts");
  // Segment 0 was not bound, so it keeps its nib label.
  EXPECT_EQ(text(segments->labelForSegment(0)), "Left");
  // Keys it does not know are ignored.
  segments->setValue_forKey(NSSTR("x"), NSSTR("noSuchKey"));
  segments->unbind(NSSTR("test.seg.segment.2.label"));
}

TEST_F(LanguageTable, AMenuItemTitleNamesItsMenuAndSubmenu) {
  RefPtr<NSMenu> bar = adopt(static_cast<NSMenu*>(NSMenu::alloc()->initWithTitle(NSSTR("File"))));
  RefPtr<NSMenu> submenu = adopt(static_cast<NSMenu*>(NSMenu::alloc()->initWithTitle(NSSTR("File"))));
  RefPtr<UILocalLanguageNSMenuItem> item = adopt(static_cast<UILocalLanguageNSMenuItem*>(
      UILocalLanguageNSMenuItem::alloc()->initWithTitle_action_keyEquivalent(NSSTR("File"), nullptr,
                                                                             NSSTR(""))));
  // The submenu and the item share the title "File" before the change.
  item->setSubmenu(submenu.get());
  bar->addItem(item.get());
  // Retitling the item also retitles its submenu and the menu that holds it.
  item->setTitle(NSSTR("Ablage"));
  EXPECT_EQ(text(item->title()), "Ablage");
  EXPECT_EQ(text(submenu->title()), "Ablage");
  EXPECT_EQ(text(bar->title()), "Ablage");
}

TEST_F(LanguageTable, DefaultsForUSEnglishAreOneSortedCodeString) {
  UILocalLanguageController::registerDefaultValue_forStringWithID(NSSTR("Zoom"), NSSTR("test.codes.zoom"));
  // All defaults joined into one string, entries as "id=value;\r\n" after a fixed opening line.
  // The ids are sorted, so the app id comes before the test id.
  std::string codes = text(table()->defaultsForUSEnglishLocalization());
  EXPECT_EQ(codes.rfind("com.quillfen.bookmark.begin;\r\n", 0), 0u);
  EXPECT_NE(codes.find("test.codes.zoom=Zoom;\r\n"), std::string::npos);
  EXPECT_LT(codes.find("app.string.localization.usenglish="), codes.find("test.codes.zoom="));
}
