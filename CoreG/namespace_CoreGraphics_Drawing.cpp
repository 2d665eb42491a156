/*
 * Holds small Core Graphics helpers: one finds a resource URL in the main bundle, one draws the
 * first page of a PDF fitted into a rect, and one paints a vertical gray ramp clipped to an image
 * mask. The two drawing helpers save and restore the graphics state around their drawing and
 * release the objects they create.
 */
#include "namespace_CoreGraphics_Drawing.h"

#include <CoreFoundation/CFBundle.h>

namespace CoreGraphics {

// Returns a +1 URL that the caller must CFRelease. It is null when there is no main bundle, no
// name or no such resource.
CFURLRef CopyResourceURL(CFStringRef name, CFStringRef type) {
  CFBundleRef bundle = CFBundleGetMainBundle();
  if (!bundle || !name) return nullptr;
  return CFBundleCopyResourceURL(bundle, name, type, nullptr);
}

void DrawPDFDocumentPage(CGContextRef context, CFURLRef url, CGRect rect, double xScale, double yScale) {
  if (!url) return;
  CGPDFDocumentRef document = CGPDFDocumentCreateWithURL(url);
  if (!document) return;
  CGPDFPageRef page = CGPDFDocumentGetPage(document, 1);
  if (page) {
    CGAffineTransform transform = CGPDFPageGetDrawingTransform(page, kCGPDFMediaBox, rect, 0, true);
    CGContextSaveGState(context);
    // The extra scale is concatenated before the fitting transform, so it scales the fitted page
    // about the context origin and moves its position as well as its size.
    CGContextConcatCTM(context, CGAffineTransformMakeScale(xScale, yScale));
    CGContextConcatCTM(context, transform);
    CGContextDrawPDFPage(context, page);
    CGContextRestoreGState(context);
  }
  CGPDFDocumentRelease(document);
}

namespace {
void EvaluateGray(void*, const CGFloat* in, CGFloat* out) {
  // One input sets red, green and blue all equal to it, plus an alpha of 1. This gives four
  // outputs, matching sRGB's three components plus alpha and the four pairs in range.
  out[0] = out[1] = out[2] = in[0];
  out[3] = 1.0;
}
}  // namespace

bool DrawAxialGrayShading(CGContextRef context, CGImageRef mask, CGRect rect, float startValue,
                          float endValue) {
  if (!context || !mask) return false;
  // The start point of the shading maps to startValue and the end point to endValue. The function
  // passes that value straight out as the gray level, limited to 0..1 by range.
  const CGFloat domain[2] = {startValue, endValue};
  const CGFloat range[8] = {0, 1, 0, 1, 0, 1, 0, 1};
  const CGFunctionCallbacks callbacks = {0, EvaluateGray, nullptr};
  CGFunctionRef function = CGFunctionCreate(nullptr, 1, domain, 4, range, &callbacks);
  if (!function) return false;
  CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
  if (!space) {
    CGFunctionRelease(function);
    return false;
  }
  CGShadingRef shading =
      CGShadingCreateAxial(space, CGPointMake(CGRectGetMinX(rect), CGRectGetMaxY(rect)),
                           CGPointMake(CGRectGetMinX(rect), CGRectGetMinY(rect)), function, false, false);
  if (shading) {
    CGContextSaveGState(context);
    CGContextClipToMask(context, rect, mask);
    CGContextDrawShading(context, shading);
    CGContextRestoreGState(context);
    CGShadingRelease(shading);
  }
  CGColorSpaceRelease(space);
  CGFunctionRelease(function);
  return shading != nullptr;
}

}  // namespace CoreGraphics
