#include "PreviewPlacement.h"

#include <algorithm>

namespace PreviewPlacement {

namespace {

CGFloat overlap(CGFloat start, CGFloat length, CGFloat otherStart, CGFloat otherLength) {
  return std::max<CGFloat>(0,
                           std::min(start + length, otherStart + otherLength) - std::max(start, otherStart));
}

// The origin moved as little as it takes to put the window on the screen (its top left corner
// when the window is larger than the screen).
NSPoint onScreen(NSPoint origin, NSSize size, NSRect screen) {
  origin.x = std::max(screen.origin.x, std::min(origin.x, screen.origin.x + screen.size.width - size.width));
  origin.y =
      std::min(screen.origin.y + screen.size.height - size.height, std::max(origin.y, screen.origin.y));
  return origin;
}

// Above and below keep the main window's left edge, beside it its top edge.
void placesBeside(NSSize size, NSRect occupied, CGFloat gap, NSPoint places[4]) {
  const CGFloat left = occupied.origin.x, bottom = occupied.origin.y;
  const CGFloat right = left + occupied.size.width, top = bottom + occupied.size.height;
  places[0] = NSMakePoint(left, top + gap);
  places[1] = NSMakePoint(left, bottom - gap - size.height);
  places[2] = NSMakePoint(right + gap, top - size.height);
  places[3] = NSMakePoint(left - gap - size.width, top - size.height);
}

bool fits(NSPoint origin, NSSize size, NSRect screen) {
  return origin.x >= screen.origin.x && origin.y >= screen.origin.y &&
         origin.x + size.width <= screen.origin.x + screen.size.width &&
         origin.y + size.height <= screen.origin.y + screen.size.height;
}

}  // namespace

NSRect frameBeside(NSSize size, NSRect occupied, NSRect screen, CGFloat gap) {
  if (size.width <= 0 || size.height <= 0)
    return NSMakeRect(screen.origin.x, screen.origin.y, size.width, size.height);
  NSPoint places[4];
  placesBeside(size, occupied, gap, places);
  for (const NSPoint& place : places)
    if (fits(place, size, screen)) return NSMakeRect(place.x, place.y, size.width, size.height);

  // The room on each side of the main window, in the same order, and the scale that fits it.
  const CGFloat screenRight = screen.origin.x + screen.size.width,
                screenTop = screen.origin.y + screen.size.height;
  const CGFloat left = occupied.origin.x, bottom = occupied.origin.y;
  const CGFloat right = left + occupied.size.width, top = bottom + occupied.size.height;
  const NSSize room[4] = {
      NSMakeSize(screen.size.width, screenTop - top - gap),
      NSMakeSize(screen.size.width, bottom - gap - screen.origin.y),
      NSMakeSize(screenRight - right - gap, screen.size.height),
      NSMakeSize(left - gap - screen.origin.x, screen.size.height),
  };
  CGFloat bestScale = 0;
  int bestSide = -1;
  for (int side = 0; side < 4; ++side) {
    const CGFloat scale =
        std::min({room[side].width / size.width, room[side].height / size.height, CGFloat(1)});
    if (scale > bestScale) bestScale = scale, bestSide = side;
  }
  if (bestSide >= 0 && bestScale >= 0.25) {
    const NSSize smaller = NSMakeSize(size.width * bestScale, size.height * bestScale);
    placesBeside(smaller, occupied, gap, places);
    const NSPoint origin = onScreen(places[bestSide], smaller, screen);
    return NSMakeRect(origin.x, origin.y, smaller.width, smaller.height);
  }

  // No room beside it: over the main window where that covers least of it.
  NSPoint best{};
  CGFloat covered = -1;
  for (const NSPoint& place : places) {
    const NSPoint shifted = onScreen(place, size, screen);
    const CGFloat area = overlap(shifted.x, size.width, left, occupied.size.width) *
                         overlap(shifted.y, size.height, bottom, occupied.size.height);
    if (covered < 0 || area < covered) covered = area, best = shifted;
  }
  return NSMakeRect(best.x, best.y, size.width, size.height);
}

}  // namespace PreviewPlacement
