/*
 * Checks the basic object calls of the CoreFoundation layer: retain counts shared by CFRetain,
 * CFRelease and an autorelease pool, type ids and their names, descriptions of strings and plain
 * objects, how equality, hash and counts answer null, and the built-in singletons. Each test makes
 * its own objects, checks them with gtest expectations and gives back every reference it took, so
 * later tests start from untouched counts.
 */
#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFString.h>
#include <gtest/gtest.h>
#include <objc/RefPtr.h>

#include <string>

namespace {

std::string utf8(CFStringRef string) {
  char buffer[256];
  return string && CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8) ? buffer
                                                                                            : "<none>";
}

// Count trace: create gives 1, CFRetain gives 2, the retain inside the pool gives 3, and
// CFAutorelease leaves it at 3 until the pool's scope ends and drains it back to 2.
TEST(CFBase, RetainReleaseAndAutoreleaseShareOneCount) {
  CFStringRef string = CFStringCreateWithCString(nullptr, "counted", kCFStringEncodingUTF8);
  EXPECT_EQ(CFGetRetainCount(string), 1);
  EXPECT_EQ(CFRetain(string), string);
  EXPECT_EQ(CFGetRetainCount(string), 2);
  {
    objc::AutoreleasePool pool;
    CFRetain(string);
    EXPECT_EQ(CFAutorelease(string), string);
    EXPECT_EQ(CFGetRetainCount(string), 3);
  }
  EXPECT_EQ(CFGetRetainCount(string), 2);
  CFRelease(string);
  EXPECT_EQ(CFGetRetainCount(string), 1);
  // CFMakeCollectable returns its argument and leaves the count at 1, so the next release is the
  // one that balances the create.
  EXPECT_EQ(CFMakeCollectable(string), string);
  CFRelease(string);
}

TEST(CFBase, TypeIdsAndTheirNames) {
  CFTypeID stringType = CFGetTypeID(CFSTR("x"));
  EXPECT_EQ(stringType, CFStringGetTypeID());
  EXPECT_EQ(utf8(adopt(CFCopyTypeIDDescription(stringType)).get()), "CFString");
  EXPECT_EQ(utf8(adopt(CFCopyTypeIDDescription(CFNullGetTypeID())).get()), "CFNull");
  EXPECT_NE(CFNullGetTypeID(), stringType);
  EXPECT_EQ(CFGetTypeID(kCFNull), CFNullGetTypeID());
  // Neither 0 nor 1 << 30 is the id of a registered type, so no description is made.
  EXPECT_EQ(CFCopyTypeIDDescription(0), nullptr);
  EXPECT_EQ(CFCopyTypeIDDescription(1u << 30), nullptr);
}

TEST(CFBase, DescriptionsOfStringsAndOtherObjects) {
  // An immutable string describes itself as itself; a mutable one as a snapshot.
  CFStringRef constant = CFSTR("described");
  // The description of an immutable string is the string itself, handed out with a new reference,
  // so it is adopted like any copy.
  RefPtr<const __CFString> same = adopt(CFCopyDescription(constant));
  EXPECT_EQ(same.get(), constant);
  RefPtr<__CFString> changing = adopt(CFStringCreateMutableCopy(nullptr, 0, constant));
  // The snapshot is taken before the append below; it must still read "described" afterwards.
  RefPtr<const __CFString> snapshot = adopt(CFCopyDescription(changing.get()));
  CFStringAppend(changing.get(), CFSTR("!"));
  EXPECT_EQ(utf8(snapshot.get()), "described");

  RefPtr<NSObject> plain = adopt(NSObject::alloc()->init());
  std::string text = utf8(adopt(CFCopyDescription(plain.get())).get());
  // Only the prefix is checked because the address after it changes from run to run.
  EXPECT_EQ(text.rfind("<NSObject: 0x", 0), 0u) << text;
  EXPECT_EQ(utf8(adopt(CFCopyDescription(kCFNull)).get()), "<CFNull>");
  EXPECT_EQ(CFCopyDescription(nullptr), nullptr);
}

TEST(CFBase, EqualityAndHashTolerateNull) {
  EXPECT_TRUE(CFEqual(nullptr, nullptr));
  EXPECT_FALSE(CFEqual(CFSTR("a"), nullptr));
  EXPECT_FALSE(CFEqual(nullptr, CFSTR("a")));
  EXPECT_TRUE(CFEqual(kCFNull, kCFNull));
  EXPECT_EQ(CFHash(nullptr), 0u);
  EXPECT_EQ(CFGetTypeID(nullptr), 0u);
  EXPECT_EQ(CFGetRetainCount(nullptr), 0);
}

TEST(CFBase, SingletonsAreImmortalAndDistinct) {
  // The default allocator is the null pointer, while the other allocators are distinct non-null
  // objects.
  EXPECT_EQ(kCFAllocatorDefault, nullptr);
  EXPECT_NE(kCFAllocatorNull, nullptr);
  EXPECT_NE(kCFAllocatorNull, kCFAllocatorMalloc);
  EXPECT_NE(kCFAllocatorNull, kCFAllocatorSystemDefault);
  // Five releases that the test never balanced with retains; a positive count afterwards shows
  // kCFNull ignores them.
  for (int i = 0; i < 5; ++i) CFRelease(kCFNull);
  EXPECT_GT(CFGetRetainCount(kCFNull), 0);
  EXPECT_EQ(CFGetTypeID(kCFNull), CFNullGetTypeID());
}

}  // namespace
