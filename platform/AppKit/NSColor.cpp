/*
 * Keeps a colour as red, green, blue and alpha plus the name of its space. White spaces store the
 * grey in all three channels and report two components, while pattern colours hold an image and
 * all-zero channels. Every factory goes through make, which returns an autoreleased colour, and
 * the hue-based factories and the HSB getters convert through the two helpers in the unnamed
 * namespace. The CGColor is built lazily from the channels and cached until the colour is
 * destroyed. Drawing calls apply the channels to the current graphics context, and coding writes
 * and reads the space name and four doubles.
 */
#include <AppKit/NSColor.h>
#include <AppKit/NSGraphicsContext.h>
#include <AppKit/NSImage.h>
#include <Foundation/NSBridging.h>

#include <algorithm>
#include <cmath>
#include <mutex>

// Space names are compared by content with isEqualToString, never by pointer, so an equal string
// from elsewhere matches.
NSString* const NSCalibratedRGBColorSpace = NSSTR("NSCalibratedRGBColorSpace");
NSString* const NSDeviceRGBColorSpace = NSSTR("NSDeviceRGBColorSpace");
NSString* const NSCalibratedWhiteColorSpace = NSSTR("NSCalibratedWhiteColorSpace");
NSString* const NSDeviceWhiteColorSpace = NSSTR("NSDeviceWhiteColorSpace");
NSString* const NSPatternColorSpace = NSSTR("NSPatternColorSpace");

OBJC_CLASS_DEFINE(NSColor)

void NSColor::encodeWithCoder(NSCoder* coder) {
  // A pattern writes nothing; decoding that later finds no space and no components, giving
  // calibrated RGB black with alpha 0.
  if (isPattern()) return;
  coder->encodeObject_forKey(mSpace, NSSTR("NSColorSpace"));
  coder->encodeDouble_forKey(mRed, NSSTR("NSRed"));
  coder->encodeDouble_forKey(mGreen, NSSTR("NSGreen"));
  coder->encodeDouble_forKey(mBlue, NSSTR("NSBlue"));
  coder->encodeDouble_forKey(mAlpha, NSSTR("NSAlpha"));
}

NSObject* NSColor::initWithCoder(NSCoder* coder) {
  // Only the known spaces: the space name is kept as one of the constants, never as decoded text.
  auto* space = NSDynamicCast<NSString>(coder->decodeObjectForKey(NSSTR("NSColorSpace")));
  // A missing or unknown name, the pattern space included, falls back to calibrated RGB, and a
  // match stores the constant itself.
  mSpace = NSCalibratedRGBColorSpace;
  for (NSString* known : {NSCalibratedRGBColorSpace, NSDeviceRGBColorSpace, NSCalibratedWhiteColorSpace,
                          NSDeviceWhiteColorSpace}) {
    if (space && space->isEqualToString(known)) mSpace = known;
  }
  // Decoded channels are clamped to the range 0 to 1, so a stored 1.4 reads as 1.0; a missing key
  // gives the fallback.
  const auto component = [coder](const char* key, double fallback) {
    NSString* name = NSString::stringWithUTF8String(key);
    if (!coder->containsValueForKey(name)) return fallback;
    return std::clamp(coder->decodeDoubleForKey(name), 0.0, 1.0);
  };
  mRed = component("NSRed", 0.0);
  mGreen = component("NSGreen", 0.0);
  mBlue = component("NSBlue", 0.0);
  // Alpha defaults to opaque only when a space string was decoded; with no space it defaults to 0.
  mAlpha = component("NSAlpha", space ? 1.0 : 0.0);
  return this;
}

namespace {

// Null-safe, as is isRGBSpace: a null name matches neither.
bool isWhiteSpace(NSString* space) {
  return space && (space->isEqualToString(NSCalibratedWhiteColorSpace) ||
                   space->isEqualToString(NSDeviceWhiteColorSpace));
}

bool isRGBSpace(NSString* space) {
  return space &&
         (space->isEqualToString(NSCalibratedRGBColorSpace) || space->isEqualToString(NSDeviceRGBColorSpace));
}

struct HSB {
  CGFloat hue = 0, saturation = 0, brightness = 0;
};

// Brightness is the largest channel and saturation is the spread over it. The hue is the position,
// in sixths of a turn, of the largest channel relative to the others. For red 1, green 0.5, blue
// 0: range 1, sixths 0.5, hue about 0.083. A grey has range 0 and returns hue 0.
HSB hsbOf(CGFloat red, CGFloat green, CGFloat blue) {
  const CGFloat maximum = std::max({red, green, blue}), minimum = std::min({red, green, blue});
  const CGFloat range = maximum - minimum;
  HSB hsb;
  hsb.brightness = maximum;
  hsb.saturation = maximum > 0 ? range / maximum : 0;
  if (range <= 0) return hsb;
  CGFloat sixths;
  // Ties go to red, then green: for red 1, green 1, blue 0, sixths is 1 and the hue is 1/6.
  if (maximum == red) {
    sixths = (green - blue) / range;
  } else if (maximum == green) {
    sixths = 2 + (blue - red) / range;
  } else {
    sixths = 4 + (red - green) / range;
  }
  hsb.hue = sixths / 6;
  // A negative hue wraps around: red 1, green 0, blue 0.5 gives sixths -0.5, hue about -0.083,
  // then about 0.917.
  if (hsb.hue < 0) hsb.hue += 1;
  return hsb;
}

void rgbOf(CGFloat hue, CGFloat saturation, CGFloat brightness, CGFloat rgb[3]) {
  // The hue wraps into [0, 1): 1.25 becomes 0.25 and -0.25 becomes 0.75. Saturation is clamped,
  // but brightness is used as given.
  hue = hue - std::floor(hue);
  saturation = std::clamp<CGFloat>(saturation, 0, 1);
  const CGFloat sixths = hue * 6;
  // The cap keeps the row index inside the six-row table if rounding makes sixths reach 6.
  const int sector = std::min(5, int(sixths));
  const CGFloat f = sixths - sector;
  const CGFloat p = brightness * (1 - saturation), q = brightness * (1 - saturation * f),
                t = brightness * (1 - saturation * (1 - f));
  // For hue 0.25 with saturation and brightness 1: sixths 1.5, sector 1, f 0.5, p 0, q 0.5, giving
  // red 0.5, green 1, blue 0.
  const CGFloat table[6][3] = {{brightness, t, p}, {q, brightness, p}, {p, brightness, t},
                               {p, q, brightness}, {t, p, brightness}, {brightness, p, q}};
  std::copy(table[sector], table[sector] + 3, rgb);
}

}  // namespace

// The cached CGColor came from a create call, so the colour owns it and releases it here.
NSColor::~NSColor() {
  if (mCGColor) CGColorRelease(mCGColor);
}

// Channels are stored unclamped, unlike decoding. The new object is handed to autorelease, so the
// caller does not own it.
NSColor* NSColor::make(NSString* space, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
  NSColor* color = new NSColor();
  color->mSpace = space;
  color->mRed = red;
  color->mGreen = green;
  color->mBlue = blue;
  color->mAlpha = alpha;
  return static_cast<NSColor*>(color->autorelease());
}

bool NSColor::isWhite() const { return isWhiteSpace(mSpace); }

NSColor* NSColor::colorWithCalibratedRed_green_blue_alpha(CGFloat red, CGFloat green, CGFloat blue,
                                                          CGFloat alpha) {
  return make(NSCalibratedRGBColorSpace, red, green, blue, alpha);
}

NSColor* NSColor::colorWithDeviceRed_green_blue_alpha(CGFloat red, CGFloat green, CGFloat blue,
                                                      CGFloat alpha) {
  return make(NSDeviceRGBColorSpace, red, green, blue, alpha);
}

// sRGB is stored under the calibrated RGB space.
NSColor* NSColor::colorWithSRGBRed_green_blue_alpha(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
  return make(NSCalibratedRGBColorSpace, red, green, blue, alpha);
}

// The grey is copied into all three channels; whiteComponent and getComponents read it back from
// red.
NSColor* NSColor::colorWithCalibratedWhite_alpha(CGFloat white, CGFloat alpha) {
  return make(NSCalibratedWhiteColorSpace, white, white, white, alpha);
}

NSColor* NSColor::colorWithDeviceWhite_alpha(CGFloat white, CGFloat alpha) {
  return make(NSDeviceWhiteColorSpace, white, white, white, alpha);
}

NSColor* NSColor::colorWithCalibratedHue_saturation_brightness_alpha(CGFloat hue, CGFloat saturation,
                                                                     CGFloat brightness, CGFloat alpha) {
  CGFloat rgb[3];
  rgbOf(hue, saturation, brightness, rgb);
  return make(NSCalibratedRGBColorSpace, rgb[0], rgb[1], rgb[2], alpha);
}

NSColor* NSColor::colorWithDeviceHue_saturation_brightness_alpha(CGFloat hue, CGFloat saturation,
                                                                 CGFloat brightness, CGFloat alpha) {
  CGFloat rgb[3];
  rgbOf(hue, saturation, brightness, rgb);
  return make(NSDeviceRGBColorSpace, rgb[0], rgb[1], rgb[2], alpha);
}

// No colour for a null image. The channels are zero and alpha 1, but setFill and setStroke use
// alpha 0 for a pattern.
NSColor* NSColor::colorWithPatternImage(NSImage* image) {
  if (!image) return nullptr;
  NSColor* color = make(NSPatternColorSpace, 0, 0, 0, 1);
  color->mPatternImage = RefPtr<NSImage>(image);
  return color;
}

NSColor* NSColor::clearColor() { return colorWithCalibratedWhite_alpha(0, 0); }
NSColor* NSColor::blackColor() { return colorWithCalibratedWhite_alpha(0, 1); }
NSColor* NSColor::darkGrayColor() { return colorWithCalibratedWhite_alpha(1.0 / 3, 1); }
NSColor* NSColor::grayColor() { return colorWithCalibratedWhite_alpha(0.5, 1); }
NSColor* NSColor::lightGrayColor() { return colorWithCalibratedWhite_alpha(2.0 / 3, 1); }
NSColor* NSColor::whiteColor() { return colorWithCalibratedWhite_alpha(1, 1); }
NSColor* NSColor::redColor() { return colorWithCalibratedRed_green_blue_alpha(1, 0, 0, 1); }
NSColor* NSColor::greenColor() { return colorWithCalibratedRed_green_blue_alpha(0, 1, 0, 1); }
NSColor* NSColor::blueColor() { return colorWithCalibratedRed_green_blue_alpha(0, 0, 1, 1); }
NSColor* NSColor::yellowColor() { return colorWithCalibratedRed_green_blue_alpha(1, 1, 0, 1); }
NSColor* NSColor::magentaColor() { return colorWithCalibratedRed_green_blue_alpha(1, 0, 1, 1); }
NSColor* NSColor::cyanColor() { return colorWithCalibratedRed_green_blue_alpha(0, 1, 1, 1); }
NSColor* NSColor::shadowColor() { return blackColor(); }
NSColor* NSColor::windowBackgroundColor() { return colorWithCalibratedWhite_alpha(0.93, 1); }
NSColor* NSColor::controlColor() { return colorWithCalibratedWhite_alpha(0.93, 1); }
NSColor* NSColor::controlTextColor() { return blackColor(); }
NSColor* NSColor::disabledControlTextColor() { return colorWithCalibratedWhite_alpha(0.55, 1); }
NSColor* NSColor::textBackgroundColor() { return whiteColor(); }

// Always reports the blue tint.
NSControlTint NSColor::currentControlTint() { return NSBlueControlTint; }

// Every tint other than graphite and clear, blue included, maps to the default blue.
NSColor* NSColor::colorForControlTint(NSControlTint tint) {
  switch (tint) {
    case NSGraphiteControlTint:
      return colorWithCalibratedRed_green_blue_alpha(0.50, 0.55, 0.62, 1);
    case NSClearControlTint:
      return clearColor();
    default:
      return colorWithCalibratedRed_green_blue_alpha(0.22, 0.46, 0.84, 1);
  }
}

CGFloat NSColor::whiteComponent() const {
  // For a white space the stored grey is returned. Otherwise the channels are weighted 0.299,
  // 0.587 and 0.114, so pure red gives 0.299.
  if (isWhite()) return mRed;
  return 0.299 * mRed + 0.587 * mGreen + 0.114 * mBlue;
}

// An RGB target copies the channels and a white target collapses them to whiteComponent; a
// pattern, or any other target name, gives null.
NSColor* NSColor::colorUsingColorSpaceName(NSString* name) const {
  if (isPattern()) return nullptr;
  if (isRGBSpace(name)) return make(name, mRed, mGreen, mBlue, mAlpha);
  if (isWhiteSpace(name)) {
    CGFloat white = whiteComponent();
    return make(name, white, white, white, mAlpha);
  }
  return nullptr;
}

// Null out-pointers are skipped, so callers can ask for just some channels.
void NSColor::getRed_green_blue_alpha(CGFloat* red, CGFloat* green, CGFloat* blue, CGFloat* alpha) const {
  if (red) *red = mRed;
  if (green) *green = mGreen;
  if (blue) *blue = mBlue;
  if (alpha) *alpha = mAlpha;
}

// Computed from the stored channels on each call; a white colour has equal channels and so gives
// hue 0 and saturation 0.
CGFloat NSColor::hueComponent() const { return hsbOf(mRed, mGreen, mBlue).hue; }

CGFloat NSColor::saturationComponent() const { return hsbOf(mRed, mGreen, mBlue).saturation; }

CGFloat NSColor::brightnessComponent() const { return hsbOf(mRed, mGreen, mBlue).brightness; }

void NSColor::getHue_saturation_brightness_alpha(CGFloat* hue, CGFloat* saturation, CGFloat* brightness,
                                                 CGFloat* alpha) const {
  const HSB hsb = hsbOf(mRed, mGreen, mBlue);
  if (hue) *hue = hsb.hue;
  if (saturation) *saturation = hsb.saturation;
  if (brightness) *brightness = hsb.brightness;
  if (alpha) *alpha = mAlpha;
}

// The buffer given to getComponents must hold this many values: 2 for white (grey, alpha), 4 for
// RGB, and none for a pattern.
NSInteger NSColor::numberOfComponents() const {
  if (isPattern()) return 0;
  return isWhite() ? 2 : 4;
}

void NSColor::getComponents(CGFloat* components) const {
  if (!components || isPattern()) return;
  if (isWhite()) {
    components[0] = mRed;
    components[1] = mAlpha;
    return;
  }
  components[0] = mRed;
  components[1] = mGreen;
  components[2] = mBlue;
  components[3] = mAlpha;
}

// The pattern image is carried over so a pattern stays a pattern. The cached CGColor is not, so
// the copy builds its own when asked.
NSColor* NSColor::colorWithAlphaComponent(CGFloat alpha) const {
  NSColor* color = make(mSpace, mRed, mGreen, mBlue, alpha);
  color->mPatternImage = mPatternImage;
  return color;
}

// One static mutex, shared by every colour, serialises the lazy creation. The CGColor is always
// generic RGB from the stored channels, and it stays owned by the colour, which releases it on
// destruction.
CGColorRef NSColor::CGColor() const {
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  if (!mCGColor) mCGColor = CGColorCreateGenericRGB(mRed, mGreen, mBlue, mAlpha);
  return mCGColor;
}

void NSColor::set() const {
  setFill();
  setStroke();
}

// A pattern's components are all zero: it fills and strokes with transparent black.
void NSColor::setFill() const {
  if (NSGraphicsContext* context = NSGraphicsContext::currentContext()) {
    CGContextSetRGBFillColor(context->CGContext(), mRed, mGreen, mBlue, isPattern() ? 0 : mAlpha);
  }
}

// Without a current graphics context, neither this nor setFill does anything.
void NSColor::setStroke() const {
  if (NSGraphicsContext* context = NSGraphicsContext::currentContext()) {
    CGContextSetRGBStrokeColor(context->CGContext(), mRed, mGreen, mBlue, isPattern() ? 0 : mAlpha);
  }
}

// Spaces are compared by content, pattern images by pointer and channels exactly, so calibrated
// white 0.5 never equals calibrated RGB 0.5, 0.5, 0.5.
bool NSColor::isEqual(const NSObject* other) const {
  auto* color = NSDynamicCast<NSColor>(other);
  return color && color->mSpace->isEqualToString(mSpace) && color->mPatternImage == mPatternImage &&
         color->mRed == mRed && color->mGreen == mGreen && color->mBlue == mBlue && color->mAlpha == mAlpha;
}

// A white colour prints its grey and alpha, and any other colour all four channels. The returned
// string is a new copy that the caller must release.
const __CFString* NSColor::copyDescription() const {
  NSString* text =
      isWhite() ? NSString::stringWithFormat(NSSTR("%@ %g %g"), mSpace, mRed, mAlpha)
                : NSString::stringWithFormat(NSSTR("%@ %g %g %g %g"), mSpace, mRed, mGreen, mBlue, mAlpha);
  return CFStringCreateCopy(nullptr, text->cfString());
}
