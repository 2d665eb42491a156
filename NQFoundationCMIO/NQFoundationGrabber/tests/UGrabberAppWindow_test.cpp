// The window owners that get cameras and the images of their windows, over a window list of
// the test's making.
#include "../UGrabberAppWindow.h"

#include <gtest/gtest.h>

#include "FakeWindowList.h"

namespace {

using moxicam::test::FakeWindow;
using moxicam::test::FakeWindowList;

// Collects the owner names in index order by asking for each index below the count. The one string
// is reused for every call, so each call must overwrite it, as the past-the-end test below checks.
std::vector<std::string> owners(const UGrabberAppWindow& grabber) {
  std::vector<std::string> names;
  std::string name;
  for (size_t i = 0; i < grabber.GetNumberOfUniqueWindowOwners(); ++i) {
    grabber.GetWindowOwnerAtIndex(i, name);
    names.push_back(name);
  }
  return names;
}

TEST(UGrabberAppWindow, OwnersOfSharedWindowsGetCamerasTheSystemsOwnDoNot) {
  FakeWindowList list;
  list.set({
      {1, "Dock"},
      {2, "com.apple.finder"},
      {3, "Sketch Pad"},
      {4, "Control Strip"},
      {5, "Private", kCGWindowSharingNone},
      {6, "Private", kCGWindowSharingNone},
      {7, "Mixed", kCGWindowSharingNone},
      {8, "Mixed", kCGWindowSharingReadOnly},
      {9, "Sketch Pad"},
      {10, "Background", kCGWindowSharingReadWrite, false},
      {11, "SoftwareUpdateNotificationManag"},
      // The table keeps the cut name only: the whole name is not excluded.
      {12, "SoftwareUpdateNotificationManager"},
      {13, "com.apple.dock.extra"},
      {14, ""},
  });
  // Owners are expected once each, in the order first seen. Sketch Pad has windows 3 and 9 but is
  // listed once. Private drops out because both its windows are unshared, while Mixed stays
  // because one of its windows is read-only. Background stays although it is off screen. The empty
  // name and the system owners are left out.
  UGrabberAppWindow grabber;
  EXPECT_EQ(owners(grabber), (std::vector<std::string>{"Sketch Pad", "Mixed", "Background",
                                                       "SoftwareUpdateNotificationManager"}));
  // Pins the size of the exclusion table, so adding or removing a name fails here as well as in
  // the list above.
  EXPECT_EQ(UGrabberAppWindow::sExcludedSetCount, 24u);
}

TEST(UGrabberAppWindow, TheListOnlyGrows) {
  FakeWindowList list;
  list.set({{1, "Editor"}, {2, "Viewer"}});
  UGrabberAppWindow grabber;
  list.set({{3, "Player"}, {4, "Viewer"}});
  // Rebuilding after the window list changed adds only the new owner Player. Editor, now gone from
  // the list, stays, and Viewer, seen again, is not repeated.
  grabber.UpdateWindowOwnerList();
  EXPECT_EQ(owners(grabber), (std::vector<std::string>{"Editor", "Viewer", "Player"}));
}

TEST(UGrabberAppWindow, AnIndexPastTheEndNamesNobody) {
  FakeWindowList list;
  list.set({{1, "Editor"}});
  UGrabberAppWindow grabber;
  std::string name = "stale";
  // Index 1 is one past the only owner: the call returns null and clears the caller's string
  // rather than leaving "stale" in it.
  EXPECT_EQ(grabber.GetWindowOwnerAtIndex(1, name), nullptr);
  EXPECT_EQ(name, "");
  EXPECT_STREQ(grabber.GetWindowOwnerAtIndex(0, name), "Editor");
  // The image copy also gives null for the past-the-end index.
  EXPECT_EQ(grabber.CopyWindowOwnerImage(1), nullptr);
}

TEST(UGrabberAppWindow, TheImageShowsTheFirstNineOnScreenWindowsOfTheOwner) {
  FakeWindowList list;
  std::vector<FakeWindow> windows;
  // Ids 100 to 111 belong to Busy, with Other's window 500 after 101 and Busy's off-screen window
  // 501 after 102.
  for (CGWindowID id = 100; id < 112; ++id) {
    windows.push_back({id, "Busy"});
    if (id == 101) windows.push_back({500, "Other"});
    if (id == 102) windows.push_back({501, "Busy", kCGWindowSharingReadOnly, false});
  }
  list.set(windows);
  UGrabberAppWindow grabber;
  ASSERT_STREQ(owners(grabber).front().c_str(), "Busy");
  auto image = adopt(grabber.CopyWindowOwnerImage(0));
  ASSERT_TRUE(image);
  ASSERT_EQ(list.imageRequests().size(), 1u);
  // One request with nine ids: Other's window and the off-screen 501 are skipped, and 109 to 111
  // fall past the first nine.
  EXPECT_EQ(list.imageRequests()[0], (std::vector<CGWindowID>{100, 101, 102, 103, 104, 105, 106, 107, 108}));
}

TEST(UGrabberAppWindow, AnOwnerWithoutOnScreenWindowsHasNoImage) {
  FakeWindowList list;
  list.set({{1, "Background", kCGWindowSharingReadOnly, false}});
  UGrabberAppWindow grabber;
  ASSERT_EQ(grabber.GetNumberOfUniqueWindowOwners(), 1u);
  // Background is listed although all its windows are off screen, but it has no image.
  EXPECT_EQ(grabber.CopyWindowOwnerImage(0), nullptr);
  list.set({});
  // With the list emptied, index 0 still names Background, which now has no windows at all, so the
  // result is again null; neither call asks for an image.
  EXPECT_EQ(grabber.CopyWindowOwnerImage(0), nullptr);
  EXPECT_TRUE(list.imageRequests().empty());
}

}  // namespace
