/*
 * Builds a fixed outline of two cubic Bézier segments scaled to a size, then turns it into a
 * closed CoreGraphics path moved by an offset. The constructor fills mSegment once, and
 * AsCGPathRef only reads it. AsCGPathRef starts a new subpath whenever a segment does not begin
 * where the previous one ended.
 */
#include "namespace_CoreGeometry_BezierVertices.h"

#include "CoreGVerify.h"

namespace CoreGeometry {

using CoreGraphics::kBezierVerticesSource;
using CoreGraphics::Verify;

// Coordinates scale with 1.5 times the size. For a width of 100, sx is 150, so -0.5f * sx is -75.
BezierVertices::BezierVertices(const CGSize& size) : mSize{float(size.width), float(size.height)} {
  float sx = 1.5f * mSize[0], sy = 1.5f * mSize[1];
  mSegment.push_back(
      {{0, 0.175f * sy}, {0, -0.325f * sy}, {-0.2f * sx, 0.575f * sy}, {-0.5f * sx, 0.075f * sy}});
  mSegment.push_back(
      {{0, -0.325f * sy}, {0, 0.175f * sy}, {0.5f * sx, 0.075f * sy}, {0.2f * sx, 0.575f * sy}});
}

CGPathRef BezierVertices::AsCGPathRef(const CGPoint& offset) const {
  CGMutablePathRef mutablePath = CGPathCreateMutable();
  // Returns null when no mutable path can be made. On the segment check it releases the path
  // before returning null.
  if (!Verify(mutablePath != nullptr, "AsCGPathRef", kBezierVerticesSource, 48, " code : mutablePath"))
    return nullptr;
  if (!Verify(mSegment.size() > 1, "AsCGPathRef", kBezierVerticesSource, 48, " code : mSegment.size()>1")) {
    CGPathRelease(mutablePath);
    return nullptr;
  }
  auto x = [&offset](const float* p) { return p[0] + offset.x; };
  auto y = [&offset](const float* p) { return p[1] + offset.y; };
  CGPathMoveToPoint(mutablePath, nullptr, x(mSegment[0].start), y(mSegment[0].start));
  const float* previousEnd = mSegment[0].start;
  // A segment that does not start at the previous end begins its own subpath. CGPathCloseSubpath
  // afterwards closes only the last subpath.
  for (const BezierSegment& segment : mSegment) {
    if (segment.start[0] != previousEnd[0] || segment.start[1] != previousEnd[1])
      CGPathMoveToPoint(mutablePath, nullptr, x(segment.start), y(segment.start));
    CGPathAddCurveToPoint(mutablePath, nullptr, x(segment.control1), y(segment.control1), x(segment.control2),
                          y(segment.control2), x(segment.end), y(segment.end));
    previousEnd = segment.end;
  }
  CGPathCloseSubpath(mutablePath);
  CGPathRef result = nullptr;
  // The caller owns the returned immutable copy, which is null if copying failed. The mutable path
  // is released either way.
  Verify((result = ::CGPathCreateCopy(mutablePath)) != nullptr, "AsCGPathRef", kBezierVerticesSource, 64,
         " code : result=::CGPathCreateCopy(mutablePath)");
  CGPathRelease(mutablePath);
  return result;
}

}  // namespace CoreGeometry
