/*
 * Loads one channel's nib through the NSUIViewNibbler base and gives the loaded controller its
 * number, decoded from the main window nib. When the nib wakes, it connects the channel's
 * display-link proxy to the main window's display-link controller. It forwards the launch and
 * termination notifications to the channel's controller, which does the work.
 */
#include "KeyChannelControllerViewNibbler.h"

#include <Foundation/NSBridging.h>
#include <Foundation/NSCoder.h>
#include <Foundation/NSKeyValueCoding.h>
#include <objc/MethodTable.h>

#include "KeyChannelController.h"
#include "NSUIDisplayLinkViewController.h"

// The application notifications are received here and passed on to the loaded controller.
OBJC_CLASS_DEFINE(KeyChannelControllerViewNibbler)
OBJC_METHODS(KeyChannelControllerViewNibbler,
             OBJC_METHOD("applicationDidFinishLaunching:",
                         &KeyChannelControllerViewNibbler::applicationDidFinishLaunching),
             OBJC_METHOD("applicationWillTerminate:",
                         &KeyChannelControllerViewNibbler::applicationWillTerminate))
NS_PROPERTIES(KeyChannelControllerViewNibbler,
              NS_OUTLET("proxyController", &KeyChannelControllerViewNibbler::proxyController),
              NS_OUTLET("displayLinkViewController",
                        &KeyChannelControllerViewNibbler::displayLinkViewController),
              NS_PROPERTY("outletChannelNumber", &KeyChannelControllerViewNibbler::outletChannelNumber,
                          &KeyChannelControllerViewNibbler::setOutletChannelNumber),
              NS_READONLY_PROPERTY("keyChannelController",
                                   &KeyChannelControllerViewNibbler::keyChannelController))

NSObject* KeyChannelControllerViewNibbler::initWithCoder(NSCoder* coder) {
  NSObject* object = NSUIViewNibbler::initWithCoder(coder);
  // The channel number is stored only when the coder holds the key; otherwise it stays null and no
  // number is set on wake.
  if (coder->containsValueForKey(NSSTR("outletChannelNumber")))
    setOutletChannelNumber(
        NSNumber::numberWithInteger(coder->decodeIntegerForKey(NSSTR("outletChannelNumber"))));
  // The base class's result is returned as it stands.
  return object;
}

void KeyChannelControllerViewNibbler::awakeFromNibbler() {
  RefPtr<NSObject> proxy = proxyController.get();
  // The proxy is connected only when it is a display-link proxy; a display-link controller of
  // another kind is handed over as null.
  if (auto* forwarder = NSDynamicCast<NSUIDisplayLinkViewControllerProxy>(proxy.get())) {
    RefPtr<NSObject> controller = displayLinkViewController.get();
    forwarder->setDisplayLinkViewController(NSDynamicCast<NSUIDisplayLinkViewController>(controller.get()));
  }
  KeyChannelController* controller = keyChannelController();
  // Both a controller and a number are needed; the number then reaches the monitor view and,
  // through it, the channel's persistence key.
  if (NSNumber* number = outletChannelNumber(); controller && number)
    controller->setChannelNumber(NSInteger(number->unsignedIntValue()));
}

void KeyChannelControllerViewNibbler::applicationDidFinishLaunching(NSNotification* notification) {
  // When the nib's controller is not a KeyChannelController, the notification is dropped.
  if (KeyChannelController* controller = keyChannelController())
    controller->applicationDidFinishLaunching(notification);
}

void KeyChannelControllerViewNibbler::applicationWillTerminate(NSNotification* notification) {
  if (KeyChannelController* controller = keyChannelController())
    controller->applicationWillTerminate(notification);
}

KeyChannelController* KeyChannelControllerViewNibbler::keyChannelController() const {
  // This is null whenever the base class's controller is missing or is of another kind.
  return NSDynamicCast<KeyChannelController>(nibblerController());
}
