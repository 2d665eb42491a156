// The devices in this process, against a stand-in server on the listener port that casts the
// ids of surfaces made here.
// First: it brings GoogleTest in before Xlib, whose macros would break it.
#include <Carbon/CarbonErrors.h>
#include <CoreFoundation/CFPropertyList.h>
#include <PollUntil.h>
#include <XTestServer.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "IOSurfaceSharing_udp_device.h"
#include "Q_2vuy_data.h"
#include "TestServer.h"
#include "TestSurfaces.h"
#include "UCodeEntitlements.h"

using moxicam::test::makeSurface;
using moxicam::test::paintBGRA;
using moxicam::test::pollUntil;
using moxicam::test::TestServer;

namespace {

// ARGB at 4 bytes a pixel: 3,686,400 bytes.
constexpr long kFrameSize = 1280 * 720 * 4;

struct Frame {
  bool has = false;
  char* data = nullptr;
  long size = 0;
};

// A status other than noErr records a failure but still returns what the call filled in.
Frame getFrame(IOSurfaceSharing_udp_device& device) {
  Frame frame;
  EXPECT_EQ(device.GetFrame(&frame.has, &frame.data, &frame.size), noErr);
  return frame;
}

// The A,R,G,B pixel at (x, y) of a 1280 x 720 frame, rows from the top.
const uint8_t* pixelAt(const char* frame, int x, int y) {
  // 5120 is 1280 pixels at 4 bytes, the row stride of the full-size ARGB frame.
  return reinterpret_cast<const uint8_t*>(frame) + size_t(y) * 5120 + size_t(x) * 4;
}

class DevicesTest : public ::testing::Test {
 protected:
  // The device's client port, once its first frame request has subscribed.
  UDPNetwork::IPAddress subscribed(IOSurfaceSharing_udp_device& device) {
    // The first frame request connects and pings, so the server's latest datagram names the
    // client's address and port.
    getFrame(device);
    const auto got = mServer.received();
    EXPECT_FALSE(got.empty());
    return got.empty() ? UDPNetwork::IPAddress() : got.back().first;
  }
  // Casts the surface and asks until the device shows a shared frame (at most the deadline).
  Frame castAndGet(IOSurfaceSharing_udp_device& device, const UDPNetwork::IPAddress& client,
                   IOSurfaceRef surface, uint64_t time) {
    EXPECT_TRUE(mServer.cast(client, IOSurfaceGetID(surface), time));
    Frame frame;
    pollUntil([&] {
      frame = getFrame(device);
      // The message frame is the device's own buffer, so a shared frame is one whose data lies
      // elsewhere.
      return frame.has && frame.data != device.GetCurrentFrame();
    });
    return frame;
  }

  TestServer mServer;
};

TEST_F(DevicesTest, WithoutAServerTheMessageFrameShowsTheNameInTheLowerThird) {
  IOSurfaceSharing_udp_device device;
  for (int call = 1; call <= 3; ++call) {
    const Frame frame = getFrame(device);
    ASSERT_TRUE(frame.has);
    EXPECT_EQ(frame.size, kFrameSize);
    EXPECT_EQ(frame.data, device.GetCurrentFrame());
    // Each request counts one frame, even when it gives the same message buffer.
    EXPECT_EQ(device.GetFrameCounter(), call);
  }
  const char* frame = device.GetCurrentFrame();
  const uint8_t* background = pixelAt(frame, 0, 0);
  // Byte 0 is alpha, opaque; byte 1 is red at 0.05 of 255, 12.75, so 13 within one.
  EXPECT_EQ(background[0], 255);
  EXPECT_NEAR(background[1], 13, 1);
  // This is the bounding box of every pixel that differs from the top-left background pixel.
  int inkTop = 720, inkBottom = -1, inkLeft = 1280, inkRight = -1, brightest = 0;
  for (int y = 0; y < 720; ++y)
    for (int x = 0; x < 1280; ++x)
      if (memcmp(pixelAt(frame, x, y), background, 4) != 0) {
        inkTop = std::min(inkTop, y), inkBottom = std::max(inkBottom, y);
        inkLeft = std::min(inkLeft, x), inkRight = std::max(inkRight, x);
        brightest = std::max<int>(brightest, pixelAt(frame, x, y)[1]);
      }
  ASSERT_GE(inkBottom, 0) << "no name drawn";
  EXPECT_GT(brightest, 200) << "the name stands out from the background";
  // Row 480 of 720 is where the lower third begins, counted from the top.
  EXPECT_GE(inkTop, 480) << "the name stays in the lower third";
  EXPECT_GT(inkRight - inkLeft, 200);
  EXPECT_NEAR((inkLeft + inkRight) / 2, 640, 40);

  Rect rect{};
  device.GetMaxSrcRectFromDevice(&rect);
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.bottom, 720);
  EXPECT_EQ(rect.right, 1280);
  unsigned char name[256];
  EXPECT_EQ(device.GetDeviceName(name, 0), noErr);
  // The name is a Pascal string: a length byte, then that many characters.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Moxicam.VDIG");
}

TEST_F(DevicesTest, ASharedFrameStaysLockedUntilItIsGivenBack) {
  ASSERT_TRUE(mServer.opened);
  IOSurfaceSharing_udp_device device;
  const UDPNetwork::IPAddress client = subscribed(device);
  RefPtr<__IOSurface> surface = makeSurface(1280, 720, 4, FOUR_CHAR_CODE("BGRA"));
  // The bytes lie in the surface as B, G, R, A; the frame shows them reversed as A, R, G, B.
  const uint8_t blue[4] = {0xC0, 0x20, 0x10, 0xFF};
  paintBGRA(surface.get(), blue);

  const Frame shared = castAndGet(device, client, surface.get(), 4242);
  ASSERT_TRUE(shared.has);
  EXPECT_EQ(shared.size, kFrameSize);
  EXPECT_EQ(device.GetFrameTime(), 4242u);
  const uint8_t argb[4] = {0xFF, 0x10, 0x20, 0xC0};
  EXPECT_EQ(0, memcmp(pixelAt(shared.data, 0, 0), argb, 4));
  EXPECT_EQ(0, memcmp(pixelAt(shared.data, 1279, 719), argb, 4));

  // While the host holds it, a new picture in the same surface is not copied over it: that
  // call gives no frame.
  const uint8_t green[4] = {0x00, 0xF0, 0x00, 0xFF};
  paintBGRA(surface.get(), green);
  EXPECT_FALSE(getFrame(device).has);
  EXPECT_EQ(0, memcmp(pixelAt(shared.data, 0, 0), argb, 4));
  // Only the locked shared buffer unlocks, and only once; the message frame was never locked.
  EXPECT_FALSE(device.UnlockFrameBufferDataPtr(device.GetCurrentFrame()));
  EXPECT_TRUE(device.UnlockFrameBufferDataPtr(shared.data));
  EXPECT_FALSE(device.UnlockFrameBufferDataPtr(shared.data));
  const Frame next = getFrame(device);
  ASSERT_TRUE(next.has);
  // Byte 2 of an A,R,G,B pixel is green, 0xF0 from the second painting.
  EXPECT_EQ(pixelAt(next.data, 5, 5)[2], 0xF0);
  EXPECT_EQ(device.ReleaseCompressBuffer(next.data), noErr);
  // Giving the buffer back through ReleaseCompressBuffer also clears the lock.
  EXPECT_EQ(device.GetLockedFrameBufferDataPtr(), nullptr);

  device.Disconnect();
  // Once disconnected, requests fall back to the message frame.
  EXPECT_EQ(getFrame(device).data, device.GetCurrentFrame());
}

TEST_F(DevicesTest, ASurfaceThatIsGoneBringsTheMessageFrameBack) {
  IOSurfaceSharing_udp_device device;
  const UDPNetwork::IPAddress client = subscribed(device);
  RefPtr<__IOSurface> surface = makeSurface(1280, 720, 4, FOUR_CHAR_CODE("BGRA"));
  const uint8_t grey[4] = {0x40, 0x40, 0x40, 0xFF};
  paintBGRA(surface.get(), grey);
  const Frame shared = castAndGet(device, client, surface.get(), 1);
  ASSERT_TRUE(shared.has);
  device.UnlockFrameBufferDataPtr(shared.data);
  surface = nullptr;  // its application has quit
  // The next request finds no surface behind the last id and shows the message frame again.
  const Frame after = getFrame(device);
  ASSERT_TRUE(after.has);
  EXPECT_EQ(after.data, device.GetCurrentFrame());
  EXPECT_FALSE(device.GetFrameSource().HasValidFrameSurface());
}

TEST_F(DevicesTest, TheTwoVuyDeviceSaysWhatItsMessageFrameIs) {
  IOSurfaceSharing_udp_2vuy_device device;
  const Frame frame = getFrame(device);
  ASSERT_TRUE(frame.has);
  EXPECT_EQ(frame.data, device.GetCurrentFrame());
  // 2vuy holds two bytes a pixel: 1,843,200 bytes.
  EXPECT_EQ(frame.size, 1280 * 720 * 2);
  EXPECT_EQ(device.GetCurrentFramePixelFormat(), FOUR_CHAR_CODE("2vuy"));

  // The same message, drawn and converted here.
  UVideoFrameBuffer::GraphicsContext message;
  ASSERT_TRUE(message.Construct(CGSizeMake(1280, 720)));
  message.DrawTextCenteredLowerThird("Moxicam.VDIG");
  std::vector<uint8_t> expected(1280 * 720 * 2);
  // 2560 bytes a row is 1280 pixels at two bytes; blending is off, so every sample replaces the
  // frame's.
  Q_2vuy_data(1280, 720, 2560, Q_2vuy_format::k2vuyPixelFormat, expected.data(), expected.size())
      .CopyPixelsFrom(message.GetBitmapContext(), false);
  EXPECT_EQ(0, memcmp(frame.data, expected.data(), expected.size()));
  // Byte 1 is Y'0; a grey of 13 gives 219 × 13 / 256 + 16, about 27.1, truncated to 27.
  EXPECT_NEAR(uint8_t(frame.data[1]), 27, 1) << "the background's luma";

  // A shared frame is ARGB, of the full size.
  const UDPNetwork::IPAddress client = subscribed(device);
  RefPtr<__IOSurface> surface = makeSurface(1280, 720, 4, FOUR_CHAR_CODE("BGRA"));
  const uint8_t red[4] = {0, 0, 0xFF, 0xFF};
  paintBGRA(surface.get(), red);
  const Frame shared = castAndGet(device, client, surface.get(), 9);
  ASSERT_TRUE(shared.has);
  EXPECT_EQ(shared.size, kFrameSize);
  // Red in the surface's B,G,R,A comes out at byte 1 of A,R,G,B, even on the 2vuy device.
  EXPECT_EQ(pixelAt(shared.data, 0, 0)[1], 0xFF);
  device.UnlockFrameBufferDataPtr(shared.data);
}

TEST(Devices, InputsAndNames) {
  IOSurfaceSharing_udp_inputs device;
  EXPECT_EQ(device.GetNumberOfInputs(), 1);
  // Each input number, negative ones included, is kept as given and maps to the same listener
  // port.
  for (int input : {0, 1, 3, -2}) {
    device.SetCurrentInputNumber(input);
    EXPECT_EQ(device.GetCurrentInputNumber(), input);
    EXPECT_EQ(device.GetServerPortNumber(), 30100) << input;
    EXPECT_EQ(device.GetFrameSource().GetServerPortNumber(), 30100) << input;
  }
  EXPECT_EQ(IOSurfaceSharing_udp_inputs::GetServerPortNumberForInputNumber(-1), 30100);
  EXPECT_EQ(IOSurfaceSharing_udp_inputs::GetServerPortNumberForInputNumber(5), 30100);

  const std::string suffix(200, 'x');
  const std::string name = device.SetDeviceNameSuffix(suffix.c_str());
  // A 200-character suffix is cut so that the whole name is 67 characters, within a Pascal length
  // byte.
  EXPECT_EQ(name.size(), 67u);
  EXPECT_EQ(name.substr(0, 12), "Moxicam.VDIG");
  unsigned char pascal[256];
  EXPECT_EQ(device.GetDeviceName(pascal, 0), noErr);
  EXPECT_EQ(pascal[0], 67);
  // A null buffer gives paramErr.
  EXPECT_EQ(device.GetDeviceName(nullptr, 0), paramErr);
  EXPECT_TRUE(device.Connect());
  EXPECT_STREQ(device.GetDeviceNameText(), "Moxicam.VDIG");
}

TEST_F(DevicesTest, TheFrameSourceKeepsTheNewestAnnouncement) {
  IOSurfaceSharingUDPImageARGB source(1280, 720);
  EXPECT_EQ(source.GetSourceMode(), IOSurfaceSharingUDPImage8888::kSourceMode_UDP);
  // This first call subscribes, so the server has seen the source's ping and its sender address.
  source.GetFrameFromServerMessage();
  const UDPNetwork::IPAddress client = mServer.received().back().first;
  std::vector<RefPtr<__IOSurface>> surfaces;
  const uint8_t colour[4] = {1, 2, 3, 4};
  for (int i = 0; i < 3; ++i) {
    surfaces.push_back(makeSurface(1280, 720, 4, FOUR_CHAR_CODE("BGRA")));
    paintBGRA(surfaces.back().get(), colour);
    // The times are 100, 101 and 102, one for each surface.
    ASSERT_TRUE(mServer.cast(client, IOSurfaceGetID(surfaces.back().get()), 100 + i));
  }
  // The three travel through the kernel; the batch that holds the third keeps it.
  ASSERT_TRUE(pollUntil([&] {
    source.GetFrameFromServerMessage();
    return source.GetFrameTime() == 102;
  }));
  // The newest time comes with the newest surface's id, not with an earlier one of the batch.
  EXPECT_EQ(source.GetFrameSurfaceID(), IOSurfaceGetID(surfaces[2].get()));
  // An announcement of id 0 changes nothing.
  ASSERT_TRUE(mServer.cast(client, 0, 200));
  // An id of 0 is dropped, so polling ends at its 200 ms limit, and the time and buffer stay as
  // they were.
  pollUntil([&] { return source.GetFrameFromServerMessage(); }, std::chrono::milliseconds(200));
  EXPECT_EQ(source.GetFrameTime(), 102u);
  EXPECT_TRUE(source.GetFrameBuffer());
}

TEST(FrameSource, AHostWithoutTheNetworkClientRightListensForTheMessageWindow) {
  // The entitlements hold the sandbox key and no network-client key.
  const char* sandbox = "<plist><dict><key>com.apple.security.app-sandbox</key><true/></dict></plist>";
  RefPtr<const __CFData> text =
      adopt(CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(sandbox), CFIndex(strlen(sandbox))));
  RefPtr<const NSObject> plist = adopt(static_cast<const NSObject*>(
      CFPropertyListCreateWithData(nullptr, text.get(), kCFPropertyListImmutable, nullptr, nullptr)));
  // The entitlements are read when the source is constructed; clearing them afterwards leaves
  // later sources without them.
  UCodeEntitlements::sEntitlements.SetCodeSignedEntitlementsCopy(
      static_cast<CFDictionaryRef>(static_cast<const void*>(plist.get())));
  IOSurfaceSharingUDPImageARGB source(1280, 720);
  UCodeEntitlements::sEntitlements.SetCodeSignedEntitlementsCopy(nullptr);
  EXPECT_EQ(source.GetSourceMode(), IOSurfaceSharingUDPImage8888::kSourceMode_NSWindow);
  // On an X server of its own, where no message window is.
  moxicam::test::XTestServer display(320, 240);
  // No window with the server's title exists on this display, so no announcement is read.
  EXPECT_FALSE(source.GetFrameFromServerMessage());
  // Built after the entitlements were cleared, this source listens on UDP.
  IOSurfaceSharingUDPImageARGB networked(1280, 720);
  EXPECT_EQ(networked.GetSourceMode(), IOSurfaceSharingUDPImage8888::kSourceMode_UDP);
}

}  // namespace
