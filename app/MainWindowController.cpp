/*
 * Runs the main window's key channels. At launch it collects the channel outlets, gives each
 * controller its index, the shared keying schedule and a frame-completion block, and then starts
 * them. Afterwards setOutputChannel keeps the chosen output, every channel controller, the menu
 * check marks and the observed keys in step. Frames from every channel arrive in
 * channelFrameCompleted, where only the output channel's frames go on to the surface-sharing
 * broadcast and to the preview view. The sharing controller then calls back into the
 * surfaceSharing methods, which draw a keyed texture into each shared surface, flipped for the
 * draw and restored afterwards.
 */
#include "MainWindowController.h"

#include <AppKit/NSButton.h>
#include <AppKit/NSScreen.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSKeyValueCoding.h>
#include <objc/MethodTable.h>

#include "CoreMachDebug.h"
#include "KeyChannelController.h"
#include "KeyChannelControllerViewNibbler.h"
#include "KeyChannelMonitorView.h"
#include "MainWindowCIImageView.h"
#include "NSOGLRenderTextureIntoIOSurfaceFBO.h"
#include "NSUIDisplayLinkViewController.h"
#include "PreviewPlacement.h"

// The tables below map selector and key strings to members. Those strings, not the C++ names, are
// what actions, outlets and bindings use, so a renamed string must change wherever it is
// referenced.
OBJC_CLASS_DEFINE(MainWindowController)
OBJC_METHODS(MainWindowController,
             OBJC_METHOD("applicationDidFinishLaunching:",
                         &MainWindowController::applicationDidFinishLaunching),
             OBJC_METHOD("applicationWillTerminate:", &MainWindowController::applicationWillTerminate),
             OBJC_METHOD("selectChannel0:", &MainWindowController::selectChannel0),
             OBJC_METHOD("selectChannel1:", &MainWindowController::selectChannel1),
             OBJC_METHOD("selectChannel2:", &MainWindowController::selectChannel2),
             OBJC_METHOD("selectChannel3:", &MainWindowController::selectChannel3),
             OBJC_METHOD("selectChannel4:", &MainWindowController::selectChannel4),
             OBJC_METHOD("selectChannel5:", &MainWindowController::selectChannel5),
             OBJC_METHOD("selectChannel6:", &MainWindowController::selectChannel6),
             OBJC_METHOD("selectChannel7:", &MainWindowController::selectChannel7),
             OBJC_METHOD("actionFileNew:", &MainWindowController::actionFileNew),
             OBJC_METHOD("actionPreviewOutput:", &MainWindowController::actionPreviewOutput),
             OBJC_METHOD("toggleFullscreen:", &MainWindowController::toggleFullscreen),
             OBJC_METHOD("zoom:", &MainWindowController::zoom))
NS_PROPERTIES(MainWindowController, NS_OUTLET("outletMainWindow", &MainWindowController::outletMainWindow),
              NS_OUTLET("outletBroadcast", &MainWindowController::outletBroadcast),
              NS_OUTLET("outletPreviewWindow", &MainWindowController::outletPreviewWindow),
              NS_OUTLET("outletPreviewView", &MainWindowController::outletPreviewView),
              NS_OUTLET("outletSurfacePreviewView", &MainWindowController::outletSurfacePreviewView),
              NS_OUTLET("outletSurfaceSharingController",
                        &MainWindowController::outletSurfaceSharingController),
              NS_OUTLET("outletDisplayLinkViewController",
                        &MainWindowController::outletDisplayLinkViewController),
              NS_OUTLET("outletChannelOne", &MainWindowController::outletChannelOne),
              NS_OUTLET("outletChannelTwo", &MainWindowController::outletChannelTwo),
              NS_OUTLET("outletChannelThree", &MainWindowController::outletChannelThree),
              NS_OUTLET("outletChannelFour", &MainWindowController::outletChannelFour),
              NS_OUTLET("outletChannelFive", &MainWindowController::outletChannelFive),
              NS_OUTLET("outletChannelSix", &MainWindowController::outletChannelSix),
              NS_OUTLET("outletChannelSeven", &MainWindowController::outletChannelSeven),
              NS_OUTLET("outletChannelEight", &MainWindowController::outletChannelEight),
              NS_PROPERTY("outputChannelNumber", &MainWindowController::outputChannelNumber,
                          &MainWindowController::setOutputChannelNumber),
              // A control bound to the selection sets it as the menu does, through setOutputChannel:.
              NS_PROPERTY("outputChannel", &MainWindowController::outputChannel,
                          &MainWindowController::setOutputChannel),
              NS_READONLY_PROPERTY("outputChannelForDisplay", &MainWindowController::outputChannelForDisplay),
              NS_READONLY_PROPERTY("selectedChannel0", &MainWindowController::selectedChannel0),
              NS_READONLY_PROPERTY("selectedChannel1", &MainWindowController::selectedChannel1),
              NS_READONLY_PROPERTY("selectedChannel2", &MainWindowController::selectedChannel2),
              NS_READONLY_PROPERTY("selectedChannel3", &MainWindowController::selectedChannel3),
              NS_READONLY_PROPERTY("selectedChannel4", &MainWindowController::selectedChannel4),
              NS_READONLY_PROPERTY("selectedChannel5", &MainWindowController::selectedChannel5),
              NS_READONLY_PROPERTY("selectedChannel6", &MainWindowController::selectedChannel6),
              NS_READONLY_PROPERTY("selectedChannel7", &MainWindowController::selectedChannel7),
              NS_PROPERTY("outputChannels", &MainWindowController::outputChannels,
                          &MainWindowController::setOutputChannels),
              NS_PROPERTY("outputChannelMenuItems", &MainWindowController::outputChannelMenuItems,
                          &MainWindowController::setOutputChannelMenuItems),
              NS_READONLY_PROPERTY("controlVisible32", &MainWindowController::controlVisible32),
              NS_READONLY_PROPERTY("controlVisible64", &MainWindowController::controlVisible64),
              NS_READONLY_PROPERTY("controlHidden32", &MainWindowController::controlHidden32),
              NS_READONLY_PROPERTY("controlHidden64", &MainWindowController::controlHidden64))

namespace {

// An array of the objects up to the first missing one, as a nil-terminated list makes it.
NSArray* arrayUpToFirstMissing(std::initializer_list<NSObject*> objects) {
  // Stops at the first null instead of skipping it. With outlets one, two and four set and three
  // missing, the array holds only one and two, and four is never a channel.
  NSMutableArray* array = NSMutableArray::array();
  for (NSObject* object : objects) {
    if (!object) break;
    array->addObject(object);
  }
  return array;
}

KeyChannelController* controllerOfChannel(NSObject* channel) {
  // Any entry that is not a KeyChannelControllerViewNibbler yields null, and every caller skips
  // such entries.
  auto* nibbler = NSDynamicCast<KeyChannelControllerViewNibbler>(channel);
  return nibbler ? nibbler->keyChannelController() : nullptr;
}

// A control bound to the selection may set any number; only the window's channels are outputs.
bool isChannel(const char* method, NSInteger channel, NSInteger current) {
  // Valid indices are 0 to 7. The report gives the current channel one-based, as the display shows
  // it: a request for 9 while index 2 is on air logs that the output stays on channel 3.
  if (channel >= 0 && channel < MainWindowController::kChannelCount) return true;
  NSLog(NSSTR("%s no channel of index %ld (0 to %ld): the output stays on channel %ld\n"), method,
        long(channel), long(MainWindowController::kChannelCount - 1), long(current + 1));
  return false;
}

}  // namespace

NSArray* MainWindowController::outputChannelKeys() {
  // Built once and retained for the life of the process. Because it is a function-local static,
  // its first initialisation is thread-safe under C++11.
  static NSArray* const keys = static_cast<NSArray*>(
      NSArray::arrayWithObjects(
          {NSSTR("outputChannelForDisplay"), NSSTR("selectedChannel0"), NSSTR("selectedChannel1"),
           NSSTR("selectedChannel2"), NSSTR("selectedChannel3"), NSSTR("selectedChannel4"),
           NSSTR("selectedChannel5"), NSSTR("selectedChannel6"), NSSTR("selectedChannel7")})
          ->retain());
  return keys;
}

// Every init path, initWithCoder included, loads the controller's own nib by this name.
NSObject* MainWindowController::init() { return initWithWindowNibName(NSSTR("MainWindowController")); }

NSWindowController* MainWindowController::initWithWindow(NSWindow* window) {
  return NSWindowController::initWithWindow(window);
}

void MainWindowController::awakeFromNib() {
  NSWindowController::awakeFromNib();
  // Announces channel 0 as the output so bound controls start in step. The channel array is only
  // filled at launch, so no controller is enabled here; only the key notifications and the menu
  // marking take effect.
  setOutputChannel(0);
  // Locks the preview window's resizing to the proportions of its nib frame.
  if (RefPtr<NSWindow> preview = outletPreviewWindow.get()) preview->setAspectRatio(preview->frame().size);
}

void MainWindowController::applicationDidFinishLaunching(NSNotification* notification) {
  if (NSWindow* mainWindow = window()) {
    mainWindow->setAnimationBehavior(2);
    NSLog(NSSTR("%s %s=%@\n"), "-[MainWindowController applicationDidFinishLaunching:]", "window",
          mainWindow);
    // Zooming is also refused in windowShouldZoom_toFrame; disabling the button stops it from
    // being offered.
    if (NSButton* zoomButton = mainWindow->standardWindowButton(NSWindowZoomButton))
      zoomButton->setEnabled(false);
    mainWindow->setCollectionBehavior(256);
  }
  if (RefPtr<AppControllerSurfaceSharingController> sharing = outletSurfaceSharingController.get())
    sharing->publishServerWithTextureClass(NSOGLRenderTextureIntoIOSurfaceFBO::class_());
  // The outlets are listed in order one to eight, and each channel's position in this array
  // becomes its channel number.
  setOutputChannels(arrayUpToFirstMissing({outletChannelOne.get().get(), outletChannelTwo.get().get(),
                                           outletChannelThree.get().get(), outletChannelFour.get().get(),
                                           outletChannelFive.get().get(), outletChannelSix.get().get(),
                                           outletChannelSeven.get().get(), outletChannelEight.get().get()}));
  NSArray* channels = outputChannels();
  RefPtr<NSUIDisplayLinkViewController> link = outletDisplayLinkViewController.get();
  // The first channel's monitor becomes the display link's delegate and is also added as a slave
  // delegate. Without channels, a display link controller or a first controller, no delegate is
  // set.
  if (channels->count() > 0 && link) {
    if (KeyChannelController* first = controllerOfChannel(channels->objectAtIndex(0))) {
      RefPtr<KeyChannelMonitorView> master = first->outletChannelMonitorView.get();
      link->setDelegate(master.get());
      link->addSlaveDisplayLinkViewDelegate(master.get());
    }
  }
  // The blocks capture only a weak reference, so they cannot keep the controller alive; once it is
  // gone, completed frames are dropped.
  WeakPtr<MainWindowController> weakSelf(this);
  for (NSUInteger i = 0; i < channels->count(); ++i) {
    KeyChannelController* controller = controllerOfChannel(channels->objectAtIndex(i));
    if (!controller) continue;
    // Channel numbers follow array position, the same indices that setOutputChannel,
    // channelFrameCompleted and outputChannelController use.
    controller->setChannelNumber(NSInteger(i));
    // The channel that goes out from the start is enabled as a selection enables it, so that
    // it hands out frames (its no-camera frame too) before anyone picks a channel.
    controller->enableChannelNumber(outputChannel());
    if (RefPtr<KeyChannelMonitorView> view = controller->outletChannelMonitorView.get()) {
      // The channels that are not the output key in turns, as their monitors need.
      view->setKeyingSchedule(mKeyingSchedule);
      view->setFrameCompletionBlock(
          [weakSelf](NSInteger channel, IOSurfaceRef surface, NSOGLRenderTextureFBOWithShader* keyed) {
            if (RefPtr<MainWindowController> self = weakSelf.get())
              self->channelFrameCompleted(channel, surface, keyed);
          });
    }
  }
  // Startup is a separate pass, so every monitor has its number, schedule and completion block
  // before any monitor is told to start.
  for (NSUInteger i = 0; i < channels->count(); ++i) {
    KeyChannelController* controller = controllerOfChannel(channels->objectAtIndex(i));
    if (RefPtr<KeyChannelMonitorView> view =
            controller ? controller->outletChannelMonitorView.get() : nullptr)
      view->displayLinkViewDidFinishStartup(notification);
  }
  // The channel nibblers get the launch notification only after every monitor has started.
  for (NSUInteger i = 0; i < channels->count(); ++i) {
    if (auto* nibbler = NSDynamicCast<KeyChannelControllerViewNibbler>(channels->objectAtIndex(i)))
      nibbler->applicationDidFinishLaunching(notification);
  }
  // With its switch on, the broadcast control links the digitizer component.
  if (RefPtr<NSObject> broadcast = outletBroadcast.get())
    broadcast->performSelector_withObject(sel_registerName("applicationDidFinishLaunching:"), notification);
}

// Shutdown runs in the reverse order of launch: the broadcast object first, then each channel.
void MainWindowController::applicationWillTerminate(NSNotification* notification) {
  RefPtr<NSObject> broadcast = outletBroadcast.get();
  if (broadcast)
    broadcast->performSelector_withObject(sel_registerName("applicationWillTerminate:"), notification);
  if (NSArray* channels = outputChannels()) {
    for (NSUInteger i = 0; i < channels->count(); ++i) {
      if (auto* nibbler = NSDynamicCast<KeyChannelControllerViewNibbler>(channels->objectAtIndex(i)))
        nibbler->applicationWillTerminate(notification);
    }
  }
}

void MainWindowController::setOutputChannelNumber(NSInteger number) {
  // Only stores the number. Unlike setOutputChannel, it enables no controller, marks no menu item
  // and announces none of outputChannelKeys, so observers of those keys are not told.
  if (isChannel("-[MainWindowController setOutputChannelNumber:]", number, mOutputChannelNumber))
    mOutputChannelNumber = number;
}

void MainWindowController::setOutputChannel(NSInteger channel) {
  if (!isChannel("-[MainWindowController setOutputChannel:]", channel, mOutputChannelNumber)) return;
  // Every dependent key is announced as about to change before the number moves. It is announced
  // as changed only after the controllers and the menu have followed, so observers see the new
  // values once all state agrees.
  NSArray* keys = outputChannelKeys();
  for (NSUInteger i = 0; i < keys->count(); ++i)
    willChangeValueForKey(static_cast<NSString*>(keys->objectAtIndex(i)));
  setOutputChannelNumber(channel);
  if (NSArray* channels = outputChannels()) {
    for (NSUInteger i = 0; i < channels->count(); ++i)
      if (KeyChannelController* controller = controllerOfChannel(channels->objectAtIndex(i)))
        controller->enableChannelNumber(channel);
  }
  // The menu marks follow the index that was passed in, which has just been stored as the output
  // number.
  markOutputChannelMenuItem(channel);
  for (NSUInteger i = 0; i < keys->count(); ++i)
    didChangeValueForKey(static_cast<NSString*>(keys->objectAtIndex(i)));
}

// The item at position i is on only when i equals the channel: with items for channels 0 to 7 and
// channel 3 on air, only the fourth item is on. Entries that are not menu items are skipped.
void MainWindowController::markOutputChannelMenuItem(NSInteger channel) {
  NSArray* items = outputChannelMenuItems();
  if (!items) return;
  for (NSUInteger i = 0; i < items->count(); ++i) {
    if (auto* item = NSDynamicCast<NSMenuItem>(items->objectAtIndex(i)))
      item->setState(NSInteger(i) == channel ? NSOnState : NSOffState);
  }
}

void MainWindowController::setOutputChannelMenuItems(NSArray* items) {
  mOutputChannelMenuItems.set(items);
  // Marks the stored output at once, since a selection made before the items arrived could mark
  // nothing.
  markOutputChannelMenuItem(mOutputChannelNumber);
}

KeyChannelController* MainWindowController::outputChannelController() const {
  NSArray* channels = outputChannels();
  const NSInteger index = mOutputChannelNumber;
  // Returns null for a negative index or for one beyond the channels found at launch. For example,
  // output 6 passes isChannel but finds no controller when only five outlets were connected.
  if (!channels || index < 0 || NSUInteger(index) >= channels->count()) return nullptr;
  return controllerOfChannel(channels->objectAtIndex(NSUInteger(index)));
}

void MainWindowController::actionFileNew(NSObject* sender) {
  if (NSArray* channels = outputChannels()) {
    // Resets every channel's settings to their defaults; the choice of output channel is left as
    // it is.
    for (NSUInteger i = 0; i < channels->count(); ++i)
      if (KeyChannelController* controller = controllerOfChannel(channels->objectAtIndex(i)))
        controller->actionResetToDefaultsAll(sender);
  }
}

void MainWindowController::actionPreviewOutput(NSObject* sender) {
  RefPtr<NSWindow> preview = outletPreviewWindow.get();
  if (!preview) return;
  // The same command hides the preview again (Ctrl+P shows it and hides it).
  if (preview->isVisible()) {
    preview->orderOut(sender);
    return;
  }
  // Beside the main window, covering nothing of it (smaller where the screen leaves no room
  // for its size).
  if (NSWindow* main = window()) {
    // A main window that reports no screen falls back to the main screen; with neither, the
    // preview keeps its current frame.
    NSScreen* screen = main->screen() ? main->screen() : NSScreen::mainScreen();
    // At the size it first had, as far as there is room: a smaller place taken once is no
    // reason to stay small.
    if (mPreviewSize.width <= 0) mPreviewSize = preview->frame().size;
    if (screen)
      preview->setFrame_display(
          PreviewPlacement::frameBeside(mPreviewSize, main->frame(), screen->visibleFrame()), true);
  }
  preview->makeKeyAndOrderFront(sender);
}

void MainWindowController::toggleFullscreen(NSObject* sender) {
  // Only logs the sender; the window's full-screen state is not changed here.
  NSLog(NSSTR("%s %s=%@\n"), "-[MainWindowController toggleFullscreen:]", "sender", sender);
}

void MainWindowController::zoom(NSObject* sender) {
  // Only logs the sender; the window's frame is left unchanged.
  NSLog(NSSTR("%s %s=%@\n"), "-[MainWindowController zoom:]", "sender", sender);
}

bool MainWindowController::windowShouldZoom_toFrame(NSWindow* window, NSRect) {
  NSLog(NSSTR("%s %s=%@\n"), "-[MainWindowController windowShouldZoom:toFrame:]", "window", window);
  return false;
}

NSSize MainWindowController::windowWillResize_toSize(NSWindow*, NSSize size) {
  NSLog(NSSTR("%s %s=%@\n"), "-[MainWindowController windowWillResize:toSize:]",
        "NSStringFromSize(frameSize)", NSStringFromSize(size));
  return size;
}

void MainWindowController::channelFrameCompleted(NSInteger channel, IOSurfaceRef surface,
                                                 NSOGLRenderTextureFBOWithShader* keyed) {
  // Drops frames without a surface and frames from any channel other than the output. This runs on
  // the display link's thread, so the output number is read atomically and may change between two
  // frames.
  if (!surface || channel != outputChannel()) return;
  if (RefPtr<AppControllerSurfaceSharingController> sharing = outletSurfaceSharingController.get())
    sharing->broadcastNextSurface_render_sourceTexture(true, true, keyed);
  RefPtr<NSView> preview = outletPreviewView.get();
  if (auto* imageView = NSDynamicCast<MainWindowCIImageView>(preview.get()))
    imageView->setInputImage(CIImageUpsideDown::imageFlippedUpsideDown(CIImage::imageWithIOSurface(surface)));
}

void MainWindowController::surfaceSharing_renderSurface_sourceTexture(IOSurfaceSharingController* controller,
                                                                      NSOGLTextureIOSurface* surface,
                                                                      NSOGLTextureIOSurface* source) {
  // When no texture was handed along, the current output channel's texture is looked up instead.
  if (!source) {
    surfaceSharing_renderSurface(controller, surface);
    return;
  }
  renderSharedSurface_sourceTexture(surface, source);
}

void MainWindowController::surfaceSharing_renderSurface(IOSurfaceSharingController*,
                                                        NSOGLTextureIOSurface* surface) {
  // Any missing link (no controller, no monitor view or no texture) ends in a null source, which
  // draws nothing into the surface.
  KeyChannelController* controller = outputChannelController();
  RefPtr<KeyChannelMonitorView> view = controller ? controller->outletChannelMonitorView.get() : nullptr;
  RefPtr<NSOGLRenderTextureFBOWithShader> texture = view ? view->outputChannelTexture() : nullptr;
  renderSharedSurface_sourceTexture(surface, texture.get());
}

void MainWindowController::renderSharedSurface_sourceTexture(NSOGLTextureIOSurface* surface,
                                                             NSOGLTextureIOSurface* source) {
  auto* target = NSDynamicCast<NSOGLRenderTextureIntoIOSurfaceFBO>(surface);
  // A surface of any other class is reported and left undrawn.
  if (!target) {
    _CoreMachDebugVerifyBody("-[MainWindowController surfaceSharing:renderSurface:]", "MainWindowController",
                             156, "renderSurface");
    return;
  }
  if (!source) return;
  // The source's flip flag is forced on only for this draw and restored afterwards. A source whose
  // flag was off is drawn flipped into the surface and then has its flag off again, so its other
  // uses keep their setting.
  const bool flipped = source->flipVertical();
  source->setFlipVertical(true);
  target->setSourceTexture(source);
  target->renderScene();
  source->setFlipVertical(flipped);
}

// Any key without a property answers the string (nil) instead of the default exception, so a
// binding to an unknown key shows that text.
NSObject* MainWindowController::valueForUndefinedKey(NSString*) { return NSSTR("(nil)"); }
