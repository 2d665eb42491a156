// The display list over RandR monitors of a private X server.
// GoogleTest comes before Xlib, whose macros (None, Bool) would break it.
#include <CoreGraphics/CGDisplay.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "XTestServer.h"

#include <X11/extensions/Xrandr.h>

namespace {

using moxicam::test::XServerTest;

// Sizes the array to the caller's maximum, then shrinks it to the count the call reports. A failed
// call is recorded without stopping the test and gives an empty list, because count starts at 0.
std::vector<CGDirectDisplayID> activeDisplays(uint32_t max) {
  std::vector<CGDirectDisplayID> ids(max);
  uint32_t count = 0;
  EXPECT_EQ(CGGetActiveDisplayList(max, ids.data(), &count), kCGErrorSuccess);
  ids.resize(count);
  return ids;
}

// The test's own connection adds RandR monitors. TearDown deletes each one by its name atom, so
// the next test again sees only the screen's own monitor.
class CGDisplayOnServer : public XServerTest {
 protected:
  CGDisplayOnServer() : XServerTest(1280, 1024) {}
  void TearDown() override {
    // mDisplay can be null when setup was skipped, and then there is nothing to delete.
    if (mDisplay) {
      for (Atom name : mMonitors) XRRDeleteMonitor(mDisplay, DefaultRootWindow(mDisplay), name);
    }
    XServerTest::TearDown();
  }

  // Physical size is a quarter of the pixel size (640 px gives 160 mm). The returned display ID is
  // the monitor's name atom, and the tests compare the list against it.
  CGDirectDisplayID addMonitor(const std::string& name, int x, int y, int width, int height,
                               bool primary = false) {
    XRRMonitorInfo* monitor = XRRAllocateMonitor(mDisplay, 0);
    monitor->name = XInternAtom(mDisplay, name.c_str(), False);
    monitor->primary = primary;
    monitor->x = x;
    monitor->y = y;
    monitor->width = width;
    monitor->height = height;
    monitor->mwidth = width / 4;
    monitor->mheight = height / 4;
    XRRSetMonitor(mDisplay, DefaultRootWindow(mDisplay), monitor);
    // Flushes and waits so the server holds the monitor before CoreGraphics queries the display
    // list on its own connection.
    XSync(mDisplay, False);
    // Kept by atom so TearDown can delete the monitor after the info struct is freed.
    mMonitors.push_back(monitor->name);
    CGDirectDisplayID id = CGDirectDisplayID(monitor->name);
    XFree(monitor);
    return id;
  }

  std::vector<Atom> mMonitors;
};

TEST_F(CGDisplayOnServer, TheScreenIsTheMainDisplay) {
  std::vector<CGDirectDisplayID> ids = activeDisplays(8);
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_NE(ids[0], kCGNullDirectDisplay);
  EXPECT_EQ(CGMainDisplayID(), ids[0]);
  EXPECT_TRUE(CGRectEqualToRect(CGDisplayBounds(ids[0]), CGRectMake(0, 0, 1280, 1024)));
  EXPECT_EQ(CGDisplayPixelsWide(ids[0]), 1280u);
  EXPECT_EQ(CGDisplayPixelsHigh(ids[0]), 1024u);
}

TEST_F(CGDisplayOnServer, EachMonitorIsADisplayThePrimaryFirst) {
  // The right monitor is added second but flagged primary, so it is expected first in the list and
  // as the main display.
  CGDirectDisplayID left = addMonitor("GRABBER-LEFT", 0, 0, 640, 1024);
  CGDirectDisplayID right = addMonitor("GRABBER-RIGHT", 640, 0, 640, 512, true);
  std::vector<CGDirectDisplayID> ids = activeDisplays(8);
  ASSERT_EQ(ids.size(), 3u);  // the screen's own monitor stays
  EXPECT_EQ(ids[0], right);
  EXPECT_EQ(CGMainDisplayID(), right);
  EXPECT_NE(std::find(ids.begin(), ids.end(), left), ids.end());
  EXPECT_TRUE(CGRectEqualToRect(CGDisplayBounds(right), CGRectMake(640, 0, 640, 512)));
  EXPECT_EQ(CGDisplayPixelsHigh(left), 1024u);
}

TEST_F(CGDisplayOnServer, TheListIsCutAtTheCallersMaximum) {
  // Eight added monitors plus the screen's own make nine.
  for (int i = 0; i < 8; ++i) addMonitor("GRABBER-" + std::to_string(i), i * 160, 0, 160, 1024);
  uint32_t count = 0;
  // A maximum of 0 with no array only counts.
  ASSERT_EQ(CGGetActiveDisplayList(0, nullptr, &count), kCGErrorSuccess);
  EXPECT_EQ(count, 9u);
  EXPECT_EQ(activeDisplays(6).size(), 6u);
}

TEST_F(CGDisplayOnServer, UnknownDisplaysHaveNoBounds) {
  // An ID that names no monitor yields CGRectZero and 0 pixels rather than an error.
  EXPECT_TRUE(CGRectEqualToRect(CGDisplayBounds(0x7FFFFF01), CGRectZero));
  EXPECT_EQ(CGDisplayPixelsWide(kCGNullDirectDisplay), 0u);
  // With neither an array nor a count pointer, the call is rejected.
  EXPECT_EQ(CGGetActiveDisplayList(6, nullptr, nullptr), kCGErrorIllegalArgument);
}

TEST(CGDisplayWithoutServer, ThereAreNoDisplays) {
  // The value is copied because unsetenv may invalidate the pointer getenv returned. DISPLAY is
  // restored at the end so later tests still reach their server.
  const char* previous = std::getenv("DISPLAY");
  std::string saved = previous ? previous : "";
  unsetenv("DISPLAY");
  CGDirectDisplayID ids[6];
  // Starts at 7 so the test can tell whether the failing call reset the count to 0.
  uint32_t count = 7;
  EXPECT_EQ(CGGetActiveDisplayList(6, ids, &count), kCGErrorInvalidConnection);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(CGMainDisplayID(), kCGNullDirectDisplay);
  if (previous) setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
