/*
 * Tests the value transformer that shows any value as an attributed string in the small
 * fixed-pitch system font and turns shown values back into plain strings. Forward, nil stays nil,
 * a number shows its digits, and a dictionary shows text that begins and ends with "!!!". A given
 * attributed string is returned as a new, styled copy, while the original keeps no attributes. In
 * reverse, a plain string comes back as the same object, a shown string gives back its text, and a
 * number gives its digits.
 */
#include <AppKit/AppKit.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSValue.h>
#include <gtest/gtest.h>

#include <string>

#include "NSAttributedString_NSCFString_ValueTransformer.h"

const char* g_CoreMachDebug_LogPrefix = "ValueTransformerTest";
const char* g_CoreMachDebug_LogFileName = "ValueTransformerTest.log";

namespace {

// Returns the font attribute at index, or null when the attribute is absent or is not a font.
NSFont* fontOf(NSAttributedString* text, NSUInteger index) {
  return NSDynamicCast<NSFont>(
      text->attributesAtIndex_effectiveRange(index, nullptr)->objectForKey(NSFontAttributeName));
}

TEST(StringValueTransformer, ShowsValuesInTheSmallFixedPitchFont) {
  objc::AutoreleasePool pool;
  RefPtr<NSAttributedString_NSCFString_ValueTransformer> transformer =
      adopt(static_cast<NSAttributedString_NSCFString_ValueTransformer*>(
          NSAttributedString_NSCFString_ValueTransformer::alloc()->init()));
  EXPECT_EQ(transformer->transformedValue(nullptr), nullptr);
  auto* number =
      NSDynamicCast<NSAttributedString>(transformer->transformedValue(NSNumber::numberWithInt(42)));
  ASSERT_NE(number, nullptr);
  EXPECT_STREQ(number->string()->UTF8String(), "42");
  // Index 1 is the second character of "42", which checks that the font covers more than the first
  // character.
  NSFont* font = fontOf(number, 1);
  ASSERT_NE(font, nullptr);
  EXPECT_TRUE(font->isFixedPitch());
  EXPECT_EQ(font->pointSize(), NSFont::smallSystemFontSize());
  auto* other = NSDynamicCast<NSAttributedString>(transformer->transformedValue(NSDictionary::dictionary()));
  const std::string text = other->string()->UTF8String();
  // rfind with a start of 0 can only match at position 0, so this is a prefix test.
  EXPECT_EQ(text.rfind("!!!", 0), 0u) << text;
  // Suffix test: the last three characters must also be "!!!".
  EXPECT_EQ(text.substr(text.size() - 3), "!!!") << text;
  // An attributed string given is copied, not changed.
  RefPtr<NSAttributedString> given = adopt(NSAttributedString::alloc()->initWithString(NSSTR("as is")));
  auto* transformed = NSDynamicCast<NSAttributedString>(transformer->transformedValue(given.get()));
  EXPECT_NE(transformed, given.get());
  // The given string still has no attributes, so the font was added only to the copy.
  EXPECT_EQ(given->attributesAtIndex_effectiveRange(0, nullptr)->count(), 0u);
  EXPECT_NE(fontOf(transformed, 0), nullptr);
}

TEST(StringValueTransformer, ReversesToPlainStrings) {
  objc::AutoreleasePool pool;
  RefPtr<NSAttributedString_NSCFString_ValueTransformer> transformer =
      adopt(static_cast<NSAttributedString_NSCFString_ValueTransformer*>(
          NSAttributedString_NSCFString_ValueTransformer::alloc()->init()));
  NSString* plain = NSString::stringWithUTF8String("kept");
  // A plain string passes through as the very same object.
  EXPECT_EQ(transformer->reverseTransformedValue(plain), plain);
  NSObject* shown = transformer->transformedValue(NSSTR("round trip"));
  EXPECT_STREQ(static_cast<NSString*>(transformer->reverseTransformedValue(shown))->UTF8String(),
               "round trip");
  // A number reverses to its digits: 7 gives "7".
  EXPECT_STREQ(
      static_cast<NSString*>(transformer->reverseTransformedValue(NSNumber::numberWithInt(7)))->UTF8String(),
      "7");
  EXPECT_TRUE(transformer->allowsReverseTransformation());
  EXPECT_EQ(transformer->transformedValueClass(), NSAttributedString::class_());
}

}  // namespace
