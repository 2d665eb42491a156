/*
 * Value functions for points, sizes and rectangles. Most accessors and operations first
 * standardize, turning a negative width or height positive and moving the origin to the other
 * edge, so a flipped rect and its upright form give the same answers. The null rect is marked by
 * an infinite origin and detected by CGRectIsNull; union skips it, while intersection, inset and
 * integral return or pass it on.
 */
#include <CoreGraphics/CGGeometry.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

const CGPoint CGPointZero = {0, 0};
const CGSize CGSizeZero = {0, 0};
const CGRect CGRectZero = {{0, 0}, {0, 0}};
// Null is detected by an infinite origin coordinate, not by equality, so any rect with an infinite
// x or y counts as null.
const CGRect CGRectNull = {{INFINITY, INFINITY}, {0, 0}};
// An origin of -DBL_MAX/2 with size DBL_MAX spans -DBL_MAX/2 to DBL_MAX/2, so max edges are
// computed without overflowing.
const CGRect CGRectInfinite = {{-DBL_MAX / 2, -DBL_MAX / 2}, {DBL_MAX, DBL_MAX}};

bool CGRectIsInfinite(CGRect r) { return CGRectEqualToRect(r, CGRectInfinite); }

CGRect CGRectStandardize(CGRect r) {
  // Example: x 10 with width -4 becomes x 6 with width 4, covering the same span 6..10.
  if (r.size.width < 0) {
    r.origin.x += r.size.width;
    r.size.width = -r.size.width;
  }
  if (r.size.height < 0) {
    r.origin.y += r.size.height;
    r.size.height = -r.size.height;
  }
  return r;
}

CGFloat CGRectGetMinX(CGRect r) { return CGRectStandardize(r).origin.x; }
CGFloat CGRectGetMinY(CGRect r) { return CGRectStandardize(r).origin.y; }
CGFloat CGRectGetMaxX(CGRect r) {
  r = CGRectStandardize(r);
  return r.origin.x + r.size.width;
}
CGFloat CGRectGetMaxY(CGRect r) {
  r = CGRectStandardize(r);
  return r.origin.y + r.size.height;
}
CGFloat CGRectGetMidX(CGRect r) {
  r = CGRectStandardize(r);
  return r.origin.x + r.size.width / 2;
}
CGFloat CGRectGetMidY(CGRect r) {
  r = CGRectStandardize(r);
  return r.origin.y + r.size.height / 2;
}
// The absolute value gives the same width as standardizing would, without touching the origin.
CGFloat CGRectGetWidth(CGRect r) { return std::fabs(r.size.width); }
CGFloat CGRectGetHeight(CGRect r) { return std::fabs(r.size.height); }

bool CGPointEqualToPoint(CGPoint a, CGPoint b) { return a.x == b.x && a.y == b.y; }
bool CGSizeEqualToSize(CGSize a, CGSize b) { return a.width == b.width && a.height == b.height; }
// Both sides are standardized first, so {0, 0, -2, 3} equals {-2, 0, 2, 3}.
bool CGRectEqualToRect(CGRect a, CGRect b) {
  a = CGRectStandardize(a);
  b = CGRectStandardize(b);
  return CGPointEqualToPoint(a.origin, b.origin) && CGSizeEqualToSize(a.size, b.size);
}

bool CGRectIsNull(CGRect r) { return std::isinf(r.origin.x) || std::isinf(r.origin.y); }
// A null rect also counts as empty, whatever its size fields hold.
bool CGRectIsEmpty(CGRect r) { return CGRectIsNull(r) || r.size.width == 0 || r.size.height == 0; }

CGRect CGRectInset(CGRect r, CGFloat dx, CGFloat dy) {
  r = CGRectStandardize(r);
  r.origin.x += dx;
  r.origin.y += dy;
  r.size.width -= 2 * dx;
  r.size.height -= 2 * dy;
  // An inset of more than half the size gives null: width 4 inset by 3 leaves -2.
  if (r.size.width < 0 || r.size.height < 0) return CGRectNull;
  return r;
}

CGRect CGRectOffset(CGRect r, CGFloat dx, CGFloat dy) {
  r = CGRectStandardize(r);
  r.origin.x += dx;
  r.origin.y += dy;
  return r;
}

// Grows outward to whole numbers: {0.5, 0.5, 1, 1} gives min floor(0.5) = 0 and max ceil(1.5) = 2,
// so {0, 0, 2, 2}.
CGRect CGRectIntegral(CGRect r) {
  if (CGRectIsNull(r)) return r;
  r = CGRectStandardize(r);
  CGFloat minX = std::floor(r.origin.x), minY = std::floor(r.origin.y);
  CGFloat maxX = std::ceil(r.origin.x + r.size.width), maxY = std::ceil(r.origin.y + r.size.height);
  return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

CGRect CGRectUnion(CGRect a, CGRect b) {
  // A null rect adds nothing to a union, so the other one comes back standardized.
  if (CGRectIsNull(a)) return CGRectStandardize(b);
  if (CGRectIsNull(b)) return CGRectStandardize(a);
  CGFloat minX = std::min(CGRectGetMinX(a), CGRectGetMinX(b));
  CGFloat minY = std::min(CGRectGetMinY(a), CGRectGetMinY(b));
  CGFloat maxX = std::max(CGRectGetMaxX(a), CGRectGetMaxX(b));
  CGFloat maxY = std::max(CGRectGetMaxY(a), CGRectGetMaxY(b));
  return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

CGRect CGRectIntersection(CGRect a, CGRect b) {
  if (CGRectIsNull(a) || CGRectIsNull(b)) return CGRectNull;
  CGFloat minX = std::max(CGRectGetMinX(a), CGRectGetMinX(b));
  CGFloat minY = std::max(CGRectGetMinY(a), CGRectGetMinY(b));
  CGFloat maxX = std::min(CGRectGetMaxX(a), CGRectGetMaxX(b));
  CGFloat maxY = std::min(CGRectGetMaxY(a), CGRectGetMaxY(b));
  // Rects that only touch give maxX == minX and so a zero-width rect here, not null.
  if (maxX < minX || maxY < minY) return CGRectNull;
  return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

bool CGRectContainsPoint(CGRect r, CGPoint p) {
  // Half-open: a point on the min edge is inside, one on the max edge is not.
  return !CGRectIsNull(r) && p.x >= CGRectGetMinX(r) && p.x < CGRectGetMaxX(r) && p.y >= CGRectGetMinY(r) &&
         p.y < CGRectGetMaxY(r);
}

bool CGRectIntersectsRect(CGRect a, CGRect b) {
  CGRect r = CGRectIntersection(a, b);
  // Requiring positive width and height means rects that only share an edge do not intersect.
  return !CGRectIsNull(r) && r.size.width > 0 && r.size.height > 0;
}
