// The application's main menu: its key equivalents, offered before the key window's first
// responder (Control standing for Command), and its menu bar at the top of the main window,
// whose titles open their menus and whose items send their actions.
#include <AppKit/AppKit.h>
#include <gtest/gtest.h>
#include <objc/MethodTable.h>

#include <string>
#include <vector>

#include "Headless.h"
#include "WindowClicks.h"
#include "WindowPixels.h"

namespace {

// Records the actions it is sent, by name, with their senders.
class ActionRecorder : public NSObject {
  OBJC_CLASS_DECL(ActionRecorder, NSObject)
 public:
  void one(NSObject* sender) { record("one", sender); }
  void two(NSObject* sender) { record("two", sender); }
  void reset(NSObject* sender) { record("reset", sender); }
  void option(NSObject* sender) { record("option", sender); }
  void quit(NSObject* sender) { record("quit", sender); }
  std::vector<std::string> actions;
  // Holds a reference to each sender so a test can compare it by pointer with the item that sent
  // the action.
  std::vector<RefPtr<NSObject>> senders;

 private:
  void record(const char* name, NSObject* sender) {
    actions.push_back(name);
    senders.push_back(RefPtr<NSObject>(sender));
  }
};

// The first responder: records the keys and clicks that reach it.
class KeyView : public NSView {
  OBJC_CLASS_DECL(KeyView, NSView)
 public:
  // Returning true lets makeFirstResponder take this view, so keys the menu does not claim arrive
  // here.
  bool acceptsFirstResponder() override { return true; }
  void keyDown(NSEvent* event) override {
    // The key helper gives the same text with and without modifiers, so the log compares directly
    // with each case's characters.
    keys.push_back(event->charactersIgnoringModifiers()->UTF8String());
  }
  void mouseDown(NSEvent*) override { ++clicks; }
  std::vector<std::string> keys;
  int clicks = 0;
};

}  // namespace

// Registers the action methods under colon-ended selector names that match the action strings
// passed to addItem. No method is registered for nobody:, so that item's action has no receiver.
OBJC_CLASS_DEFINE(ActionRecorder)
OBJC_METHODS(ActionRecorder, OBJC_METHOD("one:", &ActionRecorder::one),
             OBJC_METHOD("two:", &ActionRecorder::two), OBJC_METHOD("reset:", &ActionRecorder::reset),
             OBJC_METHOD("option:", &ActionRecorder::option), OBJC_METHOD("quit:", &ActionRecorder::quit))
OBJC_CLASS_DEFINE(KeyView)

namespace {

using appkit_test::click;
using appkit_test::WindowPixels;

// Adds an item whose action is the selector registered under action, or no action when action is
// null, sets its target, and returns the item so callers can adjust it.
NSMenuItem* addItem(NSMenu* menu, const char* title, const char* action, const char* key, NSObject* target) {
  NSMenuItem* item = menu->addItemWithTitle_action_keyEquivalent(NSString::stringWithUTF8String(title),
                                                                 action ? sel_registerName(action) : nullptr,
                                                                 NSString::stringWithUTF8String(key));
  item->setTarget(target);
  return item;
}

// Makes a titled submenu and hangs it from a new item on bar that has no action or key. menu's own
// reference ends on return.
NSMenu* addSubmenu(NSMenu* bar, const char* title) {
  RefPtr<NSMenu> menu = adopt(NSMenu::alloc()->initWithTitle(NSString::stringWithUTF8String(title)));
  addItem(bar, title, nullptr, "", nullptr)->setSubmenu(menu.get());
  return menu.get();
}

// A main menu like the application's ("App" with Quit, "Channel" with its channels, one of
// them disabled), and a main window with a first responder that records keys.
struct Application {
  // The main menu is set before the window is created and shown.
  Application() {
    recorder = adopt(static_cast<ActionRecorder*>(ActionRecorder::alloc()->init()));
    mainMenu = adopt(NSMenu::alloc()->initWithTitle(NSSTR("Main Menu")));
    NSMenu* app = addSubmenu(mainMenu.get(), "App");
    quit = addItem(app, "Quit", "quit:", "q", recorder.get());
    NSMenu* channel = addSubmenu(mainMenu.get(), "Channel");
    one = addItem(channel, "Channel 1", "one:", "1", recorder.get());
    two = addItem(channel, "Channel 2", "two:", "2", recorder.get());
    // Channel 3 reuses one: with key 3 and is disabled. If its key fired, "one" would be recorded,
    // which the disabled_item case rules out.
    three = addItem(channel, "Channel 3", "one:", "3", recorder.get());
    three->setEnabled(false);
    // A capital N as the key equivalent asks for Shift, so the reset case presses n with Control
    // and Shift.
    addItem(channel, "Reset All", "reset:", "N", recorder.get());
    // This item's modifier is Option in place of the default, so o matches with Option and not
    // with Control.
    addItem(channel, "Options", "option:", "o", recorder.get())
        ->setKeyEquivalentModifierMask(NSAlternateKeyMask);
    // The recorder answers no nobody: selector, so this item's key falls through to the first
    // responder and its title draws grey.
    addItem(channel, "Nobody", "nobody:", "9", recorder.get());
    NSApplication::sharedApplication()->setMainMenu(mainMenu.get());

    contentRect = NSMakeRect(100, 200, 400, 150);
    window = adopt(NSWindow::alloc()->initWithContentRect_styleMask_backing_defer(
        contentRect, NSTitledWindowMask, NSBackingStoreBuffered, false));
    window->setBackgroundColor(NSColor::whiteColor());
    // Kept so tests can read the content frame; the bar lies above it.
    content = RefPtr<NSView>(window->contentView());
    keyView = adopt(static_cast<KeyView*>(KeyView::alloc()->initWithFrame(NSMakeRect(0, 0, 50, 50))));
    content->addSubview(keyView.get());
    window->makeKeyAndOrderFront(nullptr);
    window->makeFirstResponder(keyView.get());
  }
  // Removes the main menu and hides the window so the next test starts with no bar and no visible
  // window.
  ~Application() {
    NSApplication::sharedApplication()->setMainMenu(nullptr);
    window->orderOut(nullptr);
  }

  // The menu window that is open, if any.
  RefPtr<NSWindow> openMenu() const {
    // Returns the first visible window at the pop-up menu level, or null when no menu is open.
    for (NSObject* object : *NSApplication::sharedApplication()->windows()) {
      auto* shown = static_cast<NSWindow*>(object);
      if (shown->isVisible() && shown->level() == NSPopUpMenuWindowLevel) return RefPtr<NSWindow>(shown);
    }
    return nullptr;
  }

  RefPtr<ActionRecorder> recorder;
  RefPtr<NSMenu> mainMenu;
  NSMenuItem *quit, *one, *two, *three;
  NSRect contentRect;
  RefPtr<NSWindow> window;
  RefPtr<NSView> content;
  RefPtr<KeyView> keyView;
};

// Uses the same text for characters and charactersIgnoringModifiers, so whether a key matches
// depends only on flags.
NSEvent* key(NSWindow* window, const char* characters, NSEventModifierFlags flags) {
  NSString* text = NSString::stringWithUTF8String(characters);
  return NSEvent::
      keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
          NSEventTypeKeyDown, NSZeroPoint, flags, 0, window->windowNumber(), nullptr, text, text, false, 0);
}

struct KeyCase {
  const char* name;
  const char* characters;
  NSEventModifierFlags flags;
  const char* action;  // null: no item takes the key, and the first responder gets it
};

class KeyEquivalents : public testing::TestWithParam<KeyCase> {};

// Each case sends one key-down straight to sendEvent. With an action, the recorder must hold
// exactly that action and the first responder no key. Without one, nothing is recorded and the
// first responder gets the characters.
TEST_P(KeyEquivalents, GoToTheMenuItemTheyPressBeforeTheFirstResponder) {
  objc::AutoreleasePool pool;
  const KeyCase& c = GetParam();
  Application application;
  NSApplication::sharedApplication()->sendEvent(key(application.window.get(), c.characters, c.flags));
  if (c.action) {
    EXPECT_EQ(application.recorder->actions, std::vector<std::string>{c.action});
    EXPECT_TRUE(application.keyView->keys.empty()) << "the menu took the key";
  } else {
    EXPECT_TRUE(application.recorder->actions.empty()) << application.recorder->actions[0];
    EXPECT_EQ(application.keyView->keys, std::vector<std::string>{c.characters});
  }
}

// with_a_modifier_too_many fails because Shift is extra for an item that asks only for Command,
// while caps lock is ignored. upper_case_without_shift fails because item N asks for Shift. The
// last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyEquivalents,
    testing::Values(KeyCase{"control_stands_for_command", "1", NSControlKeyMask, "one"},
                    KeyCase{"command", "1", NSCommandKeyMask, "one"},
                    KeyCase{"caps_lock_does_not_count", "2", NSControlKeyMask | NSAlphaShiftKeyMask, "two"},
                    KeyCase{"in_another_submenu", "q", NSControlKeyMask, "quit"},
                    KeyCase{"without_its_modifier", "1", 0, nullptr},
                    KeyCase{"with_a_modifier_too_many", "1", NSControlKeyMask | NSShiftKeyMask, nullptr},
                    KeyCase{"disabled_item", "3", NSControlKeyMask, nullptr},
                    KeyCase{"upper_case_asks_for_shift", "n", NSControlKeyMask | NSShiftKeyMask, "reset"},
                    KeyCase{"upper_case_without_shift", "n", NSControlKeyMask, nullptr},
                    KeyCase{"an_item_of_option", "o", NSAlternateKeyMask, "option"},
                    KeyCase{"option_item_with_control", "o", NSControlKeyMask, nullptr},
                    KeyCase{"an_action_nobody_answers", "9", NSControlKeyMask, nullptr},
                    KeyCase{"a_key_of_no_item", "x", NSControlKeyMask, nullptr}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// The content rect stays fixed on screen while the frame grows upward by the bar: same origin,
// larger height. contentRectForFrameRect still gives the content rect, so the bar counts as frame,
// not content.
TEST(MenuBar, SitsAboveTheMainWindowsContentWhichKeepsItsPlace) {
  objc::AutoreleasePool pool;
  Application application;
  NSWindow* window = application.window.get();
  const NSRect content = window->convertRectToScreen(application.content->frame());
  EXPECT_TRUE(NSEqualRects(content, application.contentRect)) << NSStringFromRect(content)->UTF8String();
  EXPECT_GT(window->frame().size.height, application.contentRect.size.height) << "the window grew";
  EXPECT_EQ(window->frame().origin.y, application.contentRect.origin.y) << "upwards";
  EXPECT_TRUE(NSEqualRects(window->contentRectForFrameRect(window->frame()), application.contentRect));

  // A panel shown later gets no menu bar of its own.
  RefPtr<NSPanel> panel =
      adopt(static_cast<NSPanel*>(NSPanel::alloc()->initWithContentRect_styleMask_backing_defer(
          NSMakeRect(0, 0, 100, 100), NSTitledWindowMask, NSBackingStoreBuffered, false)));
  panel->orderFront(nullptr);
  // The panel's frame stays at its content height of 100, so no bar was added to it.
  EXPECT_EQ(panel->frame().size.height, 100);
  panel->orderOut(nullptr);

  // Without a main menu the bar goes, and the content stays where it is.
  NSApplication::sharedApplication()->setMainMenu(nullptr);
  // With the bar gone, the frame shrinks back to exactly the content rect, origin unchanged.
  EXPECT_TRUE(NSEqualRects(window->frame(), application.contentRect));
}

TEST(MenuBar, AClickOnATitleOpensItsMenuAndAClickOnAnItemSendsItsAction) {
  objc::AutoreleasePool pool;
  Application application;
  application.one->setState(NSOnState);
  NSWindow* window = application.window.get();
  // The bar strip in window coordinates runs from the content's top to the frame's top, full
  // width. Its height is the frame height minus the 150-point content height.
  const NSRect bar = NSMakeRect(0, NSMaxY(application.content->frame()), window->frame().size.width,
                                window->frame().size.height - application.content->frame().size.height);
  const WindowPixels shown(window);
  EXPECT_EQ(shown.differingOutside(bar, 0xFFFFFFFF), 0) << "the bar draws in its strip only";
  // Finds the x positions of inked runs in the strip; two runs mean two titles, and titles[1]
  // belongs to Channel.
  const std::vector<CGFloat> titles = shown.inkColumns(bar, 5);
  ASSERT_EQ(titles.size(), 2u) << "the titles App and Channel";

  click(window, NSMakePoint(titles[1], NSMidY(bar)));
  RefPtr<NSWindow> menu = application.openMenu();
  ASSERT_TRUE(menu) << "no menu opened";
  // The menu opens directly under the bar: its top edge meets the bar's bottom in screen
  // coordinates.
  EXPECT_EQ(NSMaxY(menu->frame()), NSMinY(window->convertRectToScreen(bar))) << "under the bar";

  const WindowPixels items(menu.get());
  const NSRect all = NSMakeRect(0, 0, items.width(), items.height());
  // Rows of dark text for the items that can act: Channel 1, Channel 2, Reset All and Options.
  // Channel 3 (disabled) and Nobody (whose action nobody answers) are grey.
  const std::vector<CGFloat> rows = items.inkRows(all, 2);
  ASSERT_EQ(rows.size(), 4u);
  // Channel 3 lies between Channel 2 (rows[1]) and Reset All (rows[2]), so its row is taken as
  // their midpoint.
  const CGFloat channel3 = (rows[1] + rows[2]) / 2;
  const NSRect greyRow = NSMakeRect(0, channel3 - 5, items.width(), 10);
  // No dark ink may fall in a 10-point band around Channel 3, yet more than four pixels on its
  // centre line must have a lowest byte below 0xC0, which shows its title drawn in grey.
  EXPECT_EQ(items.inkIn(greyRow), 0);
  int grey = 0;
  for (int x = 0; x < items.width(); ++x) grey += (items.at(x, int(channel3)) & 0xFF) < 0xC0;
  EXPECT_GT(grey, 4) << "Channel 3's grey title";
  // Channel 1 is on: its row alone has a mark in front of its title.
  const std::vector<CGFloat> marks = items.inkRows(NSMakeRect(0, 0, 20, items.height()), 2);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_NEAR(marks[0], rows[0], 3);
  // The key equivalents show at the right, in the same rows.
  const std::vector<CGFloat> keys = items.inkRows(NSMakeRect(items.width() - 50, 0, 50, items.height()), 2);
  ASSERT_EQ(keys.size(), rows.size());
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_NEAR(keys[i], rows[i], 3) << i;

  // A click on the disabled item leaves the menu open; one on Channel 2 sends its action.
  click(menu.get(), NSMakePoint(40, channel3));
  EXPECT_TRUE(menu->isVisible());
  EXPECT_TRUE(application.recorder->actions.empty());
  click(menu.get(), NSMakePoint(40, rows[1]));
  EXPECT_FALSE(menu->isVisible()) << "choosing closes the menu";
  ASSERT_EQ(application.recorder->actions, std::vector<std::string>{"two"});
  // The sender recorded is the chosen item itself.
  EXPECT_EQ(application.recorder->senders[0].get(), application.two);
}

// Each phase opens the menu by clicking its title, then closes it another way: a second click on
// the title, Escape, then a click in the content. Each time, nothing may pass through to the
// content.
TEST(MenuBar, AClickElsewhereOrEscapeClosesTheMenuAndGoesNoFurther) {
  objc::AutoreleasePool pool;
  Application application;
  NSWindow* window = application.window.get();
  // This point lies inside the bar, 10 points above the content's top and 20 points from the left.
  const NSPoint title = NSMakePoint(20, application.content->frame().size.height + 10);
  click(window, title);
  RefPtr<NSWindow> menu = application.openMenu();
  ASSERT_TRUE(menu);
  // A click on the title of the open menu closes it.
  click(window, title);
  EXPECT_FALSE(menu->isVisible());

  click(window, title);
  menu = application.openMenu();
  ASSERT_TRUE(menu);
  // Escape goes through sendEvent like any key, and the open menu must consume it rather than pass
  // it to the first responder.
  NSApplication::sharedApplication()->sendEvent(key(window, "\x1b", 0));
  EXPECT_FALSE(menu->isVisible());
  EXPECT_TRUE(application.keyView->keys.empty()) << "Escape only closed the menu";

  click(window, title);
  menu = application.openMenu();
  ASSERT_TRUE(menu);
  // (25, 25) lies inside keyView's 50x50 frame, so a click that reached the content would raise
  // clicks.
  click(window, NSMakePoint(25, 25));
  EXPECT_FALSE(menu->isVisible());
  EXPECT_EQ(application.keyView->clicks, 0) << "the click went no further";
}

}  // namespace
