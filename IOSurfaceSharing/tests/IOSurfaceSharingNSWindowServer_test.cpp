// The message window output on a private X server: the exact-bytes window, what it shows and
// what other clients of the server read of it, finding it by title, and the output announcing
// frames to the window message reader. Window list entries are checked without a server.
// First: it brings GoogleTest in before Xlib, whose macros would break it.
#include "IOSurfaceSharingNSWindowServer.h"

#include <CoreFoundation/CFNumber.h>
#include <CoreGraphics/CGWindow.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSDictionary.h>
#include <GlobalSurface.h>
#include <RunLoopUntil.h>
#include <SurfaceArrivals.h>
#include <XTestServer.h>

#include <atomic>
#include <vector>

#include "IOSurfaceSharingConnectionID.h"
#include "IOSurfaceSharingController.h"
#include "IOSurfaceSharingNSWindowClient.h"
#include "UQuartzDisplayCGWindow.h"

namespace {

RefPtr<CGImage> messageImage(tagIOSurfaceMessagePacket& packet, IOSurfaceRef surface, uint64_t time) {
  // Advances the packet and returns its picture with a fresh checksum; EXPECT is used because the
  // function returns a value.
  EXPECT_TRUE(IOSurfaceMessagePacket_SetNextSurfaceMessage(&packet, surface, time));
  return adopt(IOSurfaceMessagePacket_CopyImageDataAfterChecksumUpdate(&packet));
}

bool decodes(CGImageRef image, tagIOSurfaceMessagePacket& out) {
  // Null-safe: true only when the image decodes into `out` and its checksum verifies.
  return image && IOSurfaceMessagePacket_ConstructFromImageDataWithChecksumVerify(&out, image);
}

RefPtr<NSWindowExactBytes> messageWindow(NSString* title) {
  // The window is sized from the byte count of one message packet.
  RefPtr<NSWindowExactBytes> window =
      adopt(NSWindowExactBytes::alloc()->initWithRawDataSizeBytes(kIOSurfaceMessagePacketSize));
  // A name is set only when both the window and the title exist; a null title leaves the window
  // unnamed.
  if (window && title) window->setAbstractWindowName(title);
  return window;
}

// Counts the changes it is told of.
class NameWatcher : public NSObject {
 public:
  // Counts every notification it gets, whatever the key path or change.
  void observeValueForKeyPath_ofObject_change_context(NSString*, NSObject*, NSDictionary*, void*) override {
    ++told;
  }
  int told = 0;
};

using Arrivals = moxicam::test::SurfaceArrivals;

// The message window's panel, made in code; its nib loaded as a window's nib would wake it.
RefPtr<IOSurfaceSharingNSWindowViewNibbler> infoPanel(bool loadNib) {
  // A 320x168 panel. Without awakeFromNib its nib is never loaded and it has no controller.
  RefPtr<IOSurfaceSharingNSWindowViewNibbler> panel = adopt(static_cast<IOSurfaceSharingNSWindowViewNibbler*>(
      IOSurfaceSharingNSWindowViewNibbler::alloc()->initWithFrame(NSMakeRect(0, 0, 320, 168))));
  if (loadNib) panel->awakeFromNib();
  return panel;
}

// Each test runs against a private 320x240 X server with an 8x8 global surface and an empty
// packet.
class WindowServerTest : public moxicam::test::XServerTest {
 protected:
  WindowServerTest() : XServerTest(320, 240) {}

  void SetUp() override {
    XServerTest::SetUp();
    if (IsSkipped()) return;
    mSurface = adopt(moxicam::test::createGlobalSurface(8, 8));
    ASSERT_TRUE(mSurface);
    ASSERT_TRUE(IOSurfaceMessagePacket_ConstructEmpty(&mPacket));
  }

  // Declared first, so it drains after the other members are gone.
  objc::AutoreleasePool mPool;
  RefPtr<__IOSurface> mSurface;
  tagIOSurfaceMessagePacket mPacket;
};

TEST_F(WindowServerTest, AMessageWindowIsBorderlessOffScreenReadOnlyAndTheSizeOfItsBytes) {
  // 48 bytes give a 24x4 rectangle at the origin, which is the frame the window takes below.
  const CGRect rect = NSWindowExactBytes::calculatedContentRectFromRawDataSizeBytes(48);
  EXPECT_TRUE(CGRectEqualToRect(rect, CGRectMake(0, 0, 24, 4)));
  RefPtr<NSWindowExactBytes> window = messageWindow(NSSTR("a title"));
  ASSERT_TRUE(window);
  EXPECT_TRUE(CGRectEqualToRect(window->frame(), rect));
  EXPECT_EQ(window->styleMask(), NSUInteger(NSBorderlessWindowMask));
  EXPECT_EQ(window->sharingType(), NSUInteger(NSWindowSharingReadOnly));
  EXPECT_EQ(window->rawDataSizeBytes(), 48u);
  EXPECT_FALSE(window->isVisible());
  EXPECT_NE(window->quartzWindowID(), 0u);
  // The quartz window ID is the window number the window list reports.
  EXPECT_EQ(NSInteger(window->quartzWindowID()), window->windowNumber());
  ASSERT_TRUE(window->viewExactBytes());
  EXPECT_TRUE(window->viewExactBytes()->isOpaque());
  EXPECT_TRUE(window->abstractWindowName()->isEqualToString(NSSTR("a title")));
  EXPECT_TRUE(window->title()->isEqualToString(NSSTR("a title")));
  // Writing a null image fails.
  EXPECT_FALSE(window->writeImageData(nullptr));
}

// What the view draws is the image, byte for byte, both read back in the process and captured
// by window id as another process would.
TEST_F(WindowServerTest, AWriteShowsTheMessageToTheViewAndToOtherClients) {
  RefPtr<NSWindowExactBytes> window = messageWindow(NSSTR("message"));
  RefPtr<CGImage> image = messageImage(mPacket, mSurface.get(), 1000);
  ASSERT_TRUE(image);
  std::atomic<int> completions{0};
  RefPtr<CGImage> readBack;
  // The write runs on the main thread. The completion receives the image as it was shown, and
  // runLoopUntil spins the main run loop so both get to run.
  ASSERT_TRUE(window->writeImageDataOnMainThread_completionBlock(image.get(), [&](CGImageRef shown) {
    readBack = RefPtr<CGImage>(shown);
    ++completions;
  }));
  ASSERT_TRUE(moxicam::test::runLoopUntil([&] { return completions == 1; }));
  tagIOSurfaceMessagePacket decoded;
  ASSERT_TRUE(decodes(readBack.get(), decoded));
  // The first message written from an empty packet has sequence number 1.
  EXPECT_EQ(decoded.sequenceNumber, 1u);
  EXPECT_EQ(decoded.surfaceID, IOSurfaceGetID(mSurface.get()));
  EXPECT_EQ(decoded.surfaceTime, 1000u);

  // Captured by window ID through the window server, as another client would see it.
  RefPtr<CGImage> captured = adopt(window->copyWindowGlobalImage());
  ASSERT_TRUE(captured);
  EXPECT_EQ(CGImageGetWidth(captured.get()), 24u);
  EXPECT_EQ(CGImageGetHeight(captured.get()), 4u);
  ASSERT_TRUE(decodes(captured.get(), decoded));
  EXPECT_EQ(decoded.surfaceTime, 1000u);

  // The next write replaces the message.
  image = messageImage(mPacket, mSurface.get(), 2000);
  ASSERT_TRUE(window->writeImageDataOnMainThread_completionBlock(image.get(), nullptr));
  // The second write is not waited on, so the test polls the window's own image until the new time
  // appears.
  ASSERT_TRUE(moxicam::test::runLoopUntil([&] {
    RefPtr<CGImage> now = adopt(window->copyWindowImage());
    return decodes(now.get(), decoded) && decoded.surfaceTime == 2000u;
  }));
  EXPECT_EQ(decoded.sequenceNumber, 2u);
}

TEST_F(WindowServerTest, FindingByTitleSkipsWindowsOnScreenAndTakesTheLastOfTheList) {
  RefPtr<NSWindowExactBytes> older = messageWindow(NSSTR("T"));
  RefPtr<NSWindowExactBytes> newer = messageWindow(NSSTR("T"));
  RefPtr<NSWindowExactBytes> shown = messageWindow(NSSTR("U"));
  // Ordering a window front puts it on screen, which makes the search pass it over.
  shown->orderFront(nullptr);
  // The list runs from the front; the window made first is further back.
  EXPECT_EQ(NSWindowExactBytes::findGlobalWindowWithName(NSSTR("T")), older->quartzWindowID());
  EXPECT_EQ(NSWindowExactBytes::findGlobalWindowWithName(NSSTR("U")), 0u);
  EXPECT_EQ(NSWindowExactBytes::findGlobalWindowWithName(NSSTR("V")), 0u);
  // A matching title with a different owner name finds nothing.
  EXPECT_EQ(
      NSWindowExactBytes::findGlobalWindowWithName_windowOwnerName(NSSTR("T"), NSSTR("another program")), 0u);
  // A window that goes leaves the window list when its removal has reached the list.
  older = nullptr;
  EXPECT_TRUE(moxicam::test::runLoopUntil(
      [&] { return NSWindowExactBytes::findGlobalWindowWithName(NSSTR("T")) == newer->quartzWindowID(); }));
}

TEST_F(WindowServerTest, TheOutputAnnouncesEveryFrameToAReaderOfItsWindow) {
  // A connection ID made from a port name and port number 30100; the factory must turn it into a
  // window-based output.
  auto* id = IOSurfaceSharingConnectionID::connectionIDwithPortName_portNumber(
      NSSTR("com.quillfen.Moxicam.IOSurfaceSharing"), NSNumber::numberWithInt(30100));
  RefPtr<IOSurfaceSharingServerOutput> made(IOSurfaceSharingServerOutput::serverOutputWithConnectionID(id));
  auto* output = dynamic_cast<IOSurfaceSharingNSWindowServer*>(made.get());
  ASSERT_TRUE(output);
  EXPECT_TRUE(output->hasServerConnection());
  EXPECT_TRUE(output->outputConnect());
  EXPECT_TRUE(output->mangledPublishedPortName()->isEqualToString(
      NSSTR("com.quillfen.Moxicam.IOSurfaceSharing:30100.NSWindow")));
  EXPECT_TRUE(
      output->windowExactBytes()->abstractWindowName()->isEqualToString(output->mangledPublishedPortName()));
  EXPECT_EQ(output->valueForKeyPath(NSSTR("windowBytes.abstractWindowName")),
            output->windowExactBytes()->abstractWindowName());
  EXPECT_TRUE(NSDynamicCast<NSString>(output->valueForKey(NSSTR("serverPublishedPortName")))
                  ->isEqualToString(IOSurfaceSharingServiceName));
  // A null surface yields no message and no broadcast.
  EXPECT_FALSE(output->broadcastSurface_withSurfaceTime(nullptr, 1)) << "no surface, no message";

  tagIOSurfaceSharingNSWindowClientObject client;
  ASSERT_TRUE(IOSurfaceSharingNSWindowClient_Construct(&client));
  ASSERT_TRUE(IOSurfaceSharingNSWindowClient_serverConnect(
      &client, 30100, CFSTR(kIOSurfaceSharingPublishedPortName), nullptr));
  EXPECT_EQ(IOSurfaceSharingNSWindowClient_serverGetWindowID(&client),
            output->windowExactBytes()->quartzWindowID());
  Arrivals arrivals;
  ASSERT_TRUE(IOSurfaceSharingNSWindowClient_serverSetCallback(&client, Arrivals::note, &arrivals));
  // Each poll queues a read, waits for the client's queue to run it, and checks the call count.
  // Meanwhile runLoopUntil lets the main thread carry out the output's writes.
  auto readUntil = [&](int calls) {
    return moxicam::test::runLoopUntil([&] {
      IOSurfaceSharingNSWindowClient_serverGetNextMessage(&client);
      dispatch_sync(client.queue, [] {});
      return arrivals.calls >= calls;
    });
  };
  // Panels for what was sent and for what others see, updated with every image: at first a
  // panel whose nib was never loaded (no controller) and none for what others see, then two
  // panels loaded from their nib. A write's completion runs on the main thread in the same
  // step as the write, so it has run by the time the reader sees the message.
  RefPtr<IOSurfaceSharingNSWindowViewNibbler> unloaded = infoPanel(false);
  RefPtr<IOSurfaceSharingNSWindowViewNibbler> sentPanel = infoPanel(true);
  RefPtr<IOSurfaceSharingNSWindowViewNibbler> seenPanel = infoPanel(true);
  IOSurfaceSharingNSWindowInfoController* sent = sentPanel->windowInfoController();
  IOSurfaceSharingNSWindowInfoController* seen = seenPanel->windowInfoController();
  ASSERT_TRUE(sent && seen);
  sent->setLiveUpdates(true);
  seen->setLiveUpdates(true);
  // The first frame goes to a panel with no controller and to no panel for what others see;
  // broadcasting must still succeed.
  output->setSentImageInfo(unloaded.get());
  for (uint64_t time : {5000u, 6000u}) {
    ASSERT_TRUE(output->broadcastSurface_withSurfaceTime(mSurface.get(), time));
    // The first frame is the first message (1) and the second is the second (2), so the count of
    // calls and the sequence number both follow.
    const int expected = time == 5000u ? 1 : 2;
    ASSERT_TRUE(readUntil(expected));
    EXPECT_EQ(arrivals.calls, expected);
    EXPECT_EQ(arrivals.surfaceID, IOSurfaceGetID(mSurface.get()));
    EXPECT_EQ(arrivals.surfaceTime, time);
    EXPECT_EQ(client.lastSequenceNumber, uint32_t(expected));
    // The loaded panels are attached only after the first frame, so both of them see just the
    // second frame, sequence number 2.
    output->setSentImageInfo(sentPanel.get());
    output->setGlobalImageInfo(seenPanel.get());
  }
  EXPECT_EQ(output->valueForKey(NSSTR("sentImageInfo")), sentPanel.get());

  for (IOSurfaceSharingNSWindowInfoController* info : {sent, seen}) {
    EXPECT_TRUE(info->messageChecksumVerify());
    EXPECT_EQ(info->messageSequenceNumber(), 2u);
    EXPECT_EQ(info->messageSurfaceID(), IOSurfaceGetID(mSurface.get()));
  }
  EXPECT_EQ(sent->windowID(), output->windowExactBytes()->quartzWindowID());
  // The panel for what was sent names no global window and shows "n/a".
  EXPECT_TRUE(sent->globalWindowName()->isEqualToString(NSSTR("n/a")));
  // The panel for what others see knows the window by the title it was found under.
  EXPECT_EQ(seen->windowID(), output->windowExactBytes()->quartzWindowID());
  EXPECT_TRUE(seen->globalWindowName()->isEqualToString(output->mangledPublishedPortName()));

  // Finding the output's published name by window title gives back the message window's own ID.
  EXPECT_TRUE(output->findServerPublishedPortName());
  EXPECT_EQ(output->globalWindowID(), output->windowExactBytes()->quartzWindowID());
  // The cached image is not adopted: it stays the output's.
  CGImageRef global = output->windowImageGlobalCached();
  EXPECT_TRUE(output->verifyMessage_andReleaseImage(global, false));
  // The copy is the same image object as the cached one, now with a reference the test owns.
  RefPtr<CGImage> kept = adopt(output->windowImageGlobalCopy());
  EXPECT_EQ(kept.get(), global);
  // The client is destructed here by hand, since no fixture code does it.
  IOSurfaceSharingNSWindowClient_Destruct(&client);
}

// The published port name depends on the message window's name, a key path through the
// output's window: a renamed window tells those who observe the name.
TEST_F(WindowServerTest, ThePublishedNameIsToldWhenItsWindowIsRenamed) {
  auto* id = IOSurfaceSharingConnectionID::connectionIDwithPortName_portNumber(
      NSSTR("com.quillfen.Moxicam.IOSurfaceSharing"), NSNumber::numberWithInt(30100));
  RefPtr<IOSurfaceSharingServerOutput> made(IOSurfaceSharingServerOutput::serverOutputWithConnectionID(id));
  auto* output = dynamic_cast<IOSurfaceSharingNSWindowServer*>(made.get());
  ASSERT_TRUE(output && output->windowExactBytes());
  RefPtr<NameWatcher> watcher = adopt(new NameWatcher());
  // serverPublishedPortName is observed through its dependency on the window's name, not set
  // directly.
  output->addObserver_forKeyPath_options_context(watcher.get(), NSSTR("serverPublishedPortName"), 0, nullptr);
  output->windowExactBytes()->setAbstractWindowName(NSSTR("renamed"));
  EXPECT_GE(watcher->told, 1);
  const int told = watcher->told;
  output->removeObserver_forKeyPath(watcher.get(), NSSTR("serverPublishedPortName"));
  // After removal, renaming again must not reach the watcher.
  output->windowExactBytes()->setAbstractWindowName(NSSTR("again"));
  EXPECT_EQ(watcher->told, told);
}

TEST_F(WindowServerTest, AnIdOfAnotherKindNamesNoWindow) {
  RefPtr<IOSurfaceSharingNSWindowServer> output =
      adopt(IOSurfaceSharingNSWindowServer::alloc()->initWithConnectionID(NSSTR("a service name")));
  EXPECT_EQ(output->connectionID(), nullptr);
  EXPECT_EQ(output->serverPublishedPortName(), nullptr);
  EXPECT_EQ(output->serverPublishedPortNumber(), 0u);
  EXPECT_EQ(output->mangledPublishedPortName(), nullptr);
  // A connection ID with no port number still initialises an output.
  auto* id = IOSurfaceSharingConnectionID::connectionIDwithPortName_portNumber(NSSTR("name"), nullptr);
  EXPECT_TRUE(IOSurfaceSharingNSWindow::alloc()->initWithConnectionID(id)->autorelease());
  // With port 0 the mangled name has no colon and no number, only the name and the ".NSWindow"
  // suffix.
  EXPECT_TRUE(IOSurfaceSharingNSWindow::mangledServerPortNameWithPublishedPortName_publishedPortNumber(
                  NSSTR("name"), 0)
                  ->isEqualToString(NSSTR("name.NSWindow")));
}

NSDictionary* entry(const std::vector<std::pair<CFStringRef, CFTypeRef>>& values) {
  // Builds an autoreleased window-list entry, bridging each CF key and value to its Foundation
  // counterpart.
  auto* dictionary = static_cast<NSMutableDictionary*>(NSMutableDictionary::dictionary());
  for (const auto& [key, value] : values)
    dictionary->setObject_forKey(bridge_cast<NSObject*>(value), bridge_cast<NSString*>(key));
  return dictionary;
}

TEST(QuartzDisplayWindow, EntriesAnswerTheirValuesOrTheDefaults) {
  objc::AutoreleasePool pool;
  const int number = 77, pid = 4242, layer = 3, sharing = 1;
  // The lambda takes the int by reference, so CFNumberCreate reads the caller's variable through
  // the pointer.
  auto cfNumber = [](const int& value) { return adopt(CFNumberCreate(nullptr, kCFNumberIntType, &value)); };
  auto numberValue = cfNumber(number), pidValue = cfNumber(pid), layerValue = cfNumber(layer),
       sharingValue = cfNumber(sharing);
  auto bounds = adopt(CGRectCreateDictionaryRepresentation(CGRectMake(1.4, 2, 30, 40.6)));
  auto* full = UQuartzDisplayCGWindow::quartzWindowWithQuartzDisplayServicesInfoDictionary(
      entry({{kCGWindowNumber, numberValue.get()},
             {kCGWindowOwnerPID, pidValue.get()},
             {kCGWindowName, CFSTR("title")},
             {kCGWindowOwnerName, CFSTR("owner")},
             {kCGWindowLayer, layerValue.get()},
             {kCGWindowSharingState, sharingValue.get()},
             {kCGWindowIsOnscreen, kCFBooleanTrue},
             {kCGWindowBounds, bounds.get()}}));
  EXPECT_EQ(full->windowID(), 77u);
  EXPECT_EQ(full->windowOwnerPID()->intValue(), 4242);
  EXPECT_TRUE(full->windowName()->isEqualToString(NSSTR("title")));
  EXPECT_TRUE(full->windowOwnerName()->isEqualToString(NSSTR("owner")));
  EXPECT_EQ(full->windowLevel(), 3u);
  EXPECT_EQ(full->sharingState(), 1);
  EXPECT_TRUE(full->isOnscreen());
  EXPECT_TRUE(CGRectEqualToRect(full->windowBounds(), CGRectMake(1.4, 2, 30, 40.6)));
  // The bounds string rounds each value to a whole number: 1.4 becomes 1 and 40.6 becomes 41.
  EXPECT_TRUE(full->windowBoundsString()->isEqualToString(NSSTR("Bounds(1,2,30,41)")));

  // Missing, and of the wrong type: the defaults.
  auto* wrong = UQuartzDisplayCGWindow::quartzWindowWithQuartzDisplayServicesInfoDictionary(
      entry({{kCGWindowNumber, CFSTR("77")},
             {kCGWindowName, numberValue.get()},
             {kCGWindowIsOnscreen, numberValue.get()},
             {kCGWindowBounds, CFSTR("bounds")}}));
  // An entry of wrong types and no entry at all must both give the same defaults.
  for (UQuartzDisplayCGWindow* window :
       {wrong, UQuartzDisplayCGWindow::quartzWindowWithQuartzDisplayServicesInfoDictionary(nullptr)}) {
    EXPECT_EQ(window->windowIDNumber(), nullptr);
    EXPECT_EQ(window->windowID(), 0u);
    EXPECT_EQ(window->windowOwnerPID(), nullptr);
    // The defaults are an empty name, "(unknown)" for the owner, zero for the numbers and a zero
    // rectangle for the bounds.
    EXPECT_TRUE(window->windowName()->isEqualToString(NSSTR("")));
    EXPECT_TRUE(window->windowOwnerName()->isEqualToString(NSSTR("(unknown)")));
    EXPECT_EQ(window->windowLevel(), 0u);
    EXPECT_EQ(window->sharingState(), 0);
    EXPECT_FALSE(window->isOnscreen());
    EXPECT_TRUE(CGRectEqualToRect(window->windowBounds(), CGRectZero));
    EXPECT_TRUE(window->windowBoundsString()->isEqualToString(NSSTR("Bounds(0,0,0,0)")));
    // A name key whose value is not a string gives no string.
    EXPECT_EQ(window->stringForKey(NSSTR("kCGWindowName")), nullptr);
  }
}

}  // namespace
