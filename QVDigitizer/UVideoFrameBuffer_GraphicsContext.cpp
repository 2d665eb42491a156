/*
 * Keeps an ARGB bitmap and the frame-buffer data that views the same bytes, and draws a centred
 * message on it. Construct tears down any earlier state and builds the bitmap and the data under
 * the frame-buffer lock. It then sets the text colours and font and paints the background. Each
 * drawing call also takes the lock and does nothing when the lock or the bitmap's context is
 * unavailable.
 */
#include "UVideoFrameBuffer_GraphicsContext.h"

#include <algorithm>

namespace UVideoFrameBuffer {

GraphicsContext::~GraphicsContext() { Destruct(); }

void GraphicsContext::Destruct() {
  // The data views the bitmap's bytes, so it is released before the bitmap that owns them.
  DestructData();
  mBitmap.Destruct();
}

void GraphicsContext::SetDefaultDrawTextProperties() {
  // Light text on the near-black background, so that the message reads in a host's small
  // preview as well.
  const CGFloat fill[4] = {0.85, 0.85, 0.85, 1.0}, background[4] = {0.05, 0.05, 0.05, 1.0};
  std::copy(fill, fill + 4, mFillColor);
  std::copy(background, background + 4, mBackgroundColor);
  SetFontName(CFSTR("Gill Sans"));
}

bool GraphicsContext::Construct(CGSize size) {
  Destruct();
  const Format format(int(size.width), int(size.height), kPixelFormatARGB, 0);
  // A zero or negative size fails before the lock is asked for.
  if (format.mPixelWidth <= 0 || format.mPixelHeight <= 0) return false;
  if (!TryLockFrameBuffer()) return false;
  bool built = mBitmap.Construct(format.mPixelWidth, format.mPixelHeight, CoreGraphics::kBitmapTypeARGB,
                                 (unsigned long)format.mPixelRowBytes, nullptr) &&
               ConstructData(format, mBitmap.GetImageDataBytes(), mBitmap.GetImageDataSize());
  UnlockFrameBuffer();
  // A bitmap or data that failed half way is torn down, so nothing partly built remains.
  if (!built) {
    Destruct();
    return false;
  }
  SetDefaultDrawTextProperties();
  // This comes after the text properties because it paints with mBackgroundColor, which they set.
  EraseBackground();
  return true;
}

void GraphicsContext::EraseBackground() {
  CGContextRef context = mBitmap.GetContext();
  if (!context || !TryLockFrameBuffer()) return;
  const CGRect all = CGRectMake(0, 0, double(mBitmap.GetImageWidth()), double(mBitmap.GetImageHeight()));
  // Clearing first leaves no earlier pixels under a background colour whose alpha is below one.
  CGContextClearRect(context, all);
  CGContextSetRGBFillColor(context, mBackgroundColor[0], mBackgroundColor[1], mBackgroundColor[2],
                           mBackgroundColor[3]);
  CGContextFillRect(context, all);
  UnlockFrameBuffer();
}

void GraphicsContext::DrawTextCenteredInRect(const char* text, CGRect rect) {
  CGContextRef context = mBitmap.GetContext();
  if (!context || !TryLockFrameBuffer()) return;
  DrawTextInContextCenteredInRect(context, rect, text);
  UnlockFrameBuffer();
}

void GraphicsContext::DrawTextCentered(const char* text) {
  DrawTextCenteredInRect(text,
                         CGRectMake(0, 0, double(mBitmap.GetImageWidth()), double(mBitmap.GetImageHeight())));
}

void GraphicsContext::DrawTextCenteredLowerThird(const char* text) {
  // The bitmap's origin is its lower left corner.
  DrawTextCenteredInRect(
      text, CGRectMake(0, 0, double(mBitmap.GetImageWidth()), double(mBitmap.GetImageHeight()) * 0.3333));
}

}  // namespace UVideoFrameBuffer
