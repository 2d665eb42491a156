/*
 * Tests the bookmark controller against an array controller and a target whose settings are a
 * single dictionary. The fixture wires a fresh list, controller and target, then calls
 * awakeFromNib, and resets the user defaults before and after every test so no saved list leaks
 * between tests. Each test adds bookmarks with addNewPresetForScript_scriptName, selects rows on
 * the array controller, calls an action, and reads the result back through presetsArray. The
 * export and import test steers the file panel through the MOXICAM_PANEL_ANSWER environment
 * variable and checks the written file with xmllint and Python's plistlib.
 */
#include "NSUIBookmarksController.h"

#include <AppKit/NSPasteboard.h>
#include <ChildProcess.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSIndexSet.h>
#include <Foundation/NSUserDefaults.h>
#include <StringText.h>
#include <TemporaryRoot.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "NSDictionary_PropertyListArchiving.h"

const char* g_CoreMachDebug_LogPrefix = "BookmarksTest";
const char* g_CoreMachDebug_LogFileName = "BookmarksTest.log";

namespace {

using moxicam::test::text;

}  // namespace

// A target whose settings are one dictionary.
class SettingsTarget : public NSObject, public NSObject_protocol_NSUIBookmarksTarget {
  // The target's only state is the settings dictionary; the controller reads it for copying and
  // for reading into a bookmark, and replaces it when a script is applied.
  OBJC_CLASS_DECL(SettingsTarget, NSObject)

 public:
  // Keeps a retained reference to the dictionary it is given and always reports success, so
  // applying a script never fails at the target.
  bool setSettingsDictionary(NSDictionary* dictionary) override {
    settings = RefPtr<NSDictionary>(dictionary);
    return true;
  }
  // Ignores the flag and returns the stored dictionary, which starts as the single pair light →
  // on; the tests therefore expect code read from the target to contain "light=on;".
  NSDictionary* currentSettingsDictionary(bool) override { return settings.get(); }
  NSString* currentSettingsDictionaryName() override { return NSSTR("Current"); }

  RefPtr<NSDictionary> settings{NSDictionary::dictionaryWithObject_forKey(NSSTR("on"), NSSTR("light"))};
};
OBJC_CLASS_DEFINE(SettingsTarget)

class StudioBookmarks : public NSUIBookmarksController {
  // A subclass with nothing of its own, so the tests can see that the class name, not the base
  // name, goes into the defaults key and the export file name.
  OBJC_CLASS_DECL(StudioBookmarks, NSUIBookmarksController)
};
OBJC_CLASS_DEFINE(StudioBookmarks)

struct Bookmarks : ::testing::Test {
  // Order matters here: the defaults are reset before awakeFromNib so the new controller finds no
  // list saved by an earlier test, and both outlets are set before awakeFromNib.
  Bookmarks() {
    NSUserDefaults::resetStandardUserDefaults();
    list = adopt(static_cast<NSArrayController*>(NSArrayController::alloc()->init()));
    controller = adopt(static_cast<NSUIBookmarksController*>(NSUIBookmarksController::alloc()->init()));
    target = adopt(static_cast<SettingsTarget*>(SettingsTarget::alloc()->init()));
    controller->setOutletArrayController(list.get());
    controller->setOutletTarget(target.get());
    controller->awakeFromNib();
  }
  // Clears the panel answer that the export test sets, so a later test cannot open or save a file
  // by accident.
  ~Bookmarks() override {
    ::unsetenv("MOXICAM_PANEL_ANSWER");
    NSUserDefaults::resetStandardUserDefaults();
  }

  // Returns every bookmark's presetNameString in list order, which the tests compare against the
  // expected order.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (NSObject* record : *controller->presetsArray()) {
      out.push_back(text(static_cast<NSDictionary*>(record)->objectForKey(NSSTR("presetNameString"))));
    }
    return out;
  }
  // The controller's actions work on the array controller's selection, so this is how a test picks
  // the rows an action applies to.
  void select(std::initializer_list<NSUInteger> indexes) {
    NSMutableIndexSet* set = NSMutableIndexSet::indexSet();
    for (NSUInteger index : indexes) set->addIndex(index);
    list->setSelectionIndexes(set);
  }

  // Gives the export test a scratch directory through path() and writeFile.
  moxicam::test::TemporaryRoot root;
  // Members are destroyed in reverse order, so the RefPtrs let go of their objects before the pool
  // drains, and the scratch directory is removed last.
  objc::AutoreleasePool pool;
  RefPtr<NSArrayController> list;
  RefPtr<NSUIBookmarksController> controller;
  RefPtr<SettingsTarget> target;
};

// The key is the class name followed by "presetDataSerializationKey". For example, StudioBookmarks
// gives "StudioBookmarkspresetDataSerializationKey", so each subclass keeps its own saved list.
TEST_F(Bookmarks, TheListIsStoredUnderTheClassNameAndTheKey) {
  EXPECT_EQ(text(controller->presetDataSerializationKey()),
            "NSUIBookmarksControllerpresetDataSerializationKey");
  RefPtr<StudioBookmarks> studio = adopt(static_cast<StudioBookmarks*>(StudioBookmarks::alloc()->init()));
  EXPECT_EQ(text(studio->presetDataSerializationKey()), "StudioBookmarkspresetDataSerializationKey");
  EXPECT_EQ(text(studio->defaultXMLExportFileName()), "StudioBookmarks");
  EXPECT_EQ(text(controller->presetNameDefaultValue()), "My Bookmark");
}

// A copy takes its origin's name plus " 1" and is inserted right after its origin. Duplicating
// "Studio 1" gives "Studio 1 1": the suffix is appended again rather than counted up. With nothing
// selected, nothing is added and the count stays 4.
TEST_F(Bookmarks, DuplicatesAreNamedAfterTheirOriginAndStandBesideIt) {
  controller->addNewPresetForScript_scriptName(NSSTR("a=1;"), NSSTR("Studio"));
  controller->addNewPresetForScript_scriptName(NSSTR("b=1;"), NSSTR("Stage"));
  select({0});
  controller->actionDuplicateCurrentPreset(nullptr);
  EXPECT_EQ(names(), (std::vector<std::string>{"Studio", "Studio 1", "Stage"}));
  select({1});
  controller->actionDuplicateCurrentPreset(nullptr);
  EXPECT_EQ(names(), (std::vector<std::string>{"Studio", "Studio 1", "Studio 1 1", "Stage"}));
  list->setSelectionIndexes(NSIndexSet::indexSet());
  controller->actionDuplicateCurrentPreset(nullptr);
  EXPECT_EQ(names().size(), 4u);
}

// With rows 0 and 2 selected, only row 0 receives the target's code; row 2 keeps "old=3;" and
// every name stays as it was.
TEST_F(Bookmarks, ReadingTheTargetReplacesOnlyTheFirstSelectedBookmark) {
  controller->addNewPresetForScript_scriptName(NSSTR("old=1;"), NSSTR("One"));
  controller->addNewPresetForScript_scriptName(NSSTR("old=2;"), NSSTR("Two"));
  controller->addNewPresetForScript_scriptName(NSSTR("old=3;"), NSSTR("Three"));
  select({0, 2});
  controller->actionPresetScriptRead(nullptr);
  EXPECT_EQ(names(), (std::vector<std::string>{"One", "Two", "Three"}));
  NSArray* records = controller->presetsArray();
  EXPECT_NE(
      text(static_cast<NSDictionary*>(records->objectAtIndex(0))->objectForKey(NSSTR("presetCodeString")))
          .find("light=on;"),
      std::string::npos);
  EXPECT_EQ(
      text(static_cast<NSDictionary*>(records->objectAtIndex(2))->objectForKey(NSSTR("presetCodeString"))),
      "old=3;");
}

// "x=1;y=2;" is parsed into the target's dictionary, so key y maps to "2". An object that adds no
// bookmark-target methods of its own, seen through NSUIBookmarksTarget::of, gets a fixed
// empty-design script and refuses a script by returning false.
TEST_F(Bookmarks, ApplyingAndTheDefaultTargetsEmptyDesign) {
  controller->applyPresetScriptToBookmarkTarget(NSSTR("x=1;y=2;"));
  EXPECT_EQ(text(target->settings->objectForKey(NSSTR("y"))), "2");
  RefPtr<NSObject> plain = adopt(NSObject::alloc()->init());
  EXPECT_EQ(text(NSUIBookmarksTarget::of(plain.get())->emptySettingsDictionaryScript()),
            "com.quillfen.bookmark.begin;\r\ncom.quillfen.version=1;\r\ncom.quillfen.bookmark.end;\r\n");
  EXPECT_FALSE(NSUIBookmarksTarget::of(plain.get())->setSettingsDictionaryScript(NSSTR("a=1;")));
}

// Copying puts the target's current code on the general pasteboard. Pasting plain text adds
// exactly one bookmark, and it carries the default name.
TEST_F(Bookmarks, PastedTextBecomesABookmarkAndCopiedTextIsTheTargetsCode) {
  controller->actionCopyToPasteboardAsText(nullptr);
  NSString* copied = NSPasteboard::generalPasteboard()->stringForType(NSStringPboardType);
  EXPECT_NE(text(copied).find("light=on;"), std::string::npos);
  NSPasteboard* board = NSPasteboard::generalPasteboard();
  board->declareTypes_owner(NSArray::arrayWithObject(NSStringPboardType), nullptr);
  board->setString_forType(NSSTR("pasted=1;"), NSStringPboardType);
  controller->actionPasteFromPasteboardAsText(nullptr);
  EXPECT_EQ(names(), (std::vector<std::string>{"My Bookmark"}));
}

// A second controller with its own list and no target, awakened after the defaults are reset, is
// still expected to find the one saved bookmark. Four bytes of junk stored under the same key then
// load as an empty list instead of failing.
TEST_F(Bookmarks, TheListSurvivesInTheUserDefaultsAndBadDataLeavesItEmpty) {
  controller->addNewPresetForScript_scriptName(NSSTR("a=1;"), NSSTR("Kept"));
  controller->savePresetsToUserDefaults();
  NSUserDefaults::resetStandardUserDefaults();
  RefPtr<NSArrayController> otherList =
      adopt(static_cast<NSArrayController*>(NSArrayController::alloc()->init()));
  RefPtr<NSUIBookmarksController> other =
      adopt(static_cast<NSUIBookmarksController*>(NSUIBookmarksController::alloc()->init()));
  other->setOutletArrayController(otherList.get());
  other->awakeFromNib();
  ASSERT_EQ(other->presetsArray()->count(), 1u);
  EXPECT_EQ(text(static_cast<NSDictionary*>(other->presetsArray()->firstObject())
                     ->objectForKey(NSSTR("presetNameString"))),
            "Kept");

  NSUserDefaults::standardUserDefaults()->setObject_forKey(NSData::dataWithBytes_length("junk", 4),
                                                           other->presetDataSerializationKey());
  other->loadPresetsFromUserDefaults();
  EXPECT_EQ(other->presetsArray()->count(), 0u);
}

// Two bookmarks share the name "Studio", and a third name holds "&" and "<", which the exported
// XML must escape for xmllint to accept it.
TEST_F(Bookmarks, ExportedFilesReadWithStandardToolsAndImportIntoAnotherList) {
  controller->addNewPresetForScript_scriptName(NSSTR("a=1;"), NSSTR("Studio"));
  controller->addNewPresetForScript_scriptName(NSSTR("a=2;"), NSSTR("Studio"));
  controller->addNewPresetForScript_scriptName(NSSTR("b=1;"), NSSTR("Stage & <Light>"));
  const std::string file = root.path() + "/Exported.plist";
  ::setenv("MOXICAM_PANEL_ANSWER", (root.path() + "/Exported").c_str(), 1);
  // The panel answer has no extension; the test expects the file at that path with ".plist" added.
  controller->actionExportXML(nullptr);

  // With --noout, xmllint only checks the file; exit code 0 means the XML is well formed.
  moxicam::test::ChildResult lint = moxicam::test::runChild("xmllint", {"--noout", file});
  EXPECT_EQ(lint.exitCode, 0) << lint.err;
  const char* script =
      "import plistlib,sys\n"
      "outer=plistlib.load(open(sys.argv[1],'rb'))\n"
      "assert outer['$archiver']=='NSKeyedArchiver', outer['$archiver']\n"
      "print(','.join(sorted(outer['$top'].keys())))\n";
  moxicam::test::ChildResult plist = moxicam::test::runChild("python3", {"-c", script, file});
  EXPECT_EQ(plist.exitCode, 0) << plist.err;
  // The keyed archive's top level must hold exactly one key, the one used by the property-list
  // archiving helper.
  EXPECT_EQ(plist.out, "NSDictionary_PropertyListArchivingDefaultKey\n");

  // Bookmarks are keyed by name, so the two named "Studio" collapse into one entry, and the later
  // one wins: it holds "a=2;". Three bookmarks therefore export as 2 entries.
  NSDictionary* exported = controller->allPresetsDictionaryWithNamedPresets();
  EXPECT_EQ(exported->count(), 2u);
  EXPECT_EQ(text(static_cast<NSDictionary*>(exported->objectForKey(NSSTR("Studio")))
                     ->objectForKey(NSSTR("presetCodeString"))),
            "a=2;");

  RefPtr<NSArrayController> otherList =
      adopt(static_cast<NSArrayController*>(NSArrayController::alloc()->init()));
  RefPtr<StudioBookmarks> other = adopt(static_cast<StudioBookmarks*>(StudioBookmarks::alloc()->init()));
  other->setOutletArrayController(otherList.get());
  other->awakeFromNib();
  ::setenv("MOXICAM_PANEL_ANSWER", file.c_str(), 1);
  other->actionImportXML(nullptr);
  // Importing twice adds the file's 2 entries each time rather than replacing them, giving 4
  // bookmarks.
  other->actionImportXML(nullptr);
  std::vector<std::string> imported;
  for (NSObject* record : *other->presetsArray()) {
    imported.push_back(text(static_cast<NSDictionary*>(record)->objectForKey(NSSTR("presetNameString"))));
  }
  // The order of imported bookmarks is not fixed, so the names are sorted before comparing.
  std::sort(imported.begin(), imported.end());
  EXPECT_EQ(imported, (std::vector<std::string>{"Stage & <Light>", "Stage & <Light>", "Studio", "Studio"}));

  // A valid plist that is not a bookmark archive is ignored: the list keeps its 4 entries.
  root.writeFile("NotBookmarks.plist", "<plist><string>x</string></plist>");
  ::setenv("MOXICAM_PANEL_ANSWER", (root.path() + "/NotBookmarks.plist").c_str(), 1);
  other->actionImportXML(nullptr);
  EXPECT_EQ(other->presetsArray()->count(), 4u);
}
