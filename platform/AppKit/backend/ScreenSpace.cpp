/*
 * Converts points and rects between X server coordinates, with y growing down from the root's top,
 * and Cocoa's, with y growing up from the bottom of the first listed screen; the list falls back
 * to one headless-sized screen, so it is never empty.
 */
#include "ScreenSpace.h"

#include "XConnection.h"

namespace AppKitBackend {

std::vector<CGRect> screensInServerSpace() {
  if (auto connection = XConnection::current(); connection && !connection->monitors().empty()) {
    return connection->monitors();
  }
  return {CGRectMake(0, 0, kHeadlessScreenSize.width, kHeadlessScreenSize.height)};
}

namespace {

CGRect primary() { return screensInServerSpace().front(); }

}  // namespace

CGPoint cocoaPointFromServer(CGFloat x, CGFloat y) {
  CGRect p = primary();
  // Example: with a first screen of (0, 0, 1920, 1080), the server point (10, 100) becomes (10,
  // 980).
  return CGPointMake(x - p.origin.x, p.origin.y + p.size.height - y);
}

CGRect cocoaRectFromServer(CGRect rect) {
  CGRect p = primary();
  return CGRectMake(rect.origin.x - p.origin.x,
                    p.origin.y + p.size.height - (rect.origin.y + rect.size.height), rect.size.width,
                    rect.size.height);
}

CGRect serverRectFromCocoa(CGRect rect) {
  CGRect p = primary();
  return CGRectMake(rect.origin.x + p.origin.x,
                    p.origin.y + p.size.height - (rect.origin.y + rect.size.height), rect.size.width,
                    rect.size.height);
}

}  // namespace AppKitBackend
