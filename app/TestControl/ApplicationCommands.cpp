/*
 * Reads test command lines from standard input on a detached thread and hands each to the first
 * verb function that accepts it. The verbs here post their work to the main queue, so AppKit
 * objects are reached from there rather than from the reading thread. Channels are numbered from 1
 * in commands and from 0 in the arrays and selection they map to. Results go to standard output
 * with a flush, so a reading process sees each line at once.
 */
#include "ApplicationCommands.h"

#include <AppKit/NSApplication.h>
#include <AppKit/NSMenuItem.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSValue.h>
#include <dispatch/dispatch.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "AppController.h"
#include "ApplicationStartup.h"
#include "ApplicationUICommands.h"
#include "KeyChannelController.h"
#include "KeyChannelControllerViewNibbler.h"
#include "KeyChannelMonitorView.h"
#include "MainWindowController.h"
#include "NSOGLVideoCVInputFilterAV.h"

namespace ApplicationCommands {

namespace {

// Channel N is the menu item at index N-1, so "channel 3" sends the third item's action; numbers
// out of range only print a message.
void selectChannel(int channel) {
  dispatch_async(dispatch_get_main_queue(), [channel] {
    NSApplication* app = NSApplication::sharedApplication();
    auto* controller = NSDynamicCast<AppController>(app->delegate());
    NSArray* items = controller ? controller->outputChannelMenuItems() : nullptr;
    if (!items || channel < 1 || NSUInteger(channel) > items->count()) {
      std::fprintf(stderr, "Moxicam: no channel %d\n", channel);
      return;
    }
    auto* item = static_cast<NSMenuItem*>(items->objectAtIndex(NSUInteger(channel - 1)));
    // As a click on the menu item does.
    app->sendAction_to_from(item->action(), item->target(), item);
  });
}

// As a control bound to the main window controller's selection sets it.
void bindChannel(int channel) {
  dispatch_async(dispatch_get_main_queue(), [channel] {
    auto* controller = NSDynamicCast<AppController>(NSApplication::sharedApplication()->delegate());
    RefPtr<NSObject> window = controller ? controller->outletMainWindowController.get() : nullptr;
    // The range 1 to 8 is fixed here rather than read from the controller; "bind channel 2" sets
    // outputChannel to 1.
    if (!window || channel < 1 || channel > 8) {
      std::fprintf(stderr, "Moxicam: no channel %d\n", channel);
      return;
    }
    window->setValue_forKey(NSNumber::numberWithInteger(channel - 1), NSSTR("outputChannel"));
  });
}

// As the camera menu of a channel picks a camera by its name; says which camera the channel
// then has (standard output), "No Camera" when none of that name stands.
void selectCamera(int channel, std::string name) {
  dispatch_async(dispatch_get_main_queue(), [channel, name] {
    auto* app = NSDynamicCast<AppController>(NSApplication::sharedApplication()->delegate());
    RefPtr<NSObject> window = app ? app->outletMainWindowController.get() : nullptr;
    auto* controller = NSDynamicCast<MainWindowController>(window.get());
    NSArray* channels = controller ? controller->outputChannels() : nullptr;
    auto* nibbler =
        channels && channel >= 1 && NSUInteger(channel) <= channels->count()
            ? NSDynamicCast<KeyChannelControllerViewNibbler>(channels->objectAtIndex(NSUInteger(channel - 1)))
            : nullptr;
    // A missing link anywhere from the application delegate to the input filter ends in the same
    // message.
    KeyChannelController* key = nibbler ? nibbler->keyChannelController() : nullptr;
    RefPtr<NSOGLVideoCVInputFilterAV> input = key ? key->outletVideoCaptureInputFilter.get() : nullptr;
    if (!input) {
      std::fprintf(stderr, "Moxicam: no channel %d\n", channel);
      return;
    }
    // Set by key-value coding, as the camera menu's binding would set it; reading the name back
    // reports what the filter kept, not what was asked for.
    input->setValue_forKey(NSString::stringWithUTF8String(name.c_str()),
                           NSSTR("selectedVideoDeviceLocalizedName"));
    NSString* selected = input->selectedVideoDeviceLocalizedName();
    std::printf("channel %d camera %s\n", channel, selected ? selected->UTF8String() : "No Camera");
    std::fflush(stdout);
  });
}

// How many frames each channel has keyed, channel 1 first, on one line (standard output).
void printKeyedFrames() {
  dispatch_async(dispatch_get_main_queue(), [] {
    auto* app = NSDynamicCast<AppController>(NSApplication::sharedApplication()->delegate());
    RefPtr<NSObject> window = app ? app->outletMainWindowController.get() : nullptr;
    auto* controller = NSDynamicCast<MainWindowController>(window.get());
    NSArray* channels = controller ? controller->outputChannels() : nullptr;
    std::string line = "keyed frames";
    for (NSUInteger i = 0; channels && i < channels->count(); ++i) {
      auto* nibbler = NSDynamicCast<KeyChannelControllerViewNibbler>(channels->objectAtIndex(i));
      KeyChannelController* key = nibbler ? nibbler->keyChannelController() : nullptr;
      RefPtr<KeyChannelMonitorView> view = key ? key->outletChannelMonitorView.get() : nullptr;
      // A channel without a monitor view prints 0, so the line always has one number per channel;
      // three channels might print "keyed frames 120 118 0".
      line += " " + std::to_string(view ? view->keyedFrameCount() : 0);
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  });
}

// The verbs, each answering false when the line is not its command; the first of the table
// that takes a line acts on it, and a quit ends the reading.
bool channelVerb(const std::string& line) {
  int channel = 0;
  // The line "bind channel 2" fails here at its first letter, so channelVerb coming first in the
  // table does not take it.
  if (std::sscanf(line.c_str(), "channel %d", &channel) != 1) return false;
  selectChannel(channel);
  return true;
}

bool bindVerb(const std::string& line) {
  int channel = 0;
  if (std::sscanf(line.c_str(), "bind channel %d", &channel) != 1) return false;
  bindChannel(channel);
  return true;
}

bool cameraVerb(const std::string& line) {
  int channel = 0, used = 0;
  // %n records how far the match got, past the spaces after the number. For "camera 2 Desk Cam\n",
  // channel is 2 and used is 9, which leaves the name "Desk Cam" once the line end is trimmed.
  // used stays 0 when %n was not reached.
  if (std::sscanf(line.c_str(), "camera %d %n", &channel, &used) != 1 || used == 0) return false;
  std::string name = line.substr(size_t(used));
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  selectCamera(channel, name);
  return true;
}

bool keyedFramesVerb(const std::string& line) {
  // rfind at position 0 is a prefix test, so trailing text and the newline are ignored.
  if (line.rfind("keyed frames", 0) != 0) return false;
  printKeyedFrames();
  return true;
}

bool quitVerb(const std::string& line) {
  if (line.rfind("quit", 0) != 0) return false;
  ApplicationStartup::terminateOnMainThread();
  return true;
}

// Tried in order until one answers true; quit is not in the table because the reading loop checks
// it first.
constexpr bool (*kVerbs[])(const std::string&) = {channelVerb, bindVerb, cameraVerb, keyedFramesVerb,
                                                  ApplicationUICommands::perform};

}  // namespace

void startInput() {
  const char* enabled = std::getenv("MOXICAM_APP_COMMANDS");
  // When the variable is unset or empty, standard input is never read.
  if (!enabled || !*enabled) return;
  std::thread([] {
    pthread_setname_np(pthread_self(), "test commands");
    char line[256];
    // The loop ends at end of input; the newline that fgets keeps is trimmed or skipped by the
    // verbs' own parsing.
    while (std::fgets(line, sizeof line, stdin)) {
      const std::string text(line);
      // Nothing is read after a quit.
      if (quitVerb(text)) return;
      for (auto* verb : kVerbs)
        if (verb(text)) break;
    }
  }).detach();
}

}  // namespace ApplicationCommands
