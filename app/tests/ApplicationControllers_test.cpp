// The application's controllers without cameras: the output channel choice as the menu and the
// bindings see it, the channel menu items the delegate collects, the About panel, the output
// preview and the keys that close a panel.
#include <AppKit/NSApplication.h>
#include <AppKit/NSEvent.h>
#include <AppKit/NSMenuItem.h>
#include <AppKit/NSPanel.h>
#include <AppKit/NSScreen.h>
#include <AppKit/NSTextField.h>
#include <Foundation/NSKeyValueBinding.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSValue.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "AboutPanel.h"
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

// A plain window, of a frame of its own, shown.
RefPtr<NSWindow> shownWindow(NSRect frame) {
  RefPtr<NSWindow> window = adopt(NSWindow::alloc()->initWithContentRect_styleMask_backing_defer(
      frame, NSTitledWindowMask | NSClosableWindowMask, NSBackingStoreBuffered, false));
  window->setReleasedWhenClosed(false);
  return window;
}

NSEvent* key(const char* characters, NSEventModifierFlags flags) {
  NSString* text = NSString::stringWithUTF8String(characters);
  return NSEvent::
      keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
          NSEventTypeKeyDown, NSMakePoint(0, 0), flags, 0, 0, nullptr, text, text, false, 0);
}

// The About item opens the About panel (the application's version and the project's); Ctrl+W
// and Esc close the panel or the preview in front, never the main window; Esc with a modifier
// is left to the windows.
TEST(AppControllerWindows, AboutOpensItsPanelAndCloseOrEscapeClosesAPanelButNotTheMainWindow) {
  RefPtr<AppController> app = adopt(static_cast<AppController*>(AppController::alloc()->init()));
  const ChannelMenu menu;
  RefPtr<NSWindow> main = shownWindow(NSMakeRect(100, 300, 1000, 400));
  menu.controller->setWindow(main.get());
  app->outletMainWindowController = menu.controller.get();
  app->installEscapeMonitor();
  main->makeKeyAndOrderFront(nullptr);

  app->performSelector_withObject(sel_registerName("actionAbout:"), nullptr);
  NSPanel* about = AboutPanel::panel();
  ASSERT_TRUE(about->isVisible());
  EXPECT_EQ(NSApplication::sharedApplication()->keyWindow(), about);
  EXPECT_STREQ(about->title()->UTF8String(), "About Moxicam");
  std::string lines;
  NSArray* views = about->contentView()->subviews();
  for (NSUInteger i = 0; i < views->count(); ++i)
    if (auto* field = NSDynamicCast<NSTextField>(views->objectAtIndex(i)))
      lines += std::string(field->stringValue()->UTF8String()) + "\n";
  EXPECT_NE(lines.find("Moxicam\nVersion 2.64.001 (Moxicam project "), std::string::npos) << lines;

  app->performSelector_withObject(sel_registerName("actionCloseWindow:"), nullptr);
  EXPECT_FALSE(about->isVisible()) << "Ctrl+W closes the panel";

  // Esc, through the application's event handling as a key press comes.
  app->performSelector_withObject(sel_registerName("actionAbout:"), nullptr);
  ASSERT_TRUE(about->isVisible());
  NSApplication::sharedApplication()->sendEvent(key("\x1b", NSShiftKeyMask));
  EXPECT_TRUE(about->isVisible()) << "Shift+Esc is no Esc";
  NSApplication::sharedApplication()->sendEvent(key("\x1b", 0));
  EXPECT_FALSE(about->isVisible()) << "Esc closes the panel";

  main->makeKeyAndOrderFront(nullptr);
  EXPECT_FALSE(app->closeFrontWindow(nullptr));
  NSApplication::sharedApplication()->sendEvent(key("\x1b", 0));
  EXPECT_TRUE(main->isVisible()) << "the main window stays";
  app->applicationWillTerminate(nullptr);
}

// Ctrl+P shows the output preview beside the main window, covering nothing of it, and hides it
// again.
TEST(AppControllerWindows, PreviewOutputTogglesThePreviewBesideTheMainWindow) {
  const ChannelMenu menu;
  RefPtr<NSWindow> main = shownWindow(NSMakeRect(100, 300, 1000, 400));
  RefPtr<NSWindow> preview = shownWindow(NSMakeRect(100, 640, 640, 360));
  menu.controller->setWindow(main.get());
  menu.controller->outletPreviewWindow = preview.get();
  main->makeKeyAndOrderFront(nullptr);

  menu.controller->performSelector_withObject(sel_registerName("actionPreviewOutput:"), nullptr);
  EXPECT_TRUE(preview->isVisible());
  if (NSScreen::mainScreen()) {
    EXPECT_FALSE(NSIntersectsRect(preview->frame(), main->frame()))
        << NSStringFromRect(preview->frame())->UTF8String() << " over "
        << NSStringFromRect(main->frame())->UTF8String();
  }
  menu.controller->performSelector_withObject(sel_registerName("actionPreviewOutput:"), nullptr);
  EXPECT_FALSE(preview->isVisible());
  EXPECT_TRUE(main->isVisible());
}

}  // namespace
