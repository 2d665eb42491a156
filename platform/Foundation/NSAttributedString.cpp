/*
 * Keeps a copy of the string and a list of runs, each pairing a range with an attribute
 * dictionary; characters outside every run have empty attributes. setAttributes_range rebuilds the
 * run list by clipping existing runs around the new range and keeps the list sorted by location.
 * mutableCopy replays the runs through that method. Equality compares attributes character by
 * character. Replacing characters drops all runs.
 */
#include <Foundation/NSAttributedString.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSDictionary.h>

#include <algorithm>

OBJC_CLASS_DEFINE(NSAttributedString)
OBJC_CLASS_DEFINE(NSMutableAttributedString)

NSAttributedString* NSAttributedString::initWithString(NSString* string) {
  return initWithString_attributes(string, nullptr);
}

NSAttributedString* NSAttributedString::initWithString_attributes(NSString* string,
                                                                  NSDictionary* attributes) {
  // A null string becomes an empty string.
  mString = RefPtr<NSString>(string ? NSString::stringWithString(string) : NSString::string());
  mRuns.clear();
  // Attributes given with an empty string are not stored, since they would have no range to cover.
  if (attributes && length() > 0)
    mRuns.push_back({NSMakeRange(0, length()), RefPtr<NSDictionary>(attributes)});
  return this;
}

NSDictionary* NSAttributedString::attributesAtIndex_effectiveRange(NSUInteger index, NSRange* range) const {
  for (const Run& run : mRuns) {
    if (index >= run.range.location && index < run.range.location + run.range.length) {
      if (range) *range = run.range;
      return run.attributes.get();
    }
  }
  // With no run covering the index, the effective range is that one character, or empty past the
  // end, and the attributes are an empty dictionary.
  if (range) *range = NSMakeRange(index, index < length() ? 1 : 0);
  return NSDictionary::dictionary();
}

NSMutableAttributedString* NSAttributedString::mutableCopy() const {
  auto* copy = static_cast<NSMutableAttributedString*>(
      NSMutableAttributedString::alloc()->initWithString(mString.get()));
  for (const Run& run : mRuns) copy->setAttributes_range(run.attributes.get(), run.range);
  return copy;
}

bool NSAttributedString::isEqual(const NSObject* other) const {
  auto* text = NSDynamicCast<NSAttributedString>(other);
  if (!text || !text->string()->isEqualToString(string())) return false;
  // Comparing per character makes runs split differently but carrying equal dictionaries compare
  // equal.
  for (NSUInteger i = 0; i < length(); ++i) {
    if (!attributesAtIndex_effectiveRange(i, nullptr)
             ->isEqualToDictionary(text->attributesAtIndex_effectiveRange(i, nullptr))) {
      return false;
    }
  }
  return true;
}

void NSMutableAttributedString::setAttributes_range(NSDictionary* attributes, NSRange range) {
  // The range is clamped to the text. With length 10, {8, 5} becomes 8..10, and a range starting
  // at or past the end changes nothing.
  const NSUInteger start = std::min(range.location, length());
  const NSUInteger end = std::min(range.location + range.length, length());
  if (start >= end) return;
  std::vector<Run> runs;
  for (const Run& run : mRuns) {
    const NSUInteger runEnd = run.range.location + run.range.length;
    // Keeps the part of an old run before the new range. Run {2, 6} with new range {4, 2} leaves
    // {2, 2} here and {6, 2} below; runs wholly inside the new range are dropped.
    if (run.range.location < start) {
      runs.push_back(
          {NSMakeRange(run.range.location, std::min(runEnd, start) - run.range.location), run.attributes});
    }
    if (runEnd > end) {
      const NSUInteger from = std::max(run.range.location, end);
      runs.push_back({NSMakeRange(from, runEnd - from), run.attributes});
    }
  }
  // Null attributes only clear the range, leaving those characters with empty attributes.
  if (attributes) runs.push_back({NSMakeRange(start, end - start), RefPtr<NSDictionary>(attributes)});
  std::sort(runs.begin(), runs.end(),
            [](const Run& a, const Run& b) { return a.range.location < b.range.location; });
  mRuns = std::move(runs);
}

void NSMutableAttributedString::replaceCharactersInRange_withString(NSRange range, NSString* string) {
  NSMutableString* text = NSMutableString::string();
  text->appendString(mString.get());
  // A null replacement string is replaced by an empty string, so the range is deleted.
  CFStringReplace(text->cfMutableString(), CFRangeMake(CFIndex(range.location), CFIndex(range.length)),
                  string ? string->cfString() : CFSTR(""));
  // Attributes of a replaced text start over.
  mString = RefPtr<NSString>(NSString::stringWithString(text));
  mRuns.clear();
}
