/*
 * Acts as the application delegate and the target of the menu actions. At launch it waits for the
 * permission prompts on the startup queue, collects the channel menu items and shares them with
 * the main window controller. When launching finishes it shows the window, installs an Esc key
 * monitor and reports startup. File and preview actions are forwarded by selector to the main
 * window controller, and the eight channel actions become channel indices 0 to 7. Two switches are
 * stored in user defaults and read back as YES unless a number says otherwise. The controller is
 * looked up through a weak outlet on each use, so every step skips its work when the outlet is
 * unset.
 */
#include "AppController.h"

#include <AppKit/NSApplication.h>
#include <AppKit/NSEvent.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSUserDefaults.h>
#include <Foundation/NSValue.h>
#include <dispatch/dispatch.h>
#include <objc/MethodTable.h>

#include "AboutPanel.h"
#include "ApplicationStartup.h"
#include "MainWindowController.h"
#include "UILocalLanguageStringID.h"

// Each selector string here must match the action that the menu items send, and the property keys
// are the names that bindings and outlets use.
OBJC_CLASS_DEFINE(AppController)
OBJC_METHODS(AppController,
             OBJC_METHOD("applicationWillFinishLaunching:", &AppController::applicationWillFinishLaunching),
             OBJC_METHOD("applicationDidFinishLaunching:", &AppController::applicationDidFinishLaunching),
             OBJC_METHOD("applicationWillTerminate:", &AppController::applicationWillTerminate),
             OBJC_METHOD("actionFileNew:", &AppController::actionFileNew),
             OBJC_METHOD("actionPreviewOutput:", &AppController::actionPreviewOutput),
             OBJC_METHOD("actionAbout:", &AppController::actionAbout),
             OBJC_METHOD("actionCloseWindow:", &AppController::actionCloseWindow),
             OBJC_METHOD("selectChannel0:", &AppController::selectChannel0),
             OBJC_METHOD("selectChannel1:", &AppController::selectChannel1),
             OBJC_METHOD("selectChannel2:", &AppController::selectChannel2),
             OBJC_METHOD("selectChannel3:", &AppController::selectChannel3),
             OBJC_METHOD("selectChannel4:", &AppController::selectChannel4),
             OBJC_METHOD("selectChannel5:", &AppController::selectChannel5),
             OBJC_METHOD("selectChannel6:", &AppController::selectChannel6),
             OBJC_METHOD("selectChannel7:", &AppController::selectChannel7))
NS_PROPERTIES(AppController,
              NS_OUTLET("outletMainWindowController", &AppController::outletMainWindowController),
              NS_OUTLET("outletChannelOneMenuItem", &AppController::outletChannelOneMenuItem),
              NS_OUTLET("outletChannelTwoMenuItem", &AppController::outletChannelTwoMenuItem),
              NS_OUTLET("outletChannelThreeMenuItem", &AppController::outletChannelThreeMenuItem),
              NS_OUTLET("outletChannelFourMenuItem", &AppController::outletChannelFourMenuItem),
              NS_OUTLET("outletChannelFiveMenuItem", &AppController::outletChannelFiveMenuItem),
              NS_OUTLET("outletChannelSixMenuItem", &AppController::outletChannelSixMenuItem),
              NS_OUTLET("outletChannelSevenMenuItem", &AppController::outletChannelSevenMenuItem),
              NS_OUTLET("outletChannelEightMenuItem", &AppController::outletChannelEightMenuItem),
              NS_OUTLET("_AboutAppMenuItem", &AppController::_AboutAppMenuItem),
              NS_PROPERTY("outputChannelMenuItems", &AppController::outputChannelMenuItems,
                          &AppController::setOutputChannelMenuItems),
              NS_READONLY_PROPERTY("controlVisible32", &AppController::controlVisible32),
              NS_READONLY_PROPERTY("controlVisible64", &AppController::controlVisible64),
              NS_READONLY_PROPERTY("controlHidden32", &AppController::controlHidden32),
              NS_READONLY_PROPERTY("controlHidden64", &AppController::controlHidden64),
              NS_READONLY_PROPERTY("applicationVersion", &AppController::applicationVersion),
              NS_PROPERTY("loadGrabberAppVDIG", &AppController::loadGrabberAppVDIGValue,
                          &AppController::setLoadGrabberAppVDIGValue),
              NS_PROPERTY("loadAVFoundationVDIG", &AppController::loadAVFoundationVDIGValue,
                          &AppController::setLoadAVFoundationVDIGValue))

namespace {

// The format takes two C strings, the application name and then the version.
const UILocalLanguageStringID sAboutFormat("app.string.about.format", "About %s %s");

// A missing key and a value of the wrong type both read as YES. A string saved under the key, for
// example, is discarded and YES is returned.
NSObject* switchValue(NSString* key) {
  NSUserDefaults* defaults = NSUserDefaults::standardUserDefaults();
  NSObject* value = defaults->objectForKey(key);
  if (NSDynamicCast<NSNumber>(value)) return value;
  // A switch is saved as a number: anything else under its key was not written by us.
  if (value) defaults->discardUnreadableObjectForKey(key);
  return NSNumber::numberWithBool(true);
}

void setSwitchValue(NSObject* value, NSString* key) {
  NSUserDefaults* defaults = NSUserDefaults::standardUserDefaults();
  // The value is stored as given and written out at once; a non-number is discarded by the next
  // read.
  defaults->setObject_forKey(value, key);
  defaults->synchronize();
}

}  // namespace

NSObject* AppController::loadGrabberAppVDIG() { return switchValue(NSSTR("loadGrabberAppVDIG")); }
void AppController::setLoadGrabberAppVDIG(NSObject* value) {
  setSwitchValue(value, NSSTR("loadGrabberAppVDIG"));
}
NSObject* AppController::loadAVFoundationVDIG() { return switchValue(NSSTR("loadAVFoundationVDIG")); }
void AppController::setLoadAVFoundationVDIG(NSObject* value) {
  setSwitchValue(value, NSSTR("loadAVFoundationVDIG"));
}

NSString* AppController::applicationVersion() const {
  return NSString::stringWithUTF8String(kApplicationVersion);
}

// Any key that has no property reads as the string "(nil)" instead of raising the usual
// undefined-key exception.
NSObject* AppController::valueForUndefinedKey(NSString*) { return NSSTR("(nil)"); }

RefPtr<MainWindowController> AppController::mainWindowController() const {
  RefPtr<NSObject> controller = outletMainWindowController.get();
  // NSDynamicCast gives null when the outlet holds some other class, so callers treat that like a
  // missing controller.
  return RefPtr<MainWindowController>(NSDynamicCast<MainWindowController>(controller.get()));
}

void AppController::forward(const char* selector, NSObject* sender) {
  // The selector is sent to whatever object the outlet holds; nothing happens when the outlet is
  // unset.
  if (RefPtr<NSObject> controller = outletMainWindowController.get())
    controller->performSelector_withObject(sel_registerName(selector), sender);
}

void AppController::awakeFromNib() {
  if (RefPtr<NSMenuItem> about = _AboutAppMenuItem.get()) {
    // With the format shown and version "1.0", the title becomes "About Moxicam 1.0x64", with
    // "x64" joined directly to the text.
    NSString* text =
        NSString::stringWithFormat(UILocalLanguageStringWithID(sAboutFormat), "Moxicam", kApplicationVersion);
    about->setTitle(NSString::stringWithFormat(NSSTR("%@x64"), text));
  }
  // The main window is loaded here, before launching finishes.
  if (RefPtr<MainWindowController> controller = mainWindowController()) controller->loadWindow();
}

void AppController::applicationWillFinishLaunching(NSNotification*) {
  // The prompts run on the same serial queue: this returns once the user has answered them.
  dispatch_sync(ApplicationStartup::preMainNibDispatchQueue(), [] {
    NSLog(
        NSSTR("%s User has been prompted to grant permissions to audio/video devices and screen recording\n"),
        "-[AppController applicationWillFinishLaunching:]_block_invoke");
  });
  NSMutableArray* items = NSMutableArray::array();
  // Outlets are taken in order and the loop stops at the first unset one: if the third is missing,
  // only the first two items are kept, even when later outlets are set.
  for (const WeakPtr<NSMenuItem>* outlet :
       {&outletChannelOneMenuItem, &outletChannelTwoMenuItem, &outletChannelThreeMenuItem,
        &outletChannelFourMenuItem, &outletChannelFiveMenuItem, &outletChannelSixMenuItem,
        &outletChannelSevenMenuItem, &outletChannelEightMenuItem}) {
    RefPtr<NSMenuItem> item = outlet->get();
    if (!item) break;
    items->addObject(item.get());
  }
  setOutputChannelMenuItems(items);
  if (RefPtr<MainWindowController> controller = mainWindowController())
    controller->setOutputChannelMenuItems(items);
}

// With no main window controller, the window, the Esc monitor and both reports are all skipped.
void AppController::applicationDidFinishLaunching(NSNotification* notification) {
  RefPtr<MainWindowController> controller = mainWindowController();
  if (!controller) return;
  // The controller hears of the launch before its window is shown.
  controller->applicationDidFinishLaunching(notification);
  controller->showWindow(this);
  installEscapeMonitor();
  ApplicationStartup::reportAudioServer();
  ApplicationStartup::reportRunning();
}

void AppController::installEscapeMonitor() {
  // Only one monitor is installed; its token is kept so that termination can remove it.
  if (mEscapeMonitor) return;
  // Esc closes the preview or a panel in front; elsewhere it goes on as a key.
  WeakPtr<AppController> weakSelf(this);
  mEscapeMonitor = RefPtr<NSObject>(NSEvent::addLocalMonitorForEventsMatchingMask_handler(
      NSKeyDownMask, [weakSelf](NSEvent* event) -> NSEvent* {
        NSString* characters = event->characters();
        // Only a bare Esc counts: with Shift, Control, Option or Command held, as in Cmd-Esc, the
        // event passes on unchanged.
        const NSEventModifierFlags held = event->modifierFlags() & (NSShiftKeyMask | NSControlKeyMask |
                                                                    NSAlternateKeyMask | NSCommandKeyMask);
        if (held || !characters || !characters->isEqualToString(NSSTR("\x1b"))) return event;
        RefPtr<AppController> self = weakSelf.get();
        // Returning null consumes the key; returning the event lets it go on as usual.
        return self && self->closeFrontWindow(event) ? nullptr : event;
      }));
}

void AppController::applicationWillTerminate(NSNotification* notification) {
  // The monitor is removed before the controller hears of termination.
  if (mEscapeMonitor) NSEvent::removeMonitor(mEscapeMonitor.get());
  mEscapeMonitor = nullptr;
  if (RefPtr<MainWindowController> controller = mainWindowController())
    controller->applicationWillTerminate(notification);
}

void AppController::actionFileNew(NSObject* sender) { forward("actionFileNew:", sender); }
void AppController::actionPreviewOutput(NSObject* sender) { forward("actionPreviewOutput:", sender); }
void AppController::actionAbout(NSObject* sender) { AboutPanel::show(sender); }
void AppController::actionCloseWindow(NSObject* sender) { closeFrontWindow(sender); }

bool AppController::closeFrontWindow(NSObject* sender) {
  RefPtr<NSWindow> front(NSApplication::sharedApplication()->keyWindow());
  RefPtr<MainWindowController> controller = mainWindowController();
  // A missing, hidden or main window is left alone and false is returned, so neither Esc nor the
  // close action ever closes the main window.
  if (!front || !front->isVisible() || (controller && front.get() == controller->window())) return false;
  // performClose acts as a click on the close button, and true is returned whether or not the
  // window actually closes.
  front->performClose(sender);
  return true;
}
// The index goes to the controller unchecked, and the sender is not used.
void AppController::selectOutputChannel(NSInteger channel, NSObject*) {
  if (RefPtr<MainWindowController> controller = mainWindowController()) controller->setOutputChannel(channel);
}

// Menu actions 0 to 7 map straight onto channel indices 0 to 7.
void AppController::selectChannel0(NSObject* sender) { selectOutputChannel(0, sender); }
void AppController::selectChannel1(NSObject* sender) { selectOutputChannel(1, sender); }
void AppController::selectChannel2(NSObject* sender) { selectOutputChannel(2, sender); }
void AppController::selectChannel3(NSObject* sender) { selectOutputChannel(3, sender); }
void AppController::selectChannel4(NSObject* sender) { selectOutputChannel(4, sender); }
void AppController::selectChannel5(NSObject* sender) { selectOutputChannel(5, sender); }
void AppController::selectChannel6(NSObject* sender) { selectOutputChannel(6, sender); }
void AppController::selectChannel7(NSObject* sender) { selectOutputChannel(7, sender); }
