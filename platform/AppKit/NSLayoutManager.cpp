/*
 * Answers a font's default line height, or 0 without a font.
 */
#include <AppKit/NSFont.h>
#include <AppKit/NSLayoutManager.h>

OBJC_CLASS_DEFINE(NSLayoutManager)

CGFloat NSLayoutManager::defaultLineHeightForFont(NSFont* font) const {
  return font ? font->defaultLineHeight() : 0;
}
