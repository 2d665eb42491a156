// Bitmap contexts: byte layouts, y-up coordinates, state, paths, images, masks, shadings.
#include <CoreGraphics/CoreGraphics.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Wraps a context that draws into a vector this struct owns, so a test can read each stored byte.
// The context points into `pixels`, so the vector must not grow or move while the context lives.
struct Bitmap {
  Bitmap(size_t w, size_t h, size_t bytesPerPixel, uint32_t info, bool gray = false)
      : width(w), height(h), rowBytes(w * bytesPerPixel + 8), pixels(rowBytes * h, 0x11) {
    CGColorSpaceRef space = gray ? CGColorSpaceCreateDeviceGray() : CGColorSpaceCreateDeviceRGB();
    // Null when the layout is refused; tests assert on it before drawing.
    context = CGBitmapContextCreate(pixels.data(), w, h, 8, rowBytes, space, info);
    CGColorSpaceRelease(space);
  }
  // The body releases the context before the members go, so the vector it draws into outlives it.
  ~Bitmap() { CGContextRelease(context); }
  // Bytes of the pixel at (x, y) counted from the top-left, as stored.
  const uint8_t* at(size_t x, size_t y) const {
    // Row 0 is the top stored row, the opposite of user space's y 0. The pixel size comes from the
    // context: 1 byte for gray, 4 for the others.
    return pixels.data() + y * rowBytes + x * (CGBitmapContextGetBitsPerPixel(context) / 8);
  }
  size_t width, height, rowBytes;
  std::vector<uint8_t> pixels;
  CGContextRef context;
};

// Premultiplied in the default big-endian order, so a pixel's bytes are A,R,G,B: byte 0 alpha,
// byte 1 red, byte 2 green, byte 3 blue. The caller owns the result.
Bitmap* makeARGB(size_t w, size_t h) { return new Bitmap(w, h, 4, kCGImageAlphaPremultipliedFirst); }

struct LayoutCase {
  const char* name;
  uint32_t info;
  size_t bytesPerPixel;
  bool gray;
  std::vector<uint8_t> expected;  // the pixel after filling with red 0.8, green 0.4, blue 0.2
};

TEST(CGBitmapContext, KeepsEachByteLayoutInMemory) {
  // Each channel times 255 gives 0.8 → 204, 0.4 → 102 and 0.2 → 51, and a skipped byte is expected
  // as 255. With kCGBitmapByteOrder32Little the same word is stored in reverse byte order.
  const LayoutCase cases[] = {
      {"A,R,G,B", kCGImageAlphaPremultipliedFirst, 4, false, {255, 204, 102, 51}},
      {"x,R,G,B", kCGImageAlphaNoneSkipFirst, 4, false, {255, 204, 102, 51}},
      {"R,G,B,x", kCGImageAlphaNoneSkipLast, 4, false, {204, 102, 51, 255}},
      {"R,G,B,A", kCGImageAlphaPremultipliedLast, 4, false, {204, 102, 51, 255}},
      {"B,G,R,A",
       kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little,
       4,
       false,
       {51, 102, 204, 255}},
      {"B,G,R,x", kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder32Little, 4, false, {51, 102, 204, 255}},
      {"gray", kCGImageAlphaNone, 1, true, {128}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap bitmap(6, 4, c.bytesPerPixel, c.info, c.gray);
    ASSERT_NE(bitmap.context, nullptr);
    if (c.gray)
      CGContextSetGrayFillColor(bitmap.context, 128 / 255.0, 1);
    else
      CGContextSetRGBFillColor(bitmap.context, 0.8, 0.4, 0.2, 1);
    CGContextFillRect(bitmap.context, CGRectMake(0, 0, 6, 4));
    // (5, 3) is the last pixel of the last stored row, the user-space bottom-right corner, so a
    // fill that stopped short of the far corner fails here.
    for (size_t k = 0; k < c.bytesPerPixel; ++k) EXPECT_EQ(bitmap.at(5, 3)[k], c.expected[k]) << "byte " << k;
    // Padding at the end of each row is never touched.
    EXPECT_EQ(bitmap.pixels[bitmap.rowBytes - 1], 0x11);
  }
}

TEST(CGBitmapContext, PremultipliesTranslucentPaint) {
  std::unique_ptr<Bitmap> bitmap(makeARGB(2, 2));
  // Clearing first makes the result depend on the paint alone, not on the 0x11 start.
  CGContextClearRect(bitmap->context, CGRectMake(0, 0, 2, 2));
  CGContextSetRGBFillColor(bitmap->context, 1, 0, 0, 0.5);
  CGContextFillRect(bitmap->context, CGRectMake(0, 0, 2, 2));
  const uint8_t* p = bitmap->at(0, 0);
  // Half-alpha red, premultiplied: alpha 0.5 × 255 = 127.5 and red 1 × 0.5 × 255 = 127.5, so
  // either rounding, 127 or 128, passes.
  EXPECT_NEAR(p[0], 128, 1);
  EXPECT_NEAR(p[1], 128, 1);
  EXPECT_EQ(p[2], 0);
  EXPECT_EQ(p[3], 0);
}

// Premultiplied layouts reach the drawing library by different roads (drawn in place, byte
// swapped, or pixel by pixel): translucent paint over paint, and images of each drawn into
// another layout, come out the same in every order.
TEST(CGBitmapContext, TranslucentPaintIsTheSameInEveryPremultipliedOrder) {
  struct Order {
    const char* name;
    uint32_t info;
    int red, green, blue, alpha;  // byte offsets
  };
  const Order orders[] = {
      {"R,G,B,A", kCGImageAlphaPremultipliedLast, 0, 1, 2, 3},
      {"A,R,G,B", kCGImageAlphaPremultipliedFirst, 1, 2, 3, 0},
      {"B,G,R,A", kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little, 2, 1, 0, 3},
      {"A,B,G,R", kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Little, 3, 2, 1, 0},
  };
  auto rgba = [](const uint8_t* pixel, const Order& order) {
    return std::vector<int>{pixel[order.red], pixel[order.green], pixel[order.blue], pixel[order.alpha]};
  };
  // Five pixels per order go in, so entry i belongs to order i / 5 and pixel i % 5. The first
  // five, from R,G,B,A, are what the others are matched against.
  std::vector<std::vector<int>> painted, redrawn;
  for (const Order& order : orders) {
    SCOPED_TRACE(order.name);
    Bitmap bitmap(5, 3, 4, order.info);
    ASSERT_NE(bitmap.context, nullptr);
    CGContextClearRect(bitmap.context, CGRectMake(0, 0, 5, 3));
    CGContextSetRGBFillColor(bitmap.context, 0.2, 0.6, 0.9, 0.5);
    CGContextFillRect(bitmap.context, CGRectMake(0, 0, 4, 3));
    CGContextSetRGBFillColor(bitmap.context, 0.8, 0.1, 0.3, 0.3);
    // After both fills, pixels 0–1 hold the first paint only, 2–3 hold both, and 4 holds the
    // second only.
    CGContextFillRect(bitmap.context, CGRectMake(2, 0, 3, 3));
    for (size_t x = 0; x < 5; ++x) painted.push_back(rgba(bitmap.at(x, 1), order));

    CGImageRef image = CGBitmapContextCreateImage(bitmap.context);
    // Every image is drawn into the same R,G,B,A layout and read with the first order's offsets,
    // so any difference comes from the source's road alone.
    Bitmap target(5, 3, 4, kCGImageAlphaPremultipliedLast);
    CGContextClearRect(target.context, CGRectMake(0, 0, 5, 3));
    CGContextDrawImage(target.context, CGRectMake(0, 0, 5, 3), image);
    CGImageRelease(image);
    for (size_t x = 0; x < 5; ++x) redrawn.push_back(rgba(target.at(x, 1), orders[0]));
  }
  // Starting at 5 skips comparing the first order with itself.
  for (size_t i = 5; i < painted.size(); ++i) {
    EXPECT_EQ(painted[i], painted[i % 5]) << orders[i / 5].name << " pixel " << i % 5;
    EXPECT_EQ(redrawn[i], redrawn[i % 5]) << orders[i / 5].name << " pixel " << i % 5;
  }
  // Pixel 0 has only the first paint and pixel 4 only the second. Were they equal, the paint would
  // not have taken, and the comparisons above could pass on empty pixels.
  EXPECT_NE(painted[0], painted[4]);
}

TEST(CGBitmapContext, RefusesLayoutsItCannotDraw) {
  CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
  // Refused in turn: alpha first without premultiplying, 16 bits a component, 8 bytes a row where
  // 4 pixels of 4 bytes need 16, and a width of 0.
  EXPECT_EQ(CGBitmapContextCreate(nullptr, 4, 4, 8, 0, rgb, kCGImageAlphaFirst), nullptr);
  EXPECT_EQ(CGBitmapContextCreate(nullptr, 4, 4, 16, 0, rgb, kCGImageAlphaPremultipliedFirst), nullptr);
  EXPECT_EQ(CGBitmapContextCreate(nullptr, 4, 4, 8, 8, rgb, kCGImageAlphaPremultipliedFirst), nullptr);
  EXPECT_EQ(CGBitmapContextCreate(nullptr, 0, 4, 8, 0, rgb, kCGImageAlphaPremultipliedFirst), nullptr);
  CGContextRef made = CGBitmapContextCreate(nullptr, 4, 4, 8, 0, rgb, kCGImageAlphaPremultipliedFirst);
  ASSERT_NE(made, nullptr);
  // A bytesPerRow of 0 lets the context choose, here 4 pixels × 4 bytes = 16 with no padding.
  EXPECT_EQ(CGBitmapContextGetBytesPerRow(made), 16u);
  EXPECT_EQ(static_cast<uint8_t*>(CGBitmapContextGetData(made))[0], 0) << "own memory starts cleared";
  CGContextRelease(made);
  CGColorSpaceRelease(rgb);
}

TEST(CGBitmapContext, UserSpaceIsYUpAndFollowsTheCTM) {
  std::unique_ptr<Bitmap> bitmap(makeARGB(20, 10));
  CGContextRef c = bitmap->context;
  CGContextSetRGBFillColor(c, 0, 0, 0, 1);
  // Everything is painted black first, so each white pixel below is one the next fill reached.
  CGContextFillRect(c, CGRectMake(0, 0, 20, 10));
  CGContextSetRGBFillColor(c, 1, 1, 1, 1);
  // The bottom-left 5 × 2 corner: the last two stored rows.
  CGContextFillRect(c, CGRectMake(0, 0, 5, 2));
  // Byte 1 is red: 255 for white, 0 for black. Row 9 is the bottom stored row, and row 7 lies just
  // above the two filled ones.
  EXPECT_EQ(bitmap->at(0, 9)[1], 255);
  EXPECT_EQ(bitmap->at(0, 7)[1], 0);
  EXPECT_EQ(bitmap->at(0, 0)[1], 0);

  CGContextSaveGState(c);
  CGContextTranslateCTM(c, 10, 5);
  CGContextScaleCTM(c, 2, 2);
  CGContextFillRect(c, CGRectMake(0, 0, 2, 1));  // device (10..14, 5..7)
  CGContextRestoreGState(c);
  // The restore brings back the identity CTM the save recorded.
  EXPECT_TRUE(CGAffineTransformIsIdentity(CGContextGetCTM(c)));
  EXPECT_EQ(bitmap->at(12, 3)[1], 255);  // row 3 from the top is y 6
  // Column 15 lies just right of 10..14, and row 5 from the top covers y 4..5, below the filled
  // 5..7.
  EXPECT_EQ(bitmap->at(15, 3)[1], 0);
  EXPECT_EQ(bitmap->at(12, 5)[1], 0);
}

TEST(CGBitmapContext, FillsAndStrokesPathsEllipsesAndArcs) {
  std::unique_ptr<Bitmap> bitmap(makeARGB(40, 40));
  CGContextRef c = bitmap->context;
  CGContextClearRect(c, CGRectMake(0, 0, 40, 40));
  CGContextSetRGBFillColor(c, 1, 0, 0, 1);
  CGContextFillEllipseInRect(c, CGRectMake(0, 0, 40, 40));
  // The centre is well inside the 40 × 40 circle. Byte 0 of a corner is its alpha, which is 0
  // after the clear.
  EXPECT_EQ(bitmap->at(20, 20)[1], 255);
  EXPECT_EQ(bitmap->at(1, 1)[0], 0) << "corners stay outside the circle";
  EXPECT_EQ(bitmap->at(38, 38)[0], 0);

  CGContextClearRect(c, CGRectMake(0, 0, 40, 40));
  CGContextSetRGBStrokeColor(c, 0, 0, 1, 1);
  CGContextSetLineWidth(c, 4);
  // A 4-wide line is centred on the edge, so the left side covers x 8..12 and column 10 falls
  // inside it; byte 3 is blue.
  CGContextStrokeRect(c, CGRectMake(10, 10, 20, 20));
  EXPECT_EQ(bitmap->at(10, 20)[3], 255) << "on the left edge";
  EXPECT_EQ(bitmap->at(20, 20)[0], 0) << "inside stays clear";

  // A half disc: the arc from 0 to pi counter-clockwise is the upper half (y-up).
  CGContextClearRect(c, CGRectMake(0, 0, 40, 40));
  CGContextBeginPath(c);
  // The last argument, 0, asks for counter-clockwise.
  CGContextAddArc(c, 20, 20, 15, 0, M_PI, 0);
  CGContextClosePath(c);
  CGContextFillPath(c);
  // Stored row 10 covers y 29..30 of the 40-high context, above the centre at y 20; row 30 covers
  // y 9..10, below it.
  EXPECT_EQ(bitmap->at(20, 10)[0], 255) << "above the centre";
  EXPECT_EQ(bitmap->at(20, 30)[0], 0) << "below the centre";
}

TEST(CGPath, ArcToPointIsTangentToBothLines) {
  CGMutablePathRef path = CGPathCreateMutable();
  CGPathMoveToPoint(path, nullptr, 0, 0);
  // With a right angle between the two lines, the tangent distance is radius / tan(45°), which is
  // exactly the radius.
  CGPathAddArcToPoint(path, nullptr, 10, 0, 10, 10, 4);
  // The arc starts on the first line 4 before the corner and ends 4 up the second one.
  struct Collected {
    std::vector<CGPathElementType> types;
    std::vector<CGPoint> ends;
  } collected;
  CGPathApply(path, &collected, [](void* info, const CGPathElement* e) {
    auto* out = static_cast<Collected*>(info);
    out->types.push_back(e->type);
    // A curve element's end is its third point; for every other element the first point is taken.
    int last = e->type == kCGPathElementAddCurveToPoint ? 2 : 0;
    out->ends.push_back(e->points[last]);
  });
  ASSERT_GE(collected.types.size(), 3u);
  // Element 0 is the move, and element 1 the line to the arc's start.
  EXPECT_EQ(collected.types[1], kCGPathElementAddLineToPoint);
  EXPECT_NEAR(collected.ends[1].x, 6, 1e-9);
  EXPECT_NEAR(collected.ends[1].y, 0, 1e-9);
  EXPECT_NEAR(collected.ends.back().x, 10, 1e-9);
  EXPECT_NEAR(collected.ends.back().y, 4, 1e-9);

  // Collinear points: a straight line to the corner.
  CGMutablePathRef straight = CGPathCreateMutable();
  CGPathMoveToPoint(straight, nullptr, 0, 0);
  // (0,0), (5,0) and (10,0) all lie on the x axis, so no arc of radius 3 fits between them.
  CGPathAddArcToPoint(straight, nullptr, 5, 0, 10, 0, 3);
  EXPECT_TRUE(CGPointEqualToPoint(CGPathGetCurrentPoint(straight), CGPointMake(5, 0)));
  CGPathRelease(straight);
  CGPathRelease(path);
}

TEST(CGBitmapContext, DrawsImagesTopRowUpAndMasksAsStencils) {
  // A 2 × 2 image: top row red, bottom row blue (stored A,R,G,B).
  uint8_t pixels[16] = {255, 255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255};
  CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, pixels, sizeof pixels, nullptr);
  CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
  // The image is 2 × 2, with 8 bits a component, 32 bits a pixel and 8 bytes a row.
  CGImageRef image = CGImageCreate(2, 2, 8, 32, 8, rgb, kCGImageAlphaPremultipliedFirst, provider, nullptr,
                                   false, kCGRenderingIntentDefault);
  std::unique_ptr<Bitmap> bitmap(makeARGB(10, 10));
  CGContextRef c = bitmap->context;
  CGContextDrawImage(c, CGRectMake(0, 0, 10, 10), image);
  // Each image row spans five context rows: stored rows 0..4 take the image's top row, and rows
  // 5..9 its bottom one.
  EXPECT_EQ(bitmap->at(5, 1)[1], 255) << "top is red";
  EXPECT_EQ(bitmap->at(5, 8)[3], 255) << "bottom is blue";

  // Mask samples 0 let the fill colour through, 255 hold it back.
  uint8_t samples[2] = {0, 255};
  CGDataProviderRef maskProvider = CGDataProviderCreateWithData(nullptr, samples, 2, nullptr);
  // A 2 × 1 mask of 8-bit samples, 2 bytes a row, is stretched over the whole context, so each
  // sample covers five columns.
  CGImageRef mask = CGImageMaskCreate(2, 1, 8, 8, 2, maskProvider, nullptr, false);
  CGContextSetRGBFillColor(c, 0, 1, 0, 1);
  CGContextDrawImage(c, CGRectMake(0, 0, 10, 10), mask);
  EXPECT_EQ(bitmap->at(2, 5)[2], 255) << "left half painted green";
  // Byte 2 is green. Column 7, row 5 keeps the blue the image left there, whose green is 0.
  EXPECT_EQ(bitmap->at(7, 5)[2], 0) << "right half untouched";

  CGImageRelease(mask);
  CGDataProviderRelease(maskProvider);
  CGImageRelease(image);
  CGColorSpaceRelease(rgb);
  CGDataProviderRelease(provider);
}

// Images whose memory is already in the drawing's own words (B,G,R,A or B,G,R,x bytes) are
// drawn from that memory; the top byte of an opaque one is not read as alpha.
TEST(CGBitmapContext, DrawsImagesInTheDrawingsOwnWordsAsTheyAre) {
  struct Case {
    const char* name;
    uint32_t info;
    uint8_t fourthByte;
  } cases[] = {{"premultiplied B,G,R,A", kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little, 255},
               {"B,G,R with a byte skipped", kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder32Little, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A 2 × 2 image: top row red, bottom row blue.
    const uint8_t f = k.fourthByte;
    // Each pixel is stored B,G,R and then the fourth byte: (0,0,255) is red and (255,0,0) is blue.
    uint8_t pixels[16] = {0, 0, 255, f, 0, 0, 255, f, 255, 0, 0, f, 255, 0, 0, f};
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, pixels, sizeof pixels, nullptr);
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    CGImageRef image =
        CGImageCreate(2, 2, 8, 32, 8, rgb, k.info, provider, nullptr, false, kCGRenderingIntentDefault);
    // The target uses the same B,G,R,A words as the first case, so that image can be drawn
    // straight from its memory.
    Bitmap bitmap(10, 10, 4, kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    CGContextDrawImage(bitmap.context, CGRectMake(0, 0, 10, 10), image);
    CGImageRelease(image);
    CGDataProviderRelease(provider);
    CGColorSpaceRelease(rgb);
    // Both cases must come out opaque, with alpha 255 in the fourth byte.
    const std::vector<uint8_t> red = {0, 0, 255, 255}, blue = {255, 0, 0, 255};
    EXPECT_EQ(std::vector<uint8_t>(bitmap.at(5, 1), bitmap.at(5, 1) + 4), red) << "top";
    EXPECT_EQ(std::vector<uint8_t>(bitmap.at(5, 8), bitmap.at(5, 8) + 4), blue) << "bottom";
  }
}

// An image over the very memory it is drawn into is read from a copy, as if it had been taken
// before the drawing began: here it is drawn upside down over itself.
TEST(CGBitmapContext, AnImageOverTheContextsOwnMemoryIsDrawnAsItWasBefore) {
  Bitmap bitmap(4, 6, 4, kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  CGContextRef c = bitmap.context;
  CGContextSetRGBFillColor(c, 1, 0, 0, 1);
  // Red covers the top half (stored rows 0–2); the blue fill after it covers the bottom half (rows
  // 3–5).
  CGContextFillRect(c, CGRectMake(0, 3, 4, 3));
  CGContextSetRGBFillColor(c, 0, 0, 1, 1);
  CGContextFillRect(c, CGRectMake(0, 0, 4, 3));
  CGDataProviderRef provider =
      CGDataProviderCreateWithData(nullptr, bitmap.pixels.data(), bitmap.pixels.size(), nullptr);
  CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
  CGImageRef image = CGImageCreate(4, 6, 8, 32, bitmap.rowBytes, rgb,
                                   kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little, provider,
                                   nullptr, false, kCGRenderingIntentDefault);
  // Flipping y lands the image's top row at the bottom, so afterwards blue should fill stored rows
  // 0–2 and red rows 3–5.
  CGContextTranslateCTM(c, 0, 6);
  CGContextScaleCTM(c, 1, -1);
  CGContextDrawImage(c, CGRectMake(0, 0, 4, 6), image);
  CGImageRelease(image);
  CGDataProviderRelease(provider);
  CGColorSpaceRelease(rgb);
  for (size_t row = 0; row < 6; ++row) {
    // In B,G,R,A, byte 0 is blue and byte 2 red. Without the copy, rows already overwritten could
    // be read back, and both halves could come out one colour.
    EXPECT_EQ(bitmap.at(1, row)[0], row < 3 ? 255 : 0) << row << ": blue now on top";
    EXPECT_EQ(bitmap.at(1, row)[2], row < 3 ? 0 : 255) << row << ": red now below";
  }
}

TEST(CGBitmapContext, ClipToMaskTakesEachKindOfMaskInItsOwnSense) {
  uint8_t samples[2] = {0, 255};
  CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, samples, 2, nullptr);
  // One provider serves both masks: the same two samples, 0 then 255, read as a stencil and as a
  // gray image, pass opposite halves.
  CGImageRef stencil = CGImageMaskCreate(2, 1, 8, 8, 2, provider, nullptr, false);
  CGColorSpaceRef gray = CGColorSpaceCreateDeviceGray();
  CGImageRef grayImage = CGImageCreate(2, 1, 8, 8, 2, gray, kCGImageAlphaNone, provider, nullptr, false,
                                       kCGRenderingIntentDefault);
  struct Case {
    const char* name;
    CGImageRef mask;
    bool leftPainted;
  } cases[] = {{"image mask: 0 passes", stencil, true}, {"gray image: white passes", grayImage, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::unique_ptr<Bitmap> bitmap(makeARGB(10, 10));
    CGContextRef c = bitmap->context;
    CGContextClearRect(c, CGRectMake(0, 0, 10, 10));
    CGContextSaveGState(c);
    // The mask's rect stops at y 8, so stored rows 0 and 1 (y 8..10) lie outside it and stay
    // clear.
    CGContextClipToMask(c, CGRectMake(0, 0, 10, 8), k.mask);
    CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    CGContextFillRect(c, CGRectMake(0, 0, 10, 10));
    CGContextRestoreGState(c);
    // Byte 0 is alpha: 255 where the white fill passed.
    EXPECT_EQ(bitmap->at(2, 5)[0], k.leftPainted ? 255 : 0);
    EXPECT_EQ(bitmap->at(7, 5)[0], k.leftPainted ? 0 : 255);
    EXPECT_EQ(bitmap->at(2, 0)[0], 0) << "above the mask's rect nothing passes";
    // After the restore the clip is gone.
    CGContextFillRect(c, CGRectMake(0, 0, 10, 10));
    // After the restore, the same fill reaches the top rows too.
    EXPECT_EQ(bitmap->at(2, 0)[0], 255);
  }
  CGImageRelease(grayImage);
  CGImageRelease(stencil);
  CGColorSpaceRelease(gray);
  CGDataProviderRelease(provider);
}

TEST(CGBitmapContext, DrawsAxialShadingsFromTheirFunction) {
  std::unique_ptr<Bitmap> bitmap(makeARGB(4, 100));
  CGContextRef c = bitmap->context;
  // The callbacks are version 0, an evaluate that turns t into opaque gray t, and no release. A
  // lambda without captures converts to the C function pointer.
  CGFunctionCallbacks callbacks = {0,
                                   [](void*, const CGFloat* in, CGFloat* out) {
                                     out[0] = out[1] = out[2] = in[0];
                                     out[3] = 1;
                                   },
                                   nullptr};
  const CGFloat domain[] = {0, 1};
  // One input over the domain 0..1, four outputs (R,G,B,A), and no range.
  CGFunctionRef function = CGFunctionCreate(nullptr, 1, domain, 4, nullptr, &callbacks);
  CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
  CGShadingRef shading =
      CGShadingCreateAxial(rgb, CGPointMake(0, 0), CGPointMake(0, 100), function, true, true);
  CGContextDrawShading(c, shading);
  // Row 99 is y 0..1, t about 0.005, giving about 1; row 50 is y 49..50, t about 0.495, giving
  // about 126; row 0 is near t = 1, giving about 253. The tolerance of 4 covers each.
  EXPECT_NEAR(bitmap->at(1, 99)[1], 0, 4) << "black at the bottom (t = 0)";
  EXPECT_NEAR(bitmap->at(1, 50)[1], 128, 4);
  EXPECT_NEAR(bitmap->at(1, 0)[1], 255, 4) << "white at the top";
  CGShadingRelease(shading);
  CGColorSpaceRelease(rgb);
  CGFunctionRelease(function);
}

TEST(CGBitmapContext, ImagesOfTheContextAreCopies) {
  std::unique_ptr<Bitmap> bitmap(makeARGB(3, 3));
  CGContextSetRGBFillColor(bitmap->context, 0, 1, 0, 1);
  CGContextFillRect(bitmap->context, CGRectMake(0, 0, 3, 3));
  CGImageRef image = CGBitmapContextCreateImage(bitmap->context);
  // Zeroing the context's memory after taking the image shows that the image holds its own pixels.
  std::memset(bitmap->pixels.data(), 0, bitmap->pixels.size());
  CFDataRef data = CGDataProviderCopyData(CGImageGetDataProvider(image));
  // Byte 2 of the first pixel is green in A,R,G,B.
  EXPECT_EQ(CFDataGetBytePtr(data)[2], 255);
  // The image keeps the padded row length: 3 × 4 + 8 = 20.
  EXPECT_EQ(CGImageGetBytesPerRow(image), bitmap->rowBytes);
  EXPECT_EQ(CGImageGetAlphaInfo(image), kCGImageAlphaPremultipliedFirst);
  CFRelease(data);
  CGImageRelease(image);
}

TEST(CGAffineTransform, ConcatAppliesTheFirstThenTheSecond) {
  CGAffineTransform t =
      CGAffineTransformConcat(CGAffineTransformMakeTranslation(1, 0), CGAffineTransformMakeScale(2, 3));
  CGPoint p = CGPointApplyAffineTransform(CGPointMake(1, 1), t);
  EXPECT_DOUBLE_EQ(p.x, 4);
  EXPECT_DOUBLE_EQ(p.y, 3);
  // Applying the inverse returns (4,3) to (1,1) within rounding.
  CGPoint back = CGPointApplyAffineTransform(p, CGAffineTransformInvert(t));
  EXPECT_NEAR(back.x, 1, 1e-12);
  EXPECT_NEAR(back.y, 1, 1e-12);
}

}  // namespace
