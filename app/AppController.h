#pragma once
// The application's delegate, made by the main nib: it forwards the menu's actions and the
// launch and terminate events to the main window controller, and makes launching wait for the
// user's answers to the camera and screen-recording prompts.
#include <AppKit/NSMenuItem.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSNotification.h>

#include "UAtomicProperty.h"
#include "VMIDIChannelSelection.h"

class MainWindowController;

class AppController : public NSObject, public VMIDIChannelSelection {
  OBJC_CLASS_DECL(AppController, NSObject)

 public:
  // The application's own version; the bundle's Info.plist says the same (MOXICAM_APP_VERSION).
  static constexpr const char* kApplicationVersion = "2.64.001";

  // The user-defaults switches: the stored value, YES when there is none.
  static NSObject* loadGrabberAppVDIG();
  static void setLoadGrabberAppVDIG(NSObject* value);
  static NSObject* loadAVFoundationVDIG();
  static void setLoadAVFoundationVDIG(NSObject* value);

  void awakeFromNib() override;
  void applicationWillFinishLaunching(NSNotification* notification);
  void applicationDidFinishLaunching(NSNotification* notification);
  void applicationWillTerminate(NSNotification* notification);

  void actionFileNew(NSObject* sender);
  void actionPreviewOutput(NSObject* sender);
  // The About item: opens the About panel.
  void actionAbout(NSObject* sender);
  // Ctrl+W and Esc: close the window in front when it is the preview or a panel (never the
  // main window); false when there is none to close.
  void actionCloseWindow(NSObject* sender);
  bool closeFrontWindow(NSObject* sender);
  // From launch on, Esc closes the preview or a panel in front as Ctrl+W does.
  void installEscapeMonitor();
  // A channel's MIDI note, and the Channel menu's items, select the output channel here.
  void selectOutputChannel(NSInteger channel, NSObject* sender) override;
  void selectChannel0(NSObject* sender);
  void selectChannel1(NSObject* sender);
  void selectChannel2(NSObject* sender);
  void selectChannel3(NSObject* sender);
  void selectChannel4(NSObject* sender);
  void selectChannel5(NSObject* sender);
  void selectChannel6(NSObject* sender);
  void selectChannel7(NSObject* sender);

  NSArray* outputChannelMenuItems() const { return mOutputChannelMenuItems.get(); }
  void setOutputChannelMenuItems(NSArray* items) { mOutputChannelMenuItems.set(items); }

  bool controlVisible32() const { return false; }
  bool controlVisible64() const { return true; }
  bool controlHidden32() const { return !controlVisible32(); }
  bool controlHidden64() const { return !controlVisible64(); }
  NSString* applicationVersion() const;
  NSObject* loadGrabberAppVDIGValue() const { return loadGrabberAppVDIG(); }
  void setLoadGrabberAppVDIGValue(NSObject* value) { setLoadGrabberAppVDIG(value); }
  NSObject* loadAVFoundationVDIGValue() const { return loadAVFoundationVDIG(); }
  void setLoadAVFoundationVDIGValue(NSObject* value) { setLoadAVFoundationVDIG(value); }
  // A binding to a key the class lacks shows "(nil)" instead of raising.
  NSObject* valueForUndefinedKey(NSString* key) override;

  // Outlets of the main nib, not retained.
  WeakPtr<NSObject> outletMainWindowController;
  WeakPtr<NSMenuItem> outletChannelOneMenuItem;
  WeakPtr<NSMenuItem> outletChannelTwoMenuItem;
  WeakPtr<NSMenuItem> outletChannelThreeMenuItem;
  WeakPtr<NSMenuItem> outletChannelFourMenuItem;
  WeakPtr<NSMenuItem> outletChannelFiveMenuItem;
  WeakPtr<NSMenuItem> outletChannelSixMenuItem;
  WeakPtr<NSMenuItem> outletChannelSevenMenuItem;
  WeakPtr<NSMenuItem> outletChannelEightMenuItem;
  WeakPtr<NSMenuItem> _AboutAppMenuItem;

 protected:
  AppController() = default;

 private:
  RefPtr<MainWindowController> mainWindowController() const;
  void forward(const char* selector, NSObject* sender);

  UAtomicProperty<NSArray> mOutputChannelMenuItems;
  RefPtr<NSObject> mEscapeMonitor;
};
