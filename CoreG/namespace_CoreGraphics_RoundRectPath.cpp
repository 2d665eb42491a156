/*
 * Builds a rounded-rectangle path once, at construction, measured in units of the corner radius so
 * that every corner arc has radius 1. Draw scales the context by the two radii, turning those arcs
 * into radiusX by radiusY corners and the outline into the rect's size. DrawRoundRect wraps this
 * for one-off use and accepts a radius either in points or as a fraction of the shorter side.
 */
#include "namespace_CoreGraphics_RoundRectPath.h"

#include <algorithm>

#include "CoreGVerify.h"

namespace CoreGraphics {

// The units are the width and height in radius units: 100 × 50 with radius 10 gives 10 × 5.
RoundRectPath::RoundRectPath(const CGRect& rect, float radiusX, float radiusY)
    : mRect(rect),
      mRadiusX(radiusX),
      mRadiusY(radiusY),
      mUnitsX(float(rect.size.width) / radiusX),
      mUnitsY(float(rect.size.height) / radiusY) {
  Verify((mPath = CreatePath()) != nullptr, "RoundRectPath", kRoundRectPathSource, 18,
         " code : mPath = CreatePath()");
}

RoundRectPath::~RoundRectPath() { CGPathRelease(mPath); }

CGPathRef RoundRectPath::CreatePath() const {
  CGMutablePathRef mutablePath = CGPathCreateMutable();
  if (!Verify(mutablePath != nullptr, "CreatePath", kRoundRectPathSource, 30, " code : mutablePath"))
    return nullptr;
  if (mRadiusX != 0 && mRadiusY != 0) {
    CGFloat w = mUnitsX, h = mUnitsY;
    // Starts at the middle of the right edge and turns through the four corners, with each arc
    // tangent to two sides.
    CGPathMoveToPoint(mutablePath, nullptr, w, h / 2);
    CGPathAddArcToPoint(mutablePath, nullptr, w, h, w / 2, h, 1);
    CGPathAddArcToPoint(mutablePath, nullptr, 0, h, 0, h / 2, 1);
    CGPathAddArcToPoint(mutablePath, nullptr, 0, 0, w / 2, 0, 1);
    CGPathAddArcToPoint(mutablePath, nullptr, w, 0, w, h / 2, 1);
    CGPathCloseSubpath(mutablePath);
  } else {
    CGPathAddRect(mutablePath, nullptr, mRect);
  }
  CGPathRef result = nullptr;
  Verify((result = ::CGPathCreateCopy(mutablePath)) != nullptr, "CreatePath", kRoundRectPathSource, 43,
         " code : result=::CGPathCreateCopy(mutablePath)");
  CGPathRelease(mutablePath);
  return result;
}

void RoundRectPath::Draw(CGContextRef context, double x, double y, float lineWidth) const {
  if (!Verify(mPath != nullptr, "Draw", kRoundRectPathSource, 72, " code : mPath")) return;
  CGContextSaveGState(context);
  CGContextTranslateCTM(context, x + mRect.origin.x, y + mRect.origin.y);
  // The line width set below is in these scaled units, so a stroke of width 1 with radius 10 comes
  // out about 10 points wide.
  CGContextScaleCTM(context, mRadiusX, mRadiusY);
  CGContextAddPath(context, mPath);
  if (lineWidth > 0) {
    CGContextSetLineWidth(context, lineWidth);
    CGContextDrawPath(context, kCGPathFillStroke);
  } else {
    CGContextFillPath(context);
  }
  CGContextRestoreGState(context);
}

void DrawRoundRect(CGContextRef context, CGRect rect, float lineWidth, float radius) {
  // A radius below 1 is a fraction of the shorter side: 0.25 on 100 × 60 gives 15 points.
  if (radius < 1.0f) radius = std::min(radius * float(rect.size.width), radius * float(rect.size.height));
  RoundRectPath path(CGRectMake(0, 0, rect.size.width, rect.size.height), radius, radius);
  path.Draw(context, rect.origin.x, rect.origin.y, lineWidth);
}

}  // namespace CoreGraphics
