/*
 * Supplies one shared default style and mutable copies that carry over alignment and line-break
 * mode.
 */
#include <AppKit/NSParagraphStyle.h>

OBJC_CLASS_DEFINE(NSParagraphStyle)
OBJC_CLASS_DEFINE(NSMutableParagraphStyle)

NSParagraphStyle* NSParagraphStyle::defaultParagraphStyle() {
  // Made once, by static initialization; being immortal, releases never free it.
  static NSParagraphStyle* const shared = [] {
    auto* style = new NSParagraphStyle();
    style->makeImmortal();
    return style;
  }();
  return shared;
}

NSMutableParagraphStyle* NSParagraphStyle::mutableCopy() const {
  auto* copy = static_cast<NSMutableParagraphStyle*>(NSMutableParagraphStyle::alloc()->init());
  copy->setAlignment(mAlignment);
  copy->setLineBreakMode(mLineBreakMode);
  return copy;
}
