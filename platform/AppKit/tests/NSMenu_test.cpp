// The application's main menu: its key equivalents, offered before the key window's first
// responder, with Control standing for Command.
#include <AppKit/AppKit.h>
#include <gtest/gtest.h>
#include <objc/MethodTable.h>

#include <string>
#include <vector>

#include "Headless.h"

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
  std::vector<RefPtr<NSObject>> senders;

 private:
  void record(const char* name, NSObject* sender) {
    actions.push_back(name);
    senders.push_back(RefPtr<NSObject>(sender));
  }
};

// The first responder: records the keys that reach it.
class KeyView : public NSView {
  OBJC_CLASS_DECL(KeyView, NSView)
 public:
  bool acceptsFirstResponder() override { return true; }
  void keyDown(NSEvent* event) override {
    keys.push_back(event->charactersIgnoringModifiers()->UTF8String());
  }
  std::vector<std::string> keys;
};

}  // namespace

OBJC_CLASS_DEFINE(ActionRecorder)
OBJC_METHODS(ActionRecorder, OBJC_METHOD("one:", &ActionRecorder::one),
             OBJC_METHOD("two:", &ActionRecorder::two), OBJC_METHOD("reset:", &ActionRecorder::reset),
             OBJC_METHOD("option:", &ActionRecorder::option), OBJC_METHOD("quit:", &ActionRecorder::quit))
OBJC_CLASS_DEFINE(KeyView)

namespace {

NSMenuItem* addItem(NSMenu* menu, const char* title, const char* action, const char* key, NSObject* target) {
  NSMenuItem* item = menu->addItemWithTitle_action_keyEquivalent(NSString::stringWithUTF8String(title),
                                                                 action ? sel_registerName(action) : nullptr,
                                                                 NSString::stringWithUTF8String(key));
  item->setTarget(target);
  return item;
}

NSMenu* addSubmenu(NSMenu* bar, const char* title) {
  RefPtr<NSMenu> menu = adopt(NSMenu::alloc()->initWithTitle(NSString::stringWithUTF8String(title)));
  addItem(bar, title, nullptr, "", nullptr)->setSubmenu(menu.get());
  return menu.get();
}

// A main menu like the application's ("App" with Quit, "Channel" with its channels, one of
// them disabled), and a key window with a first responder that records keys.
struct Application {
  Application() {
    recorder = adopt(static_cast<ActionRecorder*>(ActionRecorder::alloc()->init()));
    mainMenu = adopt(NSMenu::alloc()->initWithTitle(NSSTR("Main Menu")));
    NSMenu* app = addSubmenu(mainMenu.get(), "App");
    quit = addItem(app, "Quit", "quit:", "q", recorder.get());
    NSMenu* channel = addSubmenu(mainMenu.get(), "Channel");
    one = addItem(channel, "Channel 1", "one:", "1", recorder.get());
    two = addItem(channel, "Channel 2", "two:", "2", recorder.get());
    three = addItem(channel, "Channel 3", "one:", "3", recorder.get());
    three->setEnabled(false);
    addItem(channel, "Reset All", "reset:", "N", recorder.get());
    addItem(channel, "Options", "option:", "o", recorder.get())
        ->setKeyEquivalentModifierMask(NSAlternateKeyMask);
    addItem(channel, "Nobody", "nobody:", "9", recorder.get());
    NSApplication::sharedApplication()->setMainMenu(mainMenu.get());

    window = adopt(NSWindow::alloc()->initWithContentRect_styleMask_backing_defer(
        NSMakeRect(100, 200, 400, 150), NSTitledWindowMask, NSBackingStoreBuffered, false));
    keyView = adopt(static_cast<KeyView*>(KeyView::alloc()->initWithFrame(NSMakeRect(0, 0, 50, 50))));
    window->contentView()->addSubview(keyView.get());
    window->makeKeyAndOrderFront(nullptr);
    window->makeFirstResponder(keyView.get());
  }
  ~Application() {
    NSApplication::sharedApplication()->setMainMenu(nullptr);
    window->orderOut(nullptr);
  }

  RefPtr<ActionRecorder> recorder;
  RefPtr<NSMenu> mainMenu;
  NSMenuItem *quit, *one, *two, *three;
  RefPtr<NSWindow> window;
  RefPtr<KeyView> keyView;
};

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

}  // namespace
