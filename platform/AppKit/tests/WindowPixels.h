#pragma once
// What a window's views drew, read from its backing store, for tests of controls and menus:
// the ink (dark pixels, as text and marks are drawn) in a rectangle of the window's base
// coordinates (y up), the bands of rows and runs of columns it falls in, and pixels that
// differ from the window's background.
#include <AppKit/AppKit.h>
#include <CoreGraphics/CGBitmapContext.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace appkit_test {

class WindowPixels {
 public:
  // Draws the window's views now and reads the result.
  explicit WindowPixels(NSWindow* window) {
    window->display();
    CGContextRef context = window->graphicsContext()->CGContext();
    mWidth = int(CGBitmapContextGetWidth(context));
    mHeight = int(CGBitmapContextGetHeight(context));
    const auto* data = static_cast<const uint8_t*>(CGBitmapContextGetData(context));
    const size_t rowBytes = CGBitmapContextGetBytesPerRow(context);
    mPixels.resize(size_t(mWidth) * size_t(mHeight));
    for (int row = 0; row < mHeight; ++row)
      std::memcpy(&mPixels[size_t(row) * size_t(mWidth)], data + size_t(row) * rowBytes, size_t(mWidth) * 4);
  }

  int width() const { return mWidth; }
  int height() const { return mHeight; }

  // 0xAARRGGBB at x from the left and y from the bottom.
  uint32_t at(int x, int y) const { return mPixels[size_t(mHeight - 1 - y) * size_t(mWidth) + size_t(x)]; }

  // Ink: a pixel darker than middle grey.
  bool isInk(int x, int y) const {
    const uint32_t p = at(x, y);
    const int luminance = (int((p >> 16) & 0xFF) * 3 + int((p >> 8) & 0xFF) * 6 + int(p & 0xFF)) / 10;
    return luminance < 128;
  }

  int inkIn(NSRect rect) const {
    int count = 0;
    forEach(rect, [&](int x, int y) { count += isInk(x, y); });
    return count;
  }

  // The smallest rectangle around the ink in the rectangle; empty for none.
  NSRect inkBounds(NSRect rect) const {
    int minX = mWidth, minY = mHeight, maxX = -1, maxY = -1;
    forEach(rect, [&](int x, int y) {
      if (!isInk(x, y)) return;
      minX = std::min(minX, x), minY = std::min(minY, y), maxX = std::max(maxX, x), maxY = std::max(maxY, y);
    });
    return maxX < 0 ? NSZeroRect : NSMakeRect(minX, minY, maxX - minX + 1, maxY - minY + 1);
  }

  // Pixels outside the rectangle that are not the colour.
  int differingOutside(NSRect rect, uint32_t color) const {
    int count = 0;
    forEach(NSMakeRect(0, 0, mWidth, mHeight), [&](int x, int y) {
      if (!NSPointInRect(NSMakePoint(x + 0.5, y + 0.5), rect) && at(x, y) != color) ++count;
    });
    return count;
  }

  // The middles of the runs of columns with ink in the rectangle, left to right; runs closer
  // than `gap` columns are one (the letters of a word).
  std::vector<CGFloat> inkColumns(NSRect rect, int gap) const {
    return runs(int(NSMinX(rect)), int(NSMaxX(rect)), gap,
                [&](int x) { return inkIn(NSMakeRect(x, NSMinY(rect), 1, rect.size.height)) > 0; });
  }

  // The middles of the bands of rows with ink in the rectangle, top to bottom (y up).
  std::vector<CGFloat> inkRows(NSRect rect, int gap) const {
    std::vector<CGFloat> middles = runs(int(NSMinY(rect)), int(NSMaxY(rect)), gap, [&](int y) {
      return inkIn(NSMakeRect(NSMinX(rect), y, rect.size.width, 1)) > 0;
    });
    return std::vector<CGFloat>(middles.rbegin(), middles.rend());
  }

 private:
  template <class Visit>
  void forEach(NSRect rect, Visit visit) const {
    const int x0 = std::max(0, int(NSMinX(rect))), x1 = std::min(mWidth, int(NSMaxX(rect)));
    const int y0 = std::max(0, int(NSMinY(rect))), y1 = std::min(mHeight, int(NSMaxY(rect)));
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) visit(x, y);
  }

  template <class Inked>
  static std::vector<CGFloat> runs(int from, int to, int gap, Inked inked) {
    std::vector<CGFloat> middles;
    int start = -1, last = -1;
    for (int i = from; i < to; ++i) {
      if (!inked(i)) continue;
      if (start >= 0 && i - last > gap) {
        middles.push_back((start + last + 1) / 2.0);
        start = -1;
      }
      if (start < 0) start = i;
      last = i;
    }
    if (start >= 0) middles.push_back((start + last + 1) / 2.0);
    return middles;
  }

  int mWidth = 0, mHeight = 0;
  std::vector<uint32_t> mPixels;
};

}  // namespace appkit_test
