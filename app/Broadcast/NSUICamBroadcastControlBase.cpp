#include "NSUICamBroadcastControlBase.h"

#include <Foundation/NSKeyValueCoding.h>
#include <objc/MethodTable.h>

#include "CoreMachDebug.h"
#include "VDIGPlugInBundle.h"

int import_NSUICamBroadcastControlBase() { return 1; }

OBJC_CLASS_DEFINE(NSUICamBroadcastControlBase)
OBJC_METHODS(NSUICamBroadcastControlBase,
             OBJC_METHOD("toggleBroadcastButtonAction:",
                         &NSUICamBroadcastControlBase::toggleBroadcastButtonAction),
             OBJC_METHOD("broadcastButtonChanged:", &NSUICamBroadcastControlBase::broadcastButtonChanged),
             OBJC_METHOD("setComponentAllowCameraConnections:",
                         &NSUICamBroadcastControlBase::setComponentAllowCameraConnections),
             OBJC_METHOD("cameraConnectChanged:", &NSUICamBroadcastControlBase::cameraConnectChanged),
             OBJC_METHOD("lockDigitizerComponent", &NSUICamBroadcastControlBase::lockDigitizerComponent),
             OBJC_METHOD("unlockDigitizerComponent", &NSUICamBroadcastControlBase::unlockDigitizerComponent),
             OBJC_METHOD("applicationDidFinishLaunching:",
                         &NSUICamBroadcastControlBase::applicationDidFinishLaunching),
             OBJC_METHOD("applicationWillTerminate:", &NSUICamBroadcastControlBase::applicationWillTerminate))
NS_PROPERTIES(NSUICamBroadcastControlBase,
              NS_OUTLET("allowCameraButton", &NSUICamBroadcastControlBase::allowCameraButton),
              NS_OUTLET("rebroadcastButton", &NSUICamBroadcastControlBase::rebroadcastButton),
              NS_PROPERTY("broadcastEnabled", &NSUICamBroadcastControlBase::isBroadcastEnabled,
                          &NSUICamBroadcastControlBase::setBroadcastEnabled),
              NS_READONLY_PROPERTY("broadcasting", &NSUICamBroadcastControlBase::isBroadcasting),
              NS_READONLY_PROPERTY("VDIGLockCountAtomic", &NSUICamBroadcastControlBase::VDIGLockCountAtomic))

NSView* NSUICamBroadcastControlBase::initTargetActionView() {
  mVDIGLockCountAtomic.store(0);
  return NSUITargetActionView::initTargetActionView();
}

namespace {

// A button's value is its state (a switch's integer value is 1 while it is on).
bool isOn(const WeakPtr<NSButton>& outlet) {
  RefPtr<NSButton> button = outlet.get();
  return button && button->state() != NSOffState;
}

}  // namespace

bool NSUICamBroadcastControlBase::isBroadcastEnabled() { return isOn(rebroadcastButton); }

void NSUICamBroadcastControlBase::setBroadcastEnabled(bool enabled) {
  if (RefPtr<NSButton> button = rebroadcastButton.get()) button->setState(enabled ? NSOnState : NSOffState);
  broadcastButtonChanged(rebroadcastButton.get().get());
}

void NSUICamBroadcastControlBase::toggleBroadcastButtonAction(NSObject*) {
  RefPtr<NSButton> button = rebroadcastButton.get();
  if (!button) return;
  button->setState(button->state() == NSOnState ? NSOffState : NSOnState);
  broadcastButtonChanged(button.get());
}

void NSUICamBroadcastControlBase::broadcastButtonChanged(NSObject*) {
  const bool enabled = isBroadcastEnabled();
  const bool broadcasting = isBroadcasting();
  if (enabled && !broadcasting) {
    startBroadcasting();
  } else if (!enabled && broadcasting) {
    stopBroadcasting();
  }
}

// Broadcasting is the component at work in this process; a link left in the user's folder is
// the user's QuickTime hosts' business, and stays when the switch goes off.
bool NSUICamBroadcastControlBase::isBroadcasting() { return shared_vdig_bundle.IsLoaded(); }

void NSUICamBroadcastControlBase::startBroadcasting() {
  if (!isBroadcastEnabled()) return;
  installQuickTimeComponentSymbolicLink();
  if (RefPtr<NSButton> button = allowCameraButton.get()) button->setHidden(false);
}

void NSUICamBroadcastControlBase::stopBroadcasting() {
  if (isBroadcasting()) removeQuickTimeComponentSymbolicLink();
  if (RefPtr<NSButton> button = allowCameraButton.get()) button->setHidden(true);
}

void NSUICamBroadcastControlBase::installQuickTimeComponentSymbolicLink() {
  if (VDIGLockCountAtomic() != 0) return;
  // The report names the generic link operation with a location, as the product's check always
  // printed it, though the call here is the user's-folder form of that operation.
  if (!shared_vdig_bundle.InstallOrRemoveUserLink(true)) {
    _CoreMachDebugVerifyBody("-[NSUICamBroadcastControlBase installQuickTimeComponentSymbolicLink]",
                             "NSUICamBroadcastControlBase", 75,
                             " code : shared_vdig_bundle.InstallOrRemoveSymbolicLink(true, location)");
  }
}

void NSUICamBroadcastControlBase::removeQuickTimeComponentSymbolicLink() {
  if (VDIGLockCountAtomic() != 0) return;
  if (!shared_vdig_bundle.InstallOrRemoveUserLink(false)) {
    _CoreMachDebugVerifyBody("-[NSUICamBroadcastControlBase removeQuickTimeComponentSymbolicLink]",
                             "NSUICamBroadcastControlBase", 83,
                             " code : shared_vdig_bundle.InstallOrRemoveSymbolicLink(false, location)");
  }
}

bool NSUICamBroadcastControlBase::areCameraConnectionAllowed() { return isOn(allowCameraButton); }

void NSUICamBroadcastControlBase::applicationDidFinishLaunching(NSNotification*) { startBroadcasting(); }

// Quitting turns the switch off: a link that the switch made stays where it is for the user's
// QuickTime hosts (whose component shows its no-camera frame until the application runs
// again), and is taken away only with a component loaded into this process.
void NSUICamBroadcastControlBase::applicationWillTerminate(NSNotification*) { setBroadcastEnabled(false); }
