/*
 * Gives one window a controller: either the window it was made with, or one loaded from a named
 * nib the first time window() is asked for it, with the controller as the nib's owner. window()
 * wraps loadWindow() in windowWillLoad() and windowDidLoad(), and showWindow: goes through
 * window(), so showing also loads. The nib's top-level objects stay referenced for the
 * controller's lifetime.
 */
#include <AppKit/NSWindow.h>
#include <AppKit/NSWindowController.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSNib.h>
#include <objc/MethodTable.h>

OBJC_CLASS_DEFINE(NSWindowController)
OBJC_METHODS(NSWindowController, OBJC_METHOD("showWindow:", &NSWindowController::showWindow))
NS_PROPERTIES(NSWindowController,
              NS_PROPERTY("window", &NSWindowController::window, &NSWindowController::setWindow))

NSWindowController* NSWindowController::initWithWindow(NSWindow* window) {
  NSResponder::init();
  mWindow = RefPtr<NSWindow>(window);
  return this;
}

NSWindowController* NSWindowController::initWithWindowNibName(NSString* windowNibName) {
  NSResponder::init();
  mWindowNibName = RefPtr<NSString>(windowNibName);
  return this;
}

NSWindow* NSWindowController::window() {
  // mLoading keeps a call to window() made during loading, such as from windowWillLoad() or the
  // nib, from loading the nib a second time.
  if (!mWindow && !mLoading && mWindowNibName) {
    mLoading = true;
    windowWillLoad();
    loadWindow();
    mLoading = false;
    // A missing nib or an unconnected outlet leaves mWindow null: window() returns null and tries
    // again on its next call.
    if (mWindow) windowDidLoad();
  }
  return mWindow.get();
}

void NSWindowController::setWindow(NSWindow* window) { mWindow = RefPtr<NSWindow>(window); }

void NSWindowController::loadWindow() {
  if (mWindow || !mWindowNibName) return;
  RefPtr<NSNib> nib = adopt(NSNib::alloc()->initWithNibNamed_bundle(mWindowNibName.get(), nullptr));
  if (!nib) {
    NSLog(NSSTR("NSWindowController: no nib named %@"), mWindowNibName.get());
    return;
  }
  NSArray* topLevelObjects = nullptr;
  // The nib's windows and objects live as long as their controller.
  if (nib->instantiateWithOwner_topLevelObjects(this, &topLevelObjects))
    mTopLevelObjects = RefPtr<NSArray>(topLevelObjects);
}

void NSWindowController::showWindow(NSObject* sender) {
  if (NSWindow* shown = window()) shown->makeKeyAndOrderFront(sender);
}
