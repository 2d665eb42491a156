/*
 * Moves a window by mouse drag, or resizes it from the corner where the drag began, through a
 * capture object that receives begin, move and up callbacks. Begin saves the starting frame and
 * turns the hit region into a mode. Each move recomputes the frame from that start and the total
 * mouse offset, and up reports a click without movement and returns to idle. Sizes are clamped to
 * minSize and maxSize, and a window deriving from MouseMoveSize supplies hooks. The static entry
 * points fill a capture record and hand it to the capture event loop.
 */
#include "NSWindow_MouseMoveSize.h"

#include <AppKit/NSScreen.h>
#include <AppKit/NSView.h>
#include <AppKit/NSWindow.h>

#include <algorithm>

#include "CoreMachDebug.h"

int import_category_NSWindow_MouseMoveSize() {
  // Returns 0 when the capture protocol's import fails its check.
  if (!VERIFY(import_protocol_MouseCapture())) return 0;
  return 1;
}

namespace {

// Mode numbers differ from region numbers: region 3 (bottom-left) becomes mode 5, and region 4
// (bottom-right) becomes mode 4.
enum : uint32_t {
  kModeIdle = 0,
  kModeMove = 1,
  kModeTopLeft = 2,
  kModeTopRight = 3,
  kModeBottomRight = 4,
  kModeBottomLeft = 5
};

// Null when the window's class does not derive from MouseMoveSize, and then every hook call is
// skipped.
MouseMoveSize* hooksOf(NSWindow* window) { return dynamic_cast<MouseMoveSize*>(window); }

// The steps of NSWindow(NSWindow_MouseMoveSize), bound to the capture hooks of a window.
class WindowMouseMoveSize : public protocol_MouseCapture {
 public:
  explicit WindowMouseMoveSize(NSWindow* window) : mWindow(window) {}

  void mouseCaptureBegin(MouseCaptureRecord* record) override { windowMouseDownBegin(record); }
  void mouseCaptureMove(MouseCaptureRecord* record) override { windowMouseMove(record); }
  void mouseCaptureUp(MouseCaptureRecord* record) override { windowMouseUp(record); }

 private:
  void windowMouseDownBegin(MouseCaptureRecord* r) {
    // Saved once, so each move works from the start and the total offset rather than accumulating
    // steps.
    r->startFrame = mWindow->frame();
    switch (r->hitRegion) {
      case 1:
        r->mode = kModeTopLeft;
        break;
      case 2:
        r->mode = kModeTopRight;
        break;
      case 3:
        r->mode = kModeBottomLeft;
        break;
      case 4:
        r->mode = kModeBottomRight;
        break;
      default:
        r->mode = kModeMove;
        // This is the grab point's offset from the origin. A mouse-down at (150, 120) on a window
        // at (100, 100) gives (50, 20), so a later mouse at (300, 400) puts the origin at (250,
        // 380).
        r->dragOffset = NSMakePoint(r->downLocation.x - r->startFrame.origin.x,
                                    r->downLocation.y - r->startFrame.origin.y);
        break;
    }
  }

  void windowMouseMove(MouseCaptureRecord* r) {
    switch (r->mode) {
      case kModeMove:
        windowMouseMoveDragging(r);
        break;
      case kModeTopLeft:
        windowMouseSizeFromCorner(r, -1, +1);
        break;
      case kModeTopRight:
        windowMouseSizeFromCorner(r, +1, +1);
        break;
      case kModeBottomRight:
        windowMouseSizeFromCorner(r, +1, -1);
        break;
      case kModeBottomLeft:
        windowMouseSizeFromCorner(r, -1, -1);
        break;
      default:
        break;
    }
  }

  void windowMouseMoveDragging(MouseCaptureRecord* r) {
    NSPoint origin = NSMakePoint(r->location.x - r->dragOffset.x, r->location.y - r->dragOffset.y);
    if (!r->unconstrainedMove) {
      const NSRect screen = NSScreen::mainScreen()->frame();
      const CGFloat top = NSMaxY(screen);
      const CGFloat height = mWindow->frame().size.height;
      // Only the top is held. With the screen top at 900 and a height of 200, an origin y of 750
      // becomes 700; the sides and bottom are not limited.
      if (origin.y + height > top) origin.y = top - height;
    }
    mWindow->setFrameOrigin(origin);
    if (MouseMoveSize* hooks = hooksOf(mWindow)) hooks->windowMouseMoveSize_OnDragMoved();
  }

  // A resize from a corner: xSide -1 for a left corner, +1 for a right one; ySide +1 for a top
  // corner, -1 for a bottom one. The dragged corner follows the mouse; the window shifts when
  // the size meets its limits.
  void windowMouseSizeFromCorner(MouseCaptureRecord* r, int xSide, int ySide) {
    const NSRect f = r->startFrame;
    const CGFloat dx = r->location.x - r->downLocation.x;
    const CGFloat dy = r->location.y - r->downLocation.y;
    // With y pointing up, a top corner grows the height by +dy, and a left corner grows the width
    // by -dx.
    const NSSize wanted = NSMakeSize(f.size.width + xSide * dx, f.size.height + ySide * dy);
    NSSize size = wanted;
    windowConstrainSize_newWindowSize(r, &size);
    // Left corners place x at the origin plus dx whatever the clamp did; right corners keep x
    // unless clamped. For example, width 300 with min 200, dragged from the right by -150, wants
    // 150 but gets 200, so x moves left by 50.
    const CGFloat x = xSide < 0 ? f.origin.x + dx : f.origin.x + wanted.width - size.width;
    const CGFloat y = ySide > 0 ? f.origin.y + wanted.height - size.height : f.origin.y + dy;
    mWindow->setFrame_display_animate(NSMakeRect(x, y, size.width, size.height), true, false);
  }

  void windowConstrainSize_newWindowSize(MouseCaptureRecord*, NSSize* size) {
    const NSSize min = mWindow->minSize(), max = mWindow->maxSize();
    // Max is applied last, so if minSize exceeds maxSize the result is maxSize.
    size->width = std::min(std::max(size->width, min.width), max.width);
    size->height = std::min(std::max(size->height, min.height), max.height);
    // The aspect hook runs after clamping, and its result is not clamped again.
    if (MouseMoveSize* hooks = hooksOf(mWindow))
      *size = hooks->windowMouseMoveSize_ConstrainAspectRatio(*size);
  }

  void windowMouseUp(MouseCaptureRecord* r) {
    // Exact equality is required: any movement, even one point, counts as a drag and skips the
    // click hook.
    if (r->location.x == r->downLocation.x && r->location.y == r->downLocation.y) {
      if (MouseMoveSize* hooks = hooksOf(mWindow)) hooks->windowMouseMoveSize_SingleClick();
    }
    r->mode = kModeIdle;
  }

  NSWindow* mWindow;
};

}  // namespace

std::unique_ptr<protocol_MouseCapture> NSWindow_protocol_MouseCapturePrivate(NSWindow* window) {
  // The capture object keeps the window pointer without owning it.
  return std::make_unique<WindowMouseMoveSize>(window);
}

uint32_t MouseMoveSize::windowMouseMoveSize_MouseHitTest_cornerSize(NSWindow* window, NSEvent* event,
                                                                    NSSize size) {
  if (!window || !event || !window->contentView()) return 0;
  const NSRect b = window->contentView()->bounds();
  const NSPoint p = event->locationInWindow();
  // The rects are in the order top-left, top-right, bottom-left, bottom-right, and each index plus
  // one is the region number. Where corners overlap in a small view, the earlier one wins.
  const NSRect corners[4] = {
      NSMakeRect(b.origin.x, b.origin.y + b.size.height - size.height, size.width, size.height),
      NSMakeRect(b.origin.x + b.size.width - size.width, b.origin.y + b.size.height - size.height, size.width,
                 size.height),
      NSMakeRect(b.origin.x, b.origin.y, size.width, size.height),
      NSMakeRect(b.origin.x + b.size.width - size.width, b.origin.y, size.width, size.height),
  };
  for (uint32_t i = 0; i < 4; ++i) {
    if (NSPointInRect(p, corners[i])) return i + 1;
  }
  return 0;
}

void MouseMoveSize::windowMouseMoveSize_StandardBehaviour(NSWindow* window, NSEvent* mouseDown) {
  if (!window || !mouseDown) return;
  const uint32_t hit = windowMouseMoveSize_MouseHitTest_cornerSize(window, mouseDown, NSMakeSize(32, 32));
  MouseCaptureRecord record = protocol_MouseCapture::prepareRecord(mouseDown);
  // Only the bottom-right corner resizes; hits on the other three corners become 0 and move the
  // window.
  record.hitRegion = hit == 4 ? 4 : 0;
  record.mode = kModeIdle;
  // false keeps the top-of-screen clamp in windowMouseMoveDragging.
  record.unconstrainedMove = false;
  protocol_MouseCapture::protocol_MouseCaptureEventLoop(window, &record);
}

void MouseMoveSize::windowMouseMoveSize_FromHitRegion_inHitRegion(NSWindow* window, NSEvent* mouseDown,
                                                                  uint32_t region) {
  if (!window || !mouseDown) return;
  MouseCaptureRecord record = protocol_MouseCapture::prepareRecord(mouseDown);
  record.hitRegion = region;
  record.mode = kModeIdle;
  // true skips the top-of-screen clamp during a move.
  record.unconstrainedMove = true;
  protocol_MouseCapture::protocol_MouseCaptureEventLoop(window, &record);
}
