// Pictures read through the server's shared memory, on a private X server: which segment each
// read lands in, and that a picture keeps its pixels for as long as it is held.
#include "backend/CGSharedPictures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "XTestServer.h"
#include "backend/CGDisplayConnection.h"

namespace {

using CGDisplayServer::Connection;
using CGDisplayServer::SharedPicture;
using moxicam::test::XServerTest;

// A 200 × 100 depth-24 pixmap is painted on the test's own connection and read through a separate
// Connection, whose shared pictures are under test.
class SharedPicturesOnServer : public XServerTest {
 protected:
  SharedPicturesOnServer() : XServerTest(320, 240) {}

  void SetUp() override {
    XServerTest::SetUp();
    // A skipped test has no server, so no connection or pixmap is made. TearDown checks each
    // member for that case.
    if (IsSkipped()) return;
    mConnection = std::make_unique<Connection>();
    ASSERT_TRUE(mConnection->isOpen());
    mPixmap = XCreatePixmap(mDisplay, DefaultRootWindow(mDisplay), 200, 100, 24);
    mGC = XCreateGC(mDisplay, mPixmap, 0, nullptr);
  }
  void TearDown() override {
    if (mGC) XFreeGC(mDisplay, mGC);
    if (mPixmap) XFreePixmap(mDisplay, mPixmap);
    // The connection goes before the server is torn down by the base class.
    mConnection.reset();
    XServerTest::TearDown();
  }

  // Fills the pixmap with one colour (0xRRGGBB), done by the server when this returns.
  void paint(unsigned long rgb) {
    XSetForeground(mDisplay, mGC, rgb);
    XFillRectangle(mDisplay, mPixmap, mGC, 0, 0, 200, 100);
    // Waits for the fill so a read on the other connection sees the new colour.
    XSync(mDisplay, False);
  }

  // Reads width × height from the top-left corner at depth 24. A drawable of 0 means the test's
  // pixmap.
  std::unique_ptr<SharedPicture> read(unsigned width = 64, unsigned height = 48, Drawable drawable = 0) {
    Display* display = mConnection->display();
    return mConnection->sharedPictures().read(drawable ? drawable : mPixmap,
                                              DefaultVisual(display, DefaultScreen(display)), 24, 0, 0, width,
                                              height);
  }

  static uint32_t rgbAt(const SharedPicture& picture, int x, int y) {
    uint32_t word;
    std::memcpy(&word, picture.bytes() + y * picture.bytesPerRow() + x * 4, 4);
    // Keeps only the low 24 bits so the fourth byte of each 4-byte pixel takes no part in the
    // comparison.
    return word & 0xFFFFFF;
  }

  std::unique_ptr<Connection> mConnection;
  Pixmap mPixmap = None;
  GC mGC = nullptr;
};

TEST_F(SharedPicturesOnServer, APictureThatWentLeavesItsSegmentForTheNextRead) {
  paint(0x123456);
  auto first = read();
  ASSERT_TRUE(first) << "the server shares no memory with this process";
  EXPECT_EQ(first->width(), 64);
  EXPECT_EQ(first->height(), 48);
  EXPECT_GE(first->bytesPerRow(), 64 * 4);
  EXPECT_EQ(rgbAt(*first, 63, 47), 0x123456u);
  // The address is only compared later, never read after the picture is gone.
  const uint8_t* memory = first->bytes();
  first.reset();

  paint(0x654321);
  auto second = read();
  ASSERT_TRUE(second);
  // The same address shows the released picture's segment served this read.
  EXPECT_EQ(second->bytes(), memory);
  EXPECT_EQ(rgbAt(*second, 10, 10), 0x654321u);
}

TEST_F(SharedPicturesOnServer, AHeldPictureKeepsItsPixelsAndItsSegment) {
  // Three pictures are held at once, so each lands in its own segment and keeps its colour. A
  // fourth read is then expected to fail.
  const unsigned long colours[] = {0xFF0000, 0x00FF00, 0x0000FF};
  std::vector<std::unique_ptr<SharedPicture>> held;
  for (unsigned long colour : colours) {
    paint(colour);
    held.push_back(read());
    ASSERT_TRUE(held.back());
  }
  for (size_t i = 0; i < held.size(); ++i) {
    EXPECT_EQ(rgbAt(*held[i], 5, 5), colours[i]) << i;
    for (size_t j = 0; j < i; ++j) EXPECT_NE(held[i]->bytes(), held[j]->bytes());
  }
  // Every kept segment is held: the caller is told to read another way.
  EXPECT_FALSE(read());

  // Releasing the middle picture frees exactly its segment. The next read must land there and
  // leave the other two pictures' pixels untouched.
  const uint8_t* freed = held[1]->bytes();
  held[1].reset();
  paint(0xABCDEF);
  auto again = read();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->bytes(), freed);
  EXPECT_EQ(rgbAt(*again, 5, 5), 0xABCDEFu);
  EXPECT_EQ(rgbAt(*held[0], 5, 5), 0xFF0000u);
  EXPECT_EQ(rgbAt(*held[2], 5, 5), 0x0000FFu);
}

TEST_F(SharedPicturesOnServer, ALargerPictureGetsASegmentThatHoldsItWhichServesSmallerOnesToo) {
  paint(0x102030);
  // The 8 × 8 picture is released at the end of this statement, leaving a segment too small for
  // the next read.
  ASSERT_TRUE(read(8, 8));
  auto large = read(200, 100);
  ASSERT_TRUE(large);
  EXPECT_EQ(rgbAt(*large, 199, 99), 0x102030u);
  const uint8_t* memory = large->bytes();
  large.reset();
  auto small = read(8, 8);
  ASSERT_TRUE(small);
  // The segment made for 200 × 100 also holds an 8 × 8 read, so it is reused.
  EXPECT_EQ(small->bytes(), memory);
}

TEST_F(SharedPicturesOnServer, AReadThatFailsGivesItsSegmentBackAndLeavesNoFailureBehind) {
  paint(0x445566);
  // The picture is released at the end of this statement, so its segment is free for the reads
  // below.
  const uint8_t* memory = read()->bytes();
  EXPECT_FALSE(read(64, 48, 0x7FFFFFF)) << "no such drawable";
  const Pixmap smaller = XCreatePixmap(mDisplay, DefaultRootWindow(mDisplay), 32, 32, 24);
  // The pixmap must exist on the server before the other connection reads it.
  XSync(mDisplay, False);
  EXPECT_FALSE(read(64, 48, smaller)) << "larger than the drawable";
  XFreePixmap(mDisplay, smaller);
  auto picture = read();
  ASSERT_TRUE(picture);
  // Both failed reads handed the segment back, and the connection still reads after their errors.
  EXPECT_EQ(picture->bytes(), memory);
  EXPECT_EQ(rgbAt(*picture, 1, 1), 0x445566u);
}

TEST_F(SharedPicturesOnServer, APictureOutlivesItsConnectionAndItsServer) {
  paint(0x0F0E0D);
  auto picture = read();
  ASSERT_TRUE(picture);
  // Order matters here: the GC and pixmap are freed on mDisplay before it is closed, and the
  // members are nulled so TearDown does not free them again.
  mConnection.reset();
  XFreeGC(mDisplay, mGC);
  mGC = nullptr;
  XFreePixmap(mDisplay, mPixmap);
  mPixmap = None;
  XCloseDisplay(mDisplay);
  mDisplay = nullptr;
  // If the server cannot come back the test is skipped. The picture's pixels are checked only
  // after that.
  if (!mServer.restart()) GTEST_SKIP() << mServer.problem();
  EXPECT_EQ(rgbAt(*picture, 63, 47), 0x0F0E0Du);
}

}  // namespace
