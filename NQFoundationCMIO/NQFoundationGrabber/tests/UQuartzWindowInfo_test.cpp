// The reporting window accessors: values of any number width, defaults for what is missing
// or of the wrong type.
#include "../UQuartzWindowInfo.h"

#include <gtest/gtest.h>

#include "FakeWindowList.h"

namespace {

// A new empty mutable dictionary with the CF retain callbacks, used as one window entry; adopt
// takes over the create call's reference.
RefPtr<__CFDictionary> window() {
  return adopt(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                         &kCFTypeDictionaryValueCallBacks));
}

template <class Value>
void put(CFMutableDictionaryRef entry, CFStringRef key, CFNumberType type, Value value) {
  // CFNumberCreate reads the width of `type` from &value, so Value must be the C type of exactly
  // that width, as the calls below make sure.
  auto number = adopt(CFNumberCreate(nullptr, type, &value));
  CFDictionarySetValue(entry, key, number.get());
}

TEST(UQuartzWindowInfo, NumbersOfEveryWidthAreRead) {
  struct Case {
    CFNumberType type;
    SInt64 value;
  };
  // One value for each signed width, each one too large for the next narrower type except 7: for
  // example -300 needs 16 bits and 70000 needs 32.
  for (Case c : {Case{kCFNumberSInt8Type, 7}, Case{kCFNumberSInt16Type, -300},
                 Case{kCFNumberSInt32Type, 70000}, Case{kCFNumberSInt64Type, 0x1234567890}}) {
    auto entry = window();
    // Each value is narrowed to the C type of its CFNumber type before boxing; the 64-bit case
    // passes the SInt64 as it is.
    switch (c.type) {
      case kCFNumberSInt8Type:
        put(entry.get(), kCGWindowLayer, c.type, SInt8(c.value));
        break;
      case kCFNumberSInt16Type:
        put(entry.get(), kCGWindowLayer, c.type, SInt16(c.value));
        break;
      case kCFNumberSInt32Type:
        put(entry.get(), kCGWindowLayer, c.type, SInt32(c.value));
        break;
      default:
        put(entry.get(), kCGWindowLayer, c.type, c.value);
        break;
    }
    // The level getter must give back the same number whatever width it was stored at.
    EXPECT_EQ(UQuartzWindowInfo_GetWindowLevel(entry.get()), c.value);
  }
}

TEST(UQuartzWindowInfo, MissingOrWrongValuesGiveTheDefaults) {
  auto entry = window();
  // Each key below holds a value of a type its getter does not expect: a string where a number
  // belongs, a boolean where a name belongs, and so on.
  CFDictionarySetValue(entry.get(), kCGWindowNumber, CFSTR("12"));
  CFDictionarySetValue(entry.get(), kCGWindowOwnerName, kCFBooleanTrue);
  CFDictionarySetValue(entry.get(), kCGWindowIsOnscreen, CFSTR("yes"));
  CFDictionarySetValue(entry.get(), kCGWindowBounds, CFSTR("0 0 10 10"));
  // Every getter falls back to zero, false, an empty string or the zero rectangle instead of
  // failing.
  EXPECT_EQ(UQuartzWindowInfo_GetWindowID(entry.get()), 0u);
  EXPECT_EQ(UQuartzWindowInfo_GetSharingState(entry.get()), 0);
  EXPECT_EQ(UQuartzWindowInfo_GetWindowOwnerPID(entry.get()), 0);
  EXPECT_FALSE(UQuartzWindowInfo_GetIsOnscreen(entry.get()));
  EXPECT_EQ(CFStringGetLength(UQuartzWindowInfo_GetWindowOwnerName(entry.get())), 0);
  // A null entry gives an empty name as well.
  EXPECT_EQ(CFStringGetLength(UQuartzWindowInfo_GetWindowName(nullptr)), 0);
  EXPECT_TRUE(CGRectEqualToRect(UQuartzWindowInfo_GetWindowBounds(entry.get()), CGRectZero));
  // A null name to compare against matches nothing.
  EXPECT_FALSE(UQuartzWindowInfo_HasWindowOwnerName(entry.get(), nullptr));
}

TEST(UQuartzWindowInfo, NamesCompareExactly) {
  auto entry = window();
  CFDictionarySetValue(entry.get(), kCGWindowOwnerName, CFSTR("Sketch Pad"));
  // Bounds are stored in the dictionary form that CGRectCreateDictionaryRepresentation makes,
  // which the getter reads back into the same rectangle.
  auto bounds = adopt(CGRectCreateDictionaryRepresentation(CGRectMake(1, 2, 3, 4)));
  CFDictionarySetValue(entry.get(), kCGWindowBounds, bounds.get());
  EXPECT_TRUE(UQuartzWindowInfo_HasWindowOwnerName(entry.get(), CFSTR("Sketch Pad")));
  // The comparison is case-sensitive.
  EXPECT_FALSE(UQuartzWindowInfo_HasWindowOwnerName(entry.get(), CFSTR("sketch pad")));
  // An entry without a window name does not match even the empty string.
  EXPECT_FALSE(UQuartzWindowInfo_HasWindowName(entry.get(), CFSTR("")));
  EXPECT_TRUE(CGRectEqualToRect(UQuartzWindowInfo_GetWindowBounds(entry.get()), CGRectMake(1, 2, 3, 4)));
}

TEST(UQuartzWindowList, AWalkStopsWhereTheCallbackSays) {
  moxicam::test::FakeWindowList list;
  list.set({{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}});
  std::vector<UInt64> seen;
  CFIndex visited =
      UQuartzWindowList_EnumWindowsWithOptions(kCGWindowListOptionAll, [&](CFIndex index, CFDictionaryRef w) {
        seen.push_back(UQuartzWindowInfo_GetWindowID(w));
        // Returning false stops the walk. The callback returns true for indices 0 and 1 and false
        // for 2, so windows 1, 2 and 3 are seen and 3 is reported as visited.
        return index < 2;
      });
  EXPECT_EQ(visited, 3);
  EXPECT_EQ(seen, (std::vector<UInt64>{1, 2, 3}));
}

}  // namespace
