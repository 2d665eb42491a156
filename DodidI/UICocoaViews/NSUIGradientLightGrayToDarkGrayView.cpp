/*
 * Defines eight gradient view classes that only name the start and end colours their metaclass
 * supplies from the standard NSColor factories. Most pairs appear in both directions, such as
 * light grey to dark grey and dark grey to light grey.
 */
#include "NSUIGradientLightGrayToDarkGrayView.h"

int import_NSUIGradientLightGrayToDarkGrayView() { return import_NSUIGradientView(); }

// Each use defines the class and both class-level colour getters; start and end name NSColor
// factory methods.
#define NSUI_GRADIENT_VIEW_COLORS(Name, start, end)                                    \
  OBJC_CLASS_DEFINE(Name)                                                              \
  NSColor* Name::Meta::gradientStartingColor(Class) const { return NSColor::start(); } \
  NSColor* Name::Meta::gradientEndingColor(Class) const { return NSColor::end(); }

NSUI_GRADIENT_VIEW_COLORS(NSUIGradientLightGrayToDarkGrayView, lightGrayColor, darkGrayColor)
NSUI_GRADIENT_VIEW_COLORS(NSUIGradientDarkGrayToLightGrayView, darkGrayColor, lightGrayColor)
NSUI_GRADIENT_VIEW_COLORS(NSUIGradientGrayToDarkGrayView, grayColor, darkGrayColor)
NSUI_GRADIENT_VIEW_COLORS(NSUIGradientDarkGrayToGrayView, darkGrayColor, grayColor)
NSUI_GRADIENT_VIEW_COLORS(NSUIGradientLightGrayToGrayView, lightGrayColor, grayColor)
NSUI_GRADIENT_VIEW_COLORS(NSUIGradientGrayToLightGrayView, grayColor, lightGrayColor)
NSUI_GRADIENT_VIEW_COLORS(NSUIGradientBlackToDarkGrayView, blackColor, darkGrayColor)
NSUI_GRADIENT_VIEW_COLORS(NSUIGradientDarkGrayToBlackView, darkGrayColor, blackColor)

#undef NSUI_GRADIENT_VIEW_COLORS
