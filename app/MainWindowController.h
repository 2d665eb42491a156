#pragma once
// The main window and its eight key channels: which channel is the output, the channel menu
// and bindings kept in step with that choice, and the road of the output channel's keyed
// frames to the frame sharing servers and the preview.
#include <AppKit/NSMenuItem.h>
#include <AppKit/NSWindow.h>
#include <AppKit/NSWindowController.h>
#include <Foundation/NSNotification.h>

#include <atomic>
#include <memory>

#include "AppControllerSurfaceSharingController.h"
#include "KeyChannelKeyingSchedule.h"
#include "NSOGLRenderTextureFBOWithShader.h"
#include "UAtomicProperty.h"

class KeyChannelController;
class NSUIDisplayLinkViewController;

class MainWindowController : public NSWindowController,
                             public NSWindowDelegate,
                             public IOSurfaceSharingControllerDelegate {
  OBJC_CLASS_DECL(MainWindowController, NSWindowController)

 public:
  // The keys whose values follow the output channel, in the order their changes are announced.
  static NSArray* outputChannelKeys();

  NSObject* init() override;
  NSWindowController* initWithWindow(NSWindow* window) override;
  NSObject* initWithCoder(NSCoder*) override { return init(); }
  void awakeFromNib() override;
  void applicationDidFinishLaunching(NSNotification* notification);
  void applicationWillTerminate(NSNotification* notification);

  // How many channels the window has; an output channel is an index below it.
  static constexpr NSInteger kChannelCount = 8;

  // Refuses, with a report, an index that is none of the channels: the output stays as it was.
  void setOutputChannel(NSInteger channel);
  NSInteger outputChannel() const { return mOutputChannelNumber; }
  NSInteger outputChannelNumber() const { return mOutputChannelNumber; }
  void setOutputChannelNumber(NSInteger number);
  NSInteger outputChannelForDisplay() const { return mOutputChannelNumber + 1; }
  bool selectedChannel(NSInteger channel) const { return mOutputChannelNumber == channel; }
  KeyChannelController* outputChannelController() const;
  bool selectedChannel0() const { return selectedChannel(0); }
  bool selectedChannel1() const { return selectedChannel(1); }
  bool selectedChannel2() const { return selectedChannel(2); }
  bool selectedChannel3() const { return selectedChannel(3); }
  bool selectedChannel4() const { return selectedChannel(4); }
  bool selectedChannel5() const { return selectedChannel(5); }
  bool selectedChannel6() const { return selectedChannel(6); }
  bool selectedChannel7() const { return selectedChannel(7); }

  void selectChannel0(NSObject*) { setOutputChannel(0); }
  void selectChannel1(NSObject*) { setOutputChannel(1); }
  void selectChannel2(NSObject*) { setOutputChannel(2); }
  void selectChannel3(NSObject*) { setOutputChannel(3); }
  void selectChannel4(NSObject*) { setOutputChannel(4); }
  void selectChannel5(NSObject*) { setOutputChannel(5); }
  void selectChannel6(NSObject*) { setOutputChannel(6); }
  void selectChannel7(NSObject*) { setOutputChannel(7); }
  void actionFileNew(NSObject* sender);
  void actionPreviewOutput(NSObject* sender);
  void toggleFullscreen(NSObject* sender);
  void zoom(NSObject* sender);
  // The main window's delegate: it never zooms, and a user's resize is only logged.
  bool windowShouldZoom_toFrame(NSWindow* window, NSRect frame) override;
  NSSize windowWillResize_toSize(NSWindow* window, NSSize size) override;

  // The frame-completion block of every channel, on the display link's thread: only the output
  // channel's frames go on, to the preview and, the keyed texture handed along, to the frame
  // servers.
  void channelFrameCompleted(NSInteger channel, IOSurfaceRef surface,
                             NSOGLRenderTextureFBOWithShader* keyed = nullptr);
  // On the display link's thread, within channelFrameCompleted's broadcast: draws the keyed
  // frame handed along into the shared surface, whichever channel is the output by now; without
  // one, as surfaceSharing_renderSurface does.
  void surfaceSharing_renderSurface_sourceTexture(IOSurfaceSharingController* controller,
                                                  NSOGLTextureIOSurface* surface,
                                                  NSOGLTextureIOSurface* source) override;
  // On the thread of the broadcast that handed no frame along: draws the output channel's keyed
  // frame into the shared surface.
  void surfaceSharing_renderSurface(IOSurfaceSharingController* controller,
                                    NSOGLTextureIOSurface* surface) override;

  NSArray* outputChannels() const { return mOutputChannels.get(); }
  void setOutputChannels(NSArray* channels) { mOutputChannels.set(channels); }
  NSArray* outputChannelMenuItems() const { return mOutputChannelMenuItems.get(); }
  // The items handed over show the channel on air at once: the selection made before they came
  // (at load) set no item.
  void setOutputChannelMenuItems(NSArray* items);

  bool controlVisible32() const { return false; }
  bool controlVisible64() const { return true; }
  bool controlHidden32() const { return !controlVisible32(); }
  bool controlHidden64() const { return !controlVisible64(); }
  NSObject* valueForUndefinedKey(NSString* key) override;

  // Outlets of the window nib, not retained.
  WeakPtr<NSWindow> outletMainWindow;
  WeakPtr<NSObject> outletBroadcast;
  WeakPtr<NSWindow> outletPreviewWindow;
  WeakPtr<NSView> outletPreviewView;
  WeakPtr<NSView> outletSurfacePreviewView;
  WeakPtr<AppControllerSurfaceSharingController> outletSurfaceSharingController;
  WeakPtr<NSUIDisplayLinkViewController> outletDisplayLinkViewController;
  WeakPtr<NSObject> outletChannelOne;
  WeakPtr<NSObject> outletChannelTwo;
  WeakPtr<NSObject> outletChannelThree;
  WeakPtr<NSObject> outletChannelFour;
  WeakPtr<NSObject> outletChannelFive;
  WeakPtr<NSObject> outletChannelSix;
  WeakPtr<NSObject> outletChannelSeven;
  WeakPtr<NSObject> outletChannelEight;

 protected:
  MainWindowController() = default;

 private:
  // Draws the keyed frame (none: nothing) into a shared surface of the frame servers' ring.
  void renderSharedSurface_sourceTexture(NSOGLTextureIOSurface* surface, NSOGLTextureIOSurface* source);
  // Gives the channel's menu item the state on, every other item off.
  void markOutputChannelMenuItem(NSInteger channel);

  std::atomic<NSInteger> mOutputChannelNumber{0};
  // The channels' turns at keying on their display link's ticks.
  const std::shared_ptr<KeyChannelKeyingSchedule> mKeyingSchedule =
      std::make_shared<KeyChannelKeyingSchedule>();
  UAtomicProperty<NSArray> mOutputChannels;
  UAtomicProperty<NSArray> mOutputChannelMenuItems;
  // The preview's size when it was first shown (its nib's).
  NSSize mPreviewSize{};
};
