/*
 * Implements the drawing context. A CGContext keeps the graphics state, the current path and a
 * Cairo context over an image surface, and the public functions either update that state or draw
 * through it. Path points are stored already mapped by the CTM, so drawing replays them in default
 * space and then switches back to user space for stroking and painting. Each drawing call goes
 * through paint(), which copies pixels into Cairo when the layout cannot be wrapped directly,
 * applies any mask clip, and copies the pixels back. State is split between the struct's own
 * fields and Cairo's state, and SaveGState and RestoreGState push and pop both together.
 */
#include <algorithm>
#include <cstdlib>

#include "backend/CGContextObject.h"
#include "backend/CGImageSurfaces.h"
#include "backend/CGPDFObjects.h"

// The Cairo objects go first because a direct surface points into data. Memory the context
// allocated is freed, and memory handed in is passed back through the callback.
CGContext::~CGContext() {
  if (cr) cairo_destroy(cr);
  if (surface) cairo_surface_destroy(surface);
  if (ownsData) std::free(data);
  if (releaseCallback) releaseCallback(releaseInfo, data);
}

// Wraps the pixels directly only when the layout matches a Cairo format and the memory meets
// Cairo's needs: a 4-byte aligned address and stride, and a stride no smaller than Cairo's own for
// this width. Otherwise it makes a separate Cairo surface, and paint() copies through it. Returns
// false when the surface or the Cairo context cannot be created.
bool CGContext::attach() {
  cairo_format_t format = layout.cairoFormat();
  bool aligned = reinterpret_cast<uintptr_t>(data) % 4 == 0 && bytesPerRow % 4 == 0 &&
                 bytesPerRow >= size_t(cairo_format_stride_for_width(format, int(width)));
  direct = layout.matchesCairo() && aligned;
  if (direct)
    surface = cairo_image_surface_create_for_data(data, format, int(width), int(height), int(bytesPerRow));
  else
    surface = cairo_image_surface_create(format, int(width), int(height));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return false;
  cr = cairo_create(surface);
  useUserSpace();
  return cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

// The y flip works out as device x = a·x + c·y + tx and device y = height − (b·x + d·y + ty). With
// the identity CTM and a height of 100, user point (10, 0) lands at device (10, 100), the bottom
// edge.
void CGContext::useUserSpace() {
  const CGAffineTransform& t = state.ctm;
  // User space → default space (the CTM) → Cairo's rows (y flipped).
  cairo_matrix_t m{t.a, -t.b, t.c, -t.d, t.tx, double(height) - t.ty};
  cairo_set_matrix(cr, &m);
}

// Default space is the identity CTM with the same flip. Paths are replayed in it because their
// points already have the CTM applied.
void CGContext::useDefaultSpace() {
  cairo_matrix_t m{1, 0, 0, -1, 0, double(height)};
  cairo_set_matrix(cr, &m);
}

// Runs the caller's Cairo calls and keeps the memory current. With an indirect surface, the pixels
// are copied into Cairo first so that blending sees what is already there, and they are copied
// back afterwards. With a clip mask, drawing goes into a group, which is then painted through the
// mask; the identity matrix lines the mask up with device pixels. The function ends in user space
// because draw may change the matrix.
void CGContext::paint(const std::function<void()>& draw) {
  uint8_t* shadow = cairo_image_surface_get_data(surface);
  size_t shadowRowBytes = size_t(cairo_image_surface_get_stride(surface));
  if (!direct) {
    cairo_surface_flush(surface);
    layout.copyToCairo(data, bytesPerRow, shadow, shadowRowBytes, width, height);
  }
  // Tells Cairo that the memory may have changed outside it, which includes writes the caller
  // makes between draws.
  cairo_surface_mark_dirty(surface);
  if (state.clipMask) {
    cairo_push_group(cr);
    // Cairo's push_group saves Cairo's state, so this operator holds only inside the group. The
    // context's own blend mode applies again when the group is masked onto the surface.
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    draw();
    cairo_pop_group_to_source(cr);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_mask_surface(cr, state.clipMask.get(), 0, 0);
    cairo_restore(cr);
  } else {
    draw();
  }
  cairo_surface_flush(surface);
  if (!direct) layout.copyFromCairo(shadow, shadowRowBytes, data, bytesPerRow, width, height);
  useUserSpace();
}

// Scales alpha by the context alpha: a color alpha of 0.5 on a context alpha of 0.5 paints at
// 0.25.
void CGContext::setSource(const double rgba[4]) {
  cairo_set_source_rgba(cr, rgba[0], rgba[1], rgba[2], rgba[3] * state.alpha);
}

// Consumes the current path. It is swapped for an empty path even when nothing gets drawn, so the
// next path always starts fresh, and an empty path paints nothing.
void CGContext::drawPath(CGPathDrawingMode mode) {
  RefPtr<CGPath> drawn = std::exchange(path, adopt(new CGPath()));
  if (drawn->elements.empty()) return;
  paint([&] {
    // Points already carry the CTM, so they are replayed in default space. Switching back before
    // the fill and stroke makes line width and dash apply in user space.
    useDefaultSpace();
    cairo_new_path(cr);
    drawn->replay(cr);
    useUserSpace();
    // Every mode except stroke-only fills. The fill runs before the stroke so that the stroke lies
    // on top, and the preserve calls keep the path for the second step.
    bool fill = mode != kCGPathStroke;
    bool stroke = mode == kCGPathStroke || mode == kCGPathFillStroke || mode == kCGPathEOFillStroke;
    if (fill) {
      bool evenOdd = mode == kCGPathEOFill || mode == kCGPathEOFillStroke;
      cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
      setSource(state.fill);
      cairo_fill_preserve(cr);
    }
    if (stroke) {
      setSource(state.stroke);
      cairo_stroke_preserve(cr);
    }
    cairo_new_path(cr);
  });
}

// Makes an A8 surface the size of the context. The shared_ptr lets saved states share one mask,
// and it calls cairo_surface_destroy when the last holder goes.
std::shared_ptr<cairo_surface_t> CGContext::makeMaskSurface() const {
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, int(width), int(height));
  return std::shared_ptr<cairo_surface_t>(mask, cairo_surface_destroy);
}

namespace {
// Sets up Cairo's user space so that an image of `w` × `h` pixels at the origin fills
// `rect` with its first row at the top, and clips to it.
void placeImage(cairo_t* cr, CGRect rect, size_t w, size_t h) {
  // For example, rect (0, 0, 200, 100) with a 100 × 50 image gives a scale of (2, −2) from the
  // point (0, 100), so image row 0 lies along the top edge at y = 100.
  rect = CGRectStandardize(rect);
  cairo_translate(cr, rect.origin.x, rect.origin.y + rect.size.height);
  cairo_scale(cr, rect.size.width / double(w), -rect.size.height / double(h));
  cairo_rectangle(cr, 0, 0, double(w), double(h));
  cairo_clip(cr);
}

// Gives nearest-neighbour filtering when interpolation is off in either the context or the image.
// High quality picks the best filter, and any other quality picks the good one.
cairo_filter_t filterFor(CGInterpolationQuality quality, bool interpolate) {
  if (quality == kCGInterpolationNone || !interpolate) return CAIRO_FILTER_NEAREST;
  return quality == kCGInterpolationHigh ? CAIRO_FILTER_BEST : CAIRO_FILTER_GOOD;
}

// Modes without a case, the normal mode among them, composite with OVER.
cairo_operator_t operatorFor(CGBlendMode mode) {
  switch (mode) {
    case kCGBlendModeMultiply:
      return CAIRO_OPERATOR_MULTIPLY;
    case kCGBlendModeScreen:
      return CAIRO_OPERATOR_SCREEN;
    case kCGBlendModeOverlay:
      return CAIRO_OPERATOR_OVERLAY;
    case kCGBlendModeDarken:
      return CAIRO_OPERATOR_DARKEN;
    case kCGBlendModeLighten:
      return CAIRO_OPERATOR_LIGHTEN;
    case kCGBlendModeColorDodge:
      return CAIRO_OPERATOR_COLOR_DODGE;
    case kCGBlendModeColorBurn:
      return CAIRO_OPERATOR_COLOR_BURN;
    case kCGBlendModeSoftLight:
      return CAIRO_OPERATOR_SOFT_LIGHT;
    case kCGBlendModeHardLight:
      return CAIRO_OPERATOR_HARD_LIGHT;
    case kCGBlendModeDifference:
      return CAIRO_OPERATOR_DIFFERENCE;
    case kCGBlendModeExclusion:
      return CAIRO_OPERATOR_EXCLUSION;
    case kCGBlendModeHue:
      return CAIRO_OPERATOR_HSL_HUE;
    case kCGBlendModeSaturation:
      return CAIRO_OPERATOR_HSL_SATURATION;
    case kCGBlendModeColor:
      return CAIRO_OPERATOR_HSL_COLOR;
    case kCGBlendModeLuminosity:
      return CAIRO_OPERATOR_HSL_LUMINOSITY;
    case kCGBlendModeClear:
      return CAIRO_OPERATOR_CLEAR;
    case kCGBlendModeCopy:
      return CAIRO_OPERATOR_SOURCE;
    case kCGBlendModeSourceIn:
      return CAIRO_OPERATOR_IN;
    case kCGBlendModeSourceOut:
      return CAIRO_OPERATOR_OUT;
    case kCGBlendModeSourceAtop:
      return CAIRO_OPERATOR_ATOP;
    case kCGBlendModeDestinationOver:
      return CAIRO_OPERATOR_DEST_OVER;
    case kCGBlendModeDestinationIn:
      return CAIRO_OPERATOR_DEST_IN;
    case kCGBlendModeDestinationOut:
      return CAIRO_OPERATOR_DEST_OUT;
    case kCGBlendModeDestinationAtop:
      return CAIRO_OPERATOR_DEST_ATOP;
    case kCGBlendModeXOR:
      return CAIRO_OPERATOR_XOR;
    case kCGBlendModePlusLighter:
      return CAIRO_OPERATOR_ADD;
    default:
      return CAIRO_OPERATOR_OVER;
  }
}

// One component means gray plus alpha, spread across R, G and B: gray 0.5 with alpha 1 gives (0.5,
// 0.5, 0.5, 1). Any other count copies four values: red, green, blue and alpha.
void setColor(double target[4], size_t components, const CGFloat* values) {
  if (components == 1) {
    target[0] = target[1] = target[2] = values[0];
    target[3] = values[1];
  } else {
    std::copy(values, values + 4, target);
  }
}

// Builds a Cairo gradient by sampling the shading's function 257 times, at offsets 0, 1/256, …, 1,
// across its domain. The domain defaults to 0 to 1 when fewer than two domain values are given.
cairo_pattern_t* createShadingPattern(const CGShading* shading) {
  cairo_pattern_t* pattern =
      shading->radial
          ? cairo_pattern_create_radial(shading->start.x, shading->start.y, shading->startRadius,
                                        shading->end.x, shading->end.y, shading->endRadius)
          : cairo_pattern_create_linear(shading->start.x, shading->start.y, shading->end.x, shading->end.y);
  const CGFunction* function = shading->function.get();
  CGFloat t0 = function->domain.size() >= 2 ? function->domain[0] : 0;
  CGFloat t1 = function->domain.size() >= 2 ? function->domain[1] : 1;
  size_t components = shading->space->components();
  // Enough stops that a smooth function shows no steps at 8 bits per component.
  constexpr int kStops = 256;
  for (int i = 0; i <= kStops; ++i) {
    double offset = double(i) / kStops;
    std::vector<CGFloat> out = function->evaluate(t0 + (t1 - t0) * offset);
    double rgba[4] = {0, 0, 0, 1};
    // Gray output is spread across R, G and B. Alpha is taken only when the function's range
    // dimension is greater than the space's component count; a range dimension of 0 leaves the
    // stop opaque.
    if (components == 1) {
      rgba[0] = rgba[1] = rgba[2] = out[0];
      if (out.size() > 1 && (function->rangeDimension == 0 || function->rangeDimension > 1)) rgba[3] = out[1];
    } else {
      std::copy(out.begin(), out.begin() + 3, rgba);
      if (function->rangeDimension == 0 || function->rangeDimension > 3) rgba[3] = out[3];
    }
    if (function->rangeDimension == 0) rgba[3] = 1;
    cairo_pattern_add_color_stop_rgba(pattern, offset, rgba[0], rgba[1], rgba[2], rgba[3]);
  }
  // Both ends are padded when either extend flag is set, and neither end is padded otherwise.
  cairo_pattern_set_extend(pattern,
                           shading->extendStart || shading->extendEnd ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
  return pattern;
}
}  // namespace

CFTypeID CGContextGetTypeID(void) { return CGContext::typeID(); }
CGContextRef CGContextRetain(CGContextRef c) { return cgRetain(c); }
void CGContextRelease(CGContextRef c) { cgRelease(c); }
// Both do nothing, since paint() has already written the pixels to the context's memory by the
// time each drawing call returns.
void CGContextFlush(CGContextRef) {}
void CGContextSynchronize(CGContextRef) {}

// Pushes this struct's state and Cairo's state together. Cairo's state holds line width, cap,
// join, dash, blend mode, antialiasing and path clips, so a restore must pop both.
void CGContextSaveGState(CGContextRef c) {
  if (!c) return;
  c->savedStates.push_back(c->state);
  cairo_save(c->cr);
}

// An unbalanced restore is ignored. Cairo's matrix is rebuilt from the restored CTM.
void CGContextRestoreGState(CGContextRef c) {
  if (!c || c->savedStates.empty()) return;
  c->state = c->savedStates.back();
  c->savedStates.pop_back();
  cairo_restore(c->cr);
  c->useUserSpace();
}

CGAffineTransform CGContextGetCTM(CGContextRef c) { return c ? c->state.ctm : CGAffineTransformIdentity; }

// Points go through the new transform first and the old CTM after it. After TranslateCTM(10, 0)
// and then ScaleCTM(2, 2), the point (1, 0) is scaled to (2, 0) and then moved to (12, 0). Paths
// that were already added keep their points.
void CGContextConcatCTM(CGContextRef c, CGAffineTransform transform) {
  if (!c) return;
  c->state.ctm = CGAffineTransformConcat(transform, c->state.ctm);
  c->useUserSpace();
}

void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty) {
  CGContextConcatCTM(c, CGAffineTransformMakeTranslation(tx, ty));
}
void CGContextScaleCTM(CGContextRef c, CGFloat sx, CGFloat sy) {
  CGContextConcatCTM(c, CGAffineTransformMakeScale(sx, sy));
}
void CGContextRotateCTM(CGContextRef c, CGFloat angle) {
  CGContextConcatCTM(c, CGAffineTransformMakeRotation(angle));
}

// Cairo applies line width in user space at stroke time, so the width scales with the CTM in force
// when the path is drawn.
void CGContextSetLineWidth(CGContextRef c, CGFloat width) {
  if (c) cairo_set_line_width(c->cr, width);
}

void CGContextSetLineCap(CGContextRef c, CGLineCap cap) {
  if (!c) return;
  cairo_set_line_cap(c->cr, cap == kCGLineCapRound    ? CAIRO_LINE_CAP_ROUND
                            : cap == kCGLineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                      : CAIRO_LINE_CAP_BUTT);
}

void CGContextSetLineJoin(CGContextRef c, CGLineJoin join) {
  if (!c) return;
  cairo_set_line_join(c->cr, join == kCGLineJoinRound   ? CAIRO_LINE_JOIN_ROUND
                             : join == kCGLineJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                        : CAIRO_LINE_JOIN_MITER);
}

void CGContextSetMiterLimit(CGContextRef c, CGFloat limit) {
  if (c) cairo_set_miter_limit(c->cr, limit);
}

// A null lengths array passes a count of 0, which turns dashing off.
void CGContextSetLineDash(CGContextRef c, CGFloat phase, const CGFloat* lengths, size_t count) {
  if (c) cairo_set_dash(c->cr, lengths, lengths ? int(count) : 0, phase);
}

// Clamped into the range 0 to 1, so a value of 1.5 becomes 1.
void CGContextSetAlpha(CGContextRef c, CGFloat alpha) {
  if (c) c->state.alpha = std::clamp(alpha, 0.0, 1.0);
}

// Kept only as Cairo's operator, so it is saved and restored with Cairo's state.
void CGContextSetBlendMode(CGContextRef c, CGBlendMode mode) {
  if (c) cairo_set_operator(c->cr, operatorFor(mode));
}

void CGContextSetShouldAntialias(CGContextRef c, bool shouldAntialias) {
  if (c) cairo_set_antialias(c->cr, shouldAntialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void CGContextSetAllowsAntialiasing(CGContextRef c, bool allowsAntialiasing) {
  CGContextSetShouldAntialias(c, allowsAntialiasing);
}

// Only recorded here. It chooses the filter when images and masks are drawn.
void CGContextSetInterpolationQuality(CGContextRef c, CGInterpolationQuality quality) {
  if (c) c->state.interpolation = quality;
}

CGInterpolationQuality CGContextGetInterpolationQuality(CGContextRef c) {
  return c ? c->state.interpolation : kCGInterpolationDefault;
}

void CGContextSetRGBFillColor(CGContextRef c, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
  const CGFloat values[] = {red, green, blue, alpha};
  if (c) setColor(c->state.fill, 3, values);
}

void CGContextSetRGBStrokeColor(CGContextRef c, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
  const CGFloat values[] = {red, green, blue, alpha};
  if (c) setColor(c->state.stroke, 3, values);
}

void CGContextSetGrayFillColor(CGContextRef c, CGFloat gray, CGFloat alpha) {
  const CGFloat values[] = {gray, alpha};
  if (c) setColor(c->state.fill, 1, values);
}

void CGContextSetGrayStrokeColor(CGContextRef c, CGFloat gray, CGFloat alpha) {
  const CGFloat values[] = {gray, alpha};
  if (c) setColor(c->state.stroke, 1, values);
}

void CGContextSetFillColorWithColor(CGContextRef c, CGColorRef color) {
  if (c && color) setColor(c->state.fill, color->space->components(), color->components.data());
}

void CGContextSetStrokeColorWithColor(CGContextRef c, CGColorRef color) {
  if (c && color) setColor(c->state.stroke, color->space->components(), color->components.data());
}

// Keeps only the component count. CGContextSetFillColor then reads gray and alpha for a
// one-component space, and four values for any other space.
void CGContextSetFillColorSpace(CGContextRef c, CGColorSpaceRef space) {
  if (c && space) c->state.fillComponents = space->components();
}

void CGContextSetStrokeColorSpace(CGContextRef c, CGColorSpaceRef space) {
  if (c && space) c->state.strokeComponents = space->components();
}

void CGContextSetFillColor(CGContextRef c, const CGFloat* components) {
  if (c && components) setColor(c->state.fill, c->state.fillComponents, components);
}

void CGContextSetStrokeColor(CGContextRef c, const CGFloat* components) {
  if (c && components) setColor(c->state.stroke, c->state.strokeComponents, components);
}

void CGContextBeginPath(CGContextRef c) {
  if (c) c->path = adopt(new CGPath());
}

// Points are mapped by the current CTM as they are added, so later changes to the CTM do not move
// them.
void CGContextMoveToPoint(CGContextRef c, CGFloat x, CGFloat y) {
  if (c) CGPathMoveToPoint(c->path.get(), &c->state.ctm, x, y);
}

void CGContextAddLineToPoint(CGContextRef c, CGFloat x, CGFloat y) {
  if (c) CGPathAddLineToPoint(c->path.get(), &c->state.ctm, x, y);
}

void CGContextAddCurveToPoint(CGContextRef c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y,
                              CGFloat x, CGFloat y) {
  if (c) CGPathAddCurveToPoint(c->path.get(), &c->state.ctm, cp1x, cp1y, cp2x, cp2y, x, y);
}

void CGContextAddQuadCurveToPoint(CGContextRef c, CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y) {
  if (c) CGPathAddQuadCurveToPoint(c->path.get(), &c->state.ctm, cpx, cpy, x, y);
}

void CGContextAddArc(CGContextRef c, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle,
                     CGFloat endAngle, int clockwise) {
  if (c) CGPathAddArc(c->path.get(), &c->state.ctm, x, y, radius, startAngle, endAngle, clockwise != 0);
}

void CGContextAddArcToPoint(CGContextRef c, CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2, CGFloat radius) {
  if (c) CGPathAddArcToPoint(c->path.get(), &c->state.ctm, x1, y1, x2, y2, radius);
}

void CGContextAddRect(CGContextRef c, CGRect rect) {
  if (c) CGPathAddRect(c->path.get(), &c->state.ctm, rect);
}

void CGContextAddEllipseInRect(CGContextRef c, CGRect rect) {
  if (c) CGPathAddEllipseInRect(c->path.get(), &c->state.ctm, rect);
}

void CGContextAddPath(CGContextRef c, CGPathRef path) {
  if (c) CGPathAddPath(c->path.get(), &c->state.ctm, path);
}

void CGContextClosePath(CGContextRef c) {
  if (c) CGPathCloseSubpath(c->path.get());
}

// A null context counts as empty.
bool CGContextIsPathEmpty(CGContextRef c) { return !c || CGPathIsEmpty(c->path.get()); }

void CGContextFillPath(CGContextRef c) {
  if (c) c->drawPath(kCGPathFill);
}
void CGContextEOFillPath(CGContextRef c) {
  if (c) c->drawPath(kCGPathEOFill);
}
void CGContextStrokePath(CGContextRef c) {
  if (c) c->drawPath(kCGPathStroke);
}
void CGContextDrawPath(CGContextRef c, CGPathDrawingMode mode) {
  if (c) c->drawPath(mode);
}

void CGContextFillRect(CGContextRef c, CGRect rect) {
  if (!c) return;
  CGContextBeginPath(c);
  CGContextAddRect(c, rect);
  c->drawPath(kCGPathFill);
}

void CGContextStrokeRect(CGContextRef c, CGRect rect) {
  if (!c) return;
  CGContextBeginPath(c);
  CGContextAddRect(c, rect);
  c->drawPath(kCGPathStroke);
}

// The width change is wrapped in Cairo's save and restore so that it lasts only for this
// rectangle, and the matrix is rebuilt after the restore.
void CGContextStrokeRectWithWidth(CGContextRef c, CGRect rect, CGFloat width) {
  if (!c) return;
  cairo_save(c->cr);
  cairo_set_line_width(c->cr, width);
  CGContextStrokeRect(c, rect);
  cairo_restore(c->cr);
  c->useUserSpace();
}

// DEST_OUT with an opaque source erases the rectangle, given in user space, to full transparency
// whatever the fill color. The save and restore keep the context's blend mode, and the clip still
// applies.
void CGContextClearRect(CGContextRef c, CGRect rect) {
  if (!c) return;
  c->paint([&] {
    cairo_save(c->cr);
    cairo_set_operator(c->cr, CAIRO_OPERATOR_DEST_OUT);
    cairo_rectangle(c->cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_set_source_rgba(c->cr, 0, 0, 0, 1);
    cairo_fill(c->cr);
    cairo_restore(c->cr);
  });
}

void CGContextFillEllipseInRect(CGContextRef c, CGRect rect) {
  if (!c) return;
  CGContextBeginPath(c);
  CGContextAddEllipseInRect(c, rect);
  c->drawPath(kCGPathFill);
}

void CGContextStrokeEllipseInRect(CGContextRef c, CGRect rect) {
  if (!c) return;
  CGContextBeginPath(c);
  CGContextAddEllipseInRect(c, rect);
  c->drawPath(kCGPathStroke);
}

// Points are taken in pairs, and each pair is a separate segment. An odd last point is ignored,
// and fewer than two points draws nothing.
void CGContextStrokeLineSegments(CGContextRef c, const CGPoint* points, size_t count) {
  if (!c || !points) return;
  CGContextBeginPath(c);
  for (size_t i = 0; i + 1 < count; i += 2) {
    CGContextMoveToPoint(c, points[i].x, points[i].y);
    CGContextAddLineToPoint(c, points[i + 1].x, points[i + 1].y);
  }
  c->drawPath(kCGPathStroke);
}

// A mask image draws the fill color through its coverage, and any other image is painted with the
// context alpha. PAD extension keeps edge pixels from fading to transparent under filtering, and
// the clip set by placeImage stops the padding from spreading beyond rect.
void CGContextDrawImage(CGContextRef c, CGRect rect, CGImageRef image) {
  if (!c || !image) return;
  cairo_surface_t* source = image->isMask
                                ? CGImageCreateCoverageSurface(image)
                                : CGImageCreateCairoSurface(image, {c->data, c->bytesPerRow * c->height});
  if (!source) return;
  c->paint([&] {
    cairo_save(c->cr);
    placeImage(c->cr, rect, image->width, image->height);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(source);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, filterFor(c->state.interpolation, image->shouldInterpolate));
    if (image->isMask) {
      c->setSource(c->state.fill);
      cairo_mask(c->cr, pattern);
    } else {
      cairo_set_source(c->cr, pattern);
      cairo_paint_with_alpha(c->cr, c->state.alpha);
    }
    cairo_pattern_destroy(pattern);
    cairo_restore(c->cr);
  });
  // The source may read the image's own memory, which is not to be read once this returns.
  cairo_surface_finish(source);
  cairo_surface_destroy(source);
}

// The gradient's coordinates are in user space because paint leaves Cairo's matrix there. It
// covers the whole clip and is painted with the context alpha.
void CGContextDrawShading(CGContextRef c, CGShadingRef shading) {
  if (!c || !shading) return;
  cairo_pattern_t* pattern = createShadingPattern(shading);
  c->paint([&] {
    cairo_set_source(c->cr, pattern);
    cairo_paint_with_alpha(c->cr, c->state.alpha);
  });
  cairo_pattern_destroy(pattern);
}

void CGContextDrawPDFPage(CGContextRef c, CGPDFPageRef page) {
  if (!c || !page) return;
  c->paint([&] {
    cairo_save(c->cr);
    // The page is drawn as a group, so that it is composited as one picture with the
    // context's alpha and blend mode, whatever Poppler does inside it.
    cairo_push_group(c->cr);
    // Poppler draws top-down from the page's top-left corner.
    cairo_translate(c->cr, 0, page->size.height);
    cairo_scale(c->cr, 1, -1);
    poppler_page_render(page->page, c->cr);
    cairo_pop_group_to_source(c->cr);
    cairo_paint_with_alpha(c->cr, c->state.alpha);
    cairo_restore(c->cr);
  });
}

// Consumes the current path the way a draw call does, and narrows Cairo's clip with it using the
// nonzero winding rule. Only RestoreGState undoes the clip.
void CGContextClip(CGContextRef c) {
  if (!c) return;
  RefPtr<CGPath> clip = std::exchange(c->path, adopt(new CGPath()));
  c->useDefaultSpace();
  cairo_new_path(c->cr);
  clip->replay(c->cr);
  cairo_set_fill_rule(c->cr, CAIRO_FILL_RULE_WINDING);
  cairo_clip(c->cr);
  c->useUserSpace();
}

// Works like CGContextClip but with the even-odd rule, and sets the fill rule back to winding
// afterwards.
void CGContextEOClip(CGContextRef c) {
  if (!c) return;
  RefPtr<CGPath> clip = std::exchange(c->path, adopt(new CGPath()));
  c->useDefaultSpace();
  cairo_new_path(c->cr);
  clip->replay(c->cr);
  cairo_set_fill_rule(c->cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_clip(c->cr);
  cairo_set_fill_rule(c->cr, CAIRO_FILL_RULE_WINDING);
  c->useUserSpace();
}

// The rectangle is in user space, which is Cairo's current matrix. Unlike the path clips, this
// leaves the context's current path alone.
void CGContextClipToRect(CGContextRef c, CGRect rect) {
  if (!c) return;
  cairo_new_path(c->cr);
  cairo_rectangle(c->cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
  cairo_clip(c->cr);
}

// Renders the mask's coverage into a new A8 surface the size of the context, placed in rect
// through the current user-space matrix. Pixels outside rect stay at 0 and so are clipped away.
// The new mask replaces the state's pointer, so a saved state keeps the old mask and a restore
// brings it back.
void CGContextClipToMask(CGContextRef c, CGRect rect, CGImageRef mask) {
  if (!c || !mask) return;
  cairo_surface_t* coverage = CGImageCreateCoverageSurface(mask);
  if (!coverage) return;
  std::shared_ptr<cairo_surface_t> clip = c->makeMaskSurface();
  cairo_t* cr = cairo_create(clip.get());
  cairo_matrix_t m;
  cairo_get_matrix(c->cr, &m);
  cairo_set_matrix(cr, &m);
  placeImage(cr, rect, mask->width, mask->height);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(coverage);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pattern, filterFor(c->state.interpolation, mask->shouldInterpolate));
  cairo_set_source(cr, pattern);
  cairo_paint(cr);
  cairo_pattern_destroy(pattern);
  if (c->state.clipMask) {
    // Clips only ever narrow: keep what both masks let through.
    cairo_reset_clip(cr);
    // The earlier mask is in device pixels, so it is composited with the identity matrix and
    // without placeImage's clip, and IN multiplies the two coverages.
    cairo_identity_matrix(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_IN);
    cairo_set_source_surface(cr, c->state.clipMask.get(), 0, 0);
    cairo_paint(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(coverage);
  c->state.clipMask = clip;
}
