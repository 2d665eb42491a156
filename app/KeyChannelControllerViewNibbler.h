#pragma once
// One key channel in the main window: loads the channel nib (monitor view and controller),
// joins the channel's monitor to the main display link, and numbers the channel.
#include <Foundation/NSNotification.h>
#include <Foundation/NSValue.h>

#include "NSUIViewNibbler.h"
#include "UAtomicProperty.h"

class KeyChannelController;

class KeyChannelControllerViewNibbler : public NSUIViewNibbler {
  OBJC_CLASS_DECL(KeyChannelControllerViewNibbler, NSUIViewNibbler)

 public:
  // "outletChannelNumber": the channel's number in the main window nib.
  NSObject* initWithCoder(NSCoder* coder) override;
  void awakeFromNibbler() override;
  void applicationDidFinishLaunching(NSNotification* notification);
  void applicationWillTerminate(NSNotification* notification);

  // The loaded nib's controller; null before loading or when it made another kind.
  KeyChannelController* keyChannelController() const;
  NSNumber* outletChannelNumber() const { return mOutletChannelNumber.get(); }
  void setOutletChannelNumber(NSNumber* number) { mOutletChannelNumber.set(number); }

  // The channel nib's display-link proxy, and the main window's display-link controller.
  WeakPtr<NSObject> proxyController;
  WeakPtr<NSObject> displayLinkViewController;

 protected:
  KeyChannelControllerViewNibbler() = default;

 private:
  UAtomicProperty<NSNumber> mOutletChannelNumber;
};
