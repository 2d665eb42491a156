// The application's controllers without windows or cameras: the output channel choice as the
// menu and the bindings see it, and the channel menu items the delegate collects.
#include <AppKit/NSMenuItem.h>
#include <Foundation/NSKeyValueBinding.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSValue.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "AppController.h"
#include "AppSkinWindow.h"
#include "ApplicationStartup.h"
#include "CaptureOutput.h"
#include "MainWindowController.h"

const char* g_CoreMachDebug_LogPrefix = "ApplicationControllersTest";
const char* g_CoreMachDebug_LogFileName = "ApplicationControllersTest.log";

namespace {

RefPtr<NSMenuItem> menuItem() { return adopt(static_cast<NSMenuItem*>(NSMenuItem::alloc()->init())); }

// A main window controller with its eight channel menu items.
struct ChannelMenu {
  ChannelMenu() {
    NSMutableArray* array = NSMutableArray::array();
    for (int i = 0; i < 8; ++i) {
      items.push_back(menuItem());
      array->addObject(items.back().get());
    }
    controller->setOutputChannelMenuItems(array);
  }
  RefPtr<MainWindowController> controller =
      adopt(static_cast<MainWindowController*>(MainWindowController::alloc()->init()));
  std::vector<RefPtr<NSMenuItem>> items;
};

bool boolValue(NSObject* object, const char* key) {
  auto* number = NSDynamicCast<NSNumber>(object->valueForKey(NSString::stringWithUTF8String(key)));
  return number && number->boolValue();
}

TEST(OutputChannel, SelectingAChannelTurnsOnExactlyItsMenuItemAndBindings) {
  const ChannelMenu menu;
  MainWindowController* controller = menu.controller.get();
  const std::vector<RefPtr<NSMenuItem>>& items = menu.items;

  controller->performSelector_withObject(sel_registerName("selectChannel3:"), nullptr);
  EXPECT_EQ(controller->outputChannel(), 3);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(items[size_t(i)]->state(), i == 3 ? NSOnState : NSOffState) << i;
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(boolValue(controller, ("selectedChannel" + std::to_string(i)).c_str()), i == 3) << i;
  auto* display = NSDynamicCast<NSNumber>(controller->valueForKey(NSSTR("outputChannelForDisplay")));
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(display->integerValue(), 4);
  // Without channels there is no output controller, and frames of any channel go nowhere.
  EXPECT_EQ(controller->outputChannelController(), nullptr);
  controller->channelFrameCompleted(3, nullptr);
}

// A control bound to the selection sets it through the controller's setter, so the channels and
// menu items follow as they do for the menu; elements bound to the selected-channel keys and
// to the displayed number are told, though those keys change only through explicit notices.
TEST(OutputChannel, TheSelectionBindingSelectsAndBoundElementsFollow) {
  const ChannelMenu menu;
  MainWindowController* controller = menu.controller.get();
  const std::vector<RefPtr<NSMenuItem>>& items = menu.items;
  // A menu item whose state is bound to channel 1's key, one whose tag shows the number.
  RefPtr<NSMenuItem> second = menuItem(), shown = menuItem();
  second->bind_toObject_withKeyPath_options(NSSTR("state"), controller, NSSTR("selectedChannel1"), nullptr);
  shown->bind_toObject_withKeyPath_options(NSSTR("tag"), controller, NSSTR("outputChannelForDisplay"),
                                           nullptr);
  EXPECT_EQ(second->state(), NSOffState);
  EXPECT_EQ(shown->tag(), 1);

  controller->setValue_forKey(NSNumber::numberWithInteger(1), NSSTR("outputChannel"));
  EXPECT_EQ(controller->outputChannel(), 1);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(items[size_t(i)]->state(), i == 1 ? NSOnState : NSOffState) << i;
  EXPECT_EQ(second->state(), NSOnState);
  EXPECT_EQ(shown->tag(), 2);

  controller->performSelector_withObject(sel_registerName("selectChannel5:"), nullptr);
  EXPECT_EQ(second->state(), NSOffState);
  EXPECT_EQ(shown->tag(), 6);
  second->unbind(NSSTR("state"));
  shown->unbind(NSSTR("tag"));
}

// An index that is none of the eight channels, from code or from a bound control, is refused
// with a report: the output, its menu item and the bindings stay as they were.
TEST(OutputChannel, AnIndexOutsideTheEightChannelsLeavesTheSelectionAsItWas) {
  const ChannelMenu menu;
  MainWindowController* controller = menu.controller.get();
  controller->setOutputChannel(2);
  RefPtr<NSMenuItem> shown = menuItem();
  shown->bind_toObject_withKeyPath_options(NSSTR("tag"), controller, NSSTR("outputChannelForDisplay"),
                                           nullptr);
  for (const NSInteger index :
       {NSInteger(-1), NSInteger(8), NSInteger(9), std::numeric_limits<NSInteger>::max(),
        std::numeric_limits<NSInteger>::min()}) {
    SCOPED_TRACE(index);
    for (NSString* key : {NSSTR("outputChannel"), NSSTR("outputChannelNumber")}) {
      const std::string reports = moxicam::test::captureStandardError(
          [&] { controller->setValue_forKey(NSNumber::numberWithInteger(index), key); });
      EXPECT_NE(reports.find("the output stays on channel 3"), std::string::npos) << reports;
    }
    const std::string reports =
        moxicam::test::captureStandardError([&] { controller->setOutputChannel(index); });
    EXPECT_NE(reports.find("no channel of index " + std::to_string(index)), std::string::npos) << reports;
    EXPECT_EQ(controller->outputChannel(), 2);
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(menu.items[size_t(i)]->state(), i == 2 ? NSOnState : NSOffState) << i;
    EXPECT_TRUE(boolValue(controller, "selectedChannel2"));
    EXPECT_EQ(shown->tag(), 3);
  }
  shown->unbind(NSSTR("tag"));
}

// The main window wakes with channel 1 on air before the delegate hands over the channel menu
// items at launch: the item of the channel on air carries its mark from then on.
TEST(AppControllerMenu, TheChannelOnAirCarriesItsMarkFromLaunchOn) {
  ApplicationStartup::loadTimeInitialisation();
  RefPtr<AppController> app = adopt(static_cast<AppController*>(AppController::alloc()->init()));
  RefPtr<MainWindowController> window =
      adopt(static_cast<MainWindowController*>(MainWindowController::alloc()->init()));
  window->awakeFromNib();
  app->outletMainWindowController = window.get();
  std::vector<RefPtr<NSMenuItem>> items;
  WeakPtr<NSMenuItem>* outlets[] = {&app->outletChannelOneMenuItem,   &app->outletChannelTwoMenuItem,
                                    &app->outletChannelThreeMenuItem, &app->outletChannelFourMenuItem,
                                    &app->outletChannelFiveMenuItem,  &app->outletChannelSixMenuItem,
                                    &app->outletChannelSevenMenuItem, &app->outletChannelEightMenuItem};
  for (WeakPtr<NSMenuItem>* outlet : outlets) {
    items.push_back(menuItem());
    *outlet = items.back().get();
  }
  app->applicationWillFinishLaunching(nullptr);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(items[size_t(i)]->state(), i == 0 ? NSOnState : NSOffState) << i;
  app->performSelector_withObject(sel_registerName("selectChannel5:"), items[5].get());
  for (int i = 0; i < 8; ++i) EXPECT_EQ(items[size_t(i)]->state(), i == 5 ? NSOnState : NSOffState) << i;
}

// Both skin classes make windows that a drag on their background moves; the main window's
// controller, its delegate, refuses to zoom it and lets a user's resize through, saying so.
TEST(MainWindow, SkinnedWindowsMoveByTheirBackgroundAndTheMainWindowNeverZooms) {
  objc::AutoreleasePool pool;
  const NSRect frame = NSMakeRect(0, 0, 200, 100);
  RefPtr<NSWindow> main =
      adopt(static_cast<NSWindow*>(AppMainWindowClass::alloc()->initWithContentRect_styleMask_backing_defer(
          frame, NSTitledWindowMask | NSResizableWindowMask, NSBackingStoreBuffered, false)));
  RefPtr<NSWindow> panel =
      adopt(static_cast<NSWindow*>(AppSkinPanel::alloc()->initWithContentRect_styleMask_backing_defer(
          frame, NSTitledWindowMask, NSBackingStoreBuffered, false)));
  EXPECT_TRUE(main->isMovableByWindowBackground());
  EXPECT_TRUE(panel->isMovableByWindowBackground());

  RefPtr<MainWindowController> controller =
      adopt(static_cast<MainWindowController*>(MainWindowController::alloc()->init()));
  main->setDelegate(controller.get());
  auto* delegate = dynamic_cast<NSWindowDelegate*>(main->delegate());
  ASSERT_NE(delegate, nullptr);
  bool zooms = true;
  std::string said = moxicam::test::captureStandardError(
      [&] { zooms = delegate->windowShouldZoom_toFrame(main.get(), NSMakeRect(0, 0, 1280, 1024)); });
  EXPECT_FALSE(zooms);
  EXPECT_NE(said.find("-[MainWindowController windowShouldZoom:toFrame:] window="), std::string::npos)
      << said;
  NSSize size{};
  said = moxicam::test::captureStandardError(
      [&] { size = delegate->windowWillResize_toSize(main.get(), NSMakeSize(300, 150)); });
  EXPECT_TRUE(NSEqualSizes(size, NSMakeSize(300, 150)));
  EXPECT_NE(
      said.find("-[MainWindowController windowWillResize:toSize:] NSStringFromSize(frameSize)={300, 150}"),
      std::string::npos)
      << said;
}

TEST(AppControllerMenu, ChannelMenuItemsEndAtTheFirstEmptyOutlet) {
  ApplicationStartup::loadTimeInitialisation();
  RefPtr<AppController> app = adopt(static_cast<AppController*>(AppController::alloc()->init()));
  RefPtr<NSMenuItem> one = menuItem(), two = menuItem(), four = menuItem();
  app->outletChannelOneMenuItem = one.get();
  app->outletChannelTwoMenuItem = two.get();
  app->outletChannelFourMenuItem = four.get();
  app->applicationWillFinishLaunching(nullptr);
  ASSERT_NE(app->outputChannelMenuItems(), nullptr);
  EXPECT_EQ(app->outputChannelMenuItems()->count(), 2u);
  // A binding to a key the delegate lacks shows "(nil)".
  auto* missing = NSDynamicCast<NSString>(app->valueForKey(NSSTR("noSuchKey")));
  ASSERT_NE(missing, nullptr);
  EXPECT_STREQ(missing->UTF8String(), "(nil)");
  EXPECT_TRUE(boolValue(app.get(), "controlHidden32"));
  EXPECT_FALSE(boolValue(app.get(), "controlHidden64"));
}

}  // namespace
