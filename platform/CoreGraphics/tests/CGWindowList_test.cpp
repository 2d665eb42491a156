// The window list without an X server: the windows this process registered, in their order,
// selected by the list options.
#include <CoreFoundation/CFNumber.h>
#include <CoreGraphics/CGWindow.h>
#include <CoreGraphics/backend/CGWindowRegistry.h>
#include <gtest/gtest.h>
#include <objc/RefPtr.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string utf8(CFTypeRef value) {
  if (!value || CFGetTypeID(value) != CFStringGetTypeID()) return "<none>";
  auto string = static_cast<CFStringRef>(value);
  // The maximum UTF-8 size plus 1 byte for the terminator. The strlen resize then trims the unused
  // tail.
  CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
  std::string buffer(size_t(size), '\0');
  CFStringGetCString(string, buffer.data(), size, kCFStringEncodingUTF8);
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

SInt64 number(CFDictionaryRef window, CFStringRef key) {
  auto value = static_cast<CFNumberRef>(CFDictionaryGetValue(window, key));
  SInt64 result = -1;
  // A missing key leaves -1, which no expected value here equals.
  if (value) CFNumberGetValue(value, kCFNumberSInt64Type, &result);
  return result;
}

CGWindowRegistryWindow window(const char* name, bool onScreen, CGRect bounds = CGRectMake(0, 0, 10, 10)) {
  CGWindowRegistryWindow description;
  // A null name leaves the description's name unset, which the list reports by leaving out
  // kCGWindowName.
  if (name) description.name = name;
  description.onScreen = onScreen;
  description.bounds = bounds;
  return description;
}

class CGWindowListWithoutDisplay : public testing::Test {
 protected:
  // DISPLAY is unset before each test so the list is built without an X display.
  void SetUp() override { unsetenv("DISPLAY"); }
  void TearDown() override {
    // The registry is shared across the process, so every window a test adds is removed here to
    // keep it out of later tests.
    for (CGWindowID id : mWindows) CGWindowRegistryRemoveWindow(id);
  }

  CGWindowID add(const CGWindowRegistryWindow& description) {
    CGWindowID id = CGWindowRegistryAddWindow(description);
    mWindows.push_back(id);
    return id;
  }

  static std::vector<CGWindowID> ids(CGWindowListOption option, CGWindowID relative) {
    std::vector<CGWindowID> result;
    auto list = adopt(CGWindowListCopyWindowInfo(option, relative));
    EXPECT_TRUE(list);
    // The null check on `list` stops a failed copy from being used. After the failed EXPECT, the
    // result is simply empty.
    for (CFIndex i = 0; list && i < CFArrayGetCount(list.get()); ++i) {
      result.push_back(CGWindowID(
          number(static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(list.get(), i)), kCGWindowNumber)));
    }
    return result;
  }

  std::vector<CGWindowID> mWindows;
};

TEST_F(CGWindowListWithoutDisplay, DescribesEachWindowWithTheKeysOfTheList) {
  CGWindowID named = add(window("Moxicam:30100.NSWindow", true, CGRectMake(12, 34, 560, 78)));
  CGWindowID untitled = add(window(nullptr, false));

  auto list = adopt(CGWindowListCopyWindowInfo(kCGWindowListOptionAll, kCGNullWindowID));
  // The window added last comes first in the list, so the untitled window is at index 0.
  ASSERT_EQ(CFArrayGetCount(list.get()), 2);
  auto front = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(list.get(), 0));
  auto back = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(list.get(), 1));

  EXPECT_EQ(number(front, kCGWindowNumber), SInt64(untitled));
  EXPECT_FALSE(CFDictionaryContainsKey(front, kCGWindowName)) << "a window without a title has no name";
  EXPECT_EQ(CFDictionaryGetValue(front, kCGWindowIsOnscreen), kCFBooleanFalse);

  EXPECT_EQ(number(back, kCGWindowNumber), SInt64(named));
  EXPECT_EQ(utf8(CFDictionaryGetValue(back, kCGWindowName)), "Moxicam:30100.NSWindow");
  EXPECT_EQ(CFDictionaryGetValue(back, kCGWindowIsOnscreen), kCFBooleanTrue);
  EXPECT_EQ(number(back, kCGWindowOwnerPID), SInt64(getpid()));
  std::ifstream comm("/proc/self/comm");
  std::string shortName;
  std::getline(comm, shortName);
  // /proc/self/comm holds a shortened process name, so only a prefix of the owner name is
  // compared.
  EXPECT_EQ(utf8(CFDictionaryGetValue(back, kCGWindowOwnerName)).substr(0, shortName.size()), shortName);
  EXPECT_EQ(number(back, kCGWindowLayer), 0);
  EXPECT_EQ(number(back, kCGWindowSharingState), kCGWindowSharingReadOnly);
  EXPECT_EQ(number(back, kCGWindowStoreType), kCGBackingStoreBuffered);
  // The memory use is 4 bytes per pixel of the bounds: 560 * 78 * 4 = 174720.
  EXPECT_EQ(number(back, kCGWindowMemoryUsage), 560 * 78 * 4);
  EXPECT_EQ(number(back, kCGWindowAlpha), 1);

  CGRect bounds{};
  ASSERT_TRUE(CGRectMakeWithDictionaryRepresentation(
      static_cast<CFDictionaryRef>(CFDictionaryGetValue(back, kCGWindowBounds)), &bounds));
  EXPECT_TRUE(CGRectEqualToRect(bounds, CGRectMake(12, 34, 560, 78)));
}

TEST_F(CGWindowListWithoutDisplay, OptionsSelectByVisibilityAndStacking) {
  CGWindowID back = add(window("back", true));
  CGWindowID hidden = add(window("hidden", false));
  CGWindowID middle = add(window("middle", true));
  CGWindowID front = add(window("front", true));
  const CGWindowID unknown = 0xFFFFFF00u;

  struct Case {
    CGWindowListOption option;
    CGWindowID relative;
    std::vector<CGWindowID> expected;
  };
  // The stacking from front to back is front, middle, hidden, back, the reverse of the order they
  // were added in. The on-screen options skip `hidden`, a null relative window makes "below" cover
  // every on-screen window, and an unknown or null relative window with IncludingWindow or Above
  // gives an empty list.
  const Case cases[] = {
      {kCGWindowListOptionAll, kCGNullWindowID, {front, middle, hidden, back}},
      {kCGWindowListOptionOnScreenOnly, kCGNullWindowID, {front, middle, back}},
      {kCGWindowListOptionOnScreenAboveWindow, middle, {front}},
      {kCGWindowListOptionOnScreenAboveWindow | kCGWindowListOptionIncludingWindow, middle, {front, middle}},
      {kCGWindowListOptionOnScreenBelowWindow, front, {middle, back}},
      {kCGWindowListOptionOnScreenBelowWindow, kCGNullWindowID, {front, middle, back}},
      {kCGWindowListOptionIncludingWindow, hidden, {hidden}},
      {kCGWindowListOptionIncludingWindow, kCGNullWindowID, {}},
      {kCGWindowListOptionOnScreenAboveWindow, unknown, {}},
      {kCGWindowListOptionIncludingWindow, unknown, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ids(c.option, c.relative), c.expected) << "option " << c.option << " relative " << c.relative;
  }
}

TEST_F(CGWindowListWithoutDisplay, RegisteredWindowsChangeOrderAndGo) {
  CGWindowID first = add(window("first", true));
  CGWindowID second = add(window("second", true));
  EXPECT_EQ(ids(kCGWindowListOptionAll, kCGNullWindowID), (std::vector<CGWindowID>{second, first}));

  // OrderFront moves an existing window to the top of the stacking.
  EXPECT_TRUE(CGWindowRegistryOrderFront(first));
  EXPECT_EQ(ids(kCGWindowListOptionAll, kCGNullWindowID), (std::vector<CGWindowID>{first, second}));

  // An update replaces the whole description, so here it only takes `second` off screen.
  EXPECT_TRUE(CGWindowRegistryUpdateWindow(second, window("second", false)));
  EXPECT_EQ(ids(kCGWindowListOptionOnScreenOnly, kCGNullWindowID), (std::vector<CGWindowID>{first}));

  CGWindowRegistryRemoveWindow(first);
  EXPECT_EQ(ids(kCGWindowListOptionAll, kCGNullWindowID), (std::vector<CGWindowID>{second}));
  // Once `first` has been removed, both calls on its id return false.
  EXPECT_FALSE(CGWindowRegistryOrderFront(first));
  EXPECT_FALSE(CGWindowRegistryUpdateWindow(first, window("first", true)));
}

TEST(CGRectDictionaryRepresentation, RoundTripsAndRefusesIncompleteDictionaries) {
  const CGRect rect = CGRectMake(-5.5, 7, 640, 480.25);
  auto dictionary = adopt(CGRectCreateDictionaryRepresentation(rect));
  CGRect read{};
  ASSERT_TRUE(CGRectMakeWithDictionaryRepresentation(dictionary.get(), &read));
  EXPECT_TRUE(CGRectEqualToRect(read, rect));

  // Removing Height must make reading fail and leave the output rectangle as it was.
  auto partial = adopt(CFDictionaryCreateMutableCopy(nullptr, 0, dictionary.get()));
  CFDictionaryRemoveValue(partial.get(), CFSTR("Height"));
  CGRect untouched = CGRectMake(1, 2, 3, 4);
  EXPECT_FALSE(CGRectMakeWithDictionaryRepresentation(partial.get(), &untouched));
  EXPECT_TRUE(CGRectEqualToRect(untouched, CGRectMake(1, 2, 3, 4)));
  // A string value in place of a number is refused in the same way.
  CFDictionarySetValue(partial.get(), CFSTR("Height"), CFSTR("480"));
  EXPECT_FALSE(CGRectMakeWithDictionaryRepresentation(partial.get(), &untouched)) << "a text is not a number";
  EXPECT_FALSE(CGRectMakeWithDictionaryRepresentation(nullptr, &untouched));
}

}  // namespace
