/*
 * Draws and measures strings by laying them out with Pango on cairo. Font, colour and paragraph
 * style are taken from the attribute dictionary, with fallbacks. Drawing renders the text into a
 * bitmap the size of the rectangle and paints that bitmap into the current graphics context.
 * Measuring lays the text out on a scratch surface with no width limit. Both hold gPangoLock while
 * Pango and cairo are in use.
 */
#include <AppKit/NSColor.h>
#include <AppKit/NSFont.h>
#include <AppKit/NSGraphicsContext.h>
#include <AppKit/NSParagraphStyle.h>
#include <AppKit/NSStringDrawing.h>
#include <CoreGraphics/CGBitmapContext.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSDictionary.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <mutex>

NSString* const NSFontAttributeName = NSSTR("NSFont");
NSString* const NSForegroundColorAttributeName = NSSTR("NSColor");
NSString* const NSParagraphStyleAttributeName = NSSTR("NSParagraphStyle");

namespace {

// Pango's font maps are not safe to use from several threads at once.
std::mutex gPangoLock;

NSFont* fontOf(NSDictionary* attributes) {
  auto* font = attributes ? NSDynamicCast<NSFont>(attributes->objectForKey(NSFontAttributeName)) : nullptr;
  // With no font attribute, or one that is not an NSFont, the system font at size 12 is used.
  return font ? font : NSFont::systemFontOfSize(12);
}

NSParagraphStyle* styleOf(NSDictionary* attributes) {
  return attributes ? NSDynamicCast<NSParagraphStyle>(attributes->objectForKey(NSParagraphStyleAttributeName))
                    : nullptr;
}

// A layout of the text on a cairo context, wrapped or shortened at width as the paragraph style
// says (none for a negative width), and how far right of the rectangle's left edge it is drawn.
struct Layout {
  PangoLayout* layout = nullptr;
  double x = 0;
};

Layout makeLayout(cairo_t* cr, NSString* string, NSDictionary* attributes, double width) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  // A null string, or one with no UTF-8 form, lays out as empty text.
  const char* text = string ? string->UTF8String() : "";
  pango_layout_set_text(layout, text ? text : "", -1);
  PangoFontDescription* description =
      pango_font_description_from_string(fontOf(attributes)->pangoDescription().c_str());
  pango_layout_set_font_description(layout, description);
  pango_font_description_free(description);
  NSParagraphStyle* style = styleOf(attributes);
  const NSTextAlignment alignment = style ? style->alignment() : NSNaturalTextAlignment;
  const NSLineBreakMode mode = style ? style->lineBreakMode() : NSLineBreakByWordWrapping;
  // Word wrapping, clipping and any other mode leave Pango's wrap setting as it is. Each
  // truncating mode picks the matching ellipsis position.
  switch (mode) {
    case NSLineBreakByCharWrapping:
      pango_layout_set_wrap(layout, PANGO_WRAP_CHAR);
      break;
    case NSLineBreakByTruncatingHead:
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_START);
      break;
    case NSLineBreakByTruncatingMiddle:
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_MIDDLE);
      break;
    case NSLineBreakByTruncatingTail:
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
      break;
    default:
      break;
  }
  Layout made{layout, 0};
  // A negative width, as used for measuring, sets no width, so nothing wraps or truncates and
  // alignment has no effect.
  if (width < 0) return made;
  if (mode == NSLineBreakByClipping) {
    // Pango wraps whatever has a width: the line keeps its own, placed by the alignment.
    int lineWidth = 0;
    pango_layout_get_pixel_size(layout, &lineWidth, nullptr);
    // The text is shifted by hand inside the rectangle: a 60-wide line in a 100-wide rectangle
    // starts at x = 20 when centred and at x = 40 when right-aligned.
    const double room = width - lineWidth;
    if (alignment == NSCenterTextAlignment) made.x = room / 2;
    if (alignment == NSRightTextAlignment) made.x = room;
    return made;
  }
  // Pango widths are in Pango units, which are points times PANGO_SCALE.
  pango_layout_set_width(layout, int(width * PANGO_SCALE));
  // Natural and left alignment keep Pango's default left alignment.
  switch (alignment) {
    case NSCenterTextAlignment:
      pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
      break;
    case NSRightTextAlignment:
      pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
      break;
    case NSJustifiedTextAlignment:
      pango_layout_set_justify(layout, true);
      break;
    default:
      break;
  }
  return made;
}

}  // namespace

namespace NSStringDrawing {

void drawInRect_withAttributes(NSString* string, NSRect rect, NSDictionary* attributes) {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  // Nothing is drawn without a current context, with a null string, or into an empty rectangle.
  if (!context || !string || NSIsEmptyRect(rect)) return;
  // Rounded up so the bitmap covers the whole rectangle: a height of 10.2 gives 11 rows.
  const int width = int(std::ceil(rect.size.width)), height = int(std::ceil(rect.size.height));
  // The text is laid out into a picture of the rectangle, then painted like an image.
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  // This pixel format is chosen so cairo can draw straight into the bitmap's memory as ARGB32
  // below.
  CGContextRef bitmap = CGBitmapContextCreate(nullptr, size_t(width), size_t(height), 8, 0, space,
                                              kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  CGColorSpaceRelease(space);
  if (!bitmap) return;
  {
    std::lock_guard<std::mutex> guard(gPangoLock);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        static_cast<unsigned char*>(CGBitmapContextGetData(bitmap)), CAIRO_FORMAT_ARGB32, width, height,
        int(CGBitmapContextGetBytesPerRow(bitmap)));
    cairo_t* cr = cairo_create(surface);
    auto* color = attributes
                      ? NSDynamicCast<NSColor>(attributes->objectForKey(NSForegroundColorAttributeName))
                      : nullptr;
    // Without a colour attribute, the text is opaque black.
    CGFloat r = 0, g = 0, b = 0, a = 1;
    if (color) color->getRed_green_blue_alpha(&r, &g, &b, &a);
    cairo_set_source_rgba(cr, r, g, b, a);
    const Layout laid = makeLayout(cr, string, attributes, rect.size.width);
    // Cairo's origin is the bitmap's top-left corner, so the first line starts at the top of the
    // rectangle.
    cairo_move_to(cr, laid.x, 0);
    pango_cairo_show_layout(cr, laid.layout);
    g_object_unref(laid.layout);
    cairo_destroy(cr);
    // Flushed so that cairo's drawing is in the bitmap memory before the image is made from it.
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
  }
  // The image is made before the bitmap context is released.
  CGImageRef image = CGBitmapContextCreateImage(bitmap);
  CGContextRelease(bitmap);
  if (!image) return;
  CGContextRef cg = context->CGContext();
  CGContextSaveGState(cg);
  if (context->isFlipped()) {
    // Maps y to (minY + maxY) - y, which turns the rectangle upside down in place: with y 10 and
    // height 20, y = 10 and y = 30 swap.
    CGContextTranslateCTM(cg, 0, NSMinY(rect) + NSMaxY(rect));
    CGContextScaleCTM(cg, 1, -1);
  }
  CGContextDrawImage(cg, CGRectMake(rect.origin.x, rect.origin.y, width, height), image);
  CGContextRestoreGState(cg);
  CGImageRelease(image);
}

NSSize sizeWithAttributes(NSString* string, NSDictionary* attributes) {
  std::lock_guard<std::mutex> guard(gPangoLock);
  // A 1×1 surface only provides a cairo context for Pango to lay out on. Nothing is drawn.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  const Layout laid = makeLayout(cr, string, attributes, -1);
  int width = 0, height = 0;
  // The size of the whole unwrapped layout in whole pixels.
  pango_layout_get_pixel_size(laid.layout, &width, &height);
  g_object_unref(laid.layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return NSMakeSize(width, height);
}

}  // namespace NSStringDrawing
