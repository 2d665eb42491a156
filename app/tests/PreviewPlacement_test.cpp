// Where the output preview goes beside the main window: the first of above, below, right and
// left that lies on the screen; smaller, on the side with the most room, where none does; over
// the main window, covering least of it, only where no side has room.
#include "PreviewPlacement.h"

#include <gtest/gtest.h>

const char* g_CoreMachDebug_LogPrefix = "PreviewPlacementTest";
const char* g_CoreMachDebug_LogFileName = "PreviewPlacementTest.log";

namespace {

struct Case {
  const char* what;
  NSRect main;
  NSRect screen;
  NSRect frame;
};

TEST(PreviewPlacement, ThePreviewGoesWhereItCoversNothingOfTheMainWindow) {
  const NSSize preview = NSMakeSize(640, 360);
  const NSRect screen = NSMakeRect(0, 0, 1600, 1000);
  const Case cases[] = {
      {"above", NSMakeRect(100, 20, 1000, 400), screen, NSMakeRect(100, 428, 640, 360)},
      {"below", NSMakeRect(100, 500, 1000, 400), screen, NSMakeRect(100, 132, 640, 360)},
      {"right", NSMakeRect(0, 300, 800, 600), screen, NSMakeRect(808, 540, 640, 360)},
      {"left", NSMakeRect(700, 300, 800, 600), screen, NSMakeRect(52, 540, 640, 360)},
      // A screen of another origin (a second screen to the right).
      {"below, second screen", NSMakeRect(1700, 500, 1000, 400), NSMakeRect(1600, 0, 1600, 1000),
       NSMakeRect(1700, 132, 640, 360)},
      // The main window as its nib places it (1000 x 400 with its menu bar strip) on the private X
      // server of tools/run: 292 points of room above it and below it, 492 to its right; above
      // takes the preview at 0.81 of its size.
      {"smaller, above", NSMakeRect(100, 300, 1000, 400), screen,
       NSMakeRect(100, 708, 519.1111111111111, 292)},
      // Room for less than a quarter of it on every side: over the main window, where that
      // covers least of it (moved in from its right as far as the screen makes it).
      {"over, least covered", NSMakeRect(0, 0, 1000, 790), NSMakeRect(0, 0, 1100, 800),
       NSMakeRect(460, 430, 640, 360)},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    const NSRect frame = PreviewPlacement::frameBeside(preview, each.main, each.screen);
    EXPECT_DOUBLE_EQ(frame.origin.x, each.frame.origin.x);
    EXPECT_DOUBLE_EQ(frame.origin.y, each.frame.origin.y);
    EXPECT_DOUBLE_EQ(frame.size.width, each.frame.size.width);
    EXPECT_DOUBLE_EQ(frame.size.height, each.frame.size.height);
  }
}

}  // namespace
