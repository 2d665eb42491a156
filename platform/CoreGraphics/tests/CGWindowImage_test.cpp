// Window images and sharing states on a private X server.
#include <CoreFoundation/CFNumber.h>
#include <CoreGraphics/CGWindowBackingStore.h>
#include <CoreGraphics/CGWindowImage.h>
#include <CoreGraphics/CGWindowSharing.h>
#include <gtest/gtest.h>
#include <objc/RefPtr.h>

#include <vector>

#include "XTestServer.h"

namespace {

using moxicam::test::openSolidWindow;
using moxicam::test::XServerTest;

// The pixel at (x, y) of a window image as 0xAARRGGBB.
uint32_t argbAt(CGImageRef image, size_t x, size_t y) {
  // Assumes 4 bytes per pixel in B, G, R, A memory order, the 32-bit little-endian
  // premultiplied-first layout that the alpha-info check below expects. For opaque pixels,
  // premultiplied and straight values are equal.
  auto data = adopt(CGDataProviderCopyData(CGImageGetDataProvider(image)));
  const UInt8* bytes = CFDataGetBytePtr(data.get()) + y * CGImageGetBytesPerRow(image) + x * 4;
  return uint32_t(bytes[3]) << 24 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[1]) << 8 | bytes[0];
}

RefPtr<const __CFArray> windowArray(const std::vector<Window>& windows) {
  std::vector<const void*> values;
  // Window ids are stored as the pointer values themselves, and the null callbacks mean the array
  // neither retains nor releases them.
  for (Window window : windows) values.push_back(reinterpret_cast<const void*>(uintptr_t(window)));
  return adopt(CFArrayCreate(nullptr, values.data(), CFIndex(values.size()), nullptr));
}

class CGWindowImageOnServer : public XServerTest {
 protected:
  CGWindowImageOnServer() : XServerTest(640, 480) {}
};

TEST_F(CGWindowImageOnServer, WindowsAreCompositedOverTheRectangleThatHoldsThem) {
  Window back = openSolidWindow(mDisplay, 100, 100, 100, 80, 0xFF0000);
  Window front = openSolidWindow(mDisplay, 150, 140, 100, 80, 0x00FF00);
  Window apart = openSolidWindow(mDisplay, 400, 300, 10, 10, 0x0000FF);

  // The union of the listed windows is x 100 to 250 and y 100 to 220, hence 150 x 120. `apart` is
  // not listed, so it is not included even though it is on screen.
  auto image = adopt(
      CGWindowListCreateImageFromArray(CGRectNull, windowArray({front, back}).get(), kCGWindowImageDefault));
  ASSERT_TRUE(image);
  EXPECT_EQ(CGImageGetWidth(image.get()), 150u);
  EXPECT_EQ(CGImageGetHeight(image.get()), 120u);
  // Image (10, 10) is screen (110, 110), inside back only. (75, 60) is (175, 160), where front,
  // listed first, is drawn over back. (140, 110) is (240, 210), inside front only. (140, 10) is
  // (240, 110), outside both.
  EXPECT_EQ(argbAt(image.get(), 10, 10), 0xFFFF0000u);    // back alone
  EXPECT_EQ(argbAt(image.get(), 75, 60), 0xFF00FF00u);    // front over back
  EXPECT_EQ(argbAt(image.get(), 140, 110), 0xFF00FF00u);  // front alone
  EXPECT_EQ(argbAt(image.get(), 140, 10), 0x00000000u);   // neither: transparent

  // A covered window is read from its own storage, not from the screen.
  auto covered =
      adopt(CGWindowListCreateImageFromArray(CGRectNull, windowArray({back}).get(), kCGWindowImageDefault));
  ASSERT_TRUE(covered);
  // Even though front covers screen (175, 160), back's own pixels there are still red.
  EXPECT_EQ(argbAt(covered.get(), 75, 60), 0xFFFF0000u);

  // A given rectangle cuts the picture.
  auto cut = adopt(CGWindowListCreateImageFromArray(CGRectMake(395, 295, 20, 20), windowArray({apart}).get(),
                                                    kCGWindowImageDefault));
  ASSERT_TRUE(cut);
  EXPECT_EQ(CGImageGetWidth(cut.get()), 20u);
  // The cut's origin (395, 295) lies 5 pixels outside `apart` on each axis, so (0, 0) is empty and
  // (10, 10), at screen (405, 305), is blue.
  EXPECT_EQ(argbAt(cut.get(), 0, 0), 0x00000000u);
  EXPECT_EQ(argbAt(cut.get(), 10, 10), 0xFF0000FFu);
}

// The image of one window holds the memory the server read it into: later images of the window,
// more than the memory kept for them, never draw over an image still held.
TEST_F(CGWindowImageOnServer, AnImageKeepsItsPixelsWhileLaterImagesOfTheWindowAreMade) {
  Window window = openSolidWindow(mDisplay, 30, 20, 64, 48, 0);
  const unsigned long colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF};
  std::vector<RefPtr<CGImage>> held;
  for (unsigned long colour : colours) {
    XSetWindowBackground(mDisplay, window, colour);
    // Clearing repaints the window with its new background. XSync makes sure the server has done
    // this before the image is read.
    XClearWindow(mDisplay, window);
    XSync(mDisplay, False);
    held.push_back(adopt(
        CGWindowListCreateImageFromArray(CGRectNull, windowArray({window}).get(), kCGWindowImageDefault)));
    ASSERT_TRUE(held.back());
  }
  for (size_t i = 0; i < held.size(); ++i) {
    EXPECT_EQ(CGImageGetAlphaInfo(held[i].get()), kCGImageAlphaPremultipliedFirst) << i;
    // (63, 47) is the bottom-right pixel of the 64 x 48 window. Each image must still show the
    // colour it was made with after the later captures.
    EXPECT_EQ(argbAt(held[i].get(), 63, 47), 0xFF000000u | colours[i]) << i;
  }
  held.clear();
  auto last =
      adopt(CGWindowListCreateImageFromArray(CGRectNull, windowArray({window}).get(), kCGWindowImageDefault));
  ASSERT_TRUE(last);
  // Once the held images are released, a new image shows the last colour set, cyan.
  EXPECT_EQ(argbAt(last.get(), 0, 0), 0xFF00FFFFu);
}

TEST_F(CGWindowImageOnServer, CoveredWindowsStayReadableWhenTheServerRestartsUnderTheSameName) {
  for (int round = 0; round < 2; ++round) {
    if (round == 1) {
      // The display is closed before the restart so no connection to the old server is left.
      // XOpenDisplay(nullptr) then connects by the same DISPLAY name.
      XCloseDisplay(mDisplay);
      mDisplay = nullptr;
      // A server that cannot be restarted skips the test instead of failing it.
      if (!mServer.restart()) GTEST_SKIP() << mServer.problem();
      mDisplay = XOpenDisplay(nullptr);
      ASSERT_NE(mDisplay, nullptr);
    }
    Window back = openSolidWindow(mDisplay, 100, 100, 100, 80, 0xFF0000);
    openSolidWindow(mDisplay, 150, 140, 100, 80, 0x00FF00);
    auto covered =
        adopt(CGWindowListCreateImageFromArray(CGRectNull, windowArray({back}).get(), kCGWindowImageDefault));
    ASSERT_TRUE(covered) << "server " << round;
    EXPECT_EQ(argbAt(covered.get(), 75, 60), 0xFFFF0000u) << "server " << round;
  }
}

TEST_F(CGWindowImageOnServer, WindowsThatCannotBeReadGiveNoImage) {
  // This window is created but never mapped, and nothing holds its pixels, so it cannot be read.
  Window hidden = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, 50, 50, 0, 0, 0xFFFFFF);
  XSync(mDisplay, False);
  EXPECT_EQ(CGWindowListCreateImageFromArray(CGRectNull, windowArray({hidden}).get(), kCGWindowImageDefault),
            nullptr);
  EXPECT_EQ(
      CGWindowListCreateImageFromArray(CGRectNull, windowArray({0x7FFFFFF}).get(), kCGWindowImageDefault),
      nullptr);
  // An empty list and a null list both give no image.
  EXPECT_EQ(CGWindowListCreateImageFromArray(CGRectNull, windowArray({}).get(), kCGWindowImageDefault),
            nullptr);
  EXPECT_EQ(CGWindowListCreateImageFromArray(CGRectNull, nullptr, kCGWindowImageDefault), nullptr);
}

TEST_F(CGWindowImageOnServer, AWindowOffScreenIsReadFromThePixelsItsOwnerKeeps) {
  // The window stays unmapped, so its pixels can come only from the pixmap named in the property.
  Window kept = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 30, 40, 6, 4, 0, 0, 0);
  Pixmap pixels =
      XCreatePixmap(mDisplay, kept, 6, 4, unsigned(DefaultDepth(mDisplay, DefaultScreen(mDisplay))));
  GC gc = XCreateGC(mDisplay, pixels, 0, nullptr);
  XSetForeground(mDisplay, gc, 0x2468AC);
  XFillRectangle(mDisplay, pixels, gc, 0, 0, 6, 4);
  XFreeGC(mDisplay, gc);
  Atom property = XInternAtom(mDisplay, kCGWindowBackingStoreX11Property, False);
  unsigned long value = pixels;
  // Format 32 property data is passed to Xlib as an array of longs, hence the unsigned long copy
  // of the pixmap id.
  XChangeProperty(mDisplay, kept, property, XA_PIXMAP, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&value), 1);
  XSync(mDisplay, False);
  auto image =
      adopt(CGWindowListCreateImageFromArray(CGRectNull, windowArray({kept}).get(), kCGWindowImageDefault));
  ASSERT_TRUE(image);
  EXPECT_EQ(CGImageGetWidth(image.get()), 6u);
  EXPECT_EQ(CGImageGetHeight(image.get()), 4u);
  // The image takes the pixmap's 6 x 4 size and shows its fill as opaque.
  EXPECT_EQ(argbAt(image.get(), 5, 3), 0xFF2468ACu);

  // A property that names no pixmap (here the window itself, then nothing) gives no image.
  for (unsigned long named : {static_cast<unsigned long>(kept), 0x7FFFFFFul}) {
    XChangeProperty(mDisplay, kept, property, XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&named), 1);
    XSync(mDisplay, False);
    EXPECT_EQ(CGWindowListCreateImageFromArray(CGRectNull, windowArray({kept}).get(), kCGWindowImageDefault),
              nullptr)
        << named;
  }
  // The pixmap is freed only after the last capture, since the property no longer names it by
  // then.
  XFreePixmap(mDisplay, pixels);
}

TEST_F(CGWindowImageOnServer, OneWindowByItsListEntry) {
  Window window = openSolidWindow(mDisplay, 10, 20, 30, 40, 0x123456);
  auto image = adopt(CGWindowListCreateImage(CGRectNull, kCGWindowListOptionIncludingWindow,
                                             CGWindowID(window), kCGWindowImageDefault));
  ASSERT_TRUE(image);
  EXPECT_EQ(CGImageGetWidth(image.get()), 30u);
  EXPECT_EQ(argbAt(image.get(), 15, 20), 0xFF123456u);
}

SInt64 sharingStateOf(Window window) {
  auto list = adopt(CGWindowListCopyWindowInfo(kCGWindowListOptionIncludingWindow, CGWindowID(window)));
  // -1 marks a missing list or a list that does not hold exactly one entry.
  if (!list || CFArrayGetCount(list.get()) != 1) return -1;
  auto entry = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(list.get(), 0));
  SInt64 state = -1;
  CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(entry, kCGWindowSharingState)),
                   kCFNumberSInt64Type, &state);
  return state;
}

TEST_F(CGWindowImageOnServer, WindowsAreSharedUnlessMarked) {
  Window shared = openSolidWindow(mDisplay, 0, 0, 10, 10, 0);
  Window marked = openSolidWindow(mDisplay, 20, 0, 10, 10, 0);
  // A new window reports ReadOnly before any sharing state is set on it.
  EXPECT_EQ(sharingStateOf(marked), kCGWindowSharingReadOnly);
  ASSERT_TRUE(CGWindowSetX11SharingState(mDisplay, marked, kCGWindowSharingNone));
  XSync(mDisplay, False);
  EXPECT_EQ(sharingStateOf(marked), kCGWindowSharingNone);
  // Marking one window leaves the other window's state unchanged.
  EXPECT_EQ(sharingStateOf(shared), kCGWindowSharingReadOnly);
  // Set returns false for type 7 and for a null display, so both calls must fail.
  EXPECT_FALSE(CGWindowSetX11SharingState(mDisplay, marked, CGWindowSharingType(7)));
  EXPECT_FALSE(CGWindowSetX11SharingState(nullptr, marked, kCGWindowSharingNone));
}

}  // namespace
