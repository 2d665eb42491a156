#pragma once
// The controller of one key channel: the camera and the audio play-through devices it uses
// (restored by name once launching has finished, when the device lists stand), the reset of its
// filters and the channel's number, which names its saved settings.
#include <AppKit/NSButton.h>
#include <AppKit/NSProgressIndicator.h>
#include <AppKit/NSTextField.h>
#include <AppKit/NSWindow.h>
#include <Foundation/NSNotification.h>

#include "NSObject_PersistentObjectsController.h"
#include "NSPopoverDarklyController.h"
#include "UAtomicProperty.h"

class KeyChannelMonitorView;
class KeyChannelPictureTextureController;
class NQCAPlayThroughGraphController;
class NSOGLChromaKeyShaderController;
class NSOGLVideoCVInputFilterAV;
class UPersistentObjectsController;

class KeyChannelController : public NSObject, public NSObject_PersistentObjectsController {
  OBJC_CLASS_DECL(KeyChannelController, NSObject)

 public:
  // The name the audio output starts with: the application's own virtual I/O device.
  static NSString* const kDefaultOutputAudioName;

  void awakeFromNib() override;
  void applicationDidFinishLaunching(NSNotification* notification);
  void applicationWillTerminate(NSNotification* notification);

  NSInteger channelNumber() const;
  void setChannelNumber(NSInteger number);
  NSInteger channelNumberForDisplay() const { return channelNumber() + 1; }
  void enableChannelNumber(NSInteger number);
  uint32_t monitorSource() const;
  void setMonitorSource(uint32_t source);

  NSString* selectedInputCameraName() const;
  // Kept only; applied when launching has finished.
  void setSelectedInputCameraName(NSString* name);
  NSString* selectedInputCameraNameLocalized() const { return mSelectedInputCameraNameLocalized.get(); }
  // The device the play-through uses, or, while it has none (no audio server), the name asked
  // for: a name that stands for no device is never handed out as a choice.
  NSString* selectedOutputAudioName() const;
  // Kept until launching has finished, then applied; a name that stands for no device
  // ("kAudioObjectUnknown", saved by earlier versions) is ignored.
  void setSelectedOutputAudioName(NSString* name);
  NSString* selectedInputAudioName() const;
  void setSelectedInputAudioName(NSString* name);

  void actionResetToDefaultsAll(NSObject* sender);
  void actionAudioStart(NSObject* sender);
  void actionAudioStop(NSObject* sender);
  void actionAudioStartStop(NSObject* sender);
  void captureSessionError(NSObject* error);
  void captureSessionEnded(NSObject*) {}
  // Moves the window, on the screen, a view's width to the left of the view and down so that its
  // top meets the view's bottom; the percentage is not used.
  void centerWindow_horizontallyPositionedAboveView_percentUp(NSWindow* window, NSView* view,
                                                              CGFloat percentUp);

  // YES until launching has finished: the video controls' button is bound to it, as the camera
  // menu lists no camera before.
  bool firstDisplayVideoPanel() const { return mFirstDisplayVideoPanel; }
  void setFirstDisplayVideoPanel(bool value) { mFirstDisplayVideoPanel = value; }
  bool firstDisplayAudioPanel() const { return mFirstDisplayAudioPanel; }
  void setFirstDisplayAudioPanel(bool value) { mFirstDisplayAudioPanel = value; }

  // NSObject_PersistentObjectsController
  NSSet* persistentObjectKeyPaths() const override;
  NSString* persistenceObjectKey() override;

  // Outlets of the channel nib, not retained.
  WeakPtr<KeyChannelMonitorView> outletChannelMonitorView;
  WeakPtr<NSOGLVideoCVInputFilterAV> outletVideoCaptureInputFilter;
  WeakPtr<NSOGLChromaKeyShaderController> outletChromaKeyShaderController;
  WeakPtr<KeyChannelPictureTextureController> outletPictureTextureController;
  WeakPtr<UPersistentObjectsController> outletPersistenceController;
  WeakPtr<NSButton> outletVideoControlsButton;
  WeakPtr<NSButton> outletVideoControlsResetButton;
  WeakPtr<NSButton> outletAudioControlsButton;
  WeakPtr<NSButton> outletAudioControlsMuteButton;
  WeakPtr<NQCAPlayThroughGraphController> outletPlayThroughController;
  WeakPtr<NSButton> outletAudioStartButton;
  WeakPtr<NSProgressIndicator> outletAudioProgress;
  WeakPtr<NSPopoverDarklyController> outletVideoControlsPopover;
  WeakPtr<NSPopoverDarklyController> outletAudioControlsPopover;
  WeakPtr<NSPopoverDarklyView> outletVideoControlsView;
  WeakPtr<NSPopoverDarklyView> outletAudioControlsView;
  // The strip's "Channel" label and number, which say "On Air" in amber on the output channel.
  WeakPtr<NSTextField> outletChannelLabel;
  WeakPtr<NSTextField> outletChannelNumberField;

 protected:
  KeyChannelController() = default;

 private:
  bool mFirstDisplayVideoPanel = true;
  bool mFirstDisplayAudioPanel = true;
  bool mLaunched = false;
  UAtomicProperty<NSString> mSelectedInputCameraNameLocalized;
  // The audio device names asked for (the output's preset until saved settings name another).
  RefPtr<NSString> mSelectedOutputAudioName;
  RefPtr<NSString> mSelectedInputAudioName;
};
