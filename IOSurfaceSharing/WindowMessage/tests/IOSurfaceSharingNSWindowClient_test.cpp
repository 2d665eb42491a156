// The window message reader against windows of a private X server that carry messages the
// test paints into them: finding the window, reading each new message once, and passing over
// pictures that carry none.
// First: it brings GoogleTest in before Xlib, whose macros would break it.
#include "IOSurfaceSharingNSWindowClient.h"

#include <GlobalSurface.h>
#include <SurfaceArrivals.h>
#include <XTestServer.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <string>
#include <vector>

#include "MessageImages.h"
#include "namespace_CoreGraphics_CGWindow.h"

#include <X11/Xutil.h>

namespace {

// Builds this process's program name from the /proc/self/exe link. readlink does not end the path
// with a zero byte, so the string takes exactly `length` bytes. On failure `length` is -1 and the
// name is empty. find_last_of then yields npos, and npos + 1 wraps to 0, so substr keeps the whole
// string. For example, "/opt/t/client_test" becomes "client_test". Tests pass this as the owner
// name that this process's own windows carry.
std::string ownProgramName() {
  char path[PATH_MAX] = {};
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string name(path, length > 0 ? size_t(length) : 0);
  return name.substr(name.find_last_of('/') + 1);
}

RefPtr<const __CFString> cfString(const std::string& text) {
  // The Create call hands back an owned reference, so adopt takes it over and the RefPtr releases
  // it without an extra retain.
  return adopt(CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8));
}

using Arrivals = moxicam::test::SurfaceArrivals;

// Each test runs against its own 320x240 X server and gets a constructed client, an 8x8 global
// surface and an empty packet, so sequence numbers start over in every test.
class WindowClientTest : public moxicam::test::XServerTest {
 protected:
  WindowClientTest() : XServerTest(320, 240) {}

  void SetUp() override {
    XServerTest::SetUp();
    // When no server could be started the test is skipped; the client, surface and packet are then
    // left unconstructed and must not be used.
    if (IsSkipped()) return;
    ASSERT_TRUE(IOSurfaceSharingNSWindowClient_Construct(&mClient));
    mSurface = adopt(moxicam::test::createGlobalSurface(8, 8));
    ASSERT_TRUE(mSurface);
    ASSERT_TRUE(IOSurfaceMessagePacket_ConstructEmpty(&mPacket));
  }

  // A mapped window titled as the server titles its window for the port.
  Window openMessageWindow(uint32_t port, int x = 10) {
    // A black 24x4 window is the size the server tests compute for a 48-byte message, so a painted
    // message fills it exactly.
    Window window = moxicam::test::openSolidWindow(mDisplay, x, 10, 24, 4, 0x000000);
    // The title comes from the same mangling of the published port name and port that the output
    // uses, so connect finds this window by title.
    auto title = adopt(IOSurfaceSharingNSWindow_CopyMangledVersionOfPublishedServerPortName(
        CFSTR(kIOSurfaceSharingPublishedPortName), port));
    char text[128] = {};
    // CFStringGetCString copies the title into the fixed buffer, because XStoreName needs a C
    // string.
    CFStringGetCString(title.get(), text, sizeof text, kCFStringEncodingUTF8);
    XStoreName(mDisplay, window, text);
    // XSync makes the name and mapping reach the server before the client searches the window
    // list.
    XSync(mDisplay, False);
    // From now on the server keeps the pixels of every window, covered or not.
    CFRelease(CoreGraphics::CGWindow_CopyImageWithWindowID(CGWindowID(window)));
    return window;
  }

  // Paints the picture of bytes (a message's, or any 48) into the window.
  void paint(Window window, const std::vector<uint8_t>& message) {
    // The bytes go through the same interleaving as a real message picture. Their pixels are
    // wrapped, without a copy, in a 24x4, 32-bit XImage that uses the image's own row stride, and
    // are put at the window's top left.
    auto image =
        adopt(IOSurfaceMessagePacket_ImageDataWrapper().CGImageCreateByInterleavingData(message.data()));
    moxicam::test::ImageBytes pixels = moxicam::test::bytesOf(image.get());
    XImage* picture =
        XCreateImage(mDisplay, DefaultVisual(mDisplay, DefaultScreen(mDisplay)),
                     unsigned(DefaultDepth(mDisplay, DefaultScreen(mDisplay))), ZPixmap, 0,
                     reinterpret_cast<char*>(pixels.bytes.data()), 24, 4, 32, int(pixels.rowBytes));
    // A failed ASSERT in this void helper returns only from paint; the calling test goes on.
    ASSERT_NE(picture, nullptr);
    GC gc = XCreateGC(mDisplay, window, 0, nullptr);
    XPutImage(mDisplay, window, gc, picture, 0, 0, 0, 0, 24, 4);
    XFreeGC(mDisplay, gc);
    // XDestroyImage would otherwise free `data`, which belongs to `pixels`.
    picture->data = nullptr;  // the bytes are the vector's
    XDestroyImage(picture);
    XSync(mDisplay, False);
  }

  void paintNextMessage(Window window, uint64_t time) {
    // Each call advances the packet's sequence number (1, then 2, …) and stores the surface and
    // `time` in it.
    ASSERT_TRUE(IOSurfaceMessagePacket_SetNextSurfaceMessage(&mPacket, mSurface.get(), time));
    paint(window, moxicam::test::bytesOf(mPacket));
  }

  // Queues one read and waits until the client's queue has run it.
  void readOnce() {
    // The call only queues a read; the read itself runs on the client's queue.
    ASSERT_TRUE(IOSurfaceSharingNSWindowClient_serverGetNextMessage(&mClient));
    // The empty block returns only after it has run, so the checks that follow see the queued
    // read's effects.
    dispatch_sync(mClient.queue, [] {});
  }

  bool connect(uint32_t port, CFStringRef owner = nullptr) {
    // A null owner matches a window of any owner.
    return IOSurfaceSharingNSWindowClient_serverConnect(&mClient, port,
                                                        CFSTR(kIOSurfaceSharingPublishedPortName), owner);
  }

  tagIOSurfaceSharingNSWindowClientObject mClient;
  RefPtr<__IOSurface> mSurface;
  tagIOSurfaceMessagePacket mPacket;
  // Receives each callback as its context: the call count and the last surface ID and time handed
  // on.
  Arrivals mArrivals;
};

TEST(WindowClientState, AnObjectNotConstructedAnswersNothing) {
  // Every entry point must turn away an object never constructed, and nullptr, without touching
  // it; Destruct accepts both.
  tagIOSurfaceSharingNSWindowClientObject client;
  EXPECT_FALSE(IOSurfaceSharingNSWindowClient_IsConstructed(&client));
  EXPECT_FALSE(IOSurfaceSharingNSWindowClient_IsConstructed(nullptr));
  EXPECT_FALSE(IOSurfaceSharingNSWindowClient_serverConnect(&client, 30100, CFSTR("x"), nullptr));
  EXPECT_FALSE(IOSurfaceSharingNSWindowClient_serverSetCallback(&client, Arrivals::note, nullptr));
  EXPECT_FALSE(IOSurfaceSharingNSWindowClient_serverGetNextMessage(&client));
  EXPECT_FALSE(IOSurfaceSharingNSWindowClient_serverDisconnect(&client));
  EXPECT_FALSE(IOSurfaceSharingNSWindowClient_SetCachedLastImage(&client, nullptr));
  EXPECT_EQ(IOSurfaceSharingNSWindowClient_serverCopyCachedLastImage(&client), nullptr);
  EXPECT_FALSE(IOSurfaceSharingNSWindowClient_Construct(nullptr));
  IOSurfaceSharingNSWindowClient_Destruct(&client);
  IOSurfaceSharingNSWindowClient_Destruct(nullptr);
}

TEST(WindowClientState, ConstructsWithItsQueueAndEmptiesWhenDestructed) {
  tagIOSurfaceSharingNSWindowClientObject client;
  ASSERT_TRUE(IOSurfaceSharingNSWindowClient_Construct(&client));
  EXPECT_EQ(client.validityTag, 88u);
  EXPECT_STREQ(dispatch_queue_get_label(client.queue), "IOSurfaceSharingNSWindowClientCPP");
  EXPECT_FALSE(IOSurfaceSharingNSWindowClient_hasClientConnection(&client));
  EXPECT_FALSE(IOSurfaceSharingNSWindowClient_serverGetNextMessage(&client)) << "no window yet";
  auto space = adopt(CGColorSpaceCreateDeviceRGB());
  auto bitmap =
      adopt(CGBitmapContextCreate(nullptr, 2, 2, 8, 0, space.get(), kCGImageAlphaPremultipliedFirst));
  auto image = adopt(CGBitmapContextCreateImage(bitmap.get()));
  EXPECT_TRUE(IOSurfaceSharingNSWindowClient_SetCachedLastImage(&client, image.get()));
  auto cached = adopt(IOSurfaceSharingNSWindowClient_serverCopyCachedLastImage(&client));
  EXPECT_EQ(cached.get(), image.get());
  // Constructing again resets the object, so the cached image set above is gone.
  ASSERT_TRUE(IOSurfaceSharingNSWindowClient_Construct(&client)) << "again, on a constructed object";
  EXPECT_EQ(IOSurfaceSharingNSWindowClient_serverCopyCachedLastImage(&client), nullptr);
  IOSurfaceSharingNSWindowClient_Destruct(&client);
  EXPECT_EQ(client.validityTag, 0u);
  EXPECT_EQ(client.queue, nullptr);
}

TEST_F(WindowClientTest, FindsTheFirstWindowOfItsTitleAndOwner) {
  // Two windows share port 30100. The one opened later lies in front; the window for port 30200
  // must be passed over.
  Window behind = openMessageWindow(30100, 10);
  Window front = openMessageWindow(30100, 50);
  openMessageWindow(30200, 90);
  EXPECT_TRUE(connect(30100));
  EXPECT_EQ(IOSurfaceSharingNSWindowClient_serverGetWindowID(&mClient), CGWindowID(front))
      << "front-most first";
  // An owner name equal to this program's name matches windows this process opened.
  EXPECT_TRUE(connect(30100, cfString(ownProgramName()).get()));
  EXPECT_EQ(IOSurfaceSharingNSWindowClient_serverGetWindowID(&mClient), CGWindowID(front));
  EXPECT_NE(CGWindowID(behind), CGWindowID(front));

  // An owner that matches no window fails and leaves no connection behind.
  EXPECT_FALSE(connect(30100, CFSTR("another program")));
  EXPECT_FALSE(IOSurfaceSharingNSWindowClient_hasClientConnection(&mClient));
  EXPECT_FALSE(connect(30300));
  // A null published port name is turned away.
  EXPECT_FALSE(IOSurfaceSharingNSWindowClient_serverConnect(&mClient, 30100, nullptr, nullptr));

  ASSERT_TRUE(connect(30100));
  // After a disconnect there is no window to read, so a read cannot even be queued.
  EXPECT_TRUE(IOSurfaceSharingNSWindowClient_serverDisconnect(&mClient));
  EXPECT_FALSE(IOSurfaceSharingNSWindowClient_hasClientConnection(&mClient));
  EXPECT_FALSE(IOSurfaceSharingNSWindowClient_serverGetNextMessage(&mClient));
}

TEST_F(WindowClientTest, CallsBackOncePerNewMessage) {
  Window window = openMessageWindow(30100);
  ASSERT_TRUE(connect(30100));
  ASSERT_TRUE(IOSurfaceSharingNSWindowClient_serverSetCallback(&mClient, Arrivals::note, &mArrivals));
  paintNextMessage(window, 1000);
  readOnce();
  // The second read sees the same sequence number and must not call back.
  readOnce();
  EXPECT_EQ(mArrivals.calls, 1) << "the same message twice";
  EXPECT_EQ(mArrivals.surfaceID, IOSurfaceGetID(mSurface.get()));
  EXPECT_EQ(mArrivals.surfaceTime, 1000u);
  EXPECT_EQ(mClient.lastSequenceNumber, 1u);

  paintNextMessage(window, 2000);
  readOnce();
  EXPECT_EQ(mArrivals.calls, 2);
  EXPECT_EQ(mArrivals.surfaceTime, 2000u);
  // The image read last is kept whatever it carried; it has the 24x4 size of the window.
  auto cached = adopt(IOSurfaceSharingNSWindowClient_serverCopyCachedLastImage(&mClient));
  ASSERT_TRUE(cached);
  EXPECT_EQ(CGImageGetWidth(cached.get()), 24u);
  EXPECT_EQ(CGImageGetHeight(cached.get()), 4u);
}

TEST_F(WindowClientTest, PicturesThatCarryNoMessageAreKeptButNotAnnounced) {
  Window window = openMessageWindow(30100);
  ASSERT_TRUE(connect(30100));
  ASSERT_TRUE(IOSurfaceSharingNSWindowClient_serverSetCallback(&mClient, Arrivals::note, &mArrivals));
  ASSERT_TRUE(IOSurfaceMessagePacket_SetNextSurfaceMessage(&mPacket, mSurface.get(), 10));
  std::vector<uint8_t> spoilt = moxicam::test::bytesOf(mPacket);
  // Flipping one bit of byte 20 leaves a picture whose checksum no longer matches.
  spoilt[20] ^= 1;
  paint(window, spoilt);
  readOnce();
  EXPECT_EQ(mArrivals.calls, 0) << "a wrong checksum";
  // A picture that fails verification still replaces the cached image.
  EXPECT_TRUE(adopt(IOSurfaceSharingNSWindowClient_serverCopyCachedLastImage(&mClient)));

  paintNextMessage(window, 20);
  readOnce();
  EXPECT_EQ(mArrivals.calls, 1);
  EXPECT_EQ(mArrivals.surfaceTime, 20u);

  // Once the window is destroyed, a read yields no message and no callback.
  XDestroyWindow(mDisplay, window);
  XSync(mDisplay, False);
  readOnce();
  EXPECT_EQ(mArrivals.calls, 1) << "a window that is gone";
}

TEST_F(WindowClientTest, ASurfaceThatIsGoneIsNotHandedOn) {
  Window window = openMessageWindow(30100);
  ASSERT_TRUE(connect(30100));
  ASSERT_TRUE(IOSurfaceSharingNSWindowClient_serverSetCallback(&mClient, Arrivals::note, &mArrivals));
  paintNextMessage(window, 1);
  // Releasing the surface before the read means the message names a surface that no longer exists.
  mSurface = nullptr;
  readOnce();
  EXPECT_EQ(mArrivals.calls, 0);
  EXPECT_EQ(mClient.lastSequenceNumber, 1u) << "the message was read all the same";
}

}  // namespace
