/*
 * Builds 8-bit single-channel masks in the gray bitmap it inherits. It either writes pixel bytes
 * directly (fills, radial ramps, band screens, merges, table lookups) or draws through mContext,
 * which renders into the same bytes. Shape and ray patterns draw inside a ContextCentered scope,
 * so coordinates are centred on the bitmap and any rotation ends with the scope. Pattern methods
 * read MaskParameters by index: 0 is an angle in degrees, and 3, 4 and 5 scale counts, sizes and
 * opacity. The bitmap must be constructed first, usually through SetMaskDimensions; otherwise most
 * methods return false or do nothing.
 */
#include "namespace_CoreGraphics_MaskContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "CoreGVerify.h"
#include "namespace_CoreGeometry_BezierVertices.h"
#include "namespace_CoreGeometry_PathVertices.h"
#include "namespace_CoreGraphics_ContextCentered.h"
#include "namespace_CoreGraphics_Drawing.h"
#include "namespace_CoreGraphics_ImageData.h"
#include "namespace_CoreGraphics_RoundRectPath.h"

namespace CoreGraphics {

namespace {
constexpr float kPi = float(M_PI);

// Reports an unconstructed mask under the caller's name and tag, then returns whether the mask was
// constructed.
bool Constructed(const MaskContext& mask, const char* function, SInt32 line) {
  return Verify(mask.IsConstructed(), function, kMaskContextSource, line, " code : IsConstructed()");
}

int Clamp255(int value) { return std::clamp(value, 0, 255); }

// Returns the largest square centred in rect: a rect of 100 × 60 at the origin gives (20, 0, 60,
// 60).
CGRect SquareIn(CGRect rect) {
  CGFloat side = std::min(rect.size.width, rect.size.height);
  return CGRectMake(CGRectGetMidX(rect) - side / 2, CGRectGetMidY(rect) - side / 2, side, side);
}

// Takes ownership of path and releases it after the fill, so callers must pass freshly created
// paths. A null path is ignored.
void FillPath(CGContextRef context, CGPathRef path) {
  if (!path) return;
  CGContextAddPath(context, path);
  CGContextFillPath(context);
  CGPathRelease(path);
}
}  // namespace

// Holds a 256-step cycle with one soft-edged bright band: 0 over 0..111, a ramp 15, 31, ... 255
// over 112..127, 255 over 128..239, and a ramp from 240 down to 0 over 240..255. The screens index
// it modulo 256, so each cycle of their coordinate yields one band; for example, index 120 gives
// 143.
const std::array<uint8_t, 256>& MaskContext::BandProfile() {
  // Built once by the first caller; the initialisation is thread-safe.
  static const std::array<uint8_t, 256> sBand = [] {
    std::array<uint8_t, 256> band{};
    for (int i = 0; i < 16; ++i) {
      band[size_t(112 + i)] = uint8_t(15 + 16 * i);
      band[size_t(240 + i)] = uint8_t(240 - 16 * i);
    }
    for (int i = 128; i < 240; ++i) band[size_t(i)] = 255;
    return band;
  }();
  return sBand;
}

bool MaskContext::Construct(int width, int height) {
  // Row bytes of 0 lets the base class pick the tight row size; the tests show one byte per gray
  // pixel.
  return BitmapContext::Construct(width, height, kBitmapTypeGray, 0, nullptr);
}

bool MaskContext::SetMaskDimensions(const CGSize& inDimensions) {
  // Returns false both when the size already matches, leaving the pixels untouched, and when
  // rebuilding fails. False on its own therefore does not mean failure.
  if (IsConstructed() && double(mImageWidth) == inDimensions.width &&
      double(mImageHeight) == inDimensions.height)
    return false;
  // Rebuilding discards the old pixels, and the new size is truncated to whole pixels.
  if (IsConstructed()) Destruct();
  bool fReconstructed = false;
  Verify(fReconstructed = Construct(int(inDimensions.width), int(inDimensions.height)), "SetMaskDimensions",
         kMaskContextSource, 116, " code : fReconstructed = Construct(inDimensions)");
  return fReconstructed;
}

CGImageRef MaskContext::ConstructCGImage(CGColorSpaceRef) const {
  CGDataProviderRef dataProvider = nullptr;
  // The provider reads the mask's own bytes without copying them. Later pixel writes therefore
  // show in the image, and the mask must outlive it.
  if (!Verify((dataProvider = ::CGDataProviderCreateWithData(nullptr, mImageDataBytes, mImageDataSize,
                                                             nullptr)) != nullptr,
              "ConstructCGImage", kMaskContextSource, 126,
              " code : dataProvider=::CGDataProviderCreateWithData(refcon, mImageDataBytes, mImageDataSize, "
              "NULL)"))
    return nullptr;
  CGImageRef imageRef = nullptr;
  // Creates an image mask with no decode array and with interpolation on; the colour space
  // argument goes unused.
  Verify((imageRef = CGImageMaskCreate(size_t(mImageWidth), size_t(mImageHeight), kImageBitsPerComponent,
                                       mImageBitsPerPixel, mImageRowBytes, dataProvider, nullptr, true)) !=
             nullptr,
         "ConstructCGImage", kMaskContextSource, 129,
         " code : imageRef = CGImageMaskCreate(mImageWidth, mImageHeight, kImageBitsPerComponent, "
         "mImageBitsPerPixel, mImageRowBytes, dataProvider, 0, fShouldInterpolate)");
  // The image holds its own reference to the provider, so this release drops only the local one.
  CGDataProviderRelease(dataProvider);
  return imageRef;
}

// Uses the base class's version, which gives an ordinary gray image rather than a mask.
CGImageRef MaskContext::ConstructGrayCGImage() const { return BitmapContext::ConstructCGImage(nullptr); }

bool MaskContext::MakeOpaque() {
  if (!Constructed(*this, "MakeOpaque", 300)) return false;
  std::memset(mImageDataBytes, 255, mImageDataSize);
  return true;
}

bool MaskContext::MakeOpaque(float opacity) {
  if (!Constructed(*this, "MakeOpaque", 311)) return false;
  // Opacity is clamped and then truncated, so 0.5 gives 127.
  std::memset(mImageDataBytes, uint8_t(std::clamp(opacity, 0.0f, 1.0f) * 255.0), mImageDataSize);
  return true;
}

bool MaskContext::MakeTransparent() {
  if (!Constructed(*this, "MakeTransparent", 323)) return false;
  std::memset(mImageDataBytes, 0, mImageDataSize);
  return true;
}

bool MaskContext::MakeOpacity(float opacity) {
  if (!Constructed(*this, "MakeOpacity", 288)) return false;
  // Fills through the context with gray and alpha both set to 1 - opacity, so the fill blends over
  // the existing pixels. Opacity 0 paints solid white (255), while opacity 1 paints with alpha 0
  // and changes nothing.
  CGFloat level = 1.0 - std::clamp(opacity, 0.0f, 1.0f);
  CGContextSetRGBFillColor(mContext, level, level, level, level);
  CGContextFillRect(mContext, CGRectMake(0, 0, double(mImageWidth), double(mImageHeight)));
  return true;
}

bool MaskContext::MakeRadialMask(bool invert, float angle, float scale, float aspect) {
  if (!Constructed(*this, "MakeRadialMask", 345)) return false;
  if (invert)
    MakeTransparent();
  else
    MakeOpaque();
  int rows = int16_t(mImageHeight), columns = int16_t(mImageWidth);
  float cx = float(mImageWidth) / 2, cy = float(mImageHeight) / 2;
  float sinA = std::sin(angle), cosA = std::cos(angle);
  // An aspect above 1 scales u by 2 - aspect, and one below 1 scales v by aspect; either stretches
  // the ramp along that axis. For example, 1.5 halves u and 0.5 halves v.
  float uScale = aspect > 1 ? 2 - aspect : 1;
  float vScale = std::min(aspect, 1.0f);
  for (int y = 0; y < rows; ++y) {
    unsigned char* row = mImageDataBytes + size_t(y) * mImageRowBytes;
    for (int x = 0; x < columns; ++x) {
      float dx = cx - float(x), dy = cy - float(y);
      // u and v are the pixel's offset from the centre, rotated by angle.
      float u = (dx * sinA + dy * cosA) * uScale;
      float v = (dx * cosA - dy * sinA) * vScale;
      // Squared distance over the squared half width, times scale, capped at 1. With scale 1 and
      // aspect 1, the centre gives 0, a pixel cx away along u gives 255, and anything farther
      // stays at 255.
      float t = std::min(1.0f, (u * u + v * v) / (cx * cx) * scale);
      if (invert) t = 1 - t;
      row[x] = uint8_t(int(t * 255));
    }
  }
  return true;
}

void MaskContext::MakeConcentricShapesMask(CGContextRef context, const MaskParameters& params, bool square,
                                           CGRect rect) {
  // When square is set, the ellipse axes come from the largest centred square of rect; otherwise
  // they come from rect itself.
  CGRect base = square ? SquareIn(rect) : rect;
  // MakeOpaque sets this mask's own bytes to 255, while the ellipses go to context. MakeMaskShape
  // passes mContext, so both reach the same pixels.
  Verify(MakeOpaque(), "MakeConcentricShapesMask", kMaskContextSource, 1112, " code : MakeOpaque()");
  CGContextSaveGState(context);
  // Draws the largest ellipse first, so each smaller one paints over the middle of the one before:
  // i = 8 spans twice the base size and i = 1 a quarter of it.
  for (int i = 8; i >= 1; --i) {
    CGFloat t = std::clamp(i * 0.125, 0.0, 1.0);
    // Gray rises with ring size: with params[4] = 0.5 the outer ellipse is 1.0 and the innermost
    // is 0.125.
    CGContextSetGrayFillColor(context, t * 2 * params[4], 1.0);
    CGFloat w = 2 * t * base.size.width, h = 2 * t * base.size.height;
    CGContextFillEllipseInRect(context,
                               CGRectMake(CGRectGetMidX(base) - w / 2, CGRectGetMidY(base) - h / 2, w, h));
  }
  CGContextRestoreGState(context);
}

void MaskContext::MakeOpArtCenterRaysMask(const MaskParameters& params) {
  if (!Verify(MakeTransparent(), "MakeOpArtCenterRaysMask", kMaskContextSource, 1093,
              " code : MakeTransparent()"))
    return;
  // Puts the origin at the bitmap centre for the rest of the method; the scope's destructor
  // restores the state on every return path.
  ContextCentered scope(CGRectMake(0, 0, double(mImageWidth), double(mImageHeight)), mContext);
  if (params[0] != 0) CGContextRotateCTM(mContext, params[0] * kPi / 180);
  // The vertex count falls with the square of 1 - params[3]: params[3] = 0 gives 1080 and
  // params[3] = 1 gives 6.
  int count = int((1 - params[3]) * (1 - params[3]) * 1074 + 6);
  CGFloat side = std::min(2.0 * double(mImageWidth), 2.0 * double(mImageHeight));
  CoreGeometry::PathVertices rays(CGSizeMake(side, side), count, 2, 0, 360);
  CGPathRef equilateralPath = rays.AsCGPathRef(CGPointZero, true);
  if (!Verify(equilateralPath != nullptr, "MakeOpArtCenterRaysMask", kMaskContextSource, 1096,
              " code : equilateralPath"))
    return;
  // The alpha of this white fill, over the transparent background, sets how opaque the rays are.
  CGContextSetRGBFillColor(mContext, 1, 1, 1, params[5]);
  FillPath(mContext, equilateralPath);
}

void MaskContext::MakeOpArtCornerRaysMask(const MaskParameters& params) {
  if (!Verify(MakeTransparent(), "MakeOpArtCornerRaysMask", kMaskContextSource, 1060,
              " code : MakeTransparent()"))
    return;
  ContextCentered scope(CGRectMake(0, 0, double(mImageWidth), double(mImageHeight)), mContext);
  float degrees = params[0];
  // Angles above 360 only rotate about the centre. Angles up to 360 choose a corner instead, and
  // negative angles count as quarter 0.
  if (degrees > 360) {
    CGContextRotateCTM(mContext, degrees * kPi / 180);
  } else {
    // Each quarter turn moves the fan to the next corner, turned to face inwards.
    int quarter = degrees < 90 ? 0 : degrees < 180 ? 1 : degrees < 270 ? 2 : 3;
    // Quarters map to origin offsets from the centre: 0 → (-w/2, -h/2), 1 → corner 3 (+w/2, -h/2),
    // 2 → the default (+w/2, +h/2), and 3 → corner 2 (-w/2, +h/2). For example, 100° is quarter 1,
    // so the origin moves by (+w/2, -h/2) and then turns 90°.
    static constexpr int kCorner[4] = {0, 3, 1, 2};
    scope.MoveOriginToCorner(kCorner[quarter]);
    if (quarter != 0) CGContextRotateCTM(mContext, float(90 * quarter) * kPi / 180);
  }
  // params[3] = 0 gives 1080 vertices and params[3] = 1 gives 24.
  int count = int((1 - params[3]) * (1 - params[3]) * 1056 + 24);
  CGFloat side = std::min(4.0 * double(mImageWidth), 4.0 * double(mImageHeight));
  CoreGeometry::PathVertices rays(CGSizeMake(side, side), count, 2, 0, 90);
  CGPathRef equilateralPath = rays.AsCGPathRef(CGPointZero, true);
  if (!Verify(equilateralPath != nullptr, "MakeOpArtCornerRaysMask", kMaskContextSource, 1064,
              " code : equilateralPath"))
    return;
  CGContextSetRGBFillColor(mContext, 1, 1, 1, params[5]);
  FillPath(mContext, equilateralPath);
}

void MaskContext::MakeNoiseMask(const MaskParameters& params) {
  // params[3] maps the first argument from 1 (at 0) to 129 (at 1), and params[4] passes straight
  // through.
  FillPerlinNoise(int(params[3] * 128 + 1), params[4]);
}

void MaskContext::MakeMaskScreen(int kind, const MaskParameters& params) {
  if (!IsConstructed()) return;
  const std::array<uint8_t, 256>& band = BandProfile();
  int rows = int16_t(mImageHeight), columns = int16_t(mImageWidth);
  float W = float(mImageWidth), H = float(mImageHeight);
  // Each wrapper reports a failed clear under MakeMaskScreen's name, along with the number its
  // case supplies.
  auto opaque = [this](SInt32 line) {
    Verify(MakeOpaque(), "MakeMaskScreen", kMaskContextSource, line, " code : MakeOpaque()");
  };
  auto transparent = [this](SInt32 line) {
    Verify(MakeTransparent(), "MakeMaskScreen", kMaskContextSource, line, " code : MakeTransparent()");
  };
  switch (kind) {
    case 1:
      MakeOpArtCenterRaysMask(params);
      break;
    case 2:
      MakeOpArtCornerRaysMask(params);
      break;
    case 3: {
      float a = params[0] * kPi / 180;
      if (a < 0) a += 360;
      if (a > 359) a = float(int(a) % 360);
      // Sets ring density: params[3] = 0 gives 32512, and params[3] = 1 is clamped up to 256.
      int f = std::clamp(int((1 - params[3]) * 32512), 256, 32768);
      // Sets the column stretch: params[4] = 0 gives 0.5 and params[4] = 1 gives 4.5.
      float k = params[4] * params[4] * 4 + 0.5f;
      for (int r = 0; r < rows; ++r) {
        unsigned char* row = mImageDataBytes + size_t(r) * mImageRowBytes;
        for (int c = 0; c < columns; ++c) {
          // u runs down the rows and v across the columns, both centred on the bitmap and spanning
          // -0.5..0.5 before the stretch.
          float u = float(r) / H - 0.5f, v = (float(c) / W - 0.5f) * k;
          float theta = std::atan2(v, u) + a;
          float d = std::sqrt(u * u + v * v);
          // Both angle and radius advance the band index. A full turn adds 256, exactly one cycle,
          // so the bands form a single spiral arm. Radius adds f per unit, so with f = 256 a band
          // repeats every 1.0 of d. The & 255 wraps the index into the table.
          uint8_t b = band[size_t(int(d * float(f) + 128 + theta / kPi * 128) & 255)];
          // Band bytes are scaled by params[5], and pixels outside the band stay 0.
          row[c] = b != 0 ? uint8_t(int(float(b) * params[5])) : 0;
        }
      }
      break;
    }
    case 4: {
      // Sets band density: params[3] = 0 gives 2048 and params[3] = 1 gives 128.
      int f = std::clamp(int((1 - params[3]) * 1920 + 128), 128, 2048);
      // Sets curvature: params[4] = 0 gives 0.01 and params[4] = 1 gives 4.0.
      float amp = params[4] * 3.99f + 0.01f;
      for (int r = 0; r < rows; ++r) {
        unsigned char* row = mImageDataBytes + size_t(r) * mImageRowBytes;
        for (int c = 0; c < columns; ++c) {
          double x = (double(c) / W - 0.5) * amp;
          // The index grows with the row, and fastest at the centre column, where x² + 0.1 is
          // smallest. There r/H is multiplied by 10f, so the bands bow across the width.
          uint8_t b = band[size_t(long(double(r) / H / (x * x + 0.1) * f) & 255)];
          // Works out to params[5] × (255 - b): with params[5] = 1 the band shows dark, and with 0
          // every pixel is 0.
          row[c] = uint8_t(int(255 - (float(b) * params[5] + (1 - params[5]) * 255)));
        }
      }
      break;
    }
    // Clears to opaque, then fills with noise.
    case 21:
      opaque(1327);
      MakeNoiseMask(params);
      break;
    case 5:
      opaque(1319);
      break;
    case 6:
      opaque(1323);
      break;
    case 7:
      opaque(1331);
      break;
    case 8:
      opaque(1335);
      break;
    case 9:
      opaque(1347);
      break;
    case 10:
      opaque(1339);
      break;
    case 11:
      opaque(1343);
      break;
    case 12:
    case 13:
    case 14:
    case 15:
      opaque(1354);
      break;
    case 19:
      opaque(1315);
      break;
    case 16:
    case 17:
    case 18:
      transparent(1307);
      break;
    // Kind 22 leaves the current pixels as they are.
    case 22:
      break;
    default:
      // Any other kind, including 0 and negative values, clears to transparent.
      transparent(1297);
      break;
  }
}

void MaskContext::MakeMaskShape(int kind, const MaskParameters& params) {
  if (!IsConstructed()) return;
  // Kinds outside 1..15 leave a fully transparent mask.
  if (kind < 1 || kind > 15) {
    MakeTransparent();
    return;
  }
  // Sets the size factor from params[3]: 0 gives 0.1 of the bitmap and 1 gives 1.2.
  float s = params[3] * 1.1f + 0.1f;
  if (kind == 1) {
    MakeOpaque();
    // A smaller shape means a larger scale, so the ramp reaches 255 sooner. params[4] = 0.5 gives
    // an aspect of 1.
    MakeRadialMask(false, params[0] * kPi / 180, 1 / s, 2 * params[4]);
    return;
  }
  CGFloat W = double(mImageWidth), H = double(mImageHeight);
  // Every remaining kind draws with the origin at the bitmap centre, rotated by params[0] degrees,
  // until the scope ends.
  ContextCentered scope(CGRectMake(0, 0, W, H), mContext);
  if (params[0] != 0) CGContextRotateCTM(mContext, params[0] * kPi / 180);
  CGFloat w = W * s, h = H * s;
  // Only kinds 4, 5 and 8 take an aspect, a = 2·params[4]. Above 1 it shortens the height by 2 -
  // a, and below 1 it narrows the width by a; for example, params[4] = 0.75 halves the height.
  if (kind == 4 || kind == 5 || kind == 8) {
    float a = 2 * params[4];
    if (a != 1) {
      h *= a > 1 ? 2 - a : 1;
      w *= std::min(a, 1.0f);
    }
  }
  // Centred on the origin, so a rotation turns the shape about the bitmap centre.
  CGRect shape = CGRectMake(-w / 2, -h / 2, w, h);
  CGRect square = SquareIn(shape);
  CGFloat side = square.size.width;
  if (kind == 2 || kind == 5) {
    // Kind 2 uses the centred square of shape, and kind 5 uses shape itself.
    MakeConcentricShapesMask(mContext, params, kind == 2, shape);
    return;
  }
  // Shapes are painted black (0) into an opaque (255) mask.
  MakeOpaque();
  CGContextSetRGBFillColor(mContext, 0, 0, 0, 1);
  switch (kind) {
    case 3:
      CGContextFillEllipseInRect(mContext, square);
      break;
    case 4:
      CGContextFillEllipseInRect(mContext, shape);
      break;
    case 6:
      CGContextFillRect(mContext, square);
      break;
    case 8:
      CGContextFillRect(mContext, shape);
      break;
    case 7:
      // Because 0.25 is below 1, DrawRoundRect treats it as a quarter of the shorter side.
      DrawRoundRect(mContext, shape, 0, 0.25f);
      break;
    case 9:
      // The radius is (params[4] + 0.15) × half the shorter side, taken as points when it is 1 or
      // more and as a fraction below that. For example, params[4] = 0.5 on a 100-point side gives
      // 32.5.
      DrawRoundRect(
          mContext, shape, 0,
          (float(params[4] + 0.1) + 0.05f) * float(std::min(shape.size.width, shape.size.height)) / 2);
      break;
    case 10:
    case 12:
    case 14: {
      // Kinds 10 and 12 get 5 to 25 vertices from params[4]; kind 14 gets an even count from 2 to
      // 42.
      int count = kind == 14 ? int((params[4] * 20 + 1) * 2) : int(params[4] * 20 + 5);
      int mode = kind == 10 ? 0 : kind == 12 ? 1 : 2;
      CoreGeometry::PathVertices polygon(CGSizeMake(side, side), count, mode, 0, 360);
      FillPath(mContext, polygon.AsCGPathRef(CGPointZero, true));
      break;
    }
    case 11:
      FillPath(mContext, CoreGeometry::BezierVertices(shape.size).AsCGPathRef(CGPointZero));
      break;
    case 13: {
      // The third argument runs from 3 to 17 as params[4] goes from 0 to 1.
      CoreGeometry::PathVertices rose(CGSizeMake(side, side), 0u, int(params[4] * 14 + 3), 1.0f);
      FillPath(mContext, rose.AsSmoothCGPathRef(CGPointZero, true));
      break;
    }
    case 15: {
      // Six steps over 0..1 for five names: the top step shows the last shape.
      int index = std::clamp(int((5 + 1) * params[4]), 0, 4);
      CFURLRef imageURL = ImageData::ResourceURL(kPDFShapeNames[index], CFSTR("pdf"));
      if (!Verify(imageURL != nullptr, "MakeMaskShape", kMaskContextSource, 1249, " code : imageURL")) break;
      // The page is fitted to the full bitmap rect around the centre, then scaled by s relative to
      // a 640 × 480 reference. On a 640 × 480 mask with s = 1.2, both scales are 1.2.
      DrawPDFDocumentPage(mContext, imageURL, CGRectMake(-W / 2, -H / 2, W, H), W / 640 * s, H / 480 * s);
      // ResourceURL returns a copied URL, which is released here.
      CFRelease(imageURL);
      break;
    }
  }
}

// Remaps each pixel in place through a 256-entry table. Only the first mImageWidth bytes of each
// row are touched, so row padding stays as it was.
bool MaskContext::MapThroughTable(const uint8_t table[256]) {
  if (!IsConstructed() || !table) return false;
  for (int64_t y = 0; y < mImageHeight; ++y) {
    unsigned char* row = mImageDataBytes + size_t(y) * mImageRowBytes;
    for (int64_t x = 0; x < mImageWidth; ++x) row[x] = table[row[x]];
  }
  return true;
}

// Compares only width and height. Row bytes may differ, which is why MergeOp steps through each
// source by its own row bytes.
bool MaskContext::SameDimensions(const BitmapContext& other) const {
  return mImageWidth == other.GetImageWidth() && mImageHeight == other.GetImageHeight();
}

bool MaskContext::MergeOp(const MaskContext& mask1, float opacity1, const MaskContext& mask2, float opacity2,
                          int op, bool invert) {
  // A size mismatch with mask1 fails quietly, while a mismatch with mask2 is reported.
  if (!IsConstructed() || !SameDimensions(mask1)) return false;
  if (!Verify(SameDimensions(mask2), "T_MergeOp", kMaskContextSource, 142, " code : SameDimensions(inMask2)"))
    return false;
  // A source whose construction failed keeps its size but has no pixels to read.
  if (!mask1.GetImageDataBytes() || !mask2.GetImageDataBytes()) return false;
  // Each output byte is written only after both inputs at that position have been read, so the
  // target may also be mask1 or mask2.
  for (int64_t y = 0; y < mImageHeight; ++y) {
    unsigned char* out = mImageDataBytes + size_t(y) * mImageRowBytes;
    const unsigned char* in1 = mask1.GetImageDataBytes() + size_t(y) * mask1.GetImageRowBytes();
    const unsigned char* in2 = mask2.GetImageDataBytes() + size_t(y) * mask2.GetImageRowBytes();
    for (int64_t x = 0; x < mImageWidth; ++x) {
      // Each source byte is scaled by its opacity and clamped: 200 at 0.5 gives 100.
      int a = Clamp255(int(float(in1[x]) * opacity1));
      int b = Clamp255(int(float(in2[x]) * opacity2));
      int r;
      // Op 1 adds, ops 2 and 3 subtract in either direction, ops 4 and 5 give a + b - 255, and ops
      // 6 and 7 add one value to the inverse of the other. Ops 8 to 11 copy or invert one source,
      // and any other op takes the larger value. With a = 200 and b = 100: op 1 gives 255 after
      // clamping, op 4 gives 45 and op 7 gives 155.
      switch (op) {
        case 1:
          r = a + b;
          break;
        case 2:
          r = b - a;
          break;
        case 3:
          r = a - b;
          break;
        case 4:
        case 5:
          r = a + b - 255;
          break;
        case 6:
          r = a + 255 - b;
          break;
        case 7:
          r = b + 255 - a;
          break;
        case 8:
          r = a;
          break;
        case 9:
          r = 255 - a;
          break;
        case 10:
          r = b;
          break;
        case 11:
          r = 255 - b;
          break;
        default:
          r = std::max(a, b);
          break;
      }
      r = Clamp255(r);
      if (invert) r = 255 - r;
      out[x] = uint8_t(Clamp255(r));
    }
  }
  return true;
}

bool MaskContext::MergeOp(const MaskContext& mask1, const MaskContext& mask2, int op) {
  // Uses full opacity and no inversion.
  return MergeOp(mask1, 1.0f, mask2, 1.0f, op, false);
}

}  // namespace CoreGraphics
