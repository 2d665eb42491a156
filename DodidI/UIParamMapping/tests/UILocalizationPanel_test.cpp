/*
 * Tests the localization panel end to end. It writes the panel's two nibs into the bundle
 * resources, then awakeFromNib on the panel controller loads the panel and, through it, the
 * nibbler, whose bookmarks controller holds the presets. The finish-launching notification sets up
 * the feed labels and URLs from the deployment hosts set beforehand. The will-terminate
 * notification stores both the presets and the design feed dictionary in the user defaults under
 * keys that begin with the controller's class name. The test removes both nib files and resets the
 * defaults when it ends.
 */
#include "UILocalizationPanel.h"

#include <AppKit/NSMenu.h>
#include <AtomFeedServer.h>
#include <Foundation/NSApplicationLifecycle.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSUserDefaults.h>
#include <NibBuilder.h>
#include <TemporaryRoot.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "NSDictionary_PropertyListArchiving.h"
#include "UBloggerFeedData.h"
#include "UILocalLanguageController.h"
#include "UILocalizationPanelController.h"

const char* g_CoreMachDebug_LogPrefix = "LocalizationPanelTest";
const char* g_CoreMachDebug_LogFileName = "LocalizationPanelTest.log";

namespace {

std::string resources() { return NSBundle::mainBundle()->resourcePath()->UTF8String(); }

// The two nibs of the panel, as the application bundle carries them: the panel holds the
// presets' nibbler, whose own nib holds the presets, their list, the editor and the menu.
void writeNibs() {
  // Each ASSERT_TRUE here returns only from writeNibs, so the test keeps running after a failed
  // write.
  NibBuilder panel;
  panel.object("UILocalizationPanel", "panel");
  panel.object("UILocalizationNibbler", "nibbler");
  panel.outlet("owner", "outletLocalizationPanel", "panel");
  panel.outlet("panel", "outletLocalizationNibbler", "nibbler");
  ASSERT_TRUE(panel.writeToFile(resources() + "/UILocalizationPanel.nib"));

  NibBuilder nibbler;
  nibbler.object("NSView", "view");
  nibbler.object("UILocalizationBookmarksController", "presets");
  nibbler.object("NSArrayController", "list");
  nibbler.object("UILocalizationEditorArrayController", "editor");
  nibbler.object("UILocalLanguageController", "language");
  nibbler.object("NSMenuItem", "first");
  nibbler.object("NSMenuItem", "last");
  nibbler.outlet("owner", "nibblerSubView", "view");
  nibbler.outlet("owner", "nibblerController", "presets");
  nibbler.outlet("presets", "outletArrayController", "list");
  // The same language controller is wired both as the bookmarks target and as the local language
  // controller.
  nibbler.outlet("presets", "outletTarget", "language");
  nibbler.outlet("presets", "outletLocalLanguageController", "language");
  nibbler.outlet("presets", "outletRemoteLanguagesMenuSeparator", "first");
  nibbler.outlet("presets", "outletRemoteLanguagesLastSeparator", "last");
  nibbler.outlet("editor", "outletArrayController", "list");
  ASSERT_TRUE(nibbler.writeToFile(resources() + "/UILocalizationNibbler.nib"));
}

TEST(LocalizationPanel, LaunchMakesTheFeedAndTerminationSavesPresetsAndDesigns) {
  moxicam::test::TemporaryRoot root;
  objc::AutoreleasePool pool;
  NSUserDefaults::resetStandardUserDefaults();
  // The hosts are set before launch, because the feed URLs checked below are built from them.
  UBloggerFeedData::setDeploymentHosts(NSSTR("blog.example.test"), NSSTR("feeds.example.test"));
  writeNibs();

  auto* controller =
      static_cast<UILocalizationPanelController*>(UILocalizationPanelController::alloc()->init());
  controller->awakeFromNib();
  auto* panel = NSDynamicCast<UILocalizationPanel>(controller->outletLocalizationPanel());
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(panel->outletLocalizationNibbler(), nullptr);
  UILocalizationBookmarksController* presets = panel->outletLocalizationNibbler()->bookmarksController();
  ASSERT_NE(presets, nullptr);
  // A second awakening loads nothing again.
  controller->awakeFromNib();
  EXPECT_EQ(controller->outletLocalizationPanel(), panel);

  NSNotificationCenter::defaultCenter()->postNotificationName_object(
      NSApplicationDidFinishLaunchingNotification, nullptr);
  EXPECT_EQ(std::string(presets->blogspotLabelPrimary()->UTF8String()), "ridorurov2");
  EXPECT_TRUE(presets->feedburnerSameLabel());
  ASSERT_NE(presets->localizationsAtomFeed(), nullptr);
  // The designs URL is the feed host followed by the primary label as its path; the more-designs
  // URL uses a different fixed path on the same host.
  EXPECT_EQ(std::string(presets->designsURL()->UTF8String()), "http://feeds.example.test/ridorurov2");
  EXPECT_EQ(std::string(presets->moreDesignsURL()->UTF8String()), "http://feeds.example.test/uiglobal");

  presets->addNewPresetForScript_scriptName(NSSTR("a=1;"), NSSTR("Mine"));
  // The design dictionary holds one feed item keyed by its title, and the saved copy is later
  // checked for that key.
  presets->localizationsAtomFeed()->setFeedDesignDictionary(NSDictionary::dictionaryWithObject_forKey(
      ATOM_FEED_ITEM::atomFeedItemWithTitle_content(NSSTR("Deutsch"), NSSTR("a=b;")), NSSTR("Deutsch")));
  NSNotificationCenter::defaultCenter()->postNotificationName_object(NSApplicationWillTerminateNotification,
                                                                     nullptr);
  NSUserDefaults::resetStandardUserDefaults();
  NSUserDefaults* defaults = NSUserDefaults::standardUserDefaults();
  EXPECT_NE(defaults->dataForKey(NSSTR("UILocalizationBookmarksControllerpresetDataSerializationKey")),
            nullptr);
  NSData* designs = defaults->dataForKey(NSSTR("UILocalizationBookmarksControllerdesignFeedUserKey"));
  // The saved design data is decoded with the defaults key itself as the archive key.
  NSDictionary* saved = NSDictionary_PropertyListArchiving::dictionaryWithPropertyListData_andKey(
      designs, NSSTR("UILocalizationBookmarksControllerdesignFeedUserKey"));
  ASSERT_NE(saved, nullptr);
  EXPECT_NE(saved->objectForKey(NSSTR("Deutsch")), nullptr);

  // The nibs live in the shared resource directory, not the temporary root, so they are removed
  // here by hand.
  std::remove((resources() + "/UILocalizationPanel.nib").c_str());
  std::remove((resources() + "/UILocalizationNibbler.nib").c_str());
  NSUserDefaults::resetStandardUserDefaults();
}

}  // namespace
