#pragma once
// The broadcast switch of the main window: on, it links the application's video digitizer
// component into the user's QuickTime components folder, so that the user's QuickTime hosts
// find it and read the application's frames through it; off, it takes the link away. The link
// stays when the application quits, and the switch shows it on at the next launch. While a
// digitizer connection holds the lock count above zero the link is left alone.
#include <AppKit/NSButton.h>
#include <Foundation/NSNotification.h>

#include <atomic>
#include <cstdint>

#include "NSUITargetActionView.h"

int import_NSUICamBroadcastControlBase();

class NSUICamBroadcastControlBase : public NSUITargetActionView {
  OBJC_CLASS_DECL(NSUICamBroadcastControlBase, NSUITargetActionView)

 public:
  static bool hasSharedMemoryCameraOutputComponent() { return true; }

  NSView* initTargetActionView() override;

  bool isBroadcastEnabled();
  void setBroadcastEnabled(bool enabled);
  void toggleBroadcastButtonAction(NSObject* sender);
  void broadcastButtonChanged(NSObject* sender);
  // While the component is loaded in this process, or the user's components folder links to
  // this application's component (nothing in this process loads it; the link is what the
  // switch made).
  bool isBroadcasting();
  virtual void startBroadcasting();
  virtual void stopBroadcasting();
  // On the main thread; nothing while the lock count is above zero, a failure is reported.
  void installQuickTimeComponentSymbolicLink();
  void removeQuickTimeComponentSymbolicLink();

  bool areCameraConnectionAllowed();
  void setComponentAllowCameraConnections(NSObject*) {}
  void cameraConnectChanged(NSObject*) {}

  // From any thread.
  void lockDigitizerComponent() { mVDIGLockCountAtomic.fetch_add(1); }
  void unlockDigitizerComponent() { mVDIGLockCountAtomic.fetch_sub(1); }
  int32_t VDIGLockCountAtomic() const { return mVDIGLockCountAtomic.load(); }

  void applicationDidFinishLaunching(NSNotification* notification);
  void applicationWillTerminate(NSNotification* notification);

  // Outlets of the nib, not retained.
  WeakPtr<NSButton> allowCameraButton;
  WeakPtr<NSButton> rebroadcastButton;

 protected:
  NSUICamBroadcastControlBase() = default;

 private:
  std::atomic<int32_t> mVDIGLockCountAtomic{0};
};
