/*
 * Stores a context's text matrix and text drawing mode. With a null context the setters do nothing
 * and the getters return identity, the origin or kCGTextFill. The text position is only the
 * matrix's translation.
 */
#include <CoreGraphics/CGContextText.h>

#include "backend/CGContextObject.h"

void CGContextSetTextMatrix(CGContextRef c, CGAffineTransform t) {
  if (c) c->textMatrix = t;
}

CGAffineTransform CGContextGetTextMatrix(CGContextRef c) {
  return c ? c->textMatrix : CGAffineTransformIdentity;
}

void CGContextSetTextPosition(CGContextRef c, CGFloat x, CGFloat y) {
  if (!c) return;
  c->textMatrix.tx = x;
  c->textMatrix.ty = y;
}

CGPoint CGContextGetTextPosition(CGContextRef c) {
  return c ? CGPointMake(c->textMatrix.tx, c->textMatrix.ty) : CGPointZero;
}

void CGContextSetTextDrawingMode(CGContextRef c, CGTextDrawingMode mode) {
  // A mode outside kCGTextFill through kCGTextClip is dropped and the previous mode stays.
  if (c && mode >= kCGTextFill && mode <= kCGTextClip) c->state.textDrawingMode = mode;
}

CGTextDrawingMode CGContextGetTextDrawingMode(CGContextRef c) {
  return c ? c->state.textDrawingMode : kCGTextFill;
}
