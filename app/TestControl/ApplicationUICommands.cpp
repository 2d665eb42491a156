/*
 * Carries out the commands that drive windows and controls. perform parses a line, picks an action
 * and queues it on the main queue. There the action finds its target by walking window views,
 * menus or a channel's bound controls, and then clicks or sets it as a user would. perform answers
 * only whether the line was recognised; whether the action found anything is printed later, as
 * "done <command>" on standard output or as a message on standard error.
 */
#include "ApplicationUICommands.h"

#include <AppKit/NSApplication.h>
#include <AppKit/NSButton.h>
#include <AppKit/NSMenu.h>
#include <AppKit/NSMenuItem.h>
#include <AppKit/NSPopUpButton.h>
#include <AppKit/NSSlider.h>
#include <AppKit/NSTextField.h>
#include <AppKit/NSWindow.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSKeyValueBinding.h>
#include <dispatch/dispatch.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>

#include "AppController.h"
#include "AuthDittoBundlePayloadController.h"
#include "KeyChannelBoundControls.h"
#include "KeyChannelController.h"
#include "KeyChannelControllerViewNibbler.h"
#include "MXCBroadcastControl.h"
#include "MainWindowController.h"

namespace ApplicationUICommands {

namespace {

constexpr const char* kInstallerMenuItemTitle = "Install Plug-Ins…";
constexpr const char* kInstallerWindowTitle = "Moxicam Plug-Ins";

// Every view of every window, depth first, until `visit` answers true.
bool findView(const std::function<bool(NSView*)>& visit) {
  // walk is a std::function so that the lambda can call itself; it returns true as soon as visit
  // does, which ends the whole search.
  std::function<bool(NSView*)> walk = [&](NSView* view) {
    if (!view) return false;
    if (visit(view)) return true;
    NSArray* subviews = view->subviews();
    for (NSUInteger i = 0; subviews && i < subviews->count(); ++i)
      if (walk(static_cast<NSView*>(subviews->objectAtIndex(i)))) return true;
    return false;
  };
  NSArray* windows = NSApplication::sharedApplication()->windows();
  // Windows are searched in the application's window order, each from its content view, so the
  // first match in that order wins.
  for (NSUInteger i = 0; i < windows->count(); ++i)
    if (walk(static_cast<NSWindow*>(windows->objectAtIndex(i))->contentView())) return true;
  return false;
}

NSMenuItem* menuItemTitled(NSMenu* menu, NSString* title) {
  NSArray* items = menu ? menu->itemArray() : nullptr;
  for (NSUInteger i = 0; items && i < items->count(); ++i) {
    auto* item = static_cast<NSMenuItem*>(items->objectAtIndex(i));
    if (item->title() && item->title()->isEqualToString(title)) return item;
    // A match inside an earlier item's submenu wins over a later top-level item.
    if (NSMenuItem* found = item->hasSubmenu() ? menuItemTitled(item->submenu(), title) : nullptr)
      return found;
  }
  return nullptr;
}

bool setBroadcast(bool on) {
  return findView([on](NSView* view) {
    auto* control = NSDynamicCast<MXCBroadcastControl>(view);
    RefPtr<NSButton> button = control ? control->rebroadcastButton.get() : nullptr;
    if (!button) return false;
    // Clicks only when the state differs, so "broadcast on" twice leaves it on and still succeeds;
    // without a broadcast control, nothing is found.
    if (control->isBroadcastEnabled() != on) button->performClick(nullptr);
    return true;
  });
}

bool showInstaller() {
  NSApplication* app = NSApplication::sharedApplication();
  NSMenuItem* item = menuItemTitled(app->mainMenu(), NSString::stringWithUTF8String(kInstallerMenuItemTitle));
  // Fails when no item has the title or when the action reaches no target.
  return item && app->sendAction_to_from(item->action(), item->target(), item);
}

bool isInstallerView(NSView* view) {
  NSWindow* window = view->window();
  return window && window->title() &&
         window->title()->isEqualToString(NSString::stringWithUTF8String(kInstallerWindowTitle));
}

// Clicks the row's button whose action is the selector.
bool pressRowButton(const std::string& fileName, const char* selector) {
  NSString* name = NSString::stringWithUTF8String(fileName.c_str());
  return findView([&](NSView* view) {
    auto* button = NSDynamicCast<NSButton>(view);
    auto* row = button ? NSDynamicCast<AuthDittoBundlePayloadController>(button->target()) : nullptr;
    // A button counts only if its target is that file's row controller, it lies in the installer
    // window and its action is the selector, which tells a row's install and remove buttons apart.
    if (!row || !isInstallerView(view) || !row->FileName() || !row->FileName()->isEqualToString(name) ||
        button->action() != sel_registerName(selector))
      return false;
    button->performClick(nullptr);
    return true;
  });
}

// "row <file name> | <what the application carries> | <what is installed>", from the fields bound
// to the row.
void printRows() {
  // The visitor always answers false, so the walk covers every view and prints each field bound to
  // a row, in view order.
  findView([](NSView* view) {
    if (!isInstallerView(view)) return false;
    auto* field = NSDynamicCast<NSTextField>(view);
    // Only a field whose value binding observes a row controller is printed, with the bound key
    // path as its second word.
    NSDictionary* info = field ? field->infoForBinding(NSSTR("objectValue")) : nullptr;
    auto* row = info
                    ? NSDynamicCast<AuthDittoBundlePayloadController>(info->objectForKey(NSObservedObjectKey))
                    : nullptr;
    auto* keyPath = info ? NSDynamicCast<NSString>(info->objectForKey(NSObservedKeyPathKey)) : nullptr;
    if (row && keyPath) {
      NSString* value = field->stringValue();
      std::printf("row %s %s \"%s\"\n", row->FileName() ? row->FileName()->UTF8String() : "-",
                  keyPath->UTF8String(), value ? value->UTF8String() : "");
    }
    return false;
  });
}

// The controller of channel 1 to 8, or null.
KeyChannelController* channelController(int channel) {
  auto* app = NSDynamicCast<AppController>(NSApplication::sharedApplication()->delegate());
  RefPtr<NSObject> window = app ? app->outletMainWindowController.get() : nullptr;
  auto* controller = NSDynamicCast<MainWindowController>(window.get());
  NSArray* channels = controller ? controller->outputChannels() : nullptr;
  // Channel N is index N-1 of the main window controller's channels; 0, negative numbers and
  // numbers past the count give null.
  if (!channels || channel < 1 || NSUInteger(channel) > channels->count()) return nullptr;
  auto* nibbler =
      NSDynamicCast<KeyChannelControllerViewNibbler>(channels->objectAtIndex(NSUInteger(channel - 1)));
  return nibbler ? nibbler->keyChannelController() : nullptr;
}

// The controls of the channel's video and audio controls with the key path each one's value is
// bound to, until `visit` answers true.
bool findBoundControl(int channel, const std::function<bool(NSControl*, const std::string&)>& visit) {
  KeyChannelController* controller = channelController(channel);
  if (!controller) return false;
  for (RefPtr<NSView> panel : {RefPtr<NSView>(controller->outletVideoControlsView.get()),
                               RefPtr<NSView>(controller->outletAudioControlsView.get())}) {
    if (KeyChannelBoundControls::visit(panel.get(), visit)) return true;
  }
  return false;
}

// What a control shows: a pop-up button's chosen title, a slider's number, a check box's state.
std::string shownValue(NSControl* control) {
  // Pop-up buttons are NSButtons too, so they must be checked before the button case.
  if (auto* popUp = NSDynamicCast<NSPopUpButton>(control)) {
    NSString* title = popUp->titleOfSelectedItem();
    return title ? title->UTF8String() : "";
  }
  if (auto* button = NSDynamicCast<NSButton>(control)) return std::to_string(button->state());
  char number[32];
  // Sliders and other controls print their number with six significant digits: 0.5 prints "0.5"
  // and 1234567 prints "1.23457e+06".
  std::snprintf(number, sizeof number, "%.6g", control->doubleValue());
  return number;
}

// "control <channel> <key path> <value>" for each control, and "item <channel> <key path> <title>"
// for each item of a pop-up button, in order.
void printControls(int channel) {
  findBoundControl(channel, [channel](NSControl* control, const std::string& keyPath) {
    std::printf("control %d %s %s\n", channel, keyPath.c_str(), shownValue(control).c_str());
    if (auto* popUp = NSDynamicCast<NSPopUpButton>(control)) {
      for (NSInteger i = 0; i < popUp->numberOfItems(); ++i)
        std::printf("item %d %s %s\n", channel, keyPath.c_str(),
                    popUp->itemAtIndex(i)->title()->UTF8String());
    }
    // Answering false keeps the search going, so every control of the channel is printed.
    return false;
  });
}

bool setControl(int channel, const std::string& keyPath, const std::string& value) {
  return findBoundControl(channel, [&](NSControl* control, const std::string& boundPath) {
    if (boundPath != keyPath) return false;
    if (auto* popUp = NSDynamicCast<NSPopUpButton>(control)) {
      const NSInteger index = popUp->indexOfItemWithTitle(NSString::stringWithUTF8String(value.c_str()));
      // An unknown title answers false, letting the search go on to any other control bound to the
      // same path.
      if (index < 0) return false;
      popUp->performClickOnItemAtIndex(index);
    } else if (auto* slider = NSDynamicCast<NSSlider>(control)) {
      slider->setDoubleValue(std::atof(value.c_str()));
      // Setting the value does not send the action, so it is sent here, as a drag would send it.
      slider->sendAction_to(slider->action(), slider->target());
    } else if (auto* button = NSDynamicCast<NSButton>(control)) {
      // The state is compared with the number given: "1" on a box at 0 clicks it once, while "1"
      // on a box at 1 does nothing and still succeeds.
      if (button->state() != std::atoi(value.c_str())) button->performClick(nullptr);
    } else {
      return false;
    }
    return true;
  });
}

}  // namespace

bool perform(const std::string& line) {
  std::istringstream words(line);
  std::string verb, what, argument;
  // "control 2 someKey 0.4" splits into verb "control", what "2" and argument "someKey 0.4". The
  // argument is the rest of the line, with leading spaces skipped and the newline dropped.
  words >> verb >> what;
  std::getline(words >> std::ws, argument);
  std::function<bool()> action;
  if (verb == "broadcast" && (what == "on" || what == "off")) {
    action = [on = what == "on"] { return setBroadcast(on); };
  } else if (verb == "installer" && what == "show") {
    action = showInstaller;
  } else if (verb == "installer" && what == "rows") {
    action = [] {
      printRows();
      return true;
    };
  } else if (verb == "controls" && !what.empty()) {
    // A channel that is not a number reads as 0 and so finds no controller.
    action = [channel = std::atoi(what.c_str())] {
      if (!channelController(channel)) return false;
      printControls(channel);
      return true;
    };
  } else if (verb == "control" && !what.empty() && argument.find(' ') != std::string::npos) {
    action = [channel = std::atoi(what.c_str()), keyPath = argument.substr(0, argument.find(' ')),
              value = argument.substr(argument.find(' ') + 1)] {
      return setControl(channel, keyPath, value);
    };
  } else if (verb == "installer" && (what == "install" || what == "remove") && !argument.empty()) {
    action = [argument, selector = what == "install" ? "installPayload:" : "removePayload:"] {
      return pressRowButton(argument, selector);
    };
  } else {
    return false;
  }
  // Rebuilt from the parsed words, so runs of spaces between verb, what and argument collapse to
  // one.
  const std::string command = verb + " " + what + (argument.empty() ? "" : " " + argument);
  dispatch_async(dispatch_get_main_queue(), [action, command] {
    if (action()) {
      std::printf("done %s\n", command.c_str());
    } else {
      std::fprintf(stderr, "Moxicam: \"%s\" found nothing to act on\n", command.c_str());
    }
    std::fflush(stdout);
  });
  return true;
}

}  // namespace ApplicationUICommands
