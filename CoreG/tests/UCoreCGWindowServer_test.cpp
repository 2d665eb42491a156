// The window list read from a real X server: windows made by another process are found by
// name and owner, with their ids, bounds, stacking order and visibility.
#include <gtest/gtest.h>
#include <objc/RefPtr.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "RunningChild.h"
#include "UCoreCGWindowList.h"
#include "XTestServer.h"

// The debug-log prefix and log file name for this test program.
const char* g_CoreMachDebug_LogPrefix = "CoreGWindowServerTest";
const char* g_CoreMachDebug_LogFileName = "CoreGWindowServerTest.log";

// The helper program's path comes from CoreG/tests/windows.cmake; without it there is nobody
// to own the windows and the tests skip.
#ifndef UCORECGWINDOW_HELPER
#define UCORECGWINDOW_HELPER ""
#endif

namespace {

// The helper program, running while the object lives; its windows go when it ends.
class WindowOwner {
 public:
  // It keeps its windows until its standard input ends, and goes with the object.
  explicit WindowOwner(const std::vector<std::string>& windows)
      : mProcess(UCORECGWINDOW_HELPER, windows, {}, moxicam::test::RunningChild::Input::Open) {
    // One id per window, then "ready".
    for (size_t i = 0; i < windows.size(); ++i) {
      // The helper prints one decimal id per window. If it ends early, construction stops here
      // with fewer ids and with ready() false.
      std::optional<std::string> line = mProcess.nextLine();
      if (!line) return;
      // Parsed with strtoul to match the helper's %lu output; a line that is not a number gives 0.
      mIDs.push_back(CGWindowID(std::strtoul(line->c_str(), nullptr, 10)));
    }
    std::optional<std::string> last = mProcess.nextLine();
    // Ready only when the line after the ids is exactly "ready", which the helper prints after
    // every mapped window has been reported mapped.
    mReady = last && *last == "ready";
  }

  bool ready() const { return mReady; }
  pid_t pid() const { return mProcess.pid(); }
  // An index past the ids read gives kCGNullWindowID, so a failed helper yields that value instead
  // of a read past the vector.
  CGWindowID id(size_t index) const { return index < mIDs.size() ? mIDs[index] : kCGNullWindowID; }

 private:
  moxicam::test::RunningChild mProcess;
  // mIDs[i] is the id of the i-th window argument, in argument order.
  std::vector<CGWindowID> mIDs;
  bool mReady = false;
};

RefPtr<const __CFString> text(const char* value) {
  // UTF-8 text as a CFString; the returned reference is adopted and released with the wrapper.
  return adopt(CFStringCreateWithCString(nullptr, value, kCFStringEncodingUTF8));
}

std::string helperName() {
  std::string path = UCORECGWINDOW_HELPER;
  // Keeps only the file name after the last '/'. With no '/', find_last_of gives npos, and npos +
  // 1 wraps to 0, keeping the whole path. The tests expect the window list to report this name as
  // the owner.
  return path.substr(path.find_last_of('/') + 1);
}

// Parallel vectors, one entry per visited window in visit order.
struct Found {
  CFIndex visited = 0;
  std::vector<UInt64> ids;
  std::vector<CGRect> bounds;
  std::vector<bool> ownedByHelper;
  std::vector<SInt64> pids;
};

Found find(const char* name, CGWindowListOption options) {
  Found found;
  // Built once, outside the callback, and compared with each window's owner name.
  auto owner = text(helperName().c_str());
  found.visited = UCoreCGWindowList_FindWindowNameWithOptions(
      text(name).get(), options, [&](CFIndex, CFDictionaryRef window) {
        found.ids.push_back(UCoreCGWindowInfo_GetWindowID(window));
        found.bounds.push_back(UCoreCGWindowInfo_GetWindowBounds(window));
        found.ownedByHelper.push_back(UCoreCGWindowInfo_HasWindowOwnerName(window, owner.get()));
        found.pids.push_back(int64_ForKey(window, kCGWindowOwnerPID, 0));
        // The callback always continues, so visited is the number of matching windows.
        return true;
      });
  return found;
}

// The ids of the list, front-most first.
std::vector<UInt64> listedIDs(CGWindowListOption options, CGWindowID relative) {
  std::vector<UInt64> ids;
  auto list = adopt(CGWindowListCopyWindowInfo(options, relative));
  // A null list ends the loop at once and gives an empty vector.
  for (CFIndex i = 0; list && i < CFArrayGetCount(list.get()); ++i) {
    ids.push_back(
        UCoreCGWindowInfo_GetWindowID(static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(list.get(), i))));
  }
  return ids;
}

// Each test has an X server of its own, so that no other test's windows join the list.
class UCoreCGWindowServer : public testing::Test {
 protected:
  void SetUp() override {
    // The macro is the empty string when the helper is not built, so its first character is the
    // terminator.
    if (!*UCORECGWINDOW_HELPER)
      GTEST_SKIP() << "the window helper program is not built (CoreG/tests/windows.cmake)";
    if (!mServer.isRunning()) GTEST_SKIP() << mServer.problem();
    // The helper with no windows only opens the display and leaves when its input closes.
    moxicam::test::ChildResult probe =
        moxicam::test::runChild(UCORECGWINDOW_HELPER, {}, {}, std::chrono::seconds(20));
    // The helper exits with 3 when it cannot open the display and with 2 on a bad argument. With
    // no arguments it opens the display, prints "ready" and returns 0 when its input closes or a
    // minute passes, so any nonzero code skips with the helper's error output.
    if (probe.exitCode != 0) {
      GTEST_SKIP() << "no X display can be opened: " << probe.err;
    }
  }

  // Constructed with the fixture before SetUp runs; SetUp only asks whether it came up.
  moxicam::test::XTestServer mServer;
};

TEST_F(UCoreCGWindowServer, FindsAnotherProcesssWindowsByNameAndOwner) {
  WindowOwner owner({"Moxicam Test:30100.NSWindow@40,50,320x200", "Moxicam Test:30100.NSWindow@400,60,64x48",
                     "Unrelated@10,10,30x30"});
  ASSERT_TRUE(owner.ready());

  Found found = find("Moxicam Test:30100.NSWindow", kCGWindowListOptionOnScreenOnly);
  // The two windows share the name; "Unrelated" is not visited.
  ASSERT_EQ(found.visited, 2);
  // Mapped later means in front, and the list starts at the front.
  EXPECT_EQ(found.ids, (std::vector<UInt64>{owner.id(1), owner.id(0)}));
  EXPECT_TRUE(CGRectEqualToRect(found.bounds[0], CGRectMake(400, 60, 64, 48)));
  EXPECT_TRUE(CGRectEqualToRect(found.bounds[1], CGRectMake(40, 50, 320, 200)));
  // The helper writes its pid into _NET_WM_PID, and the tests expect both the owner name and the
  // owner pid to point to it.
  EXPECT_EQ(found.ownedByHelper, (std::vector<bool>{true, true}));
  EXPECT_EQ(found.pids, (std::vector<SInt64>{owner.pid(), owner.pid()}));

  EXPECT_EQ(find("moxicam test:30100.NSWindow", kCGWindowListOptionAll).visited, 0)
      << "names are case-sensitive";
}

TEST_F(UCoreCGWindowServer, ReadsLegacyTitlesAndTellsUntitledWindows) {
  WindowOwner owner({"Caf\xC3\xA9 legacy@0,0,20x20+legacy", "untitled@30,0,20x20+untitled"});
  ASSERT_TRUE(owner.ready());

  // This title was written only to WM_NAME, through Xutf8TextListToTextProperty, and is still
  // found by its UTF-8 name.
  Found legacy = find("Caf\xC3\xA9 legacy", kCGWindowListOptionOnScreenOnly);
  ASSERT_EQ(legacy.visited, 1);
  EXPECT_EQ(legacy.ids[0], owner.id(0));

  bool sawUntitled = false;
  UCoreCGWindowList_EnumWindowsWithOptions(kCGWindowListOptionAll, [&](CFIndex, CFDictionaryRef window) {
    if (UCoreCGWindowInfo_GetWindowID(window) != owner.id(1)) return true;
    sawUntitled = true;
    // An untitled window has no kCGWindowName key at all, not an empty one; returning false ends
    // the walk once it is seen.
    EXPECT_FALSE(CFDictionaryContainsKey(window, kCGWindowName));
    return false;
  });
  EXPECT_TRUE(sawUntitled);
}

TEST_F(UCoreCGWindowServer, OptionsSelectByVisibilityStackingAndDesktop) {
  WindowOwner owner({"back@0,0,10x10", "hidden@0,0,10x10+hidden", "middle@0,0,10x10",
                     "desk@0,0,10x10+desktop", "front@0,0,10x10"});
  ASSERT_TRUE(owner.ready());
  CGWindowID back = owner.id(0), hidden = owner.id(1), middle = owner.id(2), desk = owner.id(3),
             front = owner.id(4);

  // Keeps only this test's five windows, in list order, since the list may hold other windows of
  // the server.
  auto ours = [&](std::vector<UInt64> ids) {
    std::vector<UInt64> kept;
    for (UInt64 id : ids) {
      if (id == back || id == hidden || id == middle || id == desk || id == front) kept.push_back(id);
    }
    return kept;
  };
  // Windows are mapped in argument order, so the last one mapped is front-most; the hidden window
  // is never mapped and is absent from the on-screen list.
  EXPECT_EQ(ours(listedIDs(kCGWindowListOptionOnScreenOnly, kCGNullWindowID)),
            (std::vector<UInt64>{front, desk, middle, back}));
  std::vector<UInt64> all = ours(listedIDs(kCGWindowListOptionAll, kCGNullWindowID));
  EXPECT_NE(std::find(all.begin(), all.end(), hidden), all.end()) << "windows not on screen are listed too";
  EXPECT_EQ(
      ours(listedIDs(kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements, kCGNullWindowID)),
      (std::vector<UInt64>{front, middle, back}));
  // Above middle lists only the windows mapped after it, front first.
  EXPECT_EQ(ours(listedIDs(kCGWindowListOptionOnScreenAboveWindow, middle)),
            (std::vector<UInt64>{front, desk}));
  EXPECT_EQ(
      ours(listedIDs(kCGWindowListOptionOnScreenBelowWindow | kCGWindowListOptionIncludingWindow, middle)),
      (std::vector<UInt64>{middle, back}));
  // This list is not filtered: with IncludingWindow alone it holds exactly the one window.
  EXPECT_EQ(listedIDs(kCGWindowListOptionIncludingWindow, middle), (std::vector<UInt64>{middle}));
  // A relative id that matches no window gives an empty list, not the whole list.
  EXPECT_EQ(listedIDs(kCGWindowListOptionOnScreenAboveWindow, 0xFFFFFFF0u), (std::vector<UInt64>{}));

  auto list = adopt(CGWindowListCopyWindowInfo(kCGWindowListOptionIncludingWindow, desk));
  ASSERT_EQ(CFArrayGetCount(list.get()), 1);
  auto window = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(list.get(), 0));
  EXPECT_LT(UCoreCGWindowInfo_GetWindowLevel(window), 0) << "desktop elements lie below ordinary windows";
  EXPECT_TRUE(boolean_ForKey(window, kCGWindowIsOnscreen));
}

TEST_F(UCoreCGWindowServer, WindowsGoWithTheirOwner) {
  CGWindowID id;
  {
    WindowOwner owner({"short-lived@0,0,10x10"});
    ASSERT_TRUE(owner.ready());
    // The id is saved inside the scope. Once owner is destroyed the helper ends, and a lookup by
    // that id finds nothing.
    id = owner.id(0);
    EXPECT_EQ(find("short-lived", kCGWindowListOptionOnScreenOnly).visited, 1);
  }
  EXPECT_EQ(listedIDs(kCGWindowListOptionIncludingWindow, id), (std::vector<UInt64>{}));
}

}  // namespace
